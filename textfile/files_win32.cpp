// File access on Windows: the CRT's wide calls and MoveFileExW. The save
// writes a new file beside the target and moves it over once it is whole.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>

#include "files_platform.h"
#include "save_seam.h"
#include "wexlor/textfile.h"

namespace wexlor {

namespace save_seam {
std::function<int(Step)> fail;
std::function<void(int)> before_first_byte;
}  // namespace save_seam

namespace files {

int OpenForReading(const fs::path& name) { return _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

bool Inspect(int fd, Kind* kind, std::uint64_t* size)
{
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0)
        return false;
    *kind = (st.st_mode & _S_IFMT) == _S_IFREG   ? Kind::Regular
            : (st.st_mode & _S_IFMT) == _S_IFDIR ? Kind::Folder
                                                 : Kind::Other;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

long long ReadSome(int fd, char* buffer, std::size_t n)
{
    return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}

bool SeekToStart(int fd) { return _lseeki64(fd, 0, SEEK_SET) == 0; }
void Close(int fd) { _close(fd); }

}  // namespace files

using namespace files;

void WriteTextFile(const fs::path& name, std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    const fs::path& target = name;

    struct _stat64 old {};
    const bool exists = _wstat64(target.c_str(), &old) == 0;
    if (exists && (old.st_mode & _S_IFMT) == _S_IFDIR)
        FailCreate(name, Description(EISDIR));
    if (exists && (old.st_mode & _S_IFMT) != _S_IFREG)
        FailCreate(name, kNotRegular);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (exists && ((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) ||
                   !(old.st_mode & _S_IWRITE)))
        FailCreate(name, Description(EACCES));

    // A new file beside the target, under a short name nobody else uses.
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder / (".wexlor-" + std::to_string(random() % 1000000));
        fd = _wopen(temp.c_str(), _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST)
            FailCreate(name, Description(errno));
    }
    if (fd < 0)
        FailCreate(name, Description(EEXIST));

    auto fail_write = [&](int error) {
        if (fd >= 0)
            _close(fd);
        std::error_code ignored;
        fs::remove(temp, ignored);
        FailWrite(name, Description(error));
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const int r =
            _write(fd, text.data() + done, static_cast<unsigned>(std::min<std::size_t>(text.size() - done, 1u << 30)));
        if (r <= 0)
            fail_write(r < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(r);
    }
    if (_commit(fd) != 0)
        fail_write(errno);
    const int closed = _close(fd);
    fd = -1;
    if (closed != 0)
        fail_write(errno);
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail_write(EACCES);
}

}  // namespace wexlor
