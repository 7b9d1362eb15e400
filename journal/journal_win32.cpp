// The journal's file on Windows: opened so that no other program may write
// it while it is written (which is how a journal in use is told from one
// left by a program that died), synced with _commit (FlushFileBuffers).

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "journal_file.h"

namespace wexlor::journal_file {

int CreateLocked(const std::filesystem::path& path, int* fd)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (_wsopen_s(fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
                  _S_IREAD | _S_IWRITE) != 0)
        return errno;
    return 0;
}

int OpenLocked(const std::filesystem::path& path, int* fd)
{
    if (_wsopen_s(fd, path.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT, _SH_DENYWR, 0) != 0)
        return errno;
    return 0;
}

// The C runtime cannot sync a folder on Windows (NTFS journals the entry
// itself), and the folder under the user's profile is the user's: a folder
// or journal is the user's own when it is what it says (no link, no
// reparse point).
bool OwnFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    return std::filesystem::symlink_status(folder, ec).type() == std::filesystem::file_type::directory;
}

bool OwnJournal(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

int ReadAll(int fd, std::string* bytes)
{
    bytes->clear();
    if (_lseeki64(fd, 0, SEEK_SET) != 0)
        return errno;
    char buffer[1 << 16];
    for (;;) {
        const int got = _read(fd, buffer, sizeof buffer);
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        bytes->append(buffer, static_cast<std::size_t>(got));
    }
}

int CutTo(int fd, std::uint64_t size)
{
    if (_chsize_s(fd, static_cast<long long>(size)) != 0 || _lseeki64(fd, static_cast<long long>(size), SEEK_SET) < 0)
        return errno;
    return 0;
}

int SyncData(int fd) { return _commit(fd) == 0 ? 0 : errno; }
void Close(int fd) { _close(fd); }
void Unlink(const std::filesystem::path& path) { _wunlink(path.c_str()); }

bool Locked(const std::filesystem::path& path)
{
    int fd = -1;
    if (_wsopen_s(&fd, path.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0) != 0)
        return errno == EACCES;  // shared with no writer: its program runs
    _close(fd);
    return false;
}

}  // namespace wexlor::journal_file
