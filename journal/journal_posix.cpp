// The journal's file on Linux (and POSIX systems): created private (0600)
// in a private folder (0700), locked with flock while it is written, synced
// with fdatasync.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "journal_file.h"

namespace wexlor::journal_file {

int CreateLocked(const std::filesystem::path& path, int* fd)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    ::chmod(path.parent_path().c_str(), 0700);
    *fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (*fd < 0)
        return errno;
    if (::flock(*fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(*fd);
        ::unlink(path.c_str());
        *fd = -1;
        return error;
    }
    return 0;
}

int OpenLocked(const std::filesystem::path& path, int* fd)
{
    *fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (*fd < 0)
        return errno;
    struct stat st {};
    const int error = ::flock(*fd, LOCK_EX | LOCK_NB) != 0 ? errno
                      : ::fstat(*fd, &st) != 0             ? errno
                      : !S_ISREG(st.st_mode)               ? EINVAL
                                                           : 0;
    if (error != 0) {
        ::close(*fd);
        *fd = -1;
    }
    return error;
}

int ReadAll(int fd, std::string* bytes)
{
    bytes->clear();
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        bytes->append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

int CutTo(int fd, std::uint64_t size)
{
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0)
        return errno;
    return 0;
}

int SyncData(int fd) { return ::fdatasync(fd) == 0 ? 0 : errno; }
void Close(int fd) { ::close(fd); }
void Unlink(const std::filesystem::path& path) { ::unlink(path.c_str()); }

bool Locked(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

}  // namespace wexlor::journal_file
