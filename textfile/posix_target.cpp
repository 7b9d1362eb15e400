// The file a name finally refers to, and whether a new file can take its
// place with its identity (owner and group).

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "files_platform.h"
#include "posix_save.h"

namespace wexlor::files::posix {
namespace {

fs::path FolderOf(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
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

// The target of the link at path, whole: the size lstat gives is only a
// hint (links in /proc say 0 or 64, a link may be replaced meanwhile), so a
// target that fills the buffer is read again into a larger one.
std::string ReadLink(const fs::path& name, const fs::path& path, const struct stat& st)
{
    std::string link(std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 256), '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            FailCreate(name, Description(errno));
        if (static_cast<std::size_t>(length) < link.size()) {
            link.resize(static_cast<std::size_t>(length));
            return link;
        }
        if (link.size() >= (std::size_t{1} << 20))
            FailCreate(name, Description(ENAMETOOLONG));
        link.resize(link.size() * 2);
    }
}

}  // namespace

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
        const fs::path next(ReadLink(name, path, target.st));
        path = next.is_absolute() ? next : target.folder / next;
    }
}

// Whether a new file of ours can be given the old file's owner and group.
bool CanKeepOwner(const struct stat& st)
{
    const uid_t me = ::geteuid();
    return me == 0 || (st.st_uid == me && InGroup(st.st_gid));
}

}  // namespace wexlor::files::posix
