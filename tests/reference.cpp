/*
 * Plain reference versions of the core's code page 936 text rules, each working alone on a
 * string_view, byte by byte or pair by pair. They cover character starts, the UTF-8 and UTF-16
 * import through UTF-16 units and the cp936 tables, the narrow-to-editor mapping, replace, case
 * maps, listings and line and character starts. The functions share only the small helpers Lead,
 * At, Pair and UnitOfPair, and a pair-escape table built once on first use.
 */
#include "reference.h"

#include "cp936_tables.h"

namespace wexlor::reference {
namespace {

bool Lead(unsigned b) { return b >= 0x81 && b <= 0xFE; }
unsigned char At(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

}  // namespace

bool IsCharStart(std::string_view text, std::size_t i)
{
    std::size_t leads = 0;
    // Counts the run of lead bytes ending just before i, stopping at the text's start. For
    // "\x81\x81A" at i=2 the run is 2 long, which is even, so position 2 starts a character.
    while (leads < i && Lead(At(text, i - 1 - leads)))
        ++leads;
    return leads % 2 == 0;
}

std::u16string DecodeUtf8(std::string_view content)
{
    std::u16string units;
    std::size_t i = 0;
    while (i < content.size()) {
        const unsigned first = At(content, i);
        // F0..F4 and three continuation bytes encoding U+10000..U+10FFFF: a
        // surrogate pair.
        if (first >= 0xF0 && first <= 0xF4 && i + 3 < content.size()) {
            // The low three bits of the lead and six bits from each continuation byte build a
            // 21-bit code point.
            unsigned code = first & 0x07;
            bool whole = true;
            for (std::size_t k = 1; k <= 3; ++k) {
                const unsigned next = At(content, i + k);
                whole = whole && next >= 0x80 && next <= 0xBF;
                code = code << 6 | (next & 0x3F);
            }
            if (whole && code >= 0x10000 && code <= 0x10FFFF) {
                // For U+1F600, code-0x10000 is 0xF600, giving the pair 0xD83D and 0xDE00.
                units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
                i += 4;
                continue;
            }
        }
        // Bits 7 and 5 of the first byte give the length.
        const std::size_t length = (first & 0x80) == 0 ? 1 : (first & 0x20) == 0 ? 2 : 3;
        // A sequence cut off by the end, or a byte outside 0x80..0xBF, empties the whole result;
        // DecodeContent then treats an empty result as no decode.
        if (i + length > content.size())
            return {};
        unsigned value = length == 1 ? first : length == 2 ? first & 0x1F : first & 0x0F;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned next = At(content, i + k);
            if (next < 0x80 || next > 0xBF)
                return {};
            value = value << 6 | (next & 0x3F);
        }
        units += static_cast<char16_t>(value);
        i += length;
    }
    return units;
}

std::string WideToNarrow(std::u16string_view units)
{
    std::string narrow;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            narrow += '?';  // a surrogate pair: one character, which the code page lacks
            ++i;
            continue;
        }
        // Codes above 0xFF are written high byte first, as a two-byte pair.
        const unsigned code = cp936::kUnitToNarrow[unit];
        if (code > 0xFF)
            narrow += static_cast<char>(code >> 8 & 0xFF);
        narrow += static_cast<char>(code & 0xFF);
    }
    return narrow;
}

// A lead byte and a byte that may follow it in a pair.
bool Pair(unsigned lead, unsigned trail) { return Lead(lead) && trail >= 0x40 && trail <= 0xFE && trail != 0x7F; }

char16_t UnitOfPair(unsigned lead, unsigned trail)
{
    // Each lead gets 192 trail slots starting at 0x40, so lead 0x82 with trail 0x41 reads slot
    // 1*192+1=193.
    return cp936::kDoubleToUnit[(lead - 0x81) * 192 + (trail - 0x40)];
}

// An unassigned pair's escape: U+E000 + how many unassigned pairs come
// before it, counted from the first pair (counted once for all pairs).
char16_t EscapeOfPair(unsigned lead, unsigned trail)
{
    // Walks every lead and trail in order and numbers each valid pair that has no unit from U+E000
    // upward, so an escape depends only on the pair's place in that walk.
    static const std::vector<char16_t> escapes = [] {
        std::vector<char16_t> all(65536, 0);
        char16_t next = 0xE000;
        for (unsigned l = 0x81; l <= 0xFE; ++l)
            for (unsigned t = 0x40; t <= 0xFE; ++t)
                if (Pair(l, t) && UnitOfPair(l, t) == 0)
                    all[l << 8 | t] = next++;
        return all;
    }();
    return escapes[lead << 8 | trail];
}

std::u16string NarrowToEditor(std::string_view narrow)
{
    std::u16string units;
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        const unsigned b = At(narrow, i);
        // Pairs are tried before line breaks and lone bytes; a trail is never CR or LF because
        // trails start at 0x40.
        if (i + 1 < narrow.size() && Pair(b, At(narrow, i + 1))) {
            const unsigned trail = At(narrow, i + 1);
            const char16_t unit = UnitOfPair(b, trail);
            units += unit != 0 ? unit : EscapeOfPair(b, trail);
            ++i;
            continue;
        }
        // CR LF becomes U+2029 and a lone LF U+2028. A lone CR, or a byte above 0x80 outside a
        // pair, becomes 0xDC00+b, so 0x81 at the end gives U+DC81.
        if (b == '\r' && i + 1 < narrow.size() && narrow[i + 1] == '\n') {
            units += u'\u2029';
            ++i;
        } else if (b == '\n') {
            units += u'\u2028';
        } else if (b == '\r' || b > 0x80) {
            units += static_cast<char16_t>(0xDC00 + b);
        } else {
            units += b == 0x80 ? u'\u20AC' : static_cast<char16_t>(b);
        }
    }
    return units;
}

std::string DecodeContent(MarkKind mark, std::string_view content)
{
    if (mark == mkUtf16 || mark == mkUtf16Be) {
        std::u16string units;
        // An odd last byte is paired with zero, and the first zero unit ends the content.
        for (std::size_t i = 0; i < content.size(); i += 2) {
            unsigned low = At(content, i);
            unsigned high = i + 1 < content.size() ? At(content, i + 1) : 0;
            if (mark == mkUtf16Be)
                std::swap(low, high);
            if ((low | high) == 0)
                break;
            units += static_cast<char16_t>(high << 8 | low);
        }
        return WideToNarrow(units);
    }
    const std::string narrow = WideToNarrow(DecodeUtf8(content));
    // With no mark, content that decodes to nothing is kept as its raw bytes.
    if (mark == mkNone && narrow.empty())
        return std::string(content);
    return narrow;
}

std::string Replace(std::string_view text, std::string_view source, std::string_view replacement, std::size_t* count)
{
    std::string rest(text);
    std::string result;
    *count = 0;
    while (!rest.empty()) {
        std::size_t p = rest.find(source);
        // Matches are judged within rest: in "\x81ab" the "ab" at 1 follows one lead byte, so it
        // is skipped and nothing is replaced.
        while (p != std::string::npos && !IsCharStart(rest, p))
            p = rest.find(source, p + 1);
        if (p == std::string::npos)
            break;
        result += rest.substr(0, p);
        result += replacement;
        rest.erase(0, p + source.size());
        ++*count;
    }
    return result + rest;
}

std::string MapCase(std::string_view text, bool upper)
{
    std::string out(text);
    // Steps over a lead byte and whatever byte follows it, so letters inside a pair are never
    // changed.
    for (std::size_t i = 0; i < out.size(); i += (Lead(At(out, i)) && i + 1 < out.size()) ? 2 : 1) {
        char& c = out[i];
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Listing(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\0')
            break;
        // "A\x81" gives "65 129 ".
        out += std::to_string(static_cast<unsigned char>(c)) + ' ';
    }
    return out;
}

std::vector<std::size_t> LineStarts(std::string_view text)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR followed by LF adds no start of its own, so "a\r\nb\rc" gives 0, 3, 5.
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            starts.push_back(i + 1);
    }
    return starts;
}

std::vector<std::size_t> CharStarts(std::string_view text)
{
    std::vector<std::size_t> starts;
    std::size_t i = 0;
    while (i < text.size()) {
        starts.push_back(i);
        const unsigned b = At(text, i);
        const unsigned next = i + 1 < text.size() ? At(text, i + 1) : 0;
        // "\x81\x40a" gives 0, 2, 3: the pair takes two bytes, and the end is appended after the
        // loop.
        i += (b == '\r' && next == '\n') || (i + 1 < text.size() && Pair(b, next)) ? 2 : 1;
    }
    starts.push_back(text.size());
    return starts;
}

}  // namespace wexlor::reference
