// One file converted to GBK or UTF-8, exactly or not at all: its content
// walked character by character from its encoding (found as the import
// finds it), each character put in the target encoding, the first that the
// target cannot hold (or that is no character) told by line and column.

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "wexlor/batch_convert.h"
#include "wexlor/codepage936.h"
#include "wexlor/narrow_code.h"
#include "wexlor/support/overwrite.h"

namespace wexlor {
namespace {

// Where the walk is, as people count: lines and characters from 1. A CR LF
// is one line break, as are a lone CR and a lone LF.
class Place {
public:
    void Pass(char32_t c) noexcept
    {
        if (c == U'\n' && after_cr_) {
            after_cr_ = false;
            return;
        }
        after_cr_ = c == U'\r';
        if (c == U'\r' || c == U'\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
    }
    std::size_t line() const noexcept { return line_; }
    std::size_t column() const noexcept { return column_; }

private:
    std::size_t line_ = 1;
    std::size_t column_ = 1;
    bool after_cr_ = false;
};

// What a walk over the content met.
struct Walk {
    std::size_t lacking = 0;  // characters the target lacks
    std::size_t first_line = 0, first_column = 0;  // the first of them
    bool malformed = false;  // no character at line/column
    std::size_t bad_line = 0, bad_column = 0;
};

// The line breaks of a text whose CR and LF are single bytes or units.
template <typename Unit>
void FindLineBreaks(const Unit* s, std::size_t n, ConvertReport& report)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] == Unit('\r')) {
            if (i + 1 < n && s[i + 1] == Unit('\n')) {
                report.crlf = true;
                ++i;
            } else {
                report.cr = true;
            }
        } else if (s[i] == Unit('\n')) {
            report.lf = true;
        }
    }
}

bool AllAscii(std::string_view bytes) noexcept
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The characters of well-formed UTF-8 (RFC 3629: shortest forms, no
// surrogates, up to U+10FFFF), given to `put` with their place; false at
// the first byte that starts none, its place in `walk`.
template <typename Put>
bool WalkUtf8(std::string_view content, Walk& walk, Put put)
{
    const auto* s = reinterpret_cast<const unsigned char*>(content.data());
    const std::size_t n = content.size();
    Place place;
    for (std::size_t i = 0; i < n;) {
        const unsigned b = s[i];
        char32_t c = 0;
        std::size_t length = 1;
        if (b < 0x80) {
            c = b;
        } else {
            char32_t min = 0;
            if (b >= 0xC2 && b <= 0xDF) {
                length = 2, c = b & 0x1F, min = 0x80;
            } else if (b >= 0xE0 && b <= 0xEF) {
                length = 3, c = b & 0x0F, min = 0x800;
            } else if (b >= 0xF0 && b <= 0xF4) {
                length = 4, c = b & 0x07, min = 0x10000;
            } else {
                length = 0;
            }
            bool whole = length != 0 && i + length <= n;
            for (std::size_t k = 1; whole && k < length; ++k) {
                whole = (s[i + k] & 0xC0) == 0x80;
                c = c << 6 | (s[i + k] & 0x3F);
            }
            if (!whole || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                walk.malformed = true;
                walk.bad_line = place.line();
                walk.bad_column = place.column();
                return false;
            }
        }
        put(c, place);
        place.Pass(c);
        i += length;
    }
    return true;
}

// The characters of UTF-16 content (a surrogate pair is one); false at a
// lone surrogate, its place in `walk`. An odd last byte is a unit whose
// other half is zero, as the import reads it.
template <typename Put>
bool WalkUtf16(std::string_view content, bool big_endian, Walk& walk, Put put)
{
    const auto* s = reinterpret_cast<const unsigned char*>(content.data());
    const std::size_t n = content.size();
    const auto unit = [&](std::size_t i) -> char32_t {
        const unsigned first = s[i];
        const unsigned second = i + 1 < n ? s[i + 1] : 0;
        return big_endian ? first << 8 | second : second << 8 | first;
    };
    Place place;
    for (std::size_t i = 0; i < n;) {
        char32_t c = unit(i);
        i += 2;
        if (c >= 0xD800 && c <= 0xDBFF && i < n && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            walk.malformed = true;
            walk.bad_line = place.line();
            walk.bad_column = place.column();
            return false;
        }
        put(c, place);
        place.Pass(c);
    }
    return true;
}

// The place of the byte at `offset` of GBK text (lines and characters).
void PlaceInGbk(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    Place place;
    for (std::size_t i = 0; i < offset;) {
        const std::size_t length = IsLeadByte(s[i]) && i + 1 < offset ? 2 : 1;
        place.Pass(s[i]);
        i += length;
    }
    line = place.line();
    column = place.column();
}

// A character into GBK, or counted as lacking.
struct GbkSink {
    std::string& out;
    Walk& walk;
    void operator()(char32_t c, const Place& place)
    {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            return;
        }
        const std::uint16_t code = c <= 0xFFFF ? NarrowCode(static_cast<char16_t>(c)) : '?';
        if (code == '?') {
            if (walk.lacking++ == 0) {
                walk.first_line = place.line();
                walk.first_column = place.column();
            }
            return;
        }
        if (code >= 0x100)
            out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
};

void PutUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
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
    std::size_t zero = std::string_view::npos;
    if (utf16) {
        for (std::size_t i = 0; i < content.size() && zero == std::string_view::npos; i += 2)
            if (content[i] == '\0' && (i + 1 >= content.size() || content[i + 1] == '\0'))
                zero = i;
    } else {
        zero = content.find('\0');
    }
    if (zero != std::string_view::npos) {
        report.outcome = Outcome::NotText;
        report.zero_at = mark_size + zero + 1;
        return report;
    }

    // What it is.
    if (file.mark == mkUtf16)
        report.found = TextEncoding::Utf16;
    else if (file.mark == mkUtf16Be)
        report.found = TextEncoding::Utf16Be;
    else if (file.mark == mkUtf8)
        report.found = TextEncoding::Utf8WithMark;
    else if (!AllAscii(content) && FollowsDecodingRule(content))
        report.found = TextEncoding::Utf8;
    else
        report.found = TextEncoding::Gbk;
    report.empty = content.empty() && mark_size == 0;
    report.ascii = !report.empty && mark_size == 0 && AllAscii(content);
    if (utf16) {
        std::u16string units(content.size() / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            const auto a = static_cast<unsigned char>(content[2 * i]);
            const auto b = static_cast<unsigned char>(content[2 * i + 1]);
            units[i] = static_cast<char16_t>(file.mark == mkUtf16Be ? a << 8 | b : b << 8 | a);
        }
        FindLineBreaks(units.data(), units.size(), report);
    } else {
        FindLineBreaks(content.data(), content.size(), report);
    }

    const bool in_target = report.empty || report.ascii ||
                           (target == ConvertTarget::Gbk
                                ? report.found == TextEncoding::Gbk
                                : report.found == TextEncoding::Utf8 || report.found == TextEncoding::Utf8WithMark);
    if (in_target) {
        report.outcome = Outcome::Already;
        return report;
    }

    std::string out;
    out.reserve(content.size() + content.size() / 2);
    Walk walk;
    bool whole = true;
    if (target == ConvertTarget::Gbk) {
        GbkSink sink{out, walk};
        whole = utf16 ? WalkUtf16(content, file.mark == mkUtf16Be, walk, sink) : WalkUtf8(content, walk, sink);
    } else if (utf16) {
        whole = WalkUtf16(content, file.mark == mkUtf16Be, walk, [&out](char32_t c, const Place&) { PutUtf8(out, c); });
    } else {
        // GBK to UTF-8: every byte must be a character of the code page.
        std::size_t bad = std::string_view::npos;
        ResizeAndOverwriteOrThrow(out, 3 * content.size(), [&](char* data, std::size_t) {
            const std::size_t written = NarrowToUtf8(content, data, &bad);
            return written == std::string_view::npos ? 0 : written;
        });
        if (bad != std::string_view::npos) {
            whole = false;
            walk.malformed = true;
            PlaceInGbk(content, bad, walk.bad_line, walk.bad_column);
        }
    }
    if (!whole) {
        report.outcome = Outcome::Malformed;
        const std::string what = report.found == TextEncoding::Gbk ? "no GBK character"
                                 : utf16                           ? "a lone UTF-16 surrogate, no character"
                                                                   : "not well-formed UTF-8";
        report.reason = what + " at " + Where(walk.bad_line, walk.bad_column);
        report.line = walk.bad_line;
        report.column = walk.bad_column;
        return report;
    }
    if (walk.lacking > 0) {
        report.outcome = Outcome::Lacking;
        report.lacking = walk.lacking;
        report.line = walk.first_line;
        report.column = walk.first_column;
        return report;
    }
    report.outcome = Outcome::Converted;
    if (converted)
        *converted = std::move(out);
    return report;
}

ConvertReport ConvertFile(const std::filesystem::path& path, ConvertTarget target, bool dry_run)
{
    ConvertReport report;
    try {
        const TextFileContent file = ReadTextFile(path);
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
    }
    return report;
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
