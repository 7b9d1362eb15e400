#pragma once
// What the journal needs of the system, one implementation per system
// (journal_posix.cpp, journal_win32.cpp, chosen by CMake). Each returns 0 or
// the error (an errno value).

#include <filesystem>
#include <string_view>

namespace wexlor::journal_file {

// A new file, private to the user, in a folder private to the user (made
// if need be), locked so that JournalInUse tells it is being written: its
// descriptor in *fd.
int CreateLocked(const std::filesystem::path& path, int* fd);
int WriteAll(int fd, std::string_view bytes);
int SyncData(int fd);
void Close(int fd);
void Unlink(const std::filesystem::path& path);
bool Locked(const std::filesystem::path& path);

}  // namespace wexlor::journal_file
