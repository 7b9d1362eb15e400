#pragma once
// One write loop for everything the core writes to a file (the save and the
// recovery journal): all of `bytes` written at the descriptor's position
// (a C runtime descriptor on Windows), over interrupted and short writes.
// 0, or the system's error number (ENOSPC when the system takes no more).

#include <string_view>

namespace wexlor::files {

int WriteAll(int fd, std::string_view bytes);

}  // namespace wexlor::files
