// File access on Linux (and POSIX systems): reading for the import, and
// the save, which never damages or exposes what it replaces.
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
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files_platform.h"
#include "save_seam.h"
#include "wexlor/textfile.h"

namespace wexlor {

namespace files {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the kind
// is checked right after.
int OpenForReading(const fs::path& name) { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }

bool Inspect(int fd, Kind* kind, std::uint64_t* size)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    *kind = S_ISREG(st.st_mode) ? Kind::Regular : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
    *size = static_cast<std::uint64_t>(st.st_size);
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
void Close(int fd) { ::close(fd); }

}  // namespace files

namespace {

using namespace files;
using save_seam::Step;

// The error injected for a step, or the call's own: 0 when it succeeded.
template <class Call>
int Run(Step step, Call call)
{
    if (save_seam::fail) {
        if (const int injected = save_seam::fail(step))
            return injected;
    }
    return call() == 0 ? 0 : errno;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes it, reporting the error a close can bring (NFS, quotas).
    int Close()
    {
        const int r = ::close(fd_);
        fd_ = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// SIGXFSZ is ignored while a save runs, so that a file size limit makes the
// write fail with EFBIG instead of ending the program.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &saved_);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &saved_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction saved_ {};
};

// The file a name finally refers to.
struct Target {
    fs::path folder;
    fs::path leaf;
    bool exists = false;
    struct stat st {};
    fs::path Path() const { return folder / leaf; }
};

fs::path FolderOf(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Follows symbolic links as the kernel does, including its protection in
// sticky world-writable folders (fs.protected_symlinks): a link there is
// followed only when it belongs to the saver or to the folder's owner.
Target Resolve(const fs::path& name)
{
    fs::path path = name;
    for (int hops = 0;; ++hops) {
        Target target;
        target.folder = FolderOf(path);
        target.leaf = path.filename();
        if (::lstat(path.c_str(), &target.st) != 0) {
            if (errno != ENOENT)
                FailCreate(name, Description(errno));
            return target;  // a new file
        }
        if (!S_ISLNK(target.st.st_mode)) {
            target.exists = true;
            return target;
        }
        if (hops >= 40)
            FailCreate(name, Description(ELOOP));
        struct stat folder {};
        if (::stat(target.folder.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) &&
            target.st.st_uid != ::geteuid() && target.st.st_uid != folder.st_uid)
            FailCreate(name, Description(EACCES));
        std::string link(static_cast<std::size_t>(target.st.st_size) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            FailCreate(name, Description(errno));
        link.resize(static_cast<std::size_t>(length));
        const fs::path next(link);
        path = next.is_absolute() ? next : target.folder / next;
    }
}

bool InGroup(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int got = ::getgroups(count, groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) != groups.begin() + std::max(got, 0);
}

// Whether a new file of ours can be given the old file's owner and group.
bool CanKeepOwner(const struct stat& st)
{
    const uid_t me = ::geteuid();
    return me == 0 || (st.st_uid == me && InGroup(st.st_gid));
}

// Copies the extended attributes (user.*, ACLs, ...) of `from` to the open
// file; false when any could not be copied.
bool CopyAttributes(const fs::path& from, int to)
{
#if defined(__linux__)
    if (save_seam::fail && save_seam::fail(Step::kAttributes) != 0)
        return false;
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;  // the file system has none
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size < 0)
        return false;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size();) {
        const char* attribute = names.c_str() + at;
        at += std::strlen(attribute) + 1;
        const ssize_t length = ::getxattr(from.c_str(), attribute, nullptr, 0);
        if (length < 0)
            return false;
        std::string value(static_cast<std::size_t>(length), '\0');
        if (::getxattr(from.c_str(), attribute, value.data(), value.size()) != length ||
            ::fsetxattr(to, attribute, value.data(), value.size(), 0) != 0)
            return false;
    }
#else
    (void)from;
    (void)to;
#endif
    return true;
}

// Writes all of `text` at `offset`, or where the file stands (kAtTheEnd);
// the error or 0.
constexpr std::uint64_t kAtTheEnd = ~std::uint64_t{0};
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
int WriteDocument(int fd, std::string_view text, std::uint64_t offset)
{
    if (save_seam::fail) {
        if (const int injected = save_seam::fail(Step::kWrite))
            return injected;
    }
    return WriteAll(fd, text, offset);
}

// The file size limit the system puts on this process, in bytes.
bool OverFileSizeLimit(std::size_t length)
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           length > static_cast<std::size_t>(limit.rlim_cur);
}

// A private new file beside the old one, renamed over it once whole.
// False (nothing changed) when the old file's attributes cannot be carried
// over, so that the caller writes in place instead.
bool SaveByRename(const fs::path& name, const Target& target, int folder, std::string_view text)
{
    std::random_device seed;
    std::mt19937 random(seed());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = ".wexlor-";
        for (int k = 0; k < 6; ++k)
            temp += letters[random() % 36];
        // A file that replaces another is private until it has the old one's
        // owner and mode; a brand-new one gets 0666 less what the kernel
        // takes away (the umask, or a folder's default ACL), as touch does.
        fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, target.exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            FailCreate(name, Description(errno));
    }
    if (fd < 0)
        FailCreate(name, Description(EEXIST));
    Descriptor file(fd);
    auto remove_temp = [&] {
        if (file.get() >= 0)
            file.Close();
        ::unlinkat(folder, temp.c_str(), 0);
    };

    // Owner, group and mode of the old file before the first byte: the new
    // file is never readable by more people than the old one was.
    if (target.exists) {
        if (target.st.st_uid != ::geteuid() || target.st.st_gid != ::getegid()) {
            if (const int error = Run(Step::kOwner, [&] { return ::fchown(fd, target.st.st_uid, target.st.st_gid); })) {
                remove_temp();
                FailCreate(name, Description(error));
            }
        }
        if (const int error = Run(Step::kMode, [&] { return ::fchmod(fd, target.st.st_mode & 07777); })) {
            remove_temp();
            FailCreate(name, Description(error));
        }
    }
    if (target.exists && !CopyAttributes(target.Path(), fd)) {
        remove_temp();
        return false;
    }
    if (save_seam::before_first_byte)
        save_seam::before_first_byte(fd);

    if (const int error = WriteDocument(fd, text, kAtTheEnd)) {
        remove_temp();
        FailWrite(name, Description(error));
    }
    if (const int error = Run(Step::kSyncFile, [&] { return ::fsync(fd); })) {
        remove_temp();
        FailWrite(name, Description(error));
    }
    if (const int error = file.Close()) {
        remove_temp();
        FailWrite(name, Description(error));
    }
    if (const int error =
            Run(Step::kReplace, [&] { return ::renameat(folder, temp.c_str(), folder, target.leaf.c_str()); })) {
        remove_temp();
        FailWrite(name, Description(error));
    }
    // The new content is in place; that the rename is on disk is reported too.
    if (const int error = Run(Step::kSyncFolder, [&] { return ::fsync(folder); }))
        FailWrite(name, Description(error));
    return true;
}

// ---- the copy of the old text while a file is written in place ----------------

// The user's state folder for Wexlor: $XDG_STATE_HOME/wexlor, by default
// ~/.local/state/wexlor.
fs::path StateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/')
        return fs::path(state) / "wexlor";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local" / "state" / "wexlor";
}

// The two places a copy of a file's old text may be: beside it (hidden), or
// in the state folder under its name and a hash of its whole path.
std::vector<fs::path> CopyPlaces(const Target& target)
{
    std::error_code ec;
    const std::string whole = fs::absolute(target.Path(), ec).string();
    std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
    for (const char c : whole)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int shift = 60; shift >= 0; shift -= 4)
        hex += digits[hash >> shift & 15];
    const std::string leaf = target.leaf.string();
    return {target.folder / ("." + leaf + ".wexlor-copy"), StateFolder() / (leaf + "." + hex + ".wexlor-copy")};
}

// Copies `length` bytes from the start of one open file to another.
int CopyBytes(int from, int to, std::uint64_t length)
{
    std::vector<char> buffer(std::size_t{1} << 20);
    for (std::uint64_t at = 0; at < length;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - at));
        const ssize_t got = ::pread(from, buffer.data(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;  // shorter than it was
        if (const int error = WriteAll(to, {buffer.data(), static_cast<std::size_t>(got)}, at))
            return error;
        at += static_cast<std::uint64_t>(got);
    }
    return 0;
}

// A complete, synced, private copy of a file's old text, made before its
// first byte is written in place; removed once the new text is whole.
class OldTextCopy {
public:
    OldTextCopy(const fs::path& name, const Target& target, int file, std::uint64_t length) : length_(length)
    {
        int error = 0;
        for (const fs::path& place : CopyPlaces(target)) {
            if (place.parent_path() != target.folder) {
                std::error_code ec;
                fs::create_directories(place.parent_path(), ec);
                ::chmod(place.parent_path().c_str(), 0700);
            }
            error = Make(place, file);
            if (error == 0)
                return;
        }
        FailWrite(name, "Cannot make a copy of its old text: " + Description(error));
    }
    ~OldTextCopy()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OldTextCopy(const OldTextCopy&) = delete;
    OldTextCopy& operator=(const OldTextCopy&) = delete;
    const fs::path& Path() const { return path_; }

    // Puts the old text back into the file; true when it is whole again.
    bool PutBack(int file) const
    {
        return CopyBytes(fd_, file, length_) == 0 && ::ftruncate(file, static_cast<off_t>(length_)) == 0 &&
               ::fsync(file) == 0;
    }
    // The new text is whole and synced: the copy goes.
    void Remove()
    {
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
    }

private:
    int Make(const fs::path& place, int file)
    {
        if (save_seam::fail) {
            if (const int injected = save_seam::fail(Step::kCopy))
                return injected;
        }
        const int fd = ::open(place.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return errno;
        int error = CopyBytes(file, fd, length_);
        if (error == 0 && ::fsync(fd) != 0)
            error = errno;
        if (error == 0) {  // its name on disk too
            Descriptor folder(::open(place.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folder.get() < 0 || ::fsync(folder.get()) != 0)
                error = errno;
        }
        if (error != 0) {
            ::close(fd);
            ::unlink(place.c_str());
            return error;
        }
        fd_ = fd;
        path_ = place;
        return 0;
    }

    std::uint64_t length_;
    int fd_ = -1;
    fs::path path_;
};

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

namespace {

// Waits a little for another program's save of the same file to end (an
// exclusive lock on the file); fails with the reason when it does not.
void LockForSaving(const fs::path& name, int fd)
{
    for (int attempt = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;  // a file system without locks: written as before
        if (attempt == 40)
            FailWrite(name, "Another program is saving it");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The file itself rewritten under its lock, with a copy of its old text: its
// new length reserved first, then the bytes, then cut to length and synced.
void SaveInPlace(const fs::path& name, const Target& target, std::string_view text)
{
    const fs::path path = target.Path();
    Descriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0)
        FailCreate(name, Description(errno));
    const int fd = file.get();
    LockForSaving(name, fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        FailCreate(name, Description(errno));
    if (!S_ISREG(st.st_mode) || st.st_ino != target.st.st_ino || st.st_dev != target.st.st_dev)
        FailCreate(name, kNotRegular);  // it changed under us
    // A copy that an interrupted save left holds the only whole old text:
    // it stays until the user has seen it.
    for (const fs::path& place : CopyPlaces(target)) {
        struct stat left {};
        if (::lstat(place.c_str(), &left) == 0)
            FailWrite(name, "A copy of its old text, left by an interrupted save, is at \"" + PathText(place) +
                                "\": look at it and move it away first");
    }
    OldTextCopy copy(name, target, fd, static_cast<std::uint64_t>(st.st_size));
    // From here on a failure puts the old text back before it is reported.
    auto fail = [&](int error) {
        if (copy.PutBack(fd)) {
            copy.Remove();
            FailWrite(name, Description(error));
        }
        FailWrite(name, Description(error) + "; the old text is in \"" + PathText(copy.Path()) + "\"");
    };

    if (text.size() > static_cast<std::size_t>(st.st_size)) {
        const int error = Run(Step::kReserve, [&] {
#if defined(__linux__)
            // Reserved without changing the length: a failure leaves the file as it was.
            return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size()));
#else
            return 0;
#endif
        });
        if (error != 0 && error != EOPNOTSUPP &&
            error != ENOSYS)  // a file system that cannot reserve is written anyway
            fail(error);
    }
    if (save_seam::before_first_byte)
        save_seam::before_first_byte(fd);
    if (const int error = WriteDocument(fd, text, 0))
        fail(error);
    if (const int error = Run(Step::kTruncate, [&] { return ::ftruncate(fd, static_cast<off_t>(text.size())); }))
        fail(error);
    if (const int error = Run(Step::kSyncFile, [&] { return ::fsync(fd); }))
        fail(error);
    copy.Remove();
    if (const int error = file.Close())
        FailWrite(name, Description(error));
}

}  // namespace

void WriteTextFile(const fs::path& name, std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    const FileSizeSignalIgnored no_signal;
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

    Descriptor folder(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        FailCreate(name, Description(errno));
    const bool keeps_identity = !target.exists || (target.st.st_nlink == 1 && CanKeepOwner(target.st) &&
                                                   ::access(target.folder.c_str(), W_OK | X_OK) == 0);
    if (keeps_identity && SaveByRename(name, target, folder.get(), text))
        return;
    if (!target.exists)
        FailCreate(name, Description(EACCES));
    SaveInPlace(name, target, text);
}

}  // namespace wexlor
