#pragma once
// What the journal needs of the system, one implementation per system
// (journal_posix.cpp, journal_win32.cpp, chosen by CMake). Each returns 0 or
// the error (an errno value).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace wexlor::journal_file {

// The error of a folder or journal that is not the user's own: a folder
// that is a symbolic link or another user's, a journal that is no regular
// file, another user's, or open to others' writing.
constexpr int kNotOwn = -1;

// A new file, private to the user, in a folder private to the user (made
// if need be; a real folder of the user's own, never a link followed),
// locked so that JournalInUse tells it is being written, and the folder
// synced so that the file is found in it after a power cut: its
// descriptor in *fd. On failure no file is left.
int CreateLocked(const std::filesystem::path& path, int* fd);
// A journal a program left, opened to be read and written on, locked as
// CreateLocked locks a new one (the error EWOULDBLOCK, or EACCES on
// Windows, when a running program has it; kNotOwn when it is not the
// user's own).
int OpenLocked(const std::filesystem::path& path, int* fd);
// Whether a folder is a real folder of the user's own (not a link), and a
// journal in it a regular file of the user's own, which others cannot write.
bool OwnFolder(const std::filesystem::path& folder);
bool OwnJournal(const std::filesystem::path& path);
// Its bytes, read from the start; then cut to `size`, written on from there
// (files::WriteAll, the save's write loop).
int ReadAll(int fd, std::string* bytes);
int CutTo(int fd, std::uint64_t size);
int SyncData(int fd);
void Close(int fd);
void Unlink(const std::filesystem::path& path);
bool Locked(const std::filesystem::path& path);

}  // namespace wexlor::journal_file
