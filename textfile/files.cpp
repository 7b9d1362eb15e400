// File access for import and save. POSIX calls on Linux, the CRT's wide
// calls on Windows, behind the few helpers at the top.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "overwrite.h"
#include "wexlor/textfile.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wexlor {
namespace {

namespace fs = std::filesystem;

// Builds the name shown in error messages. If fs::absolute fails, the name is used as given. The
// path is then turned into UTF-8 through u8string, and its bytes are copied into a plain
// std::string.
std::string PathText(const fs::path& name)
{
    std::error_code ec;
    fs::path full = fs::absolute(name, ec);
    if (ec)
        full = name;
    const std::u8string utf8 = full.u8string();
    return std::string(utf8.begin(), utf8.end());
}

// The system's description of an error, without trailing blanks, line
// breaks, control characters and full stops.
std::string Description(int error)
{
    std::string text = std::generic_category().message(error);
    // Trims from the end only and stops at the first byte above space that is not a full stop. A
    // text ending in a full stop and a line break loses both characters.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) < 0x21 || text.back() == '.'))
        text.pop_back();
    return text;
}

[[noreturn]] void Fail(const char* what, const fs::path& name, const std::string& reason)
{
    // Every message has the shape: what, then the quoted path, a full stop, and the reason, for
    // example Cannot open file "/x/y". followed by the description.
    throw FileError(std::string(what) + " \"" + PathText(name) + "\". " + reason);
}

[[noreturn]] void FailOpen(const fs::path& name, const std::string& reason) { Fail("Cannot open file", name, reason); }
[[noreturn]] void FailCreate(const fs::path& name, int error) { Fail("Cannot create file", name, Description(error)); }
[[noreturn]] void FailWrite(const fs::path& name, int error) { Fail("Cannot write file", name, Description(error)); }

#ifdef _WIN32
using Stat = struct _stat64;
int OpenRead(const fs::path& p) { return _wopen(p.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int OpenNew(const fs::path& p)
{
    return _wopen(p.c_str(), _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int StatFd(int fd, Stat* st) { return _fstat64(fd, st); }
int StatPath(const fs::path& p, Stat* st) { return _wstat64(p.c_str(), st); }
long long ReadSome(int fd, char* buf, std::size_t n)
{
    // _read takes an unsigned count, so one call asks for at most 1 GiB. ReadFully loops for the
    // rest.
    return _read(fd, buf, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
long long WriteSome(int fd, const char* buf, std::size_t n)
{
    // The same 1 GiB cap as for reading. The write loop in WriteTextFile sends whatever is left on
    // its next pass.
    return _write(fd, buf, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
long long Seek(int fd, long long pos) { return _lseeki64(fd, pos, SEEK_SET); }
int CloseFd(int fd) { return _close(fd); }
int SyncFd(int fd) { return _commit(fd); }
bool IsRegular(const Stat& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
bool IsFolder(const Stat& st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
bool IsReadOnly(const fs::path& p, const Stat& st)
{
    const DWORD attributes = GetFileAttributesW(p.c_str());
    return (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) ||
           !(st.st_mode & _S_IWRITE);
}
void KeepMode(int, const Stat&) {}
int MoveOver(const fs::path& from, const fs::path& to)
{
    // Any failure of MoveFileExW is reported as EACCES, not as the system's own code. The
    // write-through flag makes the move reach the disk before the call returns.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : EACCES;
}
void SyncFolder(const fs::path&) {}
#else
using Stat = struct stat;
// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file
// kind is checked right after.
int OpenRead(const fs::path& p) { return ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }
int OpenNew(const fs::path& p) { return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }
int StatFd(int fd, Stat* st) { return ::fstat(fd, st); }
int StatPath(const fs::path& p, Stat* st) { return ::stat(p.c_str(), st); }
long long ReadSome(int fd, char* buf, std::size_t n) { return ::read(fd, buf, n); }
long long WriteSome(int fd, const char* buf, std::size_t n) { return ::write(fd, buf, n); }
long long Seek(int fd, long long pos) { return ::lseek(fd, pos, SEEK_SET); }
int CloseFd(int fd) { return ::close(fd); }
int SyncFd(int fd) { return ::fsync(fd); }
bool IsRegular(const Stat& st) { return S_ISREG(st.st_mode); }
bool IsFolder(const Stat& st) { return S_ISDIR(st.st_mode); }
// No write bit at all counts as read-only even for root, who could write it
// anyway; otherwise the caller's own right decides.
bool IsReadOnly(const fs::path& p, const Stat& st)
{
    return (st.st_mode & 0222) == 0 || ::access(p.c_str(), W_OK) != 0;
}
// Copies the old file's permission bits, including the setuid, setgid and sticky bits, onto the
// new file. A failure here is ignored, and the save goes on with the default mode.
void KeepMode(int fd, const Stat& old) { (void)::fchmod(fd, old.st_mode & 07777); }
int MoveOver(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno; }
void SyncFolder(const fs::path& folder)
{
    // The folder is opened read-only and fsynced, so that the rename recorded in it is flushed
    // too. If the open fails, the step is skipped silently.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}
#endif

// Closes the file on every way out.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle()
    {
        if (fd_ >= 0)
            CloseFd(fd_);
    }
    int get() const { return fd_; }
    // Sets fd_ to -1 so the destructor does not close the descriptor a second time. It returns the
    // close result so the caller can act on a delayed write error.
    int Close()
    {
        const int r = CloseFd(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

// Reads up to n bytes, looping until they have all arrived or the file ends.
// Returns the number read, or -1 on an error.
long long ReadFully(int fd, char* buf, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        const long long r = ReadSome(fd, buf + got, n - got);
        if (r < 0) {
            // A read cut short by a signal is retried with the same remainder. Any other error
            // makes the whole call return -1.
            if (errno == EINTR)
                continue;
            return -1;
        }
        // At end of file the loop stops, so a short file returns fewer than n bytes rather than an
        // error.
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(got);
}

// The file a name finally refers to, following symbolic links, so that a
// link is written through and stays a link.
fs::path FinalTarget(const fs::path& name)
{
    fs::path target = name;
    std::error_code ec;
    // The 40-hop limit ends a loop of links. A relative link is resolved against the folder of the
    // link itself: a/b pointing to ../c gives a/../c.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
        const fs::path link = fs::read_symlink(target, ec);
        if (ec)
            break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

}  // namespace

TextFileContent ReadTextFile(const fs::path& name)
{
    // The file is opened first and then fstat'ed through the same descriptor, so the kind and size
    // checks apply to the very file that gets read.
    FileHandle file(OpenRead(name));
    if (file.get() < 0)
        FailOpen(name, Description(errno));
    Stat st{};
    if (StatFd(file.get(), &st) != 0)
        FailOpen(name, Description(errno));
    if (IsFolder(st))
        FailOpen(name, Description(EISDIR));
    if (!IsRegular(st))  // a FIFO, device or socket could block or never end
        FailOpen(name, "Not a regular file");

    TextFileContent result;
    unsigned char mark[3] = {};
    const long long got = ReadFully(file.get(), reinterpret_cast<char*>(mark), 2);
    if (got < 0)
        throw FileError("Stream read error");
    long long position = got;
    // Bytes FF FE mark UTF-16, and bytes EF BB mark UTF-8, whose third byte is read too. Any other
    // start, including a file shorter than two bytes, has no mark.
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        result.mark = mkUtf16;
    } else if (got == 2 && mark[0] == 0xEF && mark[1] == 0xBB) {
        result.mark = mkUtf8;
        const long long third = ReadFully(file.get(), reinterpret_cast<char*>(mark + 2), 1);  // dropped unseen
        if (third < 0)
            throw FileError("Stream read error");
        position += third;
    } else {
        result.mark = mkNone;
        // Without a mark, the read position goes back to 0, so the bytes just read count as
        // content.
        if (Seek(file.get(), 0) != 0)
            throw FileError("Stream read error");
        position = 0;
    }

    // The content's length, taken once; bytes appended later are not read.
    const long long length = static_cast<long long>(st.st_size) - position;
    // Example: a 10-byte file with a UTF-8 mark gives position 3 and length 7. A length over
    // INT32_MAX is refused before any buffer is allocated.
    if (length > INT32_MAX)
        FailOpen(name, Description(EFBIG) + " (2 GiB or more)");
    if (length > 0) {
        long long got_content = 0;
        // The lambda returns the size to keep, and 0 on a read error. A read error, or a file that
        // shrank since the fstat, leaves got_content different from length, and the check below
        // throws.
        ResizeAndOverwrite(result.content, static_cast<std::size_t>(length), [&](char* data, std::size_t size) {
            got_content = ReadFully(file.get(), data, size);
            return got_content < 0 ? std::size_t{0} : static_cast<std::size_t>(got_content);
        });
        if (got_content != length)
            throw FileError("Stream read error");
    }
    return result;
}

void WriteTextFile(const fs::path& name, std::string_view text)
{
    // Only the text before the first NUL is written. When there is no NUL, find returns npos and
    // the whole text is kept.
    text = text.substr(0, text.find('\0'));
    const fs::path target = FinalTarget(name);

    Stat old{};
    // A failed stat is taken to mean there is no file yet. In that case no folder check, read-only
    // check or mode copy happens.
    const bool exists = StatPath(target, &old) == 0;
    if (exists && IsFolder(old))
        FailCreate(name, EISDIR);
    if (exists && IsReadOnly(target, old))
        FailCreate(name, EACCES);

    // A new file beside the target, under a name nobody else uses.
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    fs::path temp;
    int fd = -1;
    // The temporary name is a dot, the target's file name, a random number below 10^9, and .tmp,
    // for example .notes.txt.123456789.tmp. It sits in the same folder, so the later rename stays
    // within one file system. O_EXCL makes a name clash fail with EEXIST, which triggers another
    // try; any other error fails at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder /
               (fs::path(".") += target.filename() += fs::path("." + std::to_string(random() % 1000000000) + ".tmp"));
        fd = OpenNew(temp);
        if (fd < 0 && errno != EEXIST)
            FailCreate(name, errno);
    }
    if (fd < 0)
        FailCreate(name, EEXIST);

    FileHandle file(fd);
    // On a write, sync or close failure, the temporary file is closed and removed before the error
    // is thrown. The target itself has not been touched yet.
    auto fail_write = [&](int error) {
        file.Close();
        std::error_code ignored;
        fs::remove(temp, ignored);
        FailWrite(name, error);
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const long long r = WriteSome(file.get(), text.data() + done, text.size() - done);
        if (r < 0 && errno == EINTR)
            continue;
        // A write that returns 0 would loop forever, so it is reported as ENOSPC.
        if (r <= 0)
            fail_write(r < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(r);
    }
    if (exists)
        KeepMode(file.get(), old);
    // Syncing, then closing, then moving, in that order, flushes the new content before the
    // target's name is switched to it. A failed close is treated as a failed write.
    if (SyncFd(file.get()) != 0)
        fail_write(errno);
    if (file.Close() != 0)
        fail_write(errno);
    // The temporary file replaces the target in one step. On failure, the temporary file is
    // removed and the old target is left as it was.
    if (const int error = MoveOver(temp, target); error != 0) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        FailWrite(name, error);
    }
    // Runs only after a successful move, so that the new name entry reaches the disk as well.
    SyncFolder(folder);
}

}  // namespace wexlor
