// libFuzzer target: the document's recovery journal as the user works. The
// input is a script of work (typing, erasing, pastes, undo and redo,
// commands, saves and imports, the window's second); after every step the
// journal on disk must rebuild the text exactly. Its files go to a folder
// of this process's own, emptied between inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "recorded_work.h"

using wexlor::testing::RecordedWork;
using wexlor::testing::Script;

namespace {

const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = [] {
        std::string name = (std::filesystem::temp_directory_path() / "wexlor-fuzz-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            std::abort();
        return std::filesystem::path(name);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::error_code ignored;
    std::filesystem::remove_all(Folder() / "state", ignored);
    {
        RecordedWork work(Folder() / "state");
        Script script{std::string_view(reinterpret_cast<const char*>(data), size)};
        while (!script.Done()) {
            work.Play(script);
            work.CheckJournal();
        }
        work.Journal().Discard();
    }
    return 0;
}
