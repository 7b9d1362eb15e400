#pragma once
// What the import and the save need of the system, one implementation per
// system (files_posix.cpp, files_win32.cpp, chosen by CMake), and the
// failure texts they share.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "wexlor/file_identity.h"
#include "wexlor/write_all.h"

namespace wexlor::files {

namespace fs = std::filesystem;

// ---- failures (files_common.cpp) ----------------------------------------------
// The name made absolute, as UTF-8, for messages.
std::string PathText(const fs::path& name);
// The system's description of an error, without trailing blanks, line
// breaks, control characters and full stops.
std::string Description(int error);
[[noreturn]] void FailOpen(const fs::path& name, const std::string& reason);
[[noreturn]] void FailCreate(const fs::path& name, const std::string& reason);
[[noreturn]] void FailWrite(const fs::path& name, const std::string& reason);
inline constexpr const char* kNotRegular = "Not a regular file";

// ---- reading (per system) -------------------------------------------------------
// Opens a file for reading without waiting (a FIFO does not block); -1 and
// errno on failure.
int OpenForReading(const fs::path& name);
enum class FileKind { Regular, Folder, Other };
// The kind and the identity (its size too) of an open file; false and
// errno on failure.
bool Inspect(int fd, FileKind* kind, FileIdentity* identity);
// Up to n bytes; 0 at the end, -1 and errno on failure.
long long ReadSome(int fd, char* buffer, std::size_t n);
bool SeekToStart(int fd);
// Closes the descriptor; the error a close can bring (NFS, quotas), or 0.
int CloseFd(int fd);

// ---- writing (per system) -------------------------------------------------------
// WriteAll (wexlor/write_all.h) is the write loop, per system too.

// An open descriptor (or -1), closed on every way out.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~UniqueFd() { Close(); }
    int get() const noexcept { return fd_; }
    // Closes it now: the error, or 0 (also when it was closed already).
    int Close() noexcept { return fd_ >= 0 ? CloseFd(std::exchange(fd_, -1)) : 0; }

private:
    int fd_;
};

}  // namespace wexlor::files
