// The save by rename, as GIO's file replace does it: a private new file
// beside the old one gets the old file's owner, mode and extended
// attributes before its first byte, is synced, and is renamed over it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "files_platform.h"
#include "posix_save.h"

namespace wexlor::files::posix {
namespace {

using save_seam::Step;

// Copies the extended attributes (user.*, ACLs, ...) of `from` to the open
// file; false when any could not be copied.
bool CopyAttributes(const fs::path& from, int to)
{
#if defined(__linux__)
    if (save_seam::Injected(Step::kAttributes) != 0)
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

}  // namespace

// A private new file beside the old one, renamed over it once whole.
bool SaveByRename(const fs::path& name, const Target& target, int folder, std::string_view text,
                  const Progress& progress)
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
    UniqueFd file(fd);
    auto remove_temp = [&] {
        if (file.get() >= 0)
            file.Close();
        ::unlinkat(folder, temp.c_str(), 0);
    };

    // Owner, group and mode of the old file before the first byte: the new
    // file is never readable by more people than the old one was.
    if (target.exists) {
        if (target.st.st_uid != ::geteuid() || target.st.st_gid != ::getegid()) {
            if (const int error =
                    RunStep(Step::kOwner, [&] { return ::fchown(fd, target.st.st_uid, target.st.st_gid); })) {
                remove_temp();
                FailCreate(name, Description(error));
            }
        }
        if (const int error = RunStep(Step::kMode, [&] { return ::fchmod(fd, target.st.st_mode & 07777); })) {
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

    if (const int error = WriteDocument(fd, text, kAtTheEnd, progress)) {
        remove_temp();
        if (error == kStoppedSave)
            throw Stopped();
        FailWrite(name, Description(error));
    }
    if (const int error = RunStep(Step::kSyncFile, [&] { return ::fsync(fd); })) {
        remove_temp();
        FailWrite(name, Description(error));
    }
    if (const int error = file.Close()) {
        remove_temp();
        FailWrite(name, Description(error));
    }
    // A stop told while the new file was synced: the old one is still in place.
    try {
        progress.Tell(text.size(), text.size());
    } catch (const Stopped&) {
        remove_temp();
        throw;
    }
    if (const int error =
            RunStep(Step::kReplace, [&] { return ::renameat(folder, temp.c_str(), folder, target.leaf.c_str()); })) {
        remove_temp();
        FailWrite(name, Description(error));
    }
    // The new content is in place; that the rename is on disk is reported too.
    if (const int error = RunStep(Step::kSyncFolder, [&] { return ::fsync(folder); }))
        FailWrite(name, Description(error));
    return true;
}

}  // namespace wexlor::files::posix
