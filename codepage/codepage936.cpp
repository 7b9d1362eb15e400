#include "wexlor/codepage936.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "cp936_tables.h"
#include "wexlor/narrow_code.h"
#include "wexlor/support/overwrite.h"
#include "wexlor/support/simd.h"

namespace wexlor {
namespace {

// The editor unit of every byte pair, indexed by (first << 8 | second): an
// assigned pair's character, an unassigned pair's escape (U+E000 + its
// number), 0 where the two bytes are no pair. One load per character, no
// range checks. Beside it the pair of each escape.
struct PairTable {
    std::unique_ptr<char16_t[]> units = std::make_unique<char16_t[]>(65536);
    std::uint16_t escaped[kUnassignedPairs] = {};
};

const PairTable& Pairs()
{
    static const PairTable table = [] {
        PairTable t;
        std::size_t unassigned = 0;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (!IsTrailByte(static_cast<unsigned char>(trail)))
                    continue;
                const auto unit = static_cast<char16_t>(cp936::kDoubleToUnit[(lead - 0x81) * 192 + (trail - 0x40)]);
                const std::uint16_t pair = static_cast<std::uint16_t>(lead << 8 | trail);
                if (unit != 0) {
                    t.units[pair] = unit;
                } else if (unassigned < kUnassignedPairs) {
                    t.units[pair] = static_cast<char16_t>(kEditorPairEscape + unassigned);
                    t.escaped[unassigned++] = pair;
                }
            }
        }
        return t;
    }();
    return table;
}

const char16_t* PairUnits() { return Pairs().units.get(); }

// The unit of an assigned pair, else 0 (no pair, or an unassigned one).
inline char16_t CharacterOfPair(const char16_t* pairs, unsigned first, unsigned second) noexcept
{
    const char16_t unit = pairs[first << 8 | second];
    return IsPairEscape(unit) ? 0 : unit;
}

// Whether units[i] opens a surrogate pair (of n units): one character
// outside the BMP, which the code page lacks, and so one '?'.
inline bool OpensSurrogatePair(const char16_t* units, std::size_t i, std::size_t n) noexcept
{
    return IsHighSurrogate(units[i]) && i + 1 < n && IsLowSurrogate(units[i + 1]);
}

// The narrow bytes of the editor unit at units[i] (none, one or two), at
// out: a surrogate pair's '?' comes with its first half.
inline unsigned EditorUnitBytes(std::u16string_view units, std::size_t i, char* out) noexcept
{
    const char16_t u = units[i];
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u == kEditorParagraphBreak) {
        out[0] = '\r';
        out[1] = '\n';
        return 2;
    }
    if (u == kEditorLineBreak) {
        out[0] = '\n';
        return 1;
    }
    if (IsPairEscape(u)) {
        const std::uint16_t pair = Pairs().escaped[u - kEditorPairEscape];
        out[0] = static_cast<char>(pair >> 8);
        out[1] = static_cast<char>(pair & 0xFF);
        return 2;
    }
    if (IsLowSurrogate(u) && i > 0 && IsHighSurrogate(units[i - 1]))
        return 0;  // the second half of a pair, whose '?' its first half gave
    if (u >= kEditorByteEscape && u <= 0xDCFF) {
        const unsigned b = u - kEditorByteEscape;
        out[0] = (b == '\r' || b >= 0x80) ? static_cast<char>(b) : '?';
        return 1;
    }
    return static_cast<unsigned>(PutNarrowCode(out, u) - out);
}

// The editor character rule with the pair table at hand: the character
// that starts with b takes `next` too when they are CR LF or a pair (rows
// 0x80 and 0xFF of the table are empty: no lead bytes).
inline bool TakesTwo(unsigned char b, unsigned char next, const char16_t* pairs) noexcept
{
    return b < 0x80 ? b == '\r' && next == '\n' : pairs[b << 8 | next] != 0;
}

// Bytes of the editor character at s[i] (i < n), which is one editor unit too.
inline std::size_t EditorUnitLength(const unsigned char* s, std::size_t i, std::size_t n,
                                    const char16_t* pairs) noexcept
{
    return i + 1 < n && TakesTwo(s[i], s[i + 1], pairs) ? 2 : 1;
}

}  // namespace

std::size_t EditorUnitsLength(std::string_view narrow) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
    const char16_t* pairs = PairUnits();
    std::size_t units = 0;
    for (std::size_t i = 0; i < narrow.size(); i += EditorUnitLength(s, i, narrow.size(), pairs))
        ++units;
    return units;
}

std::size_t NarrowOffsetOfUnit(std::string_view narrow, std::size_t unit) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
    const char16_t* pairs = PairUnits();
    std::size_t i = 0;
    for (; unit > 0 && i < narrow.size(); --unit)
        i += EditorUnitLength(s, i, narrow.size(), pairs);
    return i;
}

bool EditorCharTakesTwo(unsigned char b, unsigned char next) noexcept { return TakesTwo(b, next, PairUnits()); }

EditorCharCount CountEditorChars(const unsigned char* s, std::size_t n, std::size_t goal) noexcept
{
    const char16_t* pairs = PairUnits();
    std::size_t i = 0;
    std::size_t count = 0;
    // Blocks of 64 bytes at once, by bit masks: every byte starts a
    // character but the second of a pair and the LF of a CR LF. A run of
    // lead bytes begins at a character start (the byte before it is no lead
    // byte, so it ends a character) and pairs off from there: its bytes at
    // odd distances from its first are second bytes; a run that ends on a
    // byte at an even distance takes the next byte too when that is a trail
    // byte. The block's last byte decides with the next block's first, so a
    // block is taken only while a byte follows it.
    constexpr std::uint64_t kEven = 0x5555555555555555ull;  // bits of even positions
    std::uint64_t run_goes_on = 0;  // bit 0: the last block ended inside a run of lead bytes
    std::uint64_t odd_on = 0;  // bit 0: ... whose next byte lies at an odd distance from its first
    std::uint64_t second_on = 0;  // bit 0: the next block's first byte ends a character begun before it
    std::uint64_t cr_before = 0;  // bit 0: the last block ended with a CR
    while (i + 64 < n && i + 64 <= goal) {
        std::uint64_t lead = 0;
        std::uint64_t trail = 0;
        std::uint64_t cr = 0;
        std::uint64_t lf = 0;
        simd::CharMasks64(s + i, lead, trail, cr, lf);
        const unsigned char next = s[i + 64];
        const std::uint64_t next_lead = IsLeadByte(next) ? 1 : 0;
        const std::uint64_t next_trail = IsTrailByte(next) ? 1 : 0;
        const std::uint64_t goes_on = lead & run_goes_on;  // bit 0: a run from the last block
        const std::uint64_t run_starts = lead & ~(lead << 1) & ~goes_on;
        // Runs begun at an even distance from the block's start (and a run
        // going on whose next byte was at an even distance from its first),
        // found by the carry of adding their first bit: it clears the run.
        const std::uint64_t even_firsts = (run_starts & kEven) | (goes_on & ~odd_on);
        const std::uint64_t in_even_runs = lead & ~(lead + even_firsts);
        const std::uint64_t in_odd_runs = lead & ~in_even_runs;
        const std::uint64_t seconds_in_runs = (in_even_runs & ~kEven) | (in_odd_runs & kEven);
        const std::uint64_t run_ends = lead & ~((lead >> 1) | (next_lead << 63));
        const std::uint64_t open_ends = run_ends & ~seconds_in_runs;  // a pair's first byte, its second next
        const std::uint64_t seconds =
            seconds_in_runs | ((open_ends << 1) & trail) | second_on | (((cr << 1) | cr_before) & lf);
        count += static_cast<std::size_t>(std::popcount(~seconds));
        run_goes_on = (lead >> 63) & next_lead;
        odd_on = run_goes_on & ~(seconds_in_runs >> 63);  // the last byte at an even distance
        second_on = (open_ends >> 63) & next_trail;
        cr_before = cr >> 63;
        i += 64;
    }
    if (second_on != 0 || (odd_on != 0) || (cr_before != 0 && s[i] == '\n'))
        ++i;  // the second byte of a character counted in the last block
    while (i < goal) {
        i += EditorUnitLength(s, i, n, pairs);
        ++count;
    }
    return {i, count};
}

bool LeadByteUnitCursor::IsStart(std::size_t q) noexcept
{
    // Walk back over the lead bytes before q, eight at a time where it can,
    // but never past the known start.
    const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
    std::size_t j = q;
    while (j >= start_ + 32 && simd::AllLeadBytes32(s + j))
        j -= 32;
    while (j >= start_ + 8 && simd::AllLeadBytes(simd::Load64(s + j - 8)))
        j -= 8;
    while (j > start_ && IsLeadByte(static_cast<unsigned char>(text_[j - 1])))
        --j;
    if (((q - j) & 1) == 0) {
        start_ = q;
        return true;
    }
    start_ = q + 1;  // q - 1 is a lead byte that takes q along
    return false;
}

std::size_t WideToNarrow(const char16_t* units, std::size_t count, char* out) noexcept
{
    char* o = out;
    std::size_t i = 0;
    while (i < count) {
        if (i + 16 <= count && simd::NarrowAscii16(units + i, o)) {  // ASCII goes straight through
            o += 16;
            i += 16;
            continue;
        }
        if (OpensSurrogatePair(units, i, count)) {
            *o++ = '?';
            i += 2;
            continue;
        }
        o = PutNarrowCode(o, units[i]);
        ++i;
    }
    return static_cast<std::size_t>(o - out);
}

NarrowText WideToNarrow(const char16_t* units, std::size_t count)
{
    std::string out;
    ResizeAndOverwrite(out, count * 2,
                       [units, count](char* data, std::size_t) { return WideToNarrow(units, count, data); });
    return NarrowText(std::move(out));
}

namespace {

// Each character of narrow text as its code point (0x80: the euro sign),
// given to `put`; a byte that is no character: npos, its offset in *bad.
template <typename Put>
std::size_t PutCodePoints(std::string_view narrow, char* out, std::size_t* bad, const Progress& progress, Put put)
{
    const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
    const std::size_t n = narrow.size();
    const char16_t* pairs = PairUnits();  // row 0xFF is all zero: no pair
    char* o = out;
    std::size_t next_report = progress ? Progress::kStep : n;
    for (std::size_t i = 0; i < n;) {
        if (i >= next_report) {
            progress.Tell(i, n);
            next_report = i + Progress::kStep;
        }
        const unsigned b = s[i];
        char16_t unit = 0;
        if (b < 0x80) {
            unit = static_cast<char16_t>(b);
            ++i;
        } else if (b == 0x80) {
            unit = 0x20AC;
            ++i;
        } else if (i + 1 < n && (unit = CharacterOfPair(pairs, b, s[i + 1])) != 0) {
            i += 2;
        } else {
            *bad = i;
            return std::string_view::npos;
        }
        o = put(o, unit);
    }
    progress.Tell(n, n);
    return static_cast<std::size_t>(o - out);
}

}  // namespace

std::size_t FirstNonCharacter(std::string_view narrow) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
    const std::size_t n = narrow.size();
    const char16_t* pairs = PairUnits();
    for (std::size_t i = 0; i < n;) {
        if (s[i] <= 0x80) {
            ++i;
        } else if (i + 1 < n && CharacterOfPair(pairs, s[i], s[i + 1]) != 0) {
            i += 2;
        } else {
            return i;
        }
    }
    return std::string_view::npos;
}

std::size_t NarrowToUtf8(std::string_view narrow, char* out, std::size_t* bad, const Progress& progress)
{
    return PutCodePoints(narrow, out, bad, progress, [](char* o, char16_t unit) {
        if (unit < 0x80) {
            *o++ = static_cast<char>(unit);
            return o;
        }
        if (unit < 0x800) {
            *o++ = static_cast<char>(0xC0 | (unit >> 6));
        } else {
            *o++ = static_cast<char>(0xE0 | (unit >> 12));
            *o++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        }
        *o++ = static_cast<char>(0x80 | (unit & 0x3F));
        return o;
    });
}

std::size_t NarrowToUtf16(std::string_view narrow, bool big_endian, char* out, std::size_t* bad,
                          const Progress& progress)
{
    const int first_shift = big_endian ? 8 : 0;
    return PutCodePoints(narrow, out, bad, progress, [first_shift](char* o, char16_t unit) {
        *o++ = static_cast<char>(unit >> first_shift);
        *o++ = static_cast<char>(unit >> (8 - first_shift));
        return o;
    });
}

NarrowText TypedToNarrow(std::u16string_view units, std::string_view line_break, std::size_t* replaced)
{
    units = units.substr(0, units.find(u'\0'));
    std::string out;
    out.reserve(units.size() * 2);
    std::size_t questions = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u == u'\r' || u == u'\n' || u == kEditorParagraphBreak || u == kEditorLineBreak) {
            if (u == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n')
                ++i;
            out += line_break;
            continue;
        }
        if (OpensSurrogatePair(units.data(), i, units.size())) {
            out += '?';
            ++questions;
            ++i;
            continue;
        }
        char bytes[2];
        const char* end = PutNarrowCode(bytes, u);
        questions += end - bytes == 1 && bytes[0] == '?' && u != u'?';
        out.append(bytes, static_cast<std::size_t>(end - bytes));
    }
    if (replaced)
        *replaced = questions;
    return NarrowText(std::move(out));
}

std::size_t NarrowToEditor(std::string_view narrow, char16_t* out) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
    const std::size_t n = narrow.size();
    const char16_t* pairs = PairUnits();  // row 0xFF is all zero: no pair
    char16_t* o = out;
    std::size_t i = 0;
    while (i < n) {
        const unsigned b = s[i];
        if (b >= 0x81 && i + 1 < n) {
            const char16_t unit = pairs[b << 8 | s[i + 1]];
            if (unit != 0) {
                *o++ = unit;
                i += 2;
                continue;
            }
        }
        if (b >= 0x0E && b < 0x80) {
            // Whole blocks of plain ASCII advance by a constant, so that the
            // next load does not wait for this block's test.
            if (i + 16 > n) {
                *o++ = static_cast<char16_t>(b);
                ++i;
                continue;
            }
            for (;;) {
                const unsigned plain = simd::WidenPlainAscii16(s + i, o);  // at least 1 in the first round
                if (plain != 16) {
                    o += plain;
                    i += plain;
                    break;
                }
                o += 16;
                i += 16;
                if (i + 16 > n)
                    break;
            }
        } else if (b >= 0x81) {
            *o++ = static_cast<char16_t>(kEditorByteEscape + b);  // not a character: escape the byte
            ++i;
        } else if (b == 0x80) {
            *o++ = 0x20AC;  // the euro sign, the one single-byte code above ASCII
            ++i;
        } else if (b == '\r') {
            if (i + 1 < n && s[i + 1] == '\n') {
                *o++ = kEditorParagraphBreak;
                i += 2;
            } else {
                *o++ = static_cast<char16_t>(kEditorByteEscape + b);
                ++i;
            }
        } else {
            *o++ = b == '\n' ? kEditorLineBreak : static_cast<char16_t>(b);
            ++i;
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::u16string NarrowToEditor(std::string_view narrow)
{
    std::u16string out;
    ResizeAndOverwrite(out, narrow.size(), [narrow](char16_t* data, std::size_t) {  // never more units than bytes
        return NarrowToEditor(narrow, data);
    });
    return out;
}

std::size_t EditorToNarrow(std::u16string_view units, char* out) noexcept
{
    const std::size_t n = units.size();
    char* o = out;
    std::size_t i = 0;
    while (i < n) {
        if (i + 16 <= n && simd::NarrowAscii16(units.data() + i, o)) {
            o += 16;
            i += 16;
            continue;
        }
        o += EditorUnitBytes(units, i, o);
        ++i;
    }
    return static_cast<std::size_t>(o - out);
}

NarrowText EditorToNarrow(std::u16string_view units)
{
    std::string out;
    ResizeAndOverwrite(out, units.size() * 2, [units](char* data, std::size_t) { return EditorToNarrow(units, data); });
    return NarrowText(std::move(out));
}

std::size_t MatchEditorUnits(std::u16string_view units, std::string_view narrow) noexcept
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char bytes[2];
        const unsigned count = EditorUnitBytes(units, i, bytes);
        if (narrow.size() - at < count || std::memcmp(narrow.data() + at, bytes, count) != 0)
            return std::string_view::npos;
        at += count;
    }
    return at;
}

namespace {

// The scan, with or without noting the kinds of break (a loop of its own
// each, so that the plain scan pays nothing for them).
template <bool kKinds>
std::size_t ScanLineStarts(const unsigned char* text, std::size_t from, std::size_t to, std::size_t length,
                           std::vector<std::size_t>& starts, unsigned* kinds)
{
    std::size_t i = from;
    // Bits of the blocks so far: CRs before an LF, lone CRs, LFs.
    std::uint64_t crlf = 0;
    std::uint64_t lone_cr = 0;
    std::uint64_t lone_lf = 0;
    std::uint64_t cr_before = i > 0 && text[i - 1] == '\r' ? 1 : 0;  // the last byte before the block
    // Blocks of 64 bytes by bit masks: a line starts after every LF, and
    // after every CR whose next byte is not an LF.
    for (; i + 64 <= to; i += 64) {
        std::uint64_t lf = 0;
        std::uint64_t cr = 0;
        std::uint64_t zero = 0;
        simd::LineBreakMasks64(text + i, lf, cr, zero);
        if (zero != 0)
            break;  // the rest byte by byte, up to the zero byte
        if ((lf | cr) == 0) {
            cr_before = 0;
            continue;
        }
        const std::uint64_t next_is_lf = (lf >> 1) | (i + 64 < length && text[i + 64] == '\n' ? 1ull << 63 : 0);
        if constexpr (kKinds) {
            crlf |= cr & next_is_lf;
            lone_cr |= cr & ~next_is_lf;
            lone_lf |= lf & ~((cr << 1) | cr_before);
            cr_before = cr >> 63;
        }
        for (std::uint64_t after = lf | (cr & ~next_is_lf); after != 0; after &= after - 1)
            starts.push_back(i + static_cast<unsigned>(std::countr_zero(after)) + 1);
    }
    unsigned found =
        (crlf != 0 ? kBreakCrLf : 0u) | (lone_lf != 0 ? kBreakLoneLf : 0u) | (lone_cr != 0 ? kBreakLoneCr : 0u);
    for (; i < to; ++i) {
        if (text[i] == 0)
            break;
        const unsigned char next = i + 1 < length ? text[i + 1] : 0;
        if constexpr (kKinds) {
            if (IsLineBreakByte(text[i]))
                found |= text[i] == '\n' ? (i > 0 && text[i - 1] == '\r' ? 0u : kBreakLoneLf)
                         : next == '\n'  ? kBreakCrLf
                                         : kBreakLoneCr;
        }
        if (StartsLineAfter(text[i], next))
            starts.push_back(i + 1);
    }
    if constexpr (kKinds)
        *kinds |= found;
    return i;
}

}  // namespace

std::size_t AppendLineStarts(const unsigned char* text, std::size_t from, std::size_t to, std::size_t length,
                             std::vector<std::size_t>& starts, unsigned* kinds)
{
    return kinds ? ScanLineStarts<true>(text, from, to, length, starts, kinds)
                 : ScanLineStarts<false>(text, from, to, length, starts, kinds);
}

}  // namespace wexlor
