#include "codepage936.h"

#include <cstdint>
#include <cstring>

#include "cp936_tables.h"

namespace wexlor {
namespace {

constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kEscapeBase = 0xDC00;

constexpr std::uint64_t kHighBits8 = 0x8080808080808080ull;
constexpr std::uint64_t kOnes8 = 0x0101010101010101ull;

inline std::uint64_t Load64(const void* p) noexcept
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The UTF-16 unit of the pair (lead, trail), or 0 when it is no character.
inline char16_t DoubleUnit(unsigned char lead, unsigned char trail) noexcept
{
    if (trail < 0x40)
        return 0;
    return static_cast<char16_t>(cp936::kDoubleToUnit[(lead - 0x81) * 192 + (trail - 0x40)]);
}

// Appends the code of one unit at out, returns the new end.
inline char* PutCode(char* out, char16_t unit) noexcept
{
    const std::uint16_t code = cp936::kUnitToNarrow[unit];
    if (code < 0x100) {
        *out++ = static_cast<char>(code);
    } else {
        *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
    }
    return out;
}

}  // namespace

bool IsCharStartByRule(std::string_view text, std::size_t i) noexcept
{
    std::size_t leads = 0;
    while (i > leads && IsLeadByte(static_cast<unsigned char>(text[i - 1 - leads])))
        ++leads;
    return leads % 2 == 0;
}

NarrowText WideToNarrow(const char16_t* units, std::size_t count)
{
    std::string out;
    if (count == 0)
        return NarrowText(std::move(out));
    out.resize(count * 2);
    char* o = out.data();
    std::size_t i = 0;
    while (i < count) {
        // Four ASCII units at a time go straight through.
        if (i + 4 <= count) {
            const std::uint64_t w = Load64(units + i);
            if ((w & 0xFF80FF80FF80FF80ull) == 0) {
                o[0] = static_cast<char>(units[i]);
                o[1] = static_cast<char>(units[i + 1]);
                o[2] = static_cast<char>(units[i + 2]);
                o[3] = static_cast<char>(units[i + 3]);
                o += 4;
                i += 4;
                continue;
            }
        }
        o = PutCode(o, units[i]);
        ++i;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return NarrowText(std::move(out));
}

std::size_t NarrowToEditor(std::string_view narrow, char16_t* out) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
    const std::size_t n = narrow.size();
    char16_t* o = out;
    std::size_t i = 0;
    while (i < n) {
        // Eight plain ASCII bytes (none >= 0x80, none below 0x0E, which
        // covers CR and LF) widen as they are.
        if (i + 8 <= n) {
            const std::uint64_t w = Load64(s + i);
            if (((w | ((w - 0x0E * kOnes8) & ~w)) & kHighBits8) == 0) {
                for (int k = 0; k < 8; ++k)
                    o[k] = s[i + k];
                o += 8;
                i += 8;
                continue;
            }
        }
        const unsigned char b = s[i];
        if (b < 0x80) {
            if (b == '\r') {
                if (i + 1 < n && s[i + 1] == '\n') {
                    *o++ = kParagraphSeparator;
                    i += 2;
                } else {
                    *o++ = static_cast<char16_t>(kEscapeBase + b);
                    ++i;
                }
            } else {
                *o++ = b == '\n' ? kLineSeparator : b;
                ++i;
            }
            continue;
        }
        if (b == 0x80) {
            *o++ = 0x20AC;  // the euro sign, the one single-byte code above ASCII
            ++i;
            continue;
        }
        if (IsLeadByte(b) && i + 1 < n) {
            const char16_t unit = DoubleUnit(b, s[i + 1]);
            if (unit != 0) {
                *o++ = unit;
                i += 2;
                continue;
            }
        }
        *o++ = static_cast<char16_t>(kEscapeBase + b);  // not a character: escape the byte
        ++i;
    }
    return static_cast<std::size_t>(o - out);
}

std::u16string NarrowToEditor(std::string_view narrow)
{
    std::u16string out(narrow.size(), u'\0');  // never more units than bytes
    out.resize(NarrowToEditor(narrow, out.data()));
    return out;
}

namespace {

// The narrow bytes of the editor unit at units[i] (one or two), at out.
inline unsigned EditorUnitBytes(std::u16string_view units, std::size_t i, char* out) noexcept
{
    const char16_t u = units[i];
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u == kParagraphSeparator) {
        out[0] = '\r';
        out[1] = '\n';
        return 2;
    }
    if (u == kLineSeparator) {
        out[0] = '\n';
        return 1;
    }
    if (u >= kEscapeBase && u <= 0xDCFF && !(i > 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF)) {
        const unsigned b = u - kEscapeBase;
        out[0] = (b == '\r' || b >= 0x80) ? static_cast<char>(b) : '?';
        return 1;
    }
    return static_cast<unsigned>(PutCode(out, u) - out);
}

}  // namespace

NarrowText EditorToNarrow(std::u16string_view units)
{
    const std::size_t n = units.size();
    std::string out(n * 2, '\0');
    char* o = out.data();
    std::size_t i = 0;
    while (i < n) {
        if (i + 4 <= n && (Load64(units.data() + i) & 0xFF80FF80FF80FF80ull) == 0) {
            for (int k = 0; k < 4; ++k)
                o[k] = static_cast<char>(units[i + k]);
            o += 4;
            i += 4;
            continue;
        }
        o += EditorUnitBytes(units, i, o);
        ++i;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return NarrowText(std::move(out));
}

bool EditorTextEquals(std::u16string_view units, std::string_view narrow) noexcept
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char bytes[2];
        const unsigned count = EditorUnitBytes(units, i, bytes);
        if (narrow.size() - at < count || std::memcmp(narrow.data() + at, bytes, count) != 0)
            return false;
        at += count;
    }
    return at == narrow.size();
}

}  // namespace wexlor
