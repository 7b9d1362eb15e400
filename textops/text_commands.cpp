/*
 * Maps command numbers to the entries of kCommands and runs a command through the text operations.
 * A command's number is its position in the table plus one. FindTextCommand and InfoOf both index
 * the table that way, so its order must match the enum values, counting from 1.
 */
#include "wexlor/text_commands.h"

#include <array>
#include <stdexcept>

#include "wexlor/textops.h"

namespace wexlor {
namespace {

// clang-format off
constexpr std::array<TextCommandInfo, 4> kCommands{{
    {TextCommand::UpperCase,   "转成大写",  "已转成大写。",    false},
    {TextCommand::LowerCase,   "转成小写",  "已转成小写。",    false},
    {TextCommand::CodeListing, "转成ASCII", "已转成ASCII码。", false},
    {TextCommand::Replace,     "替换",      "已替换 %1 处。",  true},
}};
// clang-format on

}  // namespace

std::span<const TextCommandInfo> TextCommands() noexcept { return kCommands; }

const TextCommandInfo* FindTextCommand(std::uint64_t number) noexcept
{
    // Zero and numbers past the table give nullptr; for example, 4 gives the Replace entry at
    // index 3.
    return number >= 1 && number <= kCommands.size() ? &kCommands[number - 1] : nullptr;
}

// There is no range check here: the command must be one of the enumerators listed in the table.
const TextCommandInfo& InfoOf(TextCommand command) noexcept { return kCommands[static_cast<std::size_t>(command) - 1]; }

NarrowText RunTextCommand(TextCommand command, std::string_view text, std::string_view source,
                          std::string_view replacement, const Progress& progress)
{
    switch (command) {
    case TextCommand::UpperCase:
        return ToUpperCase(text, progress);
    case TextCommand::LowerCase:
        return ToLowerCase(text, progress);
    case TextCommand::CodeListing:
        return CodeListing(text, progress);
    case TextCommand::Replace:
        // An empty source is refused here, because the search would never match it and the text
        // would come back unchanged.
        if (source.empty())
            throw std::invalid_argument("Replace needs a source string");
        return Replace(text, source, replacement, progress);
    }
    // This is reached only for a value outside the enumerators, since every case returns.
    throw std::invalid_argument("no such command");
}

}  // namespace wexlor
