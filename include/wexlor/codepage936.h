#pragma once
// Code page 936 (GBK) as the editors and commands need it: the lead-byte set,
// character starts, UTF-16 -> narrow conversion, and the lossless mapping
// between narrow text and the UTF-16 text that the editors show.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wexlor/narrow_text.h"
#include "wexlor/progress.h"

namespace wexlor {

// Two notions of a character live side by side, and their names keep them
// apart:
// - a lead-byte unit, as the commands (Replace, Count) read text: a lead
//   byte takes the byte after it along, whatever that byte is, unless it is
//   the last byte; so 0x81 0x20 is one unit;
// - an editor character, as the caret moves, the editor draws and screen
//   readers read text (below): a line break (CR LF counts as one), a lead
//   byte with a trail byte of a pair (0x40..0x7E, 0x80..0xFE), whether the
//   code page assigns the pair or not, or else a single byte; so 0x81 0x20
//   is two characters, and the unassigned pair A2 E3 is one.
// So every lead-byte unit starts an editor character too (but the LF of a
// CR LF), and an unassigned pair never moves where what follows starts.

// Lead bytes of code page 936: a byte in 0x81..0xFE opens a double-byte
// character together with the byte after it.
constexpr bool IsLeadByte(unsigned char b) noexcept { return b >= 0x81 && b <= 0xFE; }

// Answers "does position q start a lead-byte unit?" for a rising sequence of
// positions in amortised O(1) each. It keeps one position known to be a
// unit start and only looks at the bytes between it and q: the parity of the
// run of lead bytes before q, cut off at the known start, decides.
class LeadByteUnitCursor {
public:
    explicit LeadByteUnitCursor(std::string_view text, std::size_t known_start = 0) noexcept
        : text_(text), start_(known_start)
    {
    }

    // q must not lie before the last known start (positions only rise).
    bool IsStart(std::size_t q) noexcept;

    // Declares position p a unit start (the rest of a text begins there).
    void Restart(std::size_t p) noexcept { start_ = p; }

private:
    std::string_view text_;
    std::size_t start_;
};

// ---- the editor's characters, lines and blanks ----------------------------

// A trail byte of a pair: what may follow a lead byte in a double-byte code.
constexpr bool IsTrailByte(unsigned char b) noexcept { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Whether the editor character that starts with byte b takes the byte after
// it, `next`, too: CR LF, or a lead byte and a trail byte.
bool EditorCharTakesTwo(unsigned char b, unsigned char next) noexcept;

// Bytes of the editor character that starts at s[i] (i < n): 1 or 2.
inline std::size_t EditorCharLength(const unsigned char* s, std::size_t i, std::size_t n) noexcept
{
    return i + 1 < n && EditorCharTakesTwo(s[i], s[i + 1]) ? 2 : 1;
}

// Editor characters counted from s[0] (a character start) up to the first
// start at or past `goal`, where s[0, n) is all there is to read (n > goal,
// or the text ends at n): where the counting ends, and how many it counted.
struct EditorCharCount {
    std::size_t end;
    std::size_t count;
};
EditorCharCount CountEditorChars(const unsigned char* s, std::size_t n, std::size_t goal) noexcept;

// Whether an editor character surely starts right after the byte `before`,
// whatever came earlier (`at` is the byte there): not after a byte that
// could open a pair, and not between CR and LF.
constexpr bool StartsEditorCharAfter(unsigned char before, unsigned char at) noexcept
{
    return !IsLeadByte(before) && !(before == '\r' && at == '\n');
}

// Line breaks are CR LF, a lone LF and a lone CR. A line starts after the
// byte `before` when it is an LF, or a CR that no LF follows (`at` is the
// byte after it, any other value at the end of the text).
constexpr bool StartsLineAfter(unsigned char before, unsigned char at) noexcept
{
    return before == '\n' || (before == '\r' && at != '\n');
}
constexpr bool IsLineBreakByte(unsigned char b) noexcept { return b == '\r' || b == '\n'; }

// The line starts of text[from, to), a stretch of a text of `length` bytes,
// appended to `starts` in rising order (the rule above; the byte at `to`,
// when there is one, tells whether a CR just before it ends a line); returns
// where the text ends: at its first zero byte in the stretch, else `to`.
// Blocks of 64 bytes are judged at once, with vector steps where the
// processor has them. Grows `starts` only past its capacity. `kinds`, when
// given, gains the bits of the kinds of break the stretch holds (before
// its end).
enum LineBreakKind : unsigned { kBreakCrLf = 1, kBreakLoneLf = 2, kBreakLoneCr = 4 };
std::size_t AppendLineStarts(const unsigned char* text, std::size_t from, std::size_t to, std::size_t length,
                             std::vector<std::size_t>& starts, unsigned* kinds = nullptr);

// Blanks: the space and the tab, which separate words and end sentences.
constexpr bool IsBlank(unsigned char b) noexcept { return b == ' ' || b == '\t'; }

// The halves of a UTF-16 surrogate pair: a character outside the BMP, which
// code page 936 lacks (one '?').
constexpr bool IsHighSurrogate(char16_t unit) noexcept { return (unit & 0xFC00) == 0xD800; }
constexpr bool IsLowSurrogate(char16_t unit) noexcept { return (unit & 0xFC00) == 0xDC00; }

// UTF-16 -> code page 936, exactly `count` units: a zero unit gives a zero
// byte, ASCII one byte, a character of the code page its one or two bytes,
// and any other character the default character '?', one for each: a
// surrogate pair (a character outside the BMP, never in the code page) one
// '?', and a lone surrogate half one '?' too.
NarrowText WideToNarrow(const char16_t* units, std::size_t count);

// The same into the caller's buffer, which has room for 2 * count bytes;
// returns the bytes written.
std::size_t WideToNarrow(const char16_t* units, std::size_t count, char* out) noexcept;

// The editors' text form. Narrow -> editor text and back is lossless for
// every narrow text without zero bytes:
//   CR LF                   <-> U+2029 paragraph separator (the editor's line break)
//   a lone LF               <-> U+2028 line separator (shown as a line break too)
//   a lone CR, and any byte that does not begin a character (0xFF, a lead
//   byte at the end or before a byte that is no trail byte)
//                           <-> U+DC00 + byte, a lone low surrogate
//   a pair the code page leaves unassigned (a lead byte and a trail byte,
//   2,149 of them) <-> U+E000 + its number among them, in pair order
//   every valid character   <-> its UTF-16 unit (0x80 <-> U+20AC)
// Lone low surrogates are safe as escapes: code page 936 maps no code to a
// surrogate and well-formed UTF-16 never holds a lone one, so no real text
// produces them. In the other direction a U+DCxx that follows a high
// surrogate is half of a real pair (pasted from elsewhere): the pair, a
// character the code page lacks, becomes one '?'.
// The pairs' escapes lie in the private use area, which the code page maps
// nothing to either: typed or pasted into the document they are characters
// it lacks, '?' as any other (WideToNarrow, TypedToNarrow); only the
// editors' own text form reads them back as their pairs.
constexpr char16_t kEditorParagraphBreak = 0x2029;  // CR LF
constexpr char16_t kEditorLineBreak = 0x2028;  // a lone LF
constexpr char16_t kEditorByteEscape = 0xDC00;  // + the byte: a lone CR or a byte that is no character
constexpr char16_t kEditorPairEscape = 0xE000;  // + the number of an unassigned pair
constexpr std::size_t kUnassignedPairs = 2149;

// A unit of the editors' text form that stands for a single byte.
constexpr bool IsByteEscape(char16_t unit) noexcept
{
    return unit >= kEditorByteEscape && unit <= kEditorByteEscape + 0xFF;
}
// A unit of the editors' text form that stands for an unassigned pair.
constexpr bool IsPairEscape(char16_t unit) noexcept
{
    return unit >= kEditorPairEscape && unit < kEditorPairEscape + kUnassignedPairs;
}
// A unit that stands for bytes that are no character (a byte or a pair),
// drawn as a box of its bytes and read as U+FFFD.
constexpr bool IsEditorEscape(char16_t unit) noexcept { return IsByteEscape(unit) || IsPairEscape(unit); }
// How many bytes the editor unit `unit`, made from narrow text whose first
// byte there is `first`, stands for: two for CR LF and a pair (assigned or
// not), else one.
constexpr std::size_t NarrowLengthOfUnit(char16_t unit, unsigned char first) noexcept
{
    return unit == kEditorParagraphBreak || (IsLeadByte(first) && !IsByteEscape(unit)) ? 2 : 1;
}

std::u16string NarrowToEditor(std::string_view narrow);
NarrowText EditorToNarrow(std::u16string_view units);

// How many units NarrowToEditor(narrow) has, without building them; and
// where unit number `unit` of it begins in narrow (narrow.size() for the
// count of units or more).
std::size_t EditorUnitsLength(std::string_view narrow) noexcept;
std::size_t NarrowOffsetOfUnit(std::string_view narrow, std::size_t unit) noexcept;

// The same into the caller's buffer: NarrowToEditor needs room for
// narrow.size() units, EditorToNarrow for 2 * units.size() bytes; each
// returns how many it wrote.
std::size_t NarrowToEditor(std::string_view narrow, char16_t* out) noexcept;
std::size_t EditorToNarrow(std::u16string_view units, char* out) noexcept;

// Whether EditorToNarrow(units) is a prefix of narrow, without building it:
// its length if so, std::string_view::npos if not. Stops at the first
// difference.
std::size_t MatchEditorUnits(std::u16string_view units, std::string_view narrow) noexcept;

inline bool EditorTextEquals(std::u16string_view units, std::string_view narrow) noexcept
{
    return MatchEditorUnits(units, narrow) == narrow.size();
}

inline NarrowText WideToNarrow(std::u16string_view units) { return WideToNarrow(units.data(), units.size()); }

// Narrow text as UTF-8, for a file that was UTF-8: a character of the code
// page as its code point (0x80 is the euro sign), every other byte below
// 0x80 as it is, into the caller's buffer of 3 * narrow.size() bytes; the
// bytes written. A byte that is no character (a lead byte that no trail
// byte of a pair follows, 0xFF) has no UTF-8 form: npos, its offset in
// *bad, and the buffer's content unspecified.
// A progress, if given, is told how far it got and may stop it (Stopped).
std::size_t NarrowToUtf8(std::string_view narrow, char* out, std::size_t* bad, const Progress& progress = {});
// Where the first byte is that is no character of the code page (0xFF, a
// lead byte without a trail byte of a pair it maps), or npos: whether
// NarrowToUtf8 and NarrowToUtf16 would take the text.
std::size_t FirstNonCharacter(std::string_view narrow) noexcept;
// The same as UTF-16 units of two bytes each (little-endian, or
// big-endian), into a buffer of 2 * narrow.size() bytes.
std::size_t NarrowToUtf16(std::string_view narrow, bool big_endian, char* out, std::size_t* bad,
                          const Progress& progress = {});

// Text typed or pasted into the document: WideToNarrow of the units up to the
// first zero unit, with every line break (CR LF, a lone LF or CR, U+2028,
// U+2029) as `line_break`, the document's own (Document::LineBreak: CR LF,
// a lone LF or a lone CR). `replaced`, when given, is set to the number of '?' written
// for characters the code page lacks (one for a character outside the BMP).
NarrowText TypedToNarrow(std::u16string_view units, std::string_view line_break = "\r\n",
                         std::size_t* replaced = nullptr);

}  // namespace wexlor
