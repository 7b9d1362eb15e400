// File access on Windows: wide-character calls only, long paths through
// the \\?\ form, reasons from GetLastError(). The save writes a new file
// beside the target and puts it in place once it is whole and on disk
// (ReplaceFileW keeps the old file's attributes and security; a new name
// is moved with write-through).

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include "files_platform.h"
#include "save_seam.h"
#include "wexlor/textfile.h"

namespace wexlor {

namespace files {
namespace {

// The absolute path, in the \\?\ form when it is too long for the plain one.
std::wstring SystemPath(const fs::path& name)
{
    std::error_code ec;
    fs::path full = fs::absolute(name, ec);
    if (ec)
        full = name;
    std::wstring text = full.make_preferred().wstring();
    if (text.size() >= MAX_PATH - 12 && text.rfind(L"\\\\?\\", 0) != 0)
        text = text.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + text.substr(2) : L"\\\\?\\" + text;
    return text;
}

}  // namespace

int OpenForReading(const fs::path& name)
{
    const std::wstring path = SystemPath(name);
    const int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0 && errno == EACCES) {
        // A folder cannot be opened as a file here: say so as Linux does.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            errno = EISDIR;
    }
    return fd;
}

namespace {

std::int64_t Ticks(LARGE_INTEGER time) { return static_cast<std::int64_t>(time.QuadPart); }

// The identity of an open handle: volume and file index, size, last write
// and change time (the change time from the basic information, which
// GetFileInformationByHandle lacks).
bool IdentityOfHandle(HANDLE handle, FileIdentity* identity)
{
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    *identity = FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                             (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, Ticks(basic.LastWriteTime),
                             Ticks(basic.ChangeTime)};
    return true;
}

}  // namespace

bool Inspect(int fd, FileKind* kind, FileIdentity* identity)
{
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0)
        return false;
    const int type = st.st_mode & _S_IFMT;
    *kind = type == _S_IFREG ? FileKind::Regular : type == _S_IFDIR ? FileKind::Folder : FileKind::Other;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (*kind != FileKind::Regular || !IdentityOfHandle(handle, identity))
        *identity = FileIdentity{0, 0, static_cast<std::uint64_t>(st.st_size), 0, 0};
    return true;
}

long long ReadSome(int fd, char* buffer, std::size_t n)
{
    return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}

bool SeekToStart(int fd) { return _lseeki64(fd, 0, SEEK_SET) == 0; }
int CloseFd(int fd) { return _close(fd) == 0 ? 0 : errno; }

int WriteAll(int fd, std::string_view bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        const int r = _write(fd, bytes.data() + done, chunk);
        if (r <= 0)
            return r < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(r);
    }
    return 0;
}

}  // namespace files

std::optional<FileIdentity> IdentityOf(const files::fs::path& name)
{
    const std::wstring path = files::SystemPath(name);
    const HANDLE handle =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FileIdentity identity;
    const bool had = files::IdentityOfHandle(handle, &identity);
    CloseHandle(handle);
    if (!had)
        return std::nullopt;
    return identity;
}

namespace {

using namespace files;

// The reason for a Windows error, in the words the Linux build uses where
// there are such.
std::string Reason(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return Description(ENOENT);
    case ERROR_ACCESS_DENIED:
        return Description(EACCES);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
        return "The file is open in another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Description(ENOSPC);
    case ERROR_WRITE_PROTECT:
        return "Read-only file system";
    case ERROR_FILENAME_EXCED_RANGE:
        return Description(ENAMETOOLONG);
    case ERROR_DIRECTORY:
        return Description(EISDIR);
    default:
        return "Windows error " + std::to_string(error);
    }
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
    }
    HANDLE get() const { return h_; }
    bool Close()
    {
        const BOOL ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok != 0;
    }

private:
    HANDLE h_;
};

}  // namespace

// The save on Windows never writes a file in place, so it leaves no copy.
fs::path LeftoverCopyOf(const fs::path&) { return {}; }

void WriteFileBytes(const fs::path& name, std::string_view text, const Progress& progress)
{
    const std::wstring target = SystemPath(name);

    WIN32_FILE_ATTRIBUTE_DATA old{};
    const bool exists = GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &old) != 0;
    if (exists && (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        FailCreate(name, Description(EISDIR));
    if (exists && (old.dwFileAttributes & FILE_ATTRIBUTE_READONLY))  // as a missing write bit
        FailCreate(name, Description(EACCES));
    if (exists && (old.dwFileAttributes & FILE_ATTRIBUTE_DEVICE))
        FailCreate(name, kNotRegular);
    if (exists) {
        // Shared with nobody while it is looked at: a file another program
        // holds open is found here, before anything is written.
        Handle probe(
            CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (probe.get() == INVALID_HANDLE_VALUE)
            FailCreate(name, Reason(GetLastError()));
    }

    // A new file beside the target, under a short name nobody else uses.
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash);
    std::random_device seed;
    std::mt19937 random(seed());
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder + L"\\.wexlor-";
        for (int k = 0; k < 6; ++k)
            temp += letters[random() % 36];
        created = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            FailCreate(name, Reason(GetLastError()));
    }
    if (created == INVALID_HANDLE_VALUE)
        FailCreate(name, Description(EEXIST));
    Handle file(created);
    auto fail_write = [&](const std::string& reason) {
        if (file.get() != INVALID_HANDLE_VALUE)
            file.Close();
        DeleteFileW(temp.c_str());
        FailWrite(name, reason);
    };

    if (save_seam::before_first_byte)
        save_seam::before_first_byte(-1);
    if (const int injected = save_seam::Injected(save_seam::Step::kWrite))
        fail_write(Description(injected));
    // A step at a time with a progress, told after each; stopped, the new
    // file goes and the old one stays as it was.
    const std::size_t step = progress ? Progress::kStep : std::size_t{1} << 30;
    std::size_t done = 0;
    do {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min(text.size() - done, step));
        if (chunk > 0 && !WriteFile(file.get(), text.data() + done, chunk, &written, nullptr))
            fail_write(Reason(GetLastError()));
        if (chunk > 0 && written == 0)
            fail_write(Description(ENOSPC));
        done += written;
        try {
            progress.Tell(done, text.size());
        } catch (const Stopped&) {
            file.Close();
            DeleteFileW(temp.c_str());
            throw;
        }
    } while (done < text.size());
    if (!FlushFileBuffers(file.get()))
        fail_write(Reason(GetLastError()));
    if (!file.Close())
        fail_write(Reason(GetLastError()));
    // A stop told while the new file was flushed: the old one is still in place.
    try {
        progress.Tell(text.size(), text.size());
    } catch (const Stopped&) {
        DeleteFileW(temp.c_str());
        throw;
    }

    BOOL placed = exists && ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                         nullptr, nullptr);
    // A new name, or a replace that did not happen for a reason of its own
    // (Wine's cannot take some long Unicode paths): moved over with
    // write-through; a file another program holds still fails here.
    const DWORD replace_error = placed ? 0 : GetLastError();
    if (!placed && (!exists || replace_error == ERROR_INVALID_NAME || replace_error == ERROR_CALL_NOT_IMPLEMENTED))
        placed = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!placed)
        fail_write(Reason(exists && replace_error != ERROR_INVALID_NAME ? replace_error : GetLastError()));
}

// %LOCALAPPDATA%\Wexlor (the user's own, not roaming between machines).
std::filesystem::path StateFolder()
{
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local && *local)
        return std::filesystem::path(local) / L"Wexlor";
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    return std::filesystem::path(profile && *profile ? profile : L"C:\\") / L"AppData" / L"Local" / L"Wexlor";
}

}  // namespace wexlor
