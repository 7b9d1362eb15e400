#include "wexlor/textops.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "wexlor/codepage936.h"
#include "wexlor/large_memory.h"
#include "wexlor/progress.h"
#include "wexlor/support/overwrite.h"
#include "wexlor/support/simd.h"

namespace wexlor {
namespace {

// The case map of single bytes: letters of [First, Last] flipped, every
// other byte (lead bytes included) unchanged.
template <unsigned char First, unsigned char Last>
constexpr std::array<unsigned char, 256> MakeCaseTable()
{
    std::array<unsigned char, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = static_cast<unsigned char>(b >= First && b <= Last ? b ^ 0x20 : b);
    return table;
}

// The second bytes of double-byte characters in a block of 64 bytes, as a
// bit mask (bit k for byte k), from the mask of its lead bytes. A byte is a
// second byte when the run of lead bytes before it, counted from a
// character start, has odd length: the same parity problem as escaped
// characters after runs of backslashes, solved here the same way with one
// addition. `carry` says whether the block's first byte is a second byte,
// and is set for the next block.
inline std::uint64_t SecondBytes(std::uint64_t leads, std::uint64_t& carry) noexcept
{
    constexpr std::uint64_t kEven = 0x5555555555555555ull;
    leads &= ~carry;  // a lead byte in second place opens nothing
    const std::uint64_t follows_lead = leads << 1 | carry;
    const std::uint64_t odd_starts = leads & ~kEven & ~follows_lead;
    const std::uint64_t even_starts = odd_starts + leads;  // runs starting on odd bits cleared
    carry = even_starts < odd_starts ? 1 : 0;  // a run went past the block
    return (kEven ^ (even_starts << 1)) & follows_lead;
}

// The case map in one pass from the text to `o` (which may be the text),
// telling `progress` (if any) how far it got.
template <unsigned char First, unsigned char Last>
void MapCase(std::string_view text, unsigned char* o, const Progress* progress)
{
    static constexpr auto kMap = MakeCaseTable<First, Last>();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const std::size_t blocks_end = n - n % 64;
    const std::size_t step = progress ? Progress::kStep : blocks_end;
    std::size_t i = 0;
    std::uint64_t carry = 0;  // whether byte i is a second byte
    // Blocks of 64 bytes: find letters and second bytes as bit masks and
    // flip the letters that start a character.
    while (i < blocks_end) {
        const std::size_t end = i + std::min(step, blocks_end - i);
        for (; i < end; i += 64) {
            const std::uint64_t second = SecondBytes(simd::LeadMask64(s + i), carry);
            simd::FlipCaseMasked64(s + i, o + i, First, Last, ~second);
        }
        if (progress && i < n)
            progress->Tell(i, n);
    }
    if (carry && i < n) {  // the rest begins with the second byte of a character
        o[i] = s[i];
        ++i;
    }
    // The rest character by character.
    while (i < n) {
        const unsigned char b = s[i];
        o[i] = kMap[b];
        if (IsLeadByte(b) && i + 1 < n) {
            o[i + 1] = s[i + 1];
            i += 2;
        } else {
            ++i;
        }
    }
    if (progress)
        progress->Tell(n, n);
}

template <unsigned char First, unsigned char Last>
NarrowText MapCase(std::string_view text, const Progress& progress)
{
    std::string out;
    out.reserve(text.size() + RoomToGrow(text.size()));
    AdviseLargePages(out);
    ResizeAndOverwriteOrThrow(out, text.size(), [&](char* data, std::size_t n) {
        MapCase<First, Last>(text, reinterpret_cast<unsigned char*>(data), progress ? &progress : nullptr);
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
          ,
          searcher_(needle.begin(), needle.end())
#endif
    {
    }

    // The first occurrence lying wholly in hay[from, to), or npos.
    std::size_t Find(std::string_view hay, std::size_t from, std::size_t to) const noexcept
    {
#ifdef __GLIBC__
        const void* hit = ::memmem(hay.data() + from, to - from, needle_.data(), needle_.size());
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data()) : std::string_view::npos;
#else
        const auto end = hay.begin() + static_cast<std::ptrdiff_t>(to);
        const auto it = std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), end, searcher_);
        return it == end ? std::string_view::npos : static_cast<std::size_t>(it - hay.begin());
#endif
    }

private:
    std::string_view needle_;
#ifndef __GLIBC__
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> searcher_;
#endif
};

// Calls on_match(p) for every occurrence that Replace replaces, in order.
// Each candidate from the byte search is judged by a LeadByteUnitCursor, which
// only ever moves forward: linear time even on pure Chinese text where
// every candidate falls across a character boundary. With a progress, the
// search goes a step of the text at a time (an occurrence across a step's
// end is found in that step) and tells how far it got between them.
// The search may begin at `start` (a character start), and stops early
// when on_match returns false.
template <class OnMatch>
void ForEachOccurrence(std::string_view text, std::string_view source, OnMatch on_match, const Progress& progress = {},
                       std::size_t start = 0)
{
    const std::size_t len = source.size();
    const std::size_t n = text.size();
    if (len != 0 && start <= n) {
        const Finder finder(source);
        LeadByteUnitCursor cursor(text);
        if (start > 0)
            cursor.Restart(start);
        const std::size_t step = progress ? Progress::kStep : n;
        std::size_t next_report = start + std::min(step, n - start);
        std::size_t from = start;
        while (from + len <= n) {
            if (from >= next_report) {
                progress.Tell(from, n);
                next_report = from + std::min(step, n - from);
            }
            // Up to the next report: the occurrences that begin before it.
            const std::size_t window_end = std::min(n, next_report);
            const std::size_t p = finder.Find(text, from, std::min(n, window_end + len - 1));
            if (p == std::string_view::npos) {
                from = window_end;
            } else if (cursor.IsStart(p)) {
                if constexpr (std::is_same_v<decltype(on_match(p)), bool>) {
                    if (!on_match(p))
                        return;
                } else {
                    on_match(p);
                }
                from = p + len;
                cursor.Restart(from);
            } else {
                from = p + 1;
            }
        }
    }
    if (progress)
        progress.Tell(n, n);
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

NarrowText ToUpperCase(std::string_view text, const Progress& progress) { return MapCase<'a', 'z'>(text, progress); }
NarrowText ToLowerCase(std::string_view text, const Progress& progress) { return MapCase<'A', 'Z'>(text, progress); }
void ToUpperCase(std::string_view text, char* out) noexcept
{
    MapCase<'a', 'z'>(text, reinterpret_cast<unsigned char*>(out), nullptr);
}
void ToLowerCase(std::string_view text, char* out) noexcept
{
    MapCase<'A', 'Z'>(text, reinterpret_cast<unsigned char*>(out), nullptr);
}

namespace {

// The listing of text (no zero byte in it) into out, a step at a time when
// there is a progress; the total told is `total`, the text's whole length.
std::size_t ListCodes(std::string_view text, char* out, const Progress* progress, std::size_t total)
{
    if (text.empty())
        return 0;
    // Each entry but the last is stored as four bytes and the end moves by
    // its length (two to four): the overhang lies where the next entry goes.
    char* o = out;
    const std::size_t most = text.size() - 1;
    const std::size_t step = progress ? Progress::kStep : most;
    for (std::size_t i = 0; i < most;) {
        const std::size_t end = i + std::min(step, most - i);
        for (; i < end; ++i) {
            const ListingEntry e = kListing[static_cast<unsigned char>(text[i])];
            std::memcpy(o, &e.chars, 4);
            o += e.length;
        }
        if (progress && i < total)
            progress->Tell(i, total);
    }
    const ListingEntry last = kListing[static_cast<unsigned char>(text.back())];
    std::memcpy(o, &last.chars, last.length);
    return static_cast<std::size_t>(o + last.length - out);
}

}  // namespace

std::size_t CodeListing(std::string_view text, char* out) noexcept
{
    return ListCodes(text.substr(0, text.find('\0')), out, nullptr, 0);
}

NarrowText CodeListing(std::string_view text, const Progress& progress)
{
    const std::string_view listed = text.substr(0, text.find('\0'));
    std::string out;
    const std::size_t most = CodeListingCapacity(listed.size());
    out.reserve(most + RoomToGrow(most));
    AdviseLargePages(out);
    ResizeAndOverwriteOrThrow(out, most, [&](char* data, std::size_t) {
        return ListCodes(listed, data, progress ? &progress : nullptr, text.size());
    });
    progress.Tell(text.size(), text.size());
    return NarrowText(std::move(out));
}

NarrowText Replace(std::string_view text, std::string_view source, std::string_view replacement,
                   const Progress& progress)
{
    std::string out;
    out.reserve(text.size() + RoomToGrow(text.size()));
    AdviseLargePages(out);
    std::size_t copied = 0;
    ForEachOccurrence(
        text, source,
        [&](std::size_t p) {
            out.append(text.data() + copied, p - copied);
            out.append(replacement);
            copied = p + source.size();
        },
        progress);
    out.append(text.data() + copied, text.size() - copied);
    return NarrowText(std::move(out));
}

std::size_t ReplacedSize(std::string_view text, std::string_view source, std::string_view replacement)
{
    const std::size_t count = Count(text, source);
    return text.size() - count * source.size() + count * replacement.size();
}

std::size_t Replace(std::string_view text, std::string_view source, std::string_view replacement, char* out)
{
    char* o = out;
    std::size_t copied = 0;
    ForEachOccurrence(text, source, [&](std::size_t p) {
        o = std::copy_n(text.data() + copied, p - copied, o);
        o = std::copy_n(replacement.data(), replacement.size(), o);
        copied = p + source.size();
    });
    o = std::copy_n(text.data() + copied, text.size() - copied, o);
    return static_cast<std::size_t>(o - out);
}

std::size_t Count(std::string_view text, std::string_view source, const Progress& progress)
{
    std::size_t n = 0;
    ForEachOccurrence(
        text, source, [&n](std::size_t) { ++n; }, progress);
    return n;
}

std::size_t FindNext(std::string_view text, std::string_view source, std::size_t from, const Progress& progress)
{
    std::size_t found = std::string_view::npos;
    ForEachOccurrence(
        text, source,
        [&found](std::size_t p) {
            found = p;
            return false;
        },
        progress, from);
    return found;
}

std::size_t FindPrevious(std::string_view text, std::string_view source, std::size_t before, const Progress& progress)
{
    std::size_t found = std::string_view::npos;
    ForEachOccurrence(
        text, source,
        [&found, before](std::size_t p) {
            if (p >= before)
                return false;
            found = p;
            return true;
        },
        progress);
    return found;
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
