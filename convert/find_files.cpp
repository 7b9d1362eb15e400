// The files a conversion looks at: named files, and folders walked whole,
// in name order, each file once, never out of a folder's tree by a link.

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "wexlor/batch_convert.h"

namespace wexlor {
namespace {

namespace fs = std::filesystem;

// Whether `path` lies in the tree of `root` (both canonical).
bool Inside(const fs::path& path, const fs::path& root)
{
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

class Finder {
public:
    void Named(const fs::path& path)
    {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error || !fs::exists(status)) {
            Trouble(path, "failed: " + (error ? error.message() : std::string("No such file or directory")));
        } else if (fs::is_directory(status)) {
            const fs::path root = fs::canonical(path, error);
            if (error)
                Trouble(path, "failed: " + error.message());
            else
                Walk(path, root);
        } else if (fs::is_regular_file(status)) {
            File(path);
        } else {
            Trouble(path, "skipped: not a regular file");
        }
    }

    std::vector<FoundFile> Take() { return std::move(found_); }

private:
    void Trouble(const fs::path& path, std::string why) { found_.push_back({path, std::move(why)}); }

    // Each file once: a second name of it (a hard link, a link) is left out.
    void File(const fs::path& path)
    {
        if (const std::optional<FileIdentity> identity = IdentityOf(path))
            if (!seen_.insert({identity->device, identity->file}).second)
                return;
        found_.push_back({path, {}});
    }

    void Walk(const fs::path& folder, const fs::path& root)
    {
        std::vector<fs::directory_entry> entries;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            entries.push_back(*it);
        if (error) {
            Trouble(folder, "failed: the folder cannot be read: " + error.message());
            return;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
        for (const fs::directory_entry& entry : entries) {
            const fs::path& path = entry.path();
            const fs::file_status own = entry.symlink_status(error);
            if (error) {
                Trouble(path, "failed: " + error.message());
            } else if (fs::is_symlink(own)) {
                const fs::path target = fs::canonical(path, error);
                if (error)
                    Trouble(path, "skipped: a link to nothing (" + error.message() + ")");
                else if (!Inside(target, root))
                    Trouble(path, "skipped: a link out of the folder, not followed");
                else if (fs::is_regular_file(fs::status(target, error)))
                    File(path);
                // A link to a folder inside the tree: that folder is walked as itself.
            } else if (fs::is_directory(own)) {
                Walk(path, root);
            } else if (fs::is_regular_file(own)) {
                File(path);
            } else {
                Trouble(path, "skipped: not a regular file");
            }
        }
    }

    std::vector<FoundFile> found_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
};

}  // namespace

std::vector<FoundFile> FindFiles(const std::vector<std::filesystem::path>& paths)
{
    Finder finder;
    for (const std::filesystem::path& path : paths)
        finder.Named(path);
    return finder.Take();
}

}  // namespace wexlor
