#pragma once
// Which file a name leads to and whether it is still as it was: the
// device and file number, the size, and the modification and change times
// at the file system's full precision (on Windows: the volume's serial
// number, the file index, the last write and the change time). A program
// that keeps a file's size and modification time (cp -p, rsync -t,
// touch -d) or renames another file over it still changes its change time
// or its number, so two identities that are equal mean the file was not
// changed in between, whatever its size.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace wexlor {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    // Nanoseconds since 1970 (POSIX); 100-nanosecond ticks since 1601 (Windows).
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

    // The same file as it was, told where the device number may differ
    // (after a restart a removable disk can come back under another one).
    bool SameFileKept(const FileIdentity& other) const noexcept
    {
        return file == other.file && size == other.size && modified == other.modified && changed == other.changed;
    }
};

// The identity of the file `name` leads to (a symbolic link followed);
// none when it cannot be had (gone, no right to look).
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& name);

}  // namespace wexlor
