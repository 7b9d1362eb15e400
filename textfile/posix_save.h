#pragma once
// The parts of the save on Linux (and POSIX systems), one file each:
// - posix_target.cpp: the file a name finally refers to, and whether a new
//   file of ours can take its place with its identity;
// - posix_save_rename.cpp: a private new file beside it, renamed over it;
// - posix_save_in_place.cpp: the file rewritten in place under a lock, with
//   a complete copy of its old text until the new one is whole;
// - files_posix.cpp: reading and writing descriptors, and the choice between
//   the two ways (WriteTextFile).

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "save_seam.h"
#include "wexlor/progress.h"

namespace wexlor::files::posix {

namespace fs = std::filesystem;

// ---- the target (posix_target.cpp) ---------------------------------------------
// The file a name finally refers to.
struct Target {
    fs::path folder;
    fs::path leaf;
    bool exists = false;
    struct stat st {};
    fs::path Path() const { return folder / leaf; }
};
// Follows symbolic links as the kernel does; fails (FileError) when the
// name cannot be followed.
Target Resolve(const fs::path& name);
// Whether a new file of ours can be given the old file's owner and group.
bool CanKeepOwner(const struct stat& st);

// ---- writing (files_posix.cpp) ---------------------------------------------------
// Writes all of `text` at `offset`, or where the file stands (kAtTheEnd);
// the error or 0.
constexpr std::uint64_t kAtTheEnd = ~std::uint64_t{0};
int WriteAll(int fd, std::string_view text, std::uint64_t offset);
// The document's bytes (a failure can be injected here), a step at a time
// with a progress; kStoppedSave when the progress stopped it.
constexpr int kStoppedSave = -1;  // no errno
int WriteDocument(int fd, std::string_view text, std::uint64_t offset, const Progress& progress);

// A step of the save: the error injected for it, or the call's own; 0 when
// it succeeded.
template <class Call>
int RunStep(save_seam::Step step, Call call)
{
    if (const int injected = save_seam::Injected(step))
        return injected;
    return call() == 0 ? 0 : errno;
}

// ---- the two ways ------------------------------------------------------------------
// A private new file beside the old one, renamed over it once whole. False
// (nothing changed) when the old file's attributes cannot be carried over,
// so that the caller writes in place instead.
bool SaveByRename(const fs::path& name, const Target& target, int folder, std::string_view text,
                  const Progress& progress);
// The file itself rewritten under its lock, with a copy of its old text.
void SaveInPlace(const fs::path& name, const Target& target, std::string_view text, const Progress& progress);
// The places a copy of a file's old text may be, the first tried first.
std::vector<fs::path> CopyPlaces(const Target& target);

}  // namespace wexlor::files::posix
