// Every block-wise fast path against its plain reference, on heap buffers of
// exactly the size the contract names: no spare byte before or after, so
// that the sanitizer build sees any read or write past either end. Lengths
// run from 0 across several 16-, 32- and 64-byte blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "reference.h"
#include "wexlor/codepage936.h"
#include "wexlor/textfile.h"
#include "wexlor/textops.h"

using namespace wexlor;

namespace {

// A heap block of exactly n elements holding a copy of `from` (or nothing).
template <class T>
class Exact {
public:
    // Allocates with new T[n], so the block ends exactly after n elements. The elements start
    // uninitialised, so a test reads back only what the function under test wrote.
    explicit Exact(std::size_t n) : data_(new T[n]), size_(n) {}
    // Delegates to the sized constructor, so the copy fills the whole block with no spare element
    // after the last byte.
    explicit Exact(std::basic_string_view<T> from) : Exact(from.size())
    {
        std::copy(from.begin(), from.end(), data_.get());
    }
    T* data() { return data_.get(); }
    std::basic_string_view<T> view() const { return {data_.get(), size_}; }

private:
    // unique_ptr<T[]> releases with delete[], matching the new T[] above.
    std::unique_ptr<T[]> data_;
    // Kept beside the pointer because unique_ptr<T[]> does not record how many elements it owns.
    std::size_t size_;
};

// The kinds of text that steer the fast paths differently.
std::string Text(int kind, std::size_t length, std::mt19937& random)
{
    // Twelve bytes, matching the % 12 below. Each byte is picked on its own, so pairs in this
    // string come out split or mismatched.
    static const char* const chinese = "\xD6\xD0\xCE\xC4\xCA\xC0\xBD\xE7\x81\x41\xD5\x66";
    std::string text;
    // Case 4 can append up to 70 bytes at once and overshoot the target length, so the resize
    // below cuts the text back to exactly `length`, possibly in the middle of a run.
    while (text.size() < length) {
        switch (kind) {
        case 0:
            text += static_cast<char>('a' + random() % 26);
            break;  // ASCII letters
        case 1:
            text += chinese[random() % 12];
            break;  // Chinese, cut anywhere
        case 2:
            text += '\xB0';
            break;  // one run of lead bytes
        case 3:
            // Nine characters in the literal, so % 9 can pick each of them.
            text += "\r\n\n\r\xFF\x80 aZ"[random() % 9];
            break;  // breaks and odd bytes
        case 4:
            // random() % 70 may be zero, so a run can be empty.
            text.append(random() % 70, '\xB0');
            // Eight characters in the literal, matching % 8.
            text += "A \r\n\x80\xFF\x7F\xD6"[random() % 8];
            break;  // runs of lead bytes of any length, each ended by a byte of another kind
        default:
            // 1 + random() % 255 spans 1 to 255, so zero never appears.
            text += static_cast<char>(1 + random() % 255);
            break;  // any byte but zero
        }
    }
    text.resize(length);
    return text;
}

// Cases 0 to 4 plus the default case, which is reached by kind 5.
constexpr int kKinds = 6;
// 200 bytes is 12 blocks of 16, 6 of 32 or 3 of 64, with 8 bytes left over after each.
constexpr std::size_t kLongest = 200;

}  // namespace

TEST(FastPaths, NarrowToEditorAndBack)
{
    // A fixed seed gives the same texts on every run, so the kind and length in a failure message
    // reproduce it.
    std::mt19937 random(1);
    for (int kind = 0; kind < kKinds; ++kind) {
        for (std::size_t n = 0; n <= kLongest; ++n) {
            const std::string text = Text(kind, n, random);
            const Exact<char> in{std::string_view(text)};
            // One unit per input byte, the most the output is sized for here.
            Exact<char16_t> units(n);
            const std::size_t count = NarrowToEditor(in.view(), units.data());
            const std::u16string expected = reference::NarrowToEditor(text);
            ASSERT_EQ(std::u16string(units.view().substr(0, count)), expected) << kind << ' ' << n;

            const Exact<char16_t> shown{std::u16string_view(expected)};
            // Two bytes per unit is the room given for the way back.
            Exact<char> back(2 * expected.size());
            ASSERT_EQ(std::string(back.view().substr(0, EditorToNarrow(shown.view(), back.data()))), text);
            // The whole input must match its own units, so the matched length is n.
            ASSERT_EQ(MatchEditorUnits(shown.view(), in.view()), n);

            // Units counted and found without building them.
            ASSERT_EQ(EditorUnitsLength(in.view()), expected.size()) << kind << ' ' << n;
            // Goes one unit past the last, so a unit beyond the end must give offset n and count
            // as the full length.
            for (std::size_t unit = 0; unit <= expected.size() + 1; ++unit) {
                const std::size_t offset = NarrowOffsetOfUnit(in.view(), unit);
                const std::size_t before = reference::NarrowToEditor(text.substr(0, offset)).size();
                ASSERT_EQ(before, std::min(unit, expected.size())) << kind << ' ' << n << ' ' << unit;
                // The rest of the text from offset must convert to exactly the remaining units,
                // which only holds when offset falls on a character start.
                ASSERT_TRUE(offset == n ||
                            reference::NarrowToEditor(text.substr(offset)).size() == expected.size() - before)
                    << "unit " << unit << " begins inside another";
            }
        }
    }
}

TEST(FastPaths, CountEditorChars)
{
    std::mt19937 random(3);
    for (int kind = 0; kind < kKinds; ++kind) {
        // The step grows with n: lengths 1 to 16 come one by one, then 16, 18 and so on; from 160
        // the step is 11.
        for (std::size_t n = 1; n <= kLongest; n += 1 + n / 16) {
            const std::string text = Text(kind, n, random);
            const Exact<char> in{std::string_view(text)};
            const auto* bytes = reinterpret_cast<const unsigned char*>(in.view().data());
            // The list ends with n itself, so lower_bound finds an element for every goal up to n.
            const std::vector<std::size_t> starts = reference::CharStarts(text);  // with the end
            for (std::size_t goal = 0; goal <= n; ++goal) {
                // The first start at or after goal. With starts {0, 2, 3} and goal 1, the end is 2
                // and the count is 1.
                const auto end = std::lower_bound(starts.begin(), starts.end(), goal);
                const EditorCharCount counted = CountEditorChars(bytes, n, goal);
                ASSERT_EQ(counted.end, *end) << kind << ' ' << n << ' ' << goal;
                ASSERT_EQ(counted.count, static_cast<std::size_t>(end - starts.begin()))
                    << kind << ' ' << n << ' ' << goal;
            }
        }
    }
}

TEST(FastPaths, WideToNarrow)
{
    std::mt19937 random(2);
    for (std::size_t n = 0; n <= kLongest; ++n) {
        // Kind 2 takes any 16-bit value, surrogates and zero included.
        for (int kind = 0; kind < 3; ++kind) {  // ASCII, Chinese, anything
            std::u16string wide;
            while (wide.size() < n)
                wide += kind == 0 ? char16_t(' ' + random() % 95) : kind == 1 ? u'中' : char16_t(random());
            const Exact<char16_t> in{std::u16string_view(wide)};
            // Two bytes per unit are allowed for the output.
            Exact<char> out(2 * n);
            const std::size_t written = WideToNarrow(in.view().data(), n, out.data());
            ASSERT_EQ(std::string(out.view().substr(0, written)), reference::WideToNarrow(wide)) << kind << ' ' << n;
        }
    }
}

TEST(FastPaths, CaseMapsAndListing)
{
    std::mt19937 random(3);
    for (int kind = 0; kind < kKinds; ++kind) {
        for (std::size_t n = 0; n <= kLongest; ++n) {
            const std::string text = Text(kind, n, random);
            const Exact<char> in{std::string_view(text)};
            Exact<char> upper(n);
            Exact<char> lower(n);
            ToUpperCase(in.view(), upper.data());
            ToLowerCase(in.view(), lower.data());
            ASSERT_EQ(std::string(upper.view()), reference::MapCase(text, true)) << kind << ' ' << n;
            ASSERT_EQ(std::string(lower.view()), reference::MapCase(text, false)) << kind << ' ' << n;
            // The listing buffer is exactly its stated capacity, so any write beyond it lands
            // outside the block.
            Exact<char> listing(CodeListingCapacity(n));
            const std::size_t written = CodeListing(in.view(), listing.data());
            ASSERT_EQ(std::string(listing.view().substr(0, written)), reference::Listing(text)) << kind << ' ' << n;
        }
    }
}

TEST(FastPaths, CaseMapOfBlocksEndingInALeadByte)
{
    // The block loop's carry once reached one byte past the end here.
    for (const std::size_t n : {64, 128, 192}) {
        // The lead byte is the last byte of the final 64-byte block, with no byte after it.
        const std::string text = std::string(n - 1, 'a') + '\x81';
        const Exact<char> in{std::string_view(text)};
        // Both maps must leave the lone final lead byte unchanged.
        EXPECT_EQ(ToUpperCase(in.view()).bytes(), std::string(n - 1, 'A') + '\x81');
        EXPECT_EQ(ToLowerCase(in.view()).bytes(), text);
    }
}

TEST(FastPaths, ListingFillsItsCapacityExactly)
{
    // 33 bytes is no multiple of 16 or 32, so the bytes after the last whole block are covered
    // too. The listing is 4 × 33 = 132 bytes.
    const std::string text(33, '\xC8');  // "200 " each: the listing is four times as long
    const Exact<char> in{std::string_view(text)};
    Exact<char> out(CodeListingCapacity(text.size()));
    ASSERT_EQ(CodeListing(in.view(), out.data()), 4 * text.size());
    EXPECT_EQ(std::string(out.view()), reference::Listing(text));
}

TEST(FastPaths, CharacterStartsReplaceAndCount)
{
    std::mt19937 random(4);
    // Starts at 1 and skips the ASCII-only kind.
    for (int kind = 1; kind < kKinds; ++kind) {
        for (std::size_t n = 0; n <= kLongest; ++n) {
            const std::string text = Text(kind, n, random);
            const Exact<char> in{std::string_view(text)};
            // One cursor answers every position from 0 through n, the end position included.
            LeadByteUnitCursor cursor(in.view());
            for (std::size_t q = 0; q <= n; ++q)
                ASSERT_EQ(cursor.IsStart(q), reference::IsCharStart(text, q)) << kind << ' ' << n << ' ' << q;
            for (const std::string_view source : {"\xB0", "\xB0\xB0", "\xD0\xCE", "\r\n", "a"}) {
                const Exact<char> s{source};
                std::size_t count = 0;
                const std::string expected = reference::Replace(text, source, "-", &count);
                ASSERT_EQ(Replace(in.view(), s.view(), "-").bytes(), expected) << kind << ' ' << n;
                // The buffer is exactly the size ReplacedSize reports. The writing form must fill
                // all of it and return that size.
                Exact<char> out(ReplacedSize(in.view(), s.view(), "-"));
                ASSERT_EQ(Replace(in.view(), s.view(), "-", out.data()), expected.size());
                ASSERT_EQ(std::string(out.view()), expected);
                // The count must equal the number of replacements the reference made.
                ASSERT_EQ(Count(in.view(), s.view()), count);
            }
        }
    }
}

TEST(FastPaths, ImportOfEveryMark)
{
    std::mt19937 random(5);
    for (std::size_t n = 0; n <= kLongest; ++n) {
        for (int kind = 0; kind < 3; ++kind) {
            std::string content;  // ASCII, Chinese UTF-8 cut anywhere, any bytes
            while (content.size() < n)
                content += kind == 0   ? std::string(1, char('a' + random() % 26))
                           : kind == 1 ? std::string("\xE4\xB8\xAD")
                                       : std::string(1, char(random()));
            content.resize(n);
            const Exact<char> in{std::string_view(content)};
            // Every mark is applied to the same bytes, odd lengths included.
            for (const MarkKind mark : {mkNone, mkUtf8, mkUtf16, mkUtf16Be}) {
                const std::string expected = reference::DecodeContent(mark, content);
                ASSERT_EQ(DecodeTextContent(mark, in.view()).bytes(), expected) << mark << ' ' << kind << ' ' << n;
                // The buffer form and the returned-string form must produce the same bytes.
                Exact<char> out(DecodedCapacity(n));
                const std::size_t written = DecodeTextContent(mark, in.view(), out.data());
                ASSERT_EQ(std::string(out.view().substr(0, written)), expected) << mark << ' ' << kind << ' ' << n;
            }
        }
    }
}
