#pragma once
// The document commands that make the text anew from the whole of it, in
// one table: what each is called, the core function that makes its result
// and the notice of what it did. The window runs them from this table, and
// the recovery journal names them by their numbers and replays them from it.

#include <cstdint>
#include <span>
#include <string_view>

#include "wexlor/narrow_text.h"
#include "wexlor/progress.h"

namespace wexlor {

// Their numbers are written in recovery journals: never change one.
enum class TextCommand : std::uint8_t { UpperCase = 1, LowerCase = 2, CodeListing = 3, Replace = 4 };

struct TextCommandInfo {
    TextCommand command;
    // As the window says it (UTF-8): "转成大写", the panel's "转成大写…".
    std::string_view name;
    // What the result notice says (UTF-8); Replace's holds "%1" for the
    // number of occurrences replaced.
    std::string_view done;
    // Replace takes the source string and the new string; the others none.
    bool takes_strings;
};

// Every command, in the order of their numbers.
std::span<const TextCommandInfo> TextCommands() noexcept;
// The command a journal's number names; nullptr for no command.
const TextCommandInfo* FindTextCommand(std::uint64_t number) noexcept;
const TextCommandInfo& InfoOf(TextCommand command) noexcept;

// The command's result from the whole text (Replace: every occurrence of
// `source`, which must not be empty, by `replacement`; the others take no
// strings). Stops as the core functions do (Stopped).
NarrowText RunTextCommand(TextCommand command, std::string_view text, std::string_view source = {},
                          std::string_view replacement = {}, const Progress& progress = {});

}  // namespace wexlor
