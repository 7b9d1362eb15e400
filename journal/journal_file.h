#pragma once
// What the journal needs of the system, one implementation per system
// (journal_posix.cpp, journal_win32.cpp, chosen by CMake). Each returns 0 or
// the error (an errno value).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace wexlor::journal_file {

// A new file, private to the user, in a folder private to the user (made
// if need be), locked so that JournalInUse tells it is being written: its
// descriptor in *fd.
int CreateLocked(const std::filesystem::path& path, int* fd);
// A journal a program left, opened to be read and written on, locked as
// CreateLocked locks a new one (the error EWOULDBLOCK, or EACCES on
// Windows, when a running program has it).
int OpenLocked(const std::filesystem::path& path, int* fd);
// Its bytes, read from the start; then cut to `size`, written on from there
// (files::WriteAll, the save's write loop).
int ReadAll(int fd, std::string* bytes);
int CutTo(int fd, std::uint64_t size);
int SyncData(int fd);
void Close(int fd);
void Unlink(const std::filesystem::path& path);
bool Locked(const std::filesystem::path& path);

}  // namespace wexlor::journal_file
