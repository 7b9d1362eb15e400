// The save in place, as vim's backupcopy=yes with writebackup does it, for
// a file that a new file could not replace with its identity (hard links,
// an owner the saver cannot give, a folder the saver may not write): under
// an exclusive lock, after a complete, synced, private copy of the old text
// is made (beside the file, or in the user's state folder where its folder
// cannot be written) and its new length reserved; a failure puts the old
// text back from the copy, and the copy goes once the new text is whole and
// synced. A save killed midway leaves the copy, which the next save of the
// file shows rather than overwrites.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "files_platform.h"
#include "posix_save.h"
#include "wexlor/textfile.h"

namespace wexlor::files::posix {
namespace {

using save_seam::Step;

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
    const fs::path& Path() const { return path_; }

    // Puts the old text back into the file; true when it is whole again.
    bool PutBack(int file) const
    {
        return CopyBytes(fd_.get(), file, length_) == 0 && ::ftruncate(file, static_cast<off_t>(length_)) == 0 &&
               ::fsync(file) == 0;
    }
    // The new text is whole and synced: the copy goes.
    void Remove()
    {
        fd_.Close();
        ::unlink(path_.c_str());
    }

private:
    int Make(const fs::path& place, int file)
    {
        if (const int injected = save_seam::Injected(Step::kCopy))
            return injected;
        UniqueFd copy(::open(place.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (copy.get() < 0)
            return errno;
        int error = CopyBytes(file, copy.get(), length_);
        save_seam::Reached(Step::kCopy);
        if (error == 0 && ::fsync(copy.get()) != 0)
            error = errno;
        if (error == 0) {  // its name on disk too
            UniqueFd folder(::open(place.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folder.get() < 0 || ::fsync(folder.get()) != 0)
                error = errno;
        }
        if (error != 0) {
            copy.Close();
            ::unlink(place.c_str());
            return error;
        }
        fd_ = std::move(copy);
        path_ = place;
        return 0;
    }

    std::uint64_t length_;
    UniqueFd fd_;
    fs::path path_;
};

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

}  // namespace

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
    const std::string suffix = ".wexlor-copy";
    // A name of up to 255 bytes is the most a folder takes: a long file
    // name is cut, and the hash keeps copies of names that begin alike apart.
    constexpr std::size_t kNameMax = 255;
    std::string beside = "." + leaf + suffix;
    if (beside.size() > kNameMax)
        beside = "." + leaf.substr(0, kNameMax - 1 - 1 - hex.size() - suffix.size()) + "~" + hex + suffix;
    const std::string kept = leaf.substr(0, std::min(leaf.size(), kNameMax - 1 - hex.size() - suffix.size()));
    return {target.folder / beside, StateFolder() / (kept + "." + hex + suffix)};
}

// The file itself rewritten under its lock, with a copy of its old text: its
// new length reserved first, then the bytes, then cut to length and synced.
void SaveInPlace(const fs::path& name, const Target& target, std::string_view text, const Progress& progress)
{
    const fs::path path = target.Path();
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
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
            if (error == kStoppedSave)
                throw Stopped();
            FailWrite(name, Description(error));
        }
        const std::string what = error == kStoppedSave ? "The save was stopped" : Description(error);
        FailWrite(name, what + "; the old text is in \"" + PathText(copy.Path()) + "\"");
    };

    if (text.size() > static_cast<std::size_t>(st.st_size)) {
        const int error = RunStep(Step::kReserve, [&] {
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
    // A stop told while the copy was made: nothing of the file has changed.
    try {
        progress.Tell(0, text.size());
    } catch (const Stopped&) {
        copy.Remove();
        throw;
    }
    if (const int error = WriteDocument(fd, text, 0, progress))
        fail(error);
    save_seam::Reached(Step::kTruncate);
    if (const int error = RunStep(Step::kTruncate, [&] { return ::ftruncate(fd, static_cast<off_t>(text.size())); }))
        fail(error);
    if (const int error = RunStep(Step::kSyncFile, [&] { return ::fsync(fd); }))
        fail(error);
    copy.Remove();
    if (const int error = file.Close())
        FailWrite(name, Description(error));
}

}  // namespace wexlor::files::posix
