#include "textops.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "codepage936.h"
#include "overwrite.h"
#include "simd.h"

namespace wexlor {
namespace {

// The case map in one pass from the text to the result: sixteen
// single-byte characters at a time where there are no double-byte ones,
// else character by character, a double-byte character copied whole.
template <unsigned char First, unsigned char Last>
NarrowText MapCase(std::string_view text)
{
    std::string out;
    ResizeAndOverwrite(out, text.size(), [text](char* data, std::size_t n) {
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        auto* o = reinterpret_cast<unsigned char*>(data);
        std::size_t i = 0;  // always a character start
        while (i < n) {
            if (i + 16 <= n && simd::FlipCaseAscii16(s + i, o + i, First, Last)) {
                i += 16;
                continue;
            }
            const unsigned char b = s[i];
            if (IsLeadByte(b) && i + 1 < n) {
                o[i] = b;  // the second byte is not a letter of its own
                o[i + 1] = s[i + 1];
                i += 2;
            } else {
                o[i] = (b >= First && b <= Last) ? static_cast<unsigned char>(b ^ 0x20) : b;
                ++i;
            }
        }
        return n;
    });
    return NarrowText(std::move(out));
}

// Finds `needle` in hay[from, end): glibc's memmem where it exists, the
// standard library's Boyer-Moore-Horspool elsewhere.
class Finder {
public:
    explicit Finder(std::string_view needle)
        : needle_(needle)
#ifndef __GLIBC__
        , searcher_(needle.begin(), needle.end())
#endif
    {
    }

    std::size_t Find(std::string_view hay, std::size_t from) const noexcept
    {
#ifdef __GLIBC__
        const void* hit = ::memmem(hay.data() + from, hay.size() - from, needle_.data(), needle_.size());
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data()) : std::string_view::npos;
#else
        const auto it = std::search(hay.begin() + from, hay.end(), searcher_);
        return it == hay.end() ? std::string_view::npos : static_cast<std::size_t>(it - hay.begin());
#endif
    }

private:
    std::string_view needle_;
#ifndef __GLIBC__
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> searcher_;
#endif
};

// Calls on_match(p) for every occurrence that Replace replaces, in order.
// Each candidate from the byte search is judged by a CharStartCursor, which
// only ever moves forward: linear time even on pure Chinese text where
// every candidate falls across a character boundary.
template <class OnMatch>
void ForEachOccurrence(std::string_view text, std::string_view source, OnMatch on_match)
{
    const std::size_t len = source.size();
    if (len == 0)
        return;
    const Finder finder(source);
    CharStartCursor cursor(text);
    std::size_t from = 0;
    while (from + len <= text.size()) {
        const std::size_t p = finder.Find(text, from);
        if (p == std::string_view::npos)
            return;
        if (cursor.IsStart(p)) {
            on_match(p);
            from = p + len;
            cursor.Restart(from);
        } else {
            from = p + 1;
        }
    }
}

// "n " for every byte value n, packed little-endian, with its length.
struct ListingEntry {
    std::uint32_t chars;
    std::uint32_t length;
};

constexpr std::array<ListingEntry, 256> MakeListingTable()
{
    std::array<ListingEntry, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        char digits[4] = {};
        unsigned len = 0;
        if (v >= 100)
            digits[len++] = static_cast<char>('0' + v / 100);
        if (v >= 10)
            digits[len++] = static_cast<char>('0' + v / 10 % 10);
        digits[len++] = static_cast<char>('0' + v % 10);
        digits[len++] = ' ';
        std::uint32_t packed = 0;
        for (unsigned k = 0; k < len; ++k)
            packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(digits[k])) << (8 * k);
        table[v] = {packed, len};
    }
    return table;
}

constexpr auto kListing = MakeListingTable();
static_assert(std::endian::native == std::endian::little, "the listing table is packed little-endian");

}  // namespace

NarrowText ToUpperCase(std::string_view text) { return MapCase<'a', 'z'>(text); }

NarrowText ToLowerCase(std::string_view text) { return MapCase<'A', 'Z'>(text); }

NarrowText CodeListing(std::string_view text)
{
    // Each entry is stored as four bytes and the end moves by its length;
    // three spare bytes take the last store's overhang.
    std::string out;
    ResizeAndOverwrite(out, text.size() * 4 + 3, [text](char* data, std::size_t) {
        char* o = data;
        for (const char c : text) {
            const ListingEntry e = kListing[static_cast<unsigned char>(c)];
            std::memcpy(o, &e.chars, 4);
            o += e.length;
        }
        return static_cast<std::size_t>(o - data);
    });
    return NarrowText(std::move(out));
}

NarrowText Replace(std::string_view text, std::string_view source, std::string_view replacement)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    ForEachOccurrence(text, source, [&](std::size_t p) {
        out.append(text.data() + copied, p - copied);
        out.append(replacement);
        copied = p + source.size();
    });
    out.append(text.data() + copied, text.size() - copied);
    return NarrowText(std::move(out));
}

std::size_t Count(std::string_view text, std::string_view source)
{
    std::size_t n = 0;
    ForEachOccurrence(text, source, [&n](std::size_t) { ++n; });
    return n;
}

NarrowText CountMessage(std::size_t count, std::string_view source)
{
    std::string out = "\xB9\xB2\xD5\xD2\xB5\xBD ";  // "共找到 "
    out += std::to_string(count);
    out += " \xB8\xF6 \"";  // " 个 \""
    out += source;
    out += '"';
    return NarrowText(std::move(out));
}

}  // namespace wexlor
