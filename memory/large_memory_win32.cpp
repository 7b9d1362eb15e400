#include "wexlor/large_memory.h"

namespace wexlor {

// Windows gives large pages only to programs holding the right to lock
// memory, and only for memory allocated as such: nothing to ask here.
void AdviseLargePages(void*, std::size_t) noexcept {}

}  // namespace wexlor
