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

int WriteAll(int fd, std::string_view bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(r);
    }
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
