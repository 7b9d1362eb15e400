// File access on Linux (and POSIX systems): reading for the import, and
// the save, which never damages or exposes what it replaces (its parts:
// posix_save.h).
//
// The save follows the practice of GIO's file replace and vim's
// backupcopy=auto: when replacing the file by a new one keeps its identity
// (one link, an owner and group the saver can give the new file, a folder
// the saver may write), the document goes into a private new file beside
// it, which gets the old file's owner, mode and extended attributes before
// its first byte, is synced, and is renamed over the old one. Otherwise the
// file is written in place, as vim's backupcopy=yes with writebackup does:
// under an exclusive lock, after a complete, synced, private copy of the old
// text is made (beside the file, or in the user's state folder where its
// folder cannot be written) and its new length reserved; a failure puts the
// old text back from the copy, and the copy goes once the new text is whole
// and synced. A save killed midway leaves the copy.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "files_platform.h"
#include "posix_save.h"
#include "wexlor/textfile.h"

namespace wexlor {

namespace files {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the kind
// is checked right after.
int OpenForReading(const fs::path& name) { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }

namespace {

std::int64_t Nanoseconds(const struct timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + static_cast<std::int64_t>(time.tv_nsec);
}

FileIdentity IdentityFrom(const struct stat& st)
{
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

}  // namespace

bool Inspect(int fd, FileKind* kind, FileIdentity* identity)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    *kind = S_ISREG(st.st_mode) ? FileKind::Regular : S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
    *identity = IdentityFrom(st);
    return true;
}

long long ReadSome(int fd, char* buffer, std::size_t n)
{
    for (;;) {
        const ssize_t r = ::read(fd, buffer, n);
        if (r < 0 && errno == EINTR)
            continue;
        return r;
    }
}

bool SeekToStart(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }
int CloseFd(int fd) { return ::close(fd) == 0 ? 0 : errno; }

// ---- writing -------------------------------------------------------------------

namespace posix {

int WriteAll(int fd, std::string_view text, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t r = offset != kAtTheEnd
                              ? ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(offset + done))
                              : ::write(fd, text.data() + done, text.size() - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(r);
    }
    return 0;
}

// The document's bytes (a failure can be injected here).
int WriteDocument(int fd, std::string_view text, std::uint64_t offset, const Progress& progress)
{
    if (const int injected = save_seam::Injected(save_seam::Step::kWrite))
        return injected;
    if (save_seam::reached) {  // a test stops the save partway through the bytes
        const std::size_t first = std::min(text.size(), save_seam::write_pause_after);
        if (const int error = WriteAll(fd, text.substr(0, first), offset))
            return error;
        save_seam::Reached(save_seam::Step::kWrite);
        return WriteAll(fd, text.substr(first), offset == kAtTheEnd ? kAtTheEnd : offset + first);
    }
    if (!progress)
        return WriteAll(fd, text, offset);
    std::size_t done = 0;
    do {
        const std::size_t n = std::min(Progress::kStep, text.size() - done);
        if (const int error = WriteAll(fd, text.substr(done, n), offset == kAtTheEnd ? kAtTheEnd : offset + done))
            return error;
        done += n;
        try {
            progress.Tell(done, text.size());
        } catch (const Stopped&) {
            return kStoppedSave;
        }
    } while (done < text.size());
    return 0;
}

}  // namespace posix

int WriteAll(int fd, std::string_view bytes) { return posix::WriteAll(fd, bytes, posix::kAtTheEnd); }

}  // namespace files

std::optional<FileIdentity> IdentityOf(const files::fs::path& name)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return std::nullopt;
    return files::IdentityFrom(st);
}

namespace {

using namespace files;
using namespace files::posix;

// SIGXFSZ is held back in this thread while a save runs, so that a file
// size limit makes the write fail with EFBIG instead of ending the program;
// a signal the save raised is taken before the signal is let through again.
// The process's handling of the signal (a handler of its own, other
// threads) stays as it is.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld()
    {
        sigemptyset(&signal_);
        sigaddset(&signal_, SIGXFSZ);
        ::pthread_sigmask(SIG_BLOCK, &signal_, &saved_);
    }
    ~FileSizeSignalHeld()
    {
        if (!sigismember(&saved_, SIGXFSZ)) {
            const timespec now{};
            while (::sigtimedwait(&signal_, nullptr, &now) == SIGXFSZ) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

private:
    sigset_t signal_{};
    sigset_t saved_{};
};

// The file size limit the system puts on this process, in bytes.
bool OverFileSizeLimit(std::size_t length)
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           length > static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace

fs::path LeftoverCopyOf(const fs::path& name)
{
    try {
        const Target target = Resolve(name);
        for (const fs::path& place : CopyPlaces(target)) {
            struct stat left {};
            if (::lstat(place.c_str(), &left) == 0)
                return place;
        }
    } catch (const FileError&) {  // a name that cannot be followed has no copy
    }
    return {};
}

void WriteFileBytes(const fs::path& name, std::string_view text, const Progress& progress)
{
    const FileSizeSignalHeld no_signal;
    const Target target = Resolve(name);
    const fs::path path = target.Path();
    if (target.exists) {
        if (S_ISDIR(target.st.st_mode))
            FailCreate(name, Description(EISDIR));
        if (!S_ISREG(target.st.st_mode))  // a device, FIFO or socket is never replaced
            FailCreate(name, kNotRegular);
        // No write bit at all is read-only even for root; otherwise the
        // saver's own right decides (and says why: a read-only file system).
        if ((target.st.st_mode & 0222) == 0)
            FailCreate(name, Description(EACCES));
        if (::access(path.c_str(), W_OK) != 0)
            FailCreate(name, Description(errno));
    }
    if (OverFileSizeLimit(text.size()))
        FailWrite(name, Description(EFBIG));

    UniqueFd folder(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        FailCreate(name, Description(errno));
    const bool keeps_identity = !target.exists || (target.st.st_nlink == 1 && CanKeepOwner(target.st) &&
                                                   ::access(target.folder.c_str(), W_OK | X_OK) == 0);
    if (keeps_identity && SaveByRename(name, target, folder.get(), text, progress))
        return;
    if (!target.exists)
        FailCreate(name, Description(EACCES));
    SaveInPlace(name, target, text, progress);
}

// $XDG_STATE_HOME/wexlor, by default ~/.local/state/wexlor.
std::filesystem::path StateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/')
        return std::filesystem::path(state) / "wexlor";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / ".local" / "state" / "wexlor";
}

}  // namespace wexlor
