// The command line on Windows: the arguments as the system has them
// (UTF-16), not as the code page narrows them; names printed as UTF-8.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include "console.h"
#include "wexlor/batch_convert.h"

namespace wexlor {

std::vector<std::filesystem::path> ProgramArguments(int, char**)
{
    std::vector<std::filesystem::path> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(wide[i]);
    LocalFree(wide);
    return arguments;
}

std::string console::PathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace wexlor
