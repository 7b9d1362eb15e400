#pragma once
// The document commands' text operations, pure functions on narrow text
// (code page 936). No state, no I/O, no UI. Those that make a new text, and
// Count, take an optional Progress (wexlor/progress.h): told how far they
// got, they can be stopped (they throw Stopped and give nothing).

#include <cstddef>
#include <string_view>

#include "wexlor/narrow_text.h"
#include "wexlor/progress.h"

namespace wexlor {

// Case maps of single-byte characters: 'a'..'z' <-> 'A'..'Z', every other
// byte unchanged, same length. A double-byte character (a lead byte
// 0x81..0xFE and the byte after it) is left whole, even when its second
// byte looks like a letter: 丄 (81 41) stays 丄. A lead byte that is the
// last byte of the text is a character of its own.
NarrowText ToUpperCase(std::string_view text, const Progress& progress = {});
NarrowText ToLowerCase(std::string_view text, const Progress& progress = {});

// The same into the caller's buffer of exactly text.size() bytes (it may be
// text.data() itself: the maps work in place).
void ToUpperCase(std::string_view text, char* out) noexcept;
void ToLowerCase(std::string_view text, char* out) noexcept;

// The decimal value of every byte followed by one blank: "Ab" -> "65 98 ".
// Like every text an editor holds, the text ends at its first zero byte:
// "A\0B" lists as "65 ".
NarrowText CodeListing(std::string_view text, const Progress& progress = {});

// The same into the caller's buffer, which has room for
// CodeListingCapacity(text.size()) bytes; returns the bytes written.
constexpr std::size_t CodeListingCapacity(std::size_t text_size) noexcept { return 4 * text_size; }
std::size_t CodeListing(std::string_view text, char* out) noexcept;

// Every occurrence of `source` (non-empty) that begins at a character start,
// left to right, without overlaps; after an occurrence the scan goes on right
// behind it, and that position counts as a character start (the rest of the
// text is judged on its own). The inserted text is never searched again.
NarrowText Replace(std::string_view text, std::string_view source, std::string_view replacement,
                   const Progress& progress = {});

// The same into the caller's buffer of ReplacedSize(...) bytes; returns
// the bytes written.
std::size_t ReplacedSize(std::string_view text, std::string_view source, std::string_view replacement);
std::size_t Replace(std::string_view text, std::string_view source, std::string_view replacement, char* out);

// The number of occurrences Replace would replace.
std::size_t Count(std::string_view text, std::string_view source, const Progress& progress = {});

// Find, as Replace sees the occurrences (so that what a search shows is
// what a replace would touch): the first occurrence that begins at or after
// `from`, which counts as a character start (the caret's place, or the end
// of the occurrence found before), or npos.
std::size_t FindNext(std::string_view text, std::string_view source, std::size_t from, const Progress& progress = {});
// The last of Replace's occurrences that begins before `before`, or npos.
// It takes the text from its start: on a large text, beside the window.
std::size_t FindPrevious(std::string_view text, std::string_view source, std::size_t before,
                         const Progress& progress = {});

// The count message: 共找到 <n> 个 "<source>", with the source inserted as it
// stands (line breaks, % signs and quotes are plain characters).
NarrowText CountMessage(std::size_t count, std::string_view source);

}  // namespace wexlor
