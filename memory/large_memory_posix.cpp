#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "wexlor/large_memory.h"

namespace wexlor {

void AdviseLargePages(void* data, std::size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    if (bytes < kLargeBuffer)
        return;
    // madvise takes whole pages: the ones inside the buffer (its first page
    // also holds the allocator's own bookkeeping, which is fine to share).
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin,
                        MADV_HUGEPAGE);  // a hint: a refusal changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace wexlor
