// One file converted to GBK or UTF-8, exactly or not at all: its content
// walked character by character from its encoding (found as the import
// finds it), each character put in the target encoding, the first that the
// target cannot hold (or that is no character) told by line and column.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <string_view>

#include "wexlor/batch_convert.h"
#include "wexlor/codepage936.h"
#include "wexlor/narrow_code.h"
#include "wexlor/support/overwrite.h"
#include "wexlor/support/simd.h"

namespace wexlor {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The content's encoding, as far as the walks need it.
enum class Source : std::uint8_t { Utf8, Utf16Le, Utf16Be, Gbk };

// What a walk over the content met: the first byte that starts no
// character (malformed), the characters the target lacks (how many, where
// the first starts), and the bytes written.
struct Walk {
    std::size_t bad_at = kNone;
    std::size_t lacking = 0;
    std::size_t first_lacking_at = kNone;
    std::size_t written = 0;
};

// The place (line, column: characters, from 1) of the character starting
// at byte `offset`. A CR LF is one line break, as are a lone CR and LF.
void PlaceOf(std::string_view content, Source source, std::size_t offset, std::size_t& line, std::size_t& column)
{
    const auto* s = reinterpret_cast<const unsigned char*>(content.data());
    line = 1;
    column = 1;
    bool after_cr = false;
    const std::size_t step = source == Source::Utf16Le || source == Source::Utf16Be ? 2 : 1;
    for (std::size_t i = 0; i < offset;) {
        char32_t c = s[i];
        std::size_t length = 1;
        if (step == 2) {
            const unsigned second = i + 1 < content.size() ? s[i + 1] : 0;
            c = source == Source::Utf16Be ? s[i] << 8 | second : second << 8 | s[i];
            length = c >= 0xD800 && c <= 0xDBFF && i + 3 < offset ? 4 : 2;
        } else if (source == Source::Utf8) {
            while (i + length < offset && (s[i + length] & 0xC0) == 0x80)
                ++length;
        } else if (IsLeadByte(s[i]) && i + 1 < offset) {
            length = 2;
        }
        i += length;
        if (c == U'\n' && after_cr) {
            after_cr = false;
            continue;
        }
        after_cr = c == U'\r';
        if (c == U'\r' || c == U'\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

void FindLineBreaks(std::string_view content, Source source, ConvertReport& report)
{
    if (source == Source::Utf16Le || source == Source::Utf16Be) {
        const auto* s = reinterpret_cast<const unsigned char*>(content.data());
        const std::size_t low = source == Source::Utf16Le ? 0 : 1;
        for (std::size_t i = 0; i + 1 < content.size(); i += 2) {
            if (s[i + 1 - low] != 0 || (s[i + low] != '\r' && s[i + low] != '\n'))
                continue;
            if (s[i + low] == '\n') {
                report.lf = true;
            } else if (i + 3 < content.size() && s[i + 2 + low] == '\n' && s[i + 3 - low] == 0) {
                report.crlf = true;
                i += 2;
            } else {
                report.cr = true;
            }
        }
        return;
    }
    // 64 bytes at a time; CR and LF are never part of another character in
    // UTF-8 or GBK.
    const auto* s = reinterpret_cast<const unsigned char*>(content.data());
    const std::size_t n = content.size();
    std::size_t i = 0;
    std::uint64_t cr_before = 0;  // the byte before the block was CR
    for (; i + 64 <= n && !(report.crlf && report.lf && report.cr); i += 64) {
        std::uint64_t lf = 0, cr = 0, zero = 0;
        simd::LineBreakMasks64(s + i, lf, cr, zero);
        const std::uint64_t after_cr = cr << 1 | cr_before;
        const std::uint64_t lf_next = lf >> 1 | (i + 64 < n && s[i + 64] == '\n' ? std::uint64_t{1} << 63 : 0);
        report.crlf |= (after_cr & lf) != 0;
        report.lf |= (lf & ~after_cr) != 0;
        report.cr |= (cr & ~lf_next) != 0;
        cr_before = cr >> 63;
    }
    for (; i < n && !(report.crlf && report.lf && report.cr); ++i) {
        if (s[i] == '\n')
            (i > 0 && s[i - 1] == '\r' ? report.crlf : report.lf) = true;
        else if (s[i] == '\r' && (i + 1 >= n || s[i + 1] != '\n'))
            report.cr = true;
    }
}

bool AllAscii(std::string_view bytes) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 16 <= bytes.size(); i += 16)
        if (!simd::Ascii16(s + i))
            return false;
    for (; i < bytes.size(); ++i)
        if (s[i] >= 0x80)
            return false;
    return true;
}

// A character into GBK at o (when writing), or counted as lacking.
template <bool kWrite>
inline char* PutGbk(char* o, char32_t c, std::size_t at, Walk& walk) noexcept
{
    const std::uint16_t code = c <= 0xFFFF ? NarrowCode(static_cast<char16_t>(c)) : '?';
    if (code == '?' && c != U'?') {
        if (walk.lacking++ == 0)
            walk.first_lacking_at = at;
        return o;
    }
    if constexpr (kWrite) {
        if (code >= 0x100)
            *o++ = static_cast<char>(code >> 8);
        *o++ = static_cast<char>(code & 0xFF);
    }
    return o;
}

template <bool kWrite>
inline char* PutUtf8(char* o, char32_t c) noexcept
{
    if constexpr (kWrite) {
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | (c >> 18));
            *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return o;
}

// Well-formed UTF-8 (RFC 3629: shortest forms, no surrogates, up to
// U+10FFFF) into GBK: every byte up to the first that starts no character.
template <bool kWrite>
void Utf8ToGbk(std::string_view content, char* out, Walk& walk) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(content.data());
    const std::size_t n = content.size();
    char* o = out;
    for (std::size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            // ASCII as it is, sixteen bytes at a time.
            while (i + 16 <= n && simd::Ascii16(s + i)) {
                if constexpr (kWrite) {
                    std::memcpy(o, s + i, 16);
                    o += 16;
                }
                i += 16;
            }
            while (i < n && s[i] < 0x80) {
                if constexpr (kWrite)
                    *o++ = static_cast<char>(s[i]);
                ++i;
            }
            continue;
        }
        const unsigned b = s[i];
        char32_t c = 0;
        std::size_t length = 0;
        char32_t min = 0;
        if (b >= 0xC2 && b <= 0xDF)
            length = 2, c = b & 0x1F, min = 0x80;
        else if (b >= 0xE0 && b <= 0xEF)
            length = 3, c = b & 0x0F, min = 0x800;
        else if (b >= 0xF0 && b <= 0xF4)
            length = 4, c = b & 0x07, min = 0x10000;
        bool whole = length != 0 && i + length <= n;
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = (s[i + k] & 0xC0) == 0x80;
            c = c << 6 | (s[i + k] & 0x3F);
        }
        if (!whole || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            walk.bad_at = i;
            return;
        }
        o = PutGbk<kWrite>(o, c, i, walk);
        i += length;
    }
    walk.written = static_cast<std::size_t>(o - out);
}

// UTF-16 (a surrogate pair is one character) into GBK or UTF-8, up to the
// first lone surrogate. An odd last byte is a unit whose other half is
// zero, as the import reads it.
template <bool kWrite, bool kToUtf8>
void Utf16To(std::string_view content, bool big_endian, char* out, Walk& walk) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(content.data());
    const std::size_t n = content.size();
    const auto unit = [&](std::size_t i) -> char32_t {
        const unsigned first = s[i];
        const unsigned second = i + 1 < n ? s[i + 1] : 0;
        return big_endian ? first << 8 | second : second << 8 | first;
    };
    char* o = out;
    for (std::size_t i = 0; i < n;) {
        const std::size_t at = i;
        char32_t c = unit(i);
        i += 2;
        if (c >= 0xD800 && c <= 0xDBFF && i < n && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            walk.bad_at = at;
            return;
        }
        if constexpr (kToUtf8)
            o = PutUtf8<kWrite>(o, c);
        else
            o = PutGbk<kWrite>(o, c, at, walk);
    }
    walk.written = static_cast<std::size_t>(o - out);
}

// The walk from `source` into `target`, into `out` of room enough (none
// for a look).
template <bool kWrite>
void WalkInto(std::string_view content, Source source, ConvertTarget target, char* out, Walk& walk)
{
    const bool big_endian = source == Source::Utf16Be;
    if (target == ConvertTarget::Gbk) {
        if (source == Source::Utf8)
            Utf8ToGbk<kWrite>(content, out, walk);
        else
            Utf16To<kWrite, false>(content, big_endian, out, walk);
    } else if (source != Source::Gbk) {
        Utf16To<kWrite, true>(content, big_endian, out, walk);
    } else if constexpr (kWrite) {
        const std::size_t written = NarrowToUtf8(content, out, &walk.bad_at);
        walk.written = written == kNone ? 0 : written;
    } else {
        walk.bad_at = FirstNonCharacter(content);  // the look: only whether each byte is a character
    }
}

std::string Where(std::size_t line, std::size_t column)
{
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

ConvertReport ConvertContent(const TextFileContent& file, ConvertTarget target, std::string* converted)
{
    using Outcome = ConvertReport::Outcome;
    ConvertReport report;
    const std::string_view content = file.content;
    const bool utf16 = file.mark == mkUtf16 || file.mark == mkUtf16Be;
    const std::size_t mark_size = utf16 ? 2 : file.mark == mkUtf8 ? 3 : 0;

    // A zero byte (in UTF-16 a zero unit) means it is no text.
    std::size_t zero = kNone;
    if (utf16) {
        for (std::size_t i = content.find('\0'); i != kNone && zero == kNone; i = content.find('\0', i + 1)) {
            const std::size_t unit = i & ~std::size_t{1};
            if (content[unit] == '\0' && (unit + 1 >= content.size() || content[unit + 1] == '\0'))
                zero = unit;
        }
    } else {
        zero = content.find('\0');
    }
    if (zero != kNone) {
        report.outcome = Outcome::NotText;
        report.zero_at = mark_size + zero + 1;
        return report;
    }

    // What it is: the mark says, else ASCII, else well-formed UTF-8 (or
    // what the import's rule reads as UTF-8), else GBK.
    report.empty = content.empty() && mark_size == 0;
    report.ascii = !report.empty && mark_size == 0 && AllAscii(content);
    Source source = Source::Gbk;
    Walk walk;
    bool walked = false;  // the look into GBK of unmarked UTF-8 is done already
    if (file.mark == mkUtf16) {
        report.found = TextEncoding::Utf16, source = Source::Utf16Le;
    } else if (file.mark == mkUtf16Be) {
        report.found = TextEncoding::Utf16Be, source = Source::Utf16Be;
    } else if (file.mark == mkUtf8) {
        report.found = TextEncoding::Utf8WithMark, source = Source::Utf8;
    } else if (!report.ascii && !report.empty) {
        Utf8ToGbk<false>(content, nullptr, walk);
        walked = true;
        if (walk.bad_at == kNone || FollowsDecodingRule(content))
            report.found = TextEncoding::Utf8, source = Source::Utf8;
    }
    FindLineBreaks(content, source, report);

    const bool in_target = report.empty || report.ascii ||
                           (target == ConvertTarget::Gbk
                                ? report.found == TextEncoding::Gbk
                                : report.found == TextEncoding::Utf8 || report.found == TextEncoding::Utf8WithMark);
    if (in_target) {
        report.outcome = Outcome::Already;
        return report;
    }

    // The look (a dry run, or before a write: nothing is written of a
    // file that would be skipped).
    if (!walked || target != ConvertTarget::Gbk) {
        walk = Walk{};
        WalkInto<false>(content, source, target, nullptr, walk);
    }
    if (walk.bad_at != kNone) {
        report.outcome = Outcome::Malformed;
        PlaceOf(content, source, walk.bad_at, report.line, report.column);
        const std::string what = source == Source::Gbk ? "no GBK character"
                                 : utf16               ? "a lone UTF-16 surrogate, no character"
                                                       : "not well-formed UTF-8";
        report.reason = what + " at " + Where(report.line, report.column);
        return report;
    }
    if (walk.lacking > 0) {
        report.outcome = Outcome::Lacking;
        report.lacking = walk.lacking;
        PlaceOf(content, source, walk.first_lacking_at, report.line, report.column);
        return report;
    }
    report.outcome = Outcome::Converted;
    if (converted) {
        // At most two bytes for each of GBK (from three of UTF-8, two of
        // UTF-16) and three of UTF-8 for each byte of GBK.
        const std::size_t room = target == ConvertTarget::Gbk ? content.size() : 3 * content.size();
        ResizeAndOverwriteOrThrow(*converted, room, [&](char* data, std::size_t) {
            Walk written;
            WalkInto<true>(content, source, target, data, written);
            return written.written;
        });
    }
    return report;
}

ConvertReport ConvertFile(const std::filesystem::path& path, ConvertTarget target, bool dry_run)
{
    ConvertReport report;
    try {
        TextFileContent file = ReadTextFile(path);
        if (file.mark == mkUtf8) {
            // The import takes EF BB with any third byte for the mark; a
            // conversion keeps every byte: only EF BB BF is one (EF BB is
            // also the GBK character 锘).
            char first[3] = {};
            std::ifstream(path, std::ios::binary).read(first, 3);
            if (static_cast<unsigned char>(first[2]) != 0xBF) {
                file.content.insert(0, first, 3);
                file.mark = mkNone;
            }
        }
        std::string converted;
        report = ConvertContent(file, target, dry_run ? nullptr : &converted);
        if (dry_run || report.outcome != ConvertReport::Outcome::Converted)
            return report;
        // Written only over the file as it was read: another program's
        // change meanwhile is kept.
        if (IdentityOf(path) != file.identity) {
            report.outcome = ConvertReport::Outcome::Failed;
            report.reason = "it changed while it was converted; not written";
            return report;
        }
        WriteFileBytes(path, converted);
    } catch (const FileError& e) {
        report.outcome = ConvertReport::Outcome::Failed;
        report.reason = e.what();
    } catch (const std::bad_alloc&) {
        report.outcome = ConvertReport::Outcome::Failed;
        report.reason = "out of memory";
    }
    return report;
}

void ConvertTally::Add(ConvertReport::Outcome outcome) noexcept
{
    switch (outcome) {
    case ConvertReport::Outcome::Converted:
        ++converted;
        break;
    case ConvertReport::Outcome::Already:
        ++already;
        break;
    case ConvertReport::Outcome::Failed:
        ++failed;
        break;
    case ConvertReport::Outcome::Lacking:
    case ConvertReport::Outcome::Malformed:
    case ConvertReport::Outcome::NotText:
        ++skipped;
        break;
    }
}

std::string DescribeReport(const ConvertReport& report, ConvertTarget target, bool dry_run)
{
    using Outcome = ConvertReport::Outcome;
    const std::string target_name = target == ConvertTarget::Gbk ? "GBK" : "UTF-8";
    std::string line;
    if (report.outcome == Outcome::Failed)
        return "failed: " + report.reason;
    if (report.outcome == Outcome::NotText)
        return "skipped: not text (a zero byte at byte " + std::to_string(report.zero_at) + ")";
    line = report.empty ? "empty" : report.ascii ? "ASCII" : std::string(EncodingName(report.found));
    const int kinds = int{report.crlf} + int{report.lf} + int{report.cr};
    if (kinds > 1)
        line += ", mixed line breaks";
    else if (kinds == 1)
        line += report.crlf ? ", CR LF" : report.lf ? ", LF" : ", CR";
    line += ": ";
    switch (report.outcome) {
    case Outcome::Converted:
        line += (dry_run ? "would convert to " : "converted to ") + target_name;
        break;
    case Outcome::Already:
        line += "already " + target_name + ", not rewritten";
        break;
    case Outcome::Lacking:
        line += "skipped: " + std::to_string(report.lacking) +
                (report.lacking == 1 ? " character GBK lacks, at " : " characters GBK lacks, the first at ") +
                Where(report.line, report.column);
        break;
    case Outcome::Malformed:
        line += "skipped: " + report.reason;
        break;
    case Outcome::NotText:
    case Outcome::Failed:
        break;
    }
    return line;
}

}  // namespace wexlor
