#pragma once
// The command line's side of the system (console_posix.cpp,
// console_win32.cpp, chosen by CMake): how a file name is printed.

#include <filesystem>
#include <string>

namespace wexlor::console {

// A file name as the console shows it: its bytes as they are on Linux,
// UTF-8 on Windows.
std::string PathText(const std::filesystem::path& path);

}  // namespace wexlor::console
