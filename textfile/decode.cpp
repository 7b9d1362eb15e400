#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "files_platform.h"
#include "wexlor/codepage936.h"
#include "wexlor/large_memory.h"
#include "wexlor/narrow_code.h"
#include "wexlor/progress.h"
#include "wexlor/support/overwrite.h"
#include "wexlor/support/simd.h"
#include "wexlor/textfile.h"

namespace wexlor {
namespace {

inline bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// One step of the decoding rule at s[i]: the unit (the high surrogate for a
// four-byte sequence) and the sequence length, or length 0 when the rule
// breaks here.
struct Step {
    char16_t unit;
    unsigned length;
};

// A whole four-byte sequence F0..F4 with three continuation bytes that
// encodes U+10000..U+10FFFF (an emoji, say): its code point, else 0. Only
// these are four-byte sequences; other bytes from F0 on open three-byte
// sequences as they always did.
inline char32_t FourByteSequence(const unsigned char* s, std::size_t i, std::size_t n) noexcept
{
    if (s[i] < 0xF0 || s[i] > 0xF4 || i + 3 >= n || !IsContinuation(s[i + 1]) || !IsContinuation(s[i + 2]) ||
        !IsContinuation(s[i + 3]))
        return 0;
    const char32_t code = static_cast<char32_t>(((s[i] & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) |
                                                ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F));
    return code >= 0x10000 && code <= 0x10FFFF ? code : 0;
}

inline Step DecodeStep(const unsigned char* s, std::size_t i, std::size_t n) noexcept
{
    const unsigned char b0 = s[i];
    if (b0 < 0x80)
        return {b0, 1};
    if (const char32_t code = FourByteSequence(s, i, n))  // the first half of its surrogate pair
        return {static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)), 4};
    if (i + 1 >= n || !IsContinuation(s[i + 1]))
        return {0, 0};
    if ((b0 & 0x20) == 0)
        return {static_cast<char16_t>(((b0 & 0x1F) << 6) | (s[i + 1] & 0x3F)), 2};
    if (i + 2 >= n || !IsContinuation(s[i + 2]))
        return {0, 0};
    return {static_cast<char16_t>(((b0 & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)), 3};
}

// Whether `unit`, a high surrogate that a three-byte sequence gave, and the
// three-byte sequence at s[next] (a low surrogate) are the two halves of a
// pair, each encoded alone (as some programs write UTF-8): one character.
inline bool OpensEncodedPair(char16_t unit, const unsigned char* s, std::size_t next, std::size_t n) noexcept
{
    if (!IsHighSurrogate(unit) || next >= n)
        return false;
    const Step after = DecodeStep(s, next, n);
    return after.length == 3 && IsLowSurrogate(after.unit);
}

// The decoding rule and the conversion to code page 936 in one pass,
// without a UTF-16 intermediate, into `out`. Every sequence gives at most as
// many narrow bytes as it has bytes, so the result never outgrows the
// content. The bytes written, or npos when the rule breaks.
constexpr std::size_t kBroken = std::string_view::npos;

// A progress (if any) is told how far the decoding got, a step at a time.
// `zero` (if given) is where the content's first zero byte is (npos: none):
// the decoding goes on past it, since the whole content decides whether it
// is UTF-8 at all.
std::size_t DecodeUtf8ToNarrow(std::string_view content, char* out, const Progress* progress,
                               std::size_t* zero = nullptr)
{
    if (zero)
        *zero = std::string_view::npos;
    const auto* s = reinterpret_cast<const unsigned char*>(content.data());
    const std::size_t n = content.size();
    char* o = out;
    std::size_t i = 0;
    std::size_t step_end = progress ? std::min(n, Progress::kStep) : n;
    while (i < n) {
        if (i >= step_end) {
            progress->Tell(i, n);
            step_end = i + std::min(Progress::kStep, n - i);
        }
        if (s[i] < 0x80) {
            // ASCII goes straight through, sixteen bytes at a time.
            while (i + 16 <= step_end && simd::Ascii16(s + i)) {
                if (zero && *zero == std::string_view::npos) {
                    if (const unsigned zeros = simd::ZeroMask16(s + i))
                        *zero = i + static_cast<unsigned>(std::countr_zero(zeros));
                }
                std::memcpy(o, s + i, 16);
                o += 16;
                i += 16;
            }
            if (i < n && s[i] < 0x80) {
                if (s[i] == 0 && zero && *zero == std::string_view::npos)
                    *zero = i;
                *o++ = static_cast<char>(s[i++]);
            }
            continue;
        }
        if ((s[i] & 0xA0) == 0xA0 && s[i] < 0xF0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
            (s[i + 2] & 0xC0) == 0x80) {
            // A whole three-byte sequence, the form of every Chinese character.
            const auto unit =
                static_cast<char16_t>(((s[i] & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            if (OpensEncodedPair(unit, s, i + 3, n)) {
                *o++ = '?';  // a surrogate pair encoded half by half: one character
                i += 6;
                continue;
            }
            o = PutNarrowCode(o, unit);
            i += 3;
            continue;
        }
        const Step step = DecodeStep(s, i, n);
        if (step.length == 0)
            return kBroken;
        if (step.length == 3 && OpensEncodedPair(step.unit, s, i + 3, n)) {
            *o++ = '?';
            i += 6;
            continue;
        }
        // A character outside the BMP (four bytes) is none of the code
        // page's: one '?', as for any character it lacks.
        o = step.length == 4 ? PutNarrowCode(o, u'?') : PutNarrowCode(o, step.unit);
        i += step.length;
    }
    return static_cast<std::size_t>(o - out);
}

// The unit at byte i of UTF-16 content in either byte order; an odd last
// byte is one more unit whose other half is zero.
inline char16_t Utf16Unit(const unsigned char* s, std::size_t i, std::size_t n, bool big_endian) noexcept
{
    const unsigned first = s[i];
    const unsigned second = i + 1 < n ? s[i + 1] : 0;
    return static_cast<char16_t>(big_endian ? first << 8 | second : second << 8 | first);
}

// UTF-16 (little-endian, or big-endian): units up to the first zero unit
// (its place in `zero`, if given; npos: none). A unit gives at most two
// bytes, a surrogate pair one '?'.
std::size_t DecodeUtf16ToNarrow(std::string_view content, bool big_endian, char* out, const Progress* progress,
                                std::size_t* zero = nullptr)
{
    if (zero)
        *zero = std::string_view::npos;
    const auto* s = reinterpret_cast<const unsigned char*>(content.data());
    const std::size_t n = content.size();
    char* o = out;
    std::size_t next_report = progress ? Progress::kStep : n;
    for (std::size_t i = 0; i < n; i += 2) {
        if (i >= next_report) {
            progress->Tell(i, n);
            next_report = i + Progress::kStep;
        }
        const char16_t unit = Utf16Unit(s, i, n, big_endian);
        if (unit == 0) {
            if (zero)
                *zero = i;
            break;
        }
        if (IsHighSurrogate(unit) && i + 2 < n && IsLowSurrogate(Utf16Unit(s, i + 2, n, big_endian)))
            i += 2;  // the pair's '?' below, for both halves
        o = PutNarrowCode(o, unit);
    }
    return static_cast<std::size_t>(o - out);
}

// The import of content after its mark into `out`, or npos when unmarked
// content is to be taken byte for byte instead (it breaks the rule or
// decodes to nothing). `zero` as the decoders say.
std::size_t Decode(MarkKind mark, std::string_view content, char* out, const Progress* progress,
                   std::size_t* zero = nullptr)
{
    switch (mark) {
    case mkUtf16:
    case mkUtf16Be:
        return DecodeUtf16ToNarrow(content, mark == mkUtf16Be, out, progress, zero);
    case mkUtf8: {
        const std::size_t written = DecodeUtf8ToNarrow(content, out, progress, zero);
        return written == kBroken ? 0 : written;  // a content that breaks the rule gives the empty text
    }
    case mkNone:
    default: {
        const std::size_t written = DecodeUtf8ToNarrow(content, out, progress, zero);
        return written == 0 ? kBroken : written;
    }
    }
}

// The import into a new text; the buffer is not cleared first, so content
// that breaks the rule early costs little. False when the content is to be
// taken byte for byte.
bool Decode(MarkKind mark, std::string_view content, std::string& out, const Progress* progress = nullptr,
            std::size_t* zero = nullptr)
{
    bool decoded = true;
    out.reserve(DecodedCapacity(content.size()) + RoomToGrow(content.size()));
    AdviseLargePages(out);
    ResizeAndOverwriteOrThrow(out, DecodedCapacity(content.size()), [&](char* data, std::size_t) {
        const std::size_t written = Decode(mark, content, data, progress, zero);
        decoded = written != kBroken;
        return decoded ? written : 0;
    });
    return decoded;
}

}  // namespace

NarrowText DecodeTextContent(TextFileContent file)
{
    std::string out;
    if (Decode(file.mark, file.content, out))
        return NarrowText(std::move(out));
    return NarrowText(std::move(file.content));
}

NarrowText DecodeTextContent(MarkKind mark, std::string_view content)
{
    std::string out;
    if (Decode(mark, content, out))
        return NarrowText(std::move(out));
    return NarrowText(content);
}

std::size_t DecodeTextContent(MarkKind mark, std::string_view content, char* out) noexcept
{
    const std::size_t written = Decode(mark, content, out, nullptr);
    if (written != kBroken)
        return written;
    std::copy(content.begin(), content.end(), out);
    return content.size();
}

NarrowText LoadTextFile(const std::filesystem::path& name) { return DecodeTextContent(ReadTextFile(name)); }

bool FollowsDecodingRule(std::string_view content) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(content.data());
    for (std::size_t i = 0; i < content.size();) {
        const Step step = DecodeStep(s, i, content.size());
        if (step.length == 0)
            return false;
        i += step.length;
    }
    return true;
}

namespace {

// The '?' that the conversion of decoded content wrote for characters the
// code page lacks: units whose code is '?' though they are not '?' (a
// surrogate pair, or a four-byte sequence, became one).
std::size_t CountReplaced(MarkKind mark, std::string_view content, const Progress& progress)
{
    const auto* s = reinterpret_cast<const unsigned char*>(content.data());
    const std::size_t n = content.size();
    const std::size_t step = progress ? Progress::kStep : n;
    std::size_t next_report = step;
    std::size_t replaced = 0;
    auto count = [&](char16_t unit) {
        if (unit != u'?' && NarrowCode(unit) == '?')
            ++replaced;
    };
    if (mark == mkUtf16 || mark == mkUtf16Be) {
        for (std::size_t i = 0; i < n; i += 2) {
            if (i >= next_report) {
                progress.Tell(i, n);
                next_report = i + step;
            }
            const char16_t unit = Utf16Unit(s, i, n, mark == mkUtf16Be);
            if (unit == 0)
                break;
            if (IsHighSurrogate(unit) && i + 2 < n && IsLowSurrogate(Utf16Unit(s, i + 2, n, mark == mkUtf16Be)))
                i += 2;
            count(unit);
        }
        return replaced;
    }
    for (std::size_t i = 0; i < n;) {
        if (i >= next_report) {
            progress.Tell(i, n);
            next_report = i + step;
        }
        const Step sequence = DecodeStep(s, i, n);
        if (sequence.length == 0)
            return 0;  // not decoded at all
        count(sequence.unit);  // a four-byte sequence, or a pair encoded half by half: its first half, one '?'
        i += sequence.length == 3 && OpensEncodedPair(sequence.unit, s, i + 3, n) ? 6 : sequence.length;
    }
    return replaced;
}

}  // namespace

std::string EncodeAsUtf8(std::string_view text, bool mark, const std::filesystem::path& name, const Progress& progress)
{
    const std::string_view kMark = "\xEF\xBB\xBF";
    const std::size_t start = mark ? kMark.size() : 0;
    std::string out;
    std::size_t bad = std::string_view::npos;
    ResizeAndOverwriteOrThrow(out, start + 3 * text.size(), [&](char* data, std::size_t) {
        std::copy_n(kMark.data(), start, data);
        const std::size_t written = NarrowToUtf8(text, data + start, &bad, progress);
        return written == std::string_view::npos ? 0 : start + written;
    });
    if (bad != std::string_view::npos)
        files::FailWrite(name,
                         "The byte at offset " + std::to_string(bad) + " is no GBK character: it has no UTF-8 form");
    return out;
}

std::string EncodeAsUtf16(std::string_view text, bool big_endian, const std::filesystem::path& name,
                          const Progress& progress)
{
    std::string out;
    std::size_t bad = std::string_view::npos;
    ResizeAndOverwriteOrThrow(out, 2 + 2 * text.size(), [&](char* data, std::size_t) {
        std::copy_n(big_endian ? "\xFE\xFF" : "\xFF\xFE", 2, data);
        const std::size_t written = NarrowToUtf16(text, big_endian, data + 2, &bad, progress);
        return written == std::string_view::npos ? 0 : 2 + written;
    });
    if (bad != std::string_view::npos)
        files::FailWrite(name,
                         "The byte at offset " + std::to_string(bad) + " is no GBK character: it has no UTF-16 form");
    return out;
}

std::string_view EncodingName(TextEncoding encoding) noexcept
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf8WithMark:
        return "UTF-8 BOM";
    case TextEncoding::Utf16:
        return "UTF-16LE";
    case TextEncoding::Utf16Be:
        return "UTF-16BE";
    case TextEncoding::Gbk:
        break;
    }
    return "GBK";
}

LoadedText ImportTextFile(const std::filesystem::path& name, const Progress& progress, ZeroSearch zeros)
{
    // Told as three parts of the content's length: reading it, decoding
    // it, counting the characters the code page lacks (when there may be
    // any; otherwise that part is done at once).
    const Progress reading = progress.Part(0, 3);
    const Progress decoding = progress.Part(1, 3);
    const Progress counting = progress.Part(2, 3);

    TextFileContent file = ReadTextFile(name, reading);
    const std::uint64_t length = file.content.size();
    LoadedText loaded;
    loaded.leftover_copy = LeftoverCopyOf(name);
    loaded.identity = file.identity;
    loaded.mark_size_ = file.mark == mkUtf16 || file.mark == mkUtf16Be ? 2 : file.mark == mkUtf8 ? 3 : 0;
    loaded.content_size_ = length;
    // Where the text ends: at the content's first zero byte (its first zero
    // unit in UTF-16), which the decoding notes as it goes.
    std::size_t zero = std::string_view::npos;
    std::string out;
    if (!Decode(file.mark, file.content, out, progress ? &decoding : nullptr, &zero)) {
        // Taken byte for byte: nothing replaced; its zero byte is found by
        // the scan of the text that follows, or here.
        loaded.text = NarrowText(std::move(file.content));
        if (zero == std::string_view::npos) {
            if (zeros == ZeroSearch::ByScan)
                loaded.zero_left_ = true;
            else
                zero = loaded.text.view().find('\0');
        }
    } else {
        // Only a text with a '?' in it can have replaced characters: count
        // them then, in a second pass over the content.
        if (out.find('?') != std::string::npos)
            loaded.replaced = CountReplaced(file.mark, file.content, counting);
        loaded.encoding = file.mark == mkUtf16                          ? TextEncoding::Utf16
                          : file.mark == mkUtf16Be                      ? TextEncoding::Utf16Be
                          : file.mark == mkUtf8                         ? TextEncoding::Utf8WithMark
                          : out.size() == length && out == file.content ? TextEncoding::Gbk
                                                                        : TextEncoding::Utf8;
        if (out.empty() && zero == std::string_view::npos)  // marked UTF-8 that broke the rule
            zero = file.content.find('\0');
        loaded.text = NarrowText(std::move(out));
    }
    loaded.Cut(zero);
    progress.Tell(3 * length, 3 * length);
    return loaded;
}

void LoadedText::Cut(std::size_t zero) noexcept
{
    if (zero == std::string_view::npos || zero >= content_size_)
        return;
    cut_at = mark_size_ + zero;
    left_out = content_size_ - zero;
}

void LoadedText::TextEndsAt(std::size_t end) noexcept
{
    if (zero_left_)
        Cut(end);
    zero_left_ = false;
}

}  // namespace wexlor
