#include <algorithm>
#include <cstdint>
#include <cstring>

#include "wexlor/codepage936.h"
#include "narrow_code.h"
#include "overwrite.h"
#include "simd.h"
#include "wexlor/textfile.h"

namespace wexlor {
namespace {

inline bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// One step of the decoding rule at s[i]: the unit and the sequence length,
// or length 0 when the rule breaks here.
struct Step {
    char16_t unit;
    unsigned length;
};

inline Step DecodeStep(const unsigned char* s, std::size_t i, std::size_t n) noexcept
{
    const unsigned char b0 = s[i];
    if (b0 < 0x80)
        return {b0, 1};
    if (i + 1 >= n || !IsContinuation(s[i + 1]))
        return {0, 0};
    if ((b0 & 0x20) == 0)
        return {static_cast<char16_t>(((b0 & 0x1F) << 6) | (s[i + 1] & 0x3F)), 2};
    if (i + 2 >= n || !IsContinuation(s[i + 2]))
        return {0, 0};
    return {static_cast<char16_t>(((b0 & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)), 3};
}

// The decoding rule and the conversion to code page 936 in one pass,
// without a UTF-16 intermediate. Every sequence gives at most as many narrow bytes as it
// has bytes, so the result never outgrows the content; the buffer is not
// cleared first, so a content that breaks the rule early costs little.
// False when the rule breaks.
bool DecodeUtf8ToNarrow(std::string_view content, std::string& out)
{
    bool ok = true;
    ResizeAndOverwrite(out, content.size(), [content, &ok](char* data, std::size_t) -> std::size_t {
        const auto* s = reinterpret_cast<const unsigned char*>(content.data());
        const std::size_t n = content.size();
        char* o = data;
        std::size_t i = 0;
        while (i < n) {
            if (s[i] < 0x80) {
                // ASCII goes straight through, sixteen bytes at a time.
                while (i + 16 <= n && simd::Ascii16(s + i)) {
                    std::memcpy(o, s + i, 16);
                    o += 16;
                    i += 16;
                }
                if (i < n && s[i] < 0x80)
                    *o++ = static_cast<char>(s[i++]);
                continue;
            }
            if ((s[i] & 0xA0) == 0xA0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
                // A whole three-byte sequence, the form of every Chinese character.
                o = PutNarrowCode(o, static_cast<char16_t>(((s[i] & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
                i += 3;
                continue;
            }
            const Step step = DecodeStep(s, i, n);
            if (step.length == 0) {
                ok = false;
                return 0;
            }
            o = PutNarrowCode(o, step.unit);
            i += step.length;
        }
        return static_cast<std::size_t>(o - data);
    });
    return ok;
}

// The import of content after its mark into `out`; false when unmarked
// content is to be taken byte for byte instead (it breaks the rule or
// decodes to nothing).
bool Decode(MarkKind mark, std::string_view content, std::string& out)
{
    switch (mark) {
    case mkUtf16:
        // Units up to the first zero unit; an odd last byte is one more unit
        // with a zero high half. A unit gives at most two bytes.
        ResizeAndOverwrite(out, content.size() + 1, [content](char* data, std::size_t) {
            const auto* s = reinterpret_cast<const unsigned char*>(content.data());
            const std::size_t n = content.size();
            char* o = data;
            for (std::size_t i = 0; i < n; i += 2) {
                const char16_t unit = static_cast<char16_t>(s[i] | (i + 1 < n ? s[i + 1] << 8 : 0));
                if (unit == 0)
                    break;
                o = PutNarrowCode(o, unit);
            }
            return static_cast<std::size_t>(o - data);
        });
        return true;
    case mkUtf8:
        DecodeUtf8ToNarrow(content, out);  // a content that breaks the rule gives the empty text
        return true;
    case mkNone:
    default:
        return DecodeUtf8ToNarrow(content, out) && !out.empty();
    }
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

NarrowText LoadTextFile(const std::filesystem::path& name)
{
    return DecodeTextContent(ReadTextFile(name));
}

}  // namespace wexlor
