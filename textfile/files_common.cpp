// The failure texts of import and save, and the save's test seam (empty in
// the program).

#include <system_error>

#include "files_platform.h"
#include "save_seam.h"
#include "wexlor/codepage936.h"
#include "wexlor/textfile.h"

namespace wexlor {

namespace save_seam {
// These default-constructed std::function objects are empty, and write_pause_after starts at 0.
std::function<int(Step)> fail;
std::function<void(int)> before_first_byte;
std::function<void(Step)> reached;
std::size_t write_pause_after = 0;
}  // namespace save_seam

namespace files {

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned b = s[i];
        // The length of a sequence comes from its lead byte. C0, C1, bytes from F5 upward and
        // stray continuation bytes give 0, which is rejected. A sequence that would run past the
        // end is rejected too.
        const std::size_t length = b < 0x80                 ? 1
                                   : b >= 0xC2 && b <= 0xDF ? 2
                                   : b >= 0xE0 && b <= 0xEF ? 3
                                   : b >= 0xF0 && b <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || i + length > n)
            return false;
        // The lead byte keeps 7 minus length bits of value: masks 1F, 0F and 07 for lengths 2, 3
        // and 4. Example: E2 82 AC gives 0x02, then 0x82, then 0x20AC.
        char32_t code = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (s[i + k] & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // The overlong, range and surrogate checks reject, for example, E0 80 80 (value 0, below
        // 0x800) and ED A0 80 (0xD800).
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t code)
{
    // Encodes at most three bytes, which covers every char16_t unit and 0xFFFD. Example: 0xE9
    // becomes C3 A9.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string PathText(const fs::path& name)
{
    std::error_code ec;
    fs::path full = fs::absolute(name, ec);
    if (ec)
        full = name;
    const std::u8string utf8 = full.u8string();
    std::string text(utf8.begin(), utf8.end());
    // A name that is already valid UTF-8 is returned unchanged.
    if (IsUtf8(text))
        return text;
    // A name in the narrow code page (GBK names on Linux): shown as the
    // characters it holds, a byte that is no character as U+FFFD, so that
    // every message is valid UTF-8.
    std::string shown;
    for (const char16_t unit : NarrowToEditor(text)) {
        // The editor's paragraph and line break units are written back as CR LF and LF.
        if (unit == kEditorParagraphBreak)
            shown += "\r\n";
        else if (unit == kEditorLineBreak)
            shown += '\n';
        else
            AppendUtf8(shown, IsEditorEscape(unit) ? 0xFFFD : unit);
    }
    return shown;
}

std::string Description(int error)
{
    std::string text = std::generic_category().message(error);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) < 0x21 || text.back() == '.'))
        text.pop_back();
    return text;
}

namespace {

[[noreturn]] void Fail(const char* what, const fs::path& name, const std::string& reason)
{
    throw FileError(std::string(what) + " \"" + PathText(name) + "\". " + reason);
}

}  // namespace

void FailOpen(const fs::path& name, const std::string& reason) { Fail("Cannot open file", name, reason); }
void FailCreate(const fs::path& name, const std::string& reason) { Fail("Cannot create file", name, reason); }
void FailWrite(const fs::path& name, const std::string& reason) { Fail("Cannot write file", name, reason); }

}  // namespace files

void WriteTextFile(const std::filesystem::path& name, std::string_view text, const Progress& progress)
{
    // Only the text before the first NUL is passed on. When there is no NUL, the whole text is
    // passed together with the caller's progress.
    WriteFileBytes(name, text.substr(0, text.find('\0')), progress);
}

}  // namespace wexlor
