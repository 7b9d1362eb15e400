#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "files_platform.h"
#include "narrow_code.h"
#include "overwrite.h"
#include "simd.h"
#include "wexlor/codepage936.h"
#include "wexlor/progress.h"
#include "wexlor/textfile.h"

namespace wexlor {
namespace {

inline bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// One step of the decoding rule at s[i]: the unit (two for a four-byte
// sequence) and the sequence length, or length 0 when the rule breaks here.
struct Step {
    char16_t unit;
    unsigned length;
    char16_t second = 0;  // the low surrogate of a four-byte sequence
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
    if (const char32_t code = FourByteSequence(s, i, n)) {  // its surrogate pair
        const char32_t v = code - 0x10000;
        return {static_cast<char16_t>(0xD800 + (v >> 10)), 4, static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
    }
    if (i + 1 >= n || !IsContinuation(s[i + 1]))
        return {0, 0};
    if ((b0 & 0x20) == 0)
        return {static_cast<char16_t>(((b0 & 0x1F) << 6) | (s[i + 1] & 0x3F)), 2};
    if (i + 2 >= n || !IsContinuation(s[i + 2]))
        return {0, 0};
    return {static_cast<char16_t>(((b0 & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)), 3};
}

// The decoding rule and the conversion to code page 936 in one pass,
// without a UTF-16 intermediate, into `out`. Every sequence gives at most as
// many narrow bytes as it has bytes, so the result never outgrows the
// content. The bytes written, or npos when the rule breaks.
constexpr std::size_t kBroken = std::string_view::npos;

// A progress (if any) is told how far the decoding got, a step at a time.
std::size_t DecodeUtf8ToNarrow(std::string_view content, char* out, const Progress* progress)
{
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
                std::memcpy(o, s + i, 16);
                o += 16;
                i += 16;
            }
            if (i < n && s[i] < 0x80)
                *o++ = static_cast<char>(s[i++]);
            continue;
        }
        if ((s[i] & 0xA0) == 0xA0 && s[i] < 0xF0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
            (s[i + 2] & 0xC0) == 0x80) {
            // A whole three-byte sequence, the form of every Chinese character.
            o = PutNarrowCode(
                o, static_cast<char16_t>(((s[i] & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
            continue;
        }
        const Step step = DecodeStep(s, i, n);
        if (step.length == 0)
            return kBroken;
        o = PutNarrowCode(o, step.unit);
        if (step.length == 4)
            o = PutNarrowCode(o, step.second);
        i += step.length;
    }
    return static_cast<std::size_t>(o - out);
}

// UTF-16 little-endian: units up to the first zero unit; an odd last byte
// is one more unit with a zero high half. A unit gives at most two bytes.
std::size_t DecodeUtf16ToNarrow(std::string_view content, char* out, const Progress* progress)
{
    const auto* s = reinterpret_cast<const unsigned char*>(content.data());
    const std::size_t n = content.size();
    char* o = out;
    std::size_t next_report = progress ? Progress::kStep : n;
    for (std::size_t i = 0; i < n; i += 2) {
        if (i >= next_report) {
            progress->Tell(i, n);
            next_report = i + Progress::kStep;
        }
        const char16_t unit = static_cast<char16_t>(s[i] | (i + 1 < n ? s[i + 1] << 8 : 0));
        if (unit == 0)
            break;
        o = PutNarrowCode(o, unit);
    }
    return static_cast<std::size_t>(o - out);
}

// The import of content after its mark into `out`, or npos when unmarked
// content is to be taken byte for byte instead (it breaks the rule or
// decodes to nothing).
std::size_t Decode(MarkKind mark, std::string_view content, char* out, const Progress* progress)
{
    switch (mark) {
    case mkUtf16:
        return DecodeUtf16ToNarrow(content, out, progress);
    case mkUtf8: {
        const std::size_t written = DecodeUtf8ToNarrow(content, out, progress);
        return written == kBroken ? 0 : written;  // a content that breaks the rule gives the empty text
    }
    case mkNone:
    default: {
        const std::size_t written = DecodeUtf8ToNarrow(content, out, progress);
        return written == 0 ? kBroken : written;
    }
    }
}

// The import into a new text; the buffer is not cleared first, so content
// that breaks the rule early costs little. False when the content is to be
// taken byte for byte.
bool Decode(MarkKind mark, std::string_view content, std::string& out, const Progress* progress = nullptr)
{
    bool decoded = true;
    out.reserve(DecodedCapacity(content.size()) + RoomToGrow(content.size()));
    ResizeAndOverwriteOrThrow(out, DecodedCapacity(content.size()), [&](char* data, std::size_t) {
        const std::size_t written = Decode(mark, content, data, progress);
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

namespace {

// The '?' that the conversion of decoded content wrote for characters the
// code page lacks: units whose code is '?' though they are not '?' (each
// half of a surrogate pair became one).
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
    if (mark == mkUtf16) {
        for (std::size_t i = 0; i < n; i += 2) {
            if (i >= next_report) {
                progress.Tell(i, n);
                next_report = i + step;
            }
            const char16_t unit = static_cast<char16_t>(s[i] | (i + 1 < n ? s[i + 1] << 8 : 0));
            if (unit == 0)
                break;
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
        count(sequence.unit);
        if (sequence.length == 4)
            count(sequence.second);
        i += sequence.length;
    }
    return replaced;
}

}  // namespace

std::string EncodeAsUtf8(std::string_view text, bool mark, const std::filesystem::path& name)
{
    const std::string_view kMark = "\xEF\xBB\xBF";
    const std::size_t start = mark ? kMark.size() : 0;
    std::string out;
    std::size_t bad = std::string_view::npos;
    ResizeAndOverwriteOrThrow(out, start + 3 * text.size(), [&](char* data, std::size_t) {
        std::copy_n(kMark.data(), start, data);
        const std::size_t written = NarrowToUtf8(text, data + start, &bad);
        return written == std::string_view::npos ? 0 : start + written;
    });
    if (bad != std::string_view::npos)
        files::FailWrite(name,
                         "The byte at offset " + std::to_string(bad) + " is no GBK character: it has no UTF-8 form");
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
    case TextEncoding::Gbk:
        break;
    }
    return "GBK";
}

LoadedText ImportTextFile(const std::filesystem::path& name, const Progress& progress)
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
    // Where the text ends: at the content's first zero byte, or its first
    // zero unit in UTF-16.
    const std::uint64_t mark_size = file.mark == mkUtf16 ? 2 : file.mark == mkUtf8 ? 3 : 0;
    std::size_t zero = std::string_view::npos;
    if (file.mark == mkUtf16) {
        for (std::size_t i = 0; i + 1 < file.content.size(); i += 2) {
            if (file.content[i] == 0 && file.content[i + 1] == 0) {
                zero = i;
                break;
            }
        }
    } else {
        zero = file.content.find('\0');
    }
    if (zero != std::string_view::npos) {
        loaded.cut_at = mark_size + zero;
        loaded.left_out = length - zero;
    }
    std::string out;
    if (!Decode(file.mark, file.content, out, progress ? &decoding : nullptr)) {
        loaded.text = NarrowText(std::move(file.content));  // taken byte for byte: nothing replaced
    } else {
        // Only a text with a '?' in it can have replaced characters: count
        // them then, in a second pass over the content.
        if (out.find('?') != std::string::npos)
            loaded.replaced = CountReplaced(file.mark, file.content, counting);
        loaded.encoding = file.mark == mkUtf16                          ? TextEncoding::Utf16
                          : file.mark == mkUtf8                         ? TextEncoding::Utf8WithMark
                          : out.size() == length && out == file.content ? TextEncoding::Gbk
                                                                        : TextEncoding::Utf8;
        loaded.text = NarrowText(std::move(out));
    }
    progress.Tell(3 * length, 3 * length);
    return loaded;
}

}  // namespace wexlor
