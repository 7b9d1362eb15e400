// The journal's file on Linux (and POSIX systems): created private (0600)
// in a private folder (0700), locked with flock while it is written, synced
// with fdatasync.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "journal_file.h"
#include "journal_seam.h"

namespace wexlor::journal_file {

namespace {

// The owner counts as the user's own only when it is the process's effective user id, not its real
// one.
bool Own(const struct stat& st) { return st.st_uid == ::geteuid(); }

// The folder, made if need be, opened without following a link: a real
// folder of the user's own, made private (0700) if it was not.
int OpenOwnFolder(const std::filesystem::path& folder, int* dir)
{
    // A failure to make the folder is ignored here; it shows in the open that follows, which then
    // fails with that error.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    *dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // With O_NOFOLLOW a folder that is a symbolic link fails with ELOOP, and a path that is no
    // folder fails with ENOTDIR; both count as kNotOwn rather than as system errors.
    if (*dir < 0)
        return errno == ELOOP || errno == ENOTDIR ? kNotOwn : errno;
    struct stat st {};
    // The checks run in order. A failed fstat gives errno, a non-folder or another user's folder
    // gives kNotOwn, and any group or others bit is cleared with fchmod. For example, mode 0755 &
    // 077 = 055 is nonzero, so the folder becomes 0700.
    const int error = ::fstat(*dir, &st) != 0                                ? errno
                      : !S_ISDIR(st.st_mode) || !Own(st)                     ? kNotOwn
                      : (st.st_mode & 077) != 0 && ::fchmod(*dir, 0700) != 0 ? errno
                                                                             : 0;
    // On any error the folder's descriptor is closed and set to -1, so the caller holds nothing to
    // close.
    if (error != 0) {
        ::close(*dir);
        *dir = -1;
    }
    return error;
}

}  // namespace

int CreateLocked(const std::filesystem::path& path, int* fd)
{
    int dir = -1;
    if (const int error = OpenOwnFolder(path.parent_path(), &dir))
        return error;
    const std::string name = path.filename().string();
    *fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    int error = *fd < 0 ? errno : 0;
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
    if (error == 0 && ::flock(*fd, LOCK_EX | LOCK_NB) != 0)
        error = errno;
    if (error == 0) {
        // A test may inject a failure here, before the folder is synced, to exercise the cleanup
        // below.
        error = journal_seam::Injected(journal_seam::Step::kSyncFolder);
        if (error == 0 && ::fsync(dir) != 0)
            error = errno;
    }
    // After any failure following creation, the new file is unlinked through the folder's
    // descriptor and then closed. When the open itself failed, no file was made and nothing is
    // removed.
    if (error != 0 && *fd >= 0) {
        ::unlinkat(dir, name.c_str(), 0);
        ::close(*fd);
        *fd = -1;
    }
    ::close(dir);
    return error;
}

int OpenLocked(const std::filesystem::path& path, int* fd)
{
    *fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (*fd < 0)
        return errno == ELOOP ? kNotOwn : errno;
    struct stat st {};
    // The mask 022 tests group and others' write bits. For example, 0664 & 022 = 020 is nonzero,
    // so such a journal is kNotOwn before any lock is tried.
    const int error = ::fstat(*fd, &st) != 0                                   ? errno
                      : !S_ISREG(st.st_mode) || !Own(st) || (st.st_mode & 022) ? kNotOwn
                      : ::flock(*fd, LOCK_EX | LOCK_NB) != 0                   ? errno
                                                                               : 0;
    if (error != 0) {
        ::close(*fd);
        *fd = -1;
    }
    return error;
}

bool OwnFolder(const std::filesystem::path& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && Own(st);
}

bool OwnJournal(const std::filesystem::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && Own(st) && (st.st_mode & 022) == 0;
}

int ReadAll(int fd, std::string* bytes)
{
    bytes->clear();
    char buffer[1 << 16];
    // pread reads from an explicit offset and leaves the file position as it is. A read cut short
    // by a signal (EINTR) is retried at the same offset.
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
    // After truncating, the position is moved to `size`, so the next write continues exactly where
    // the kept bytes end.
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
    // Only an EWOULDBLOCK refusal of the shared try means another descriptor holds the exclusive
    // lock. A missing file or any other error counts as not locked, and a granted shared lock is
    // released by the close.
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

}  // namespace wexlor::journal_file
