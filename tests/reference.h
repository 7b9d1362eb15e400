#pragma once
// Deliberately plain references of the core's rules, written apart from the
// code under test (no shared helper, no fast path): the oracles of the
// differential tests and the fuzz targets.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "wexlor/textfile.h"

namespace wexlor::reference {

// The character-start rule, literally: position i starts a character when
// the run of lead bytes (0x81..0xFE) directly before it has even length.
bool IsCharStart(std::string_view text, std::size_t i);

// The decoding rule of the import, one sequence at a time; empty when the
// content is empty or breaks the rule.
std::u16string DecodeUtf8(std::string_view content);

// UTF-16 -> code page 936, one unit at a time through the table, a
// surrogate pair one '?'.
std::string WideToNarrow(std::u16string_view units);

// Narrow text -> the editors' text form, one byte or pair at a time (an
// unassigned pair: U+E000 + its number, counted from the first pair).
std::u16string NarrowToEditor(std::string_view narrow);

// The whole import of content after its mark.
std::string DecodeContent(MarkKind mark, std::string_view content);

// Replace with the number of replacements: every candidate is judged by the
// literal rule within the rest of the text.
std::string Replace(std::string_view text, std::string_view source, std::string_view replacement, std::size_t* count);

// Case maps one character at a time.
std::string MapCase(std::string_view text, bool upper);

// "n " for every byte up to the first zero byte.
std::string Listing(std::string_view text);

// Where lines start: 0, and after every CR LF, lone LF and lone CR.
std::vector<std::size_t> LineStarts(std::string_view text);

// Where the editor's characters start, with the end: CR LF and pairs (a
// lead byte and a trail byte, assigned or not) take two bytes, everything
// else one.
std::vector<std::size_t> CharStarts(std::string_view text);

}  // namespace wexlor::reference
