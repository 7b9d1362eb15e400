// The command line on Linux: arguments and names are the system's bytes.

#include "console.h"
#include "wexlor/batch_convert.h"

namespace wexlor {

std::vector<std::filesystem::path> ProgramArguments(int argc, char** argv)
{
    std::vector<std::filesystem::path> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

void UseParentConsole() {}

std::string console::PathText(const std::filesystem::path& path) { return path.native(); }

}  // namespace wexlor
