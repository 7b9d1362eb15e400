// The import's reading, on top of the system's file access, and the failure
// texts of import and save.

#include <system_error>

#include "files_platform.h"
#include "overwrite.h"
#include "save_seam.h"
#include "wexlor/codepage936.h"
#include "wexlor/textfile.h"

namespace wexlor {

namespace save_seam {
std::function<int(Step)> fail;
std::function<void(int)> before_first_byte;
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
        const std::size_t length = b < 0x80                 ? 1
                                   : b >= 0xC2 && b <= 0xDF ? 2
                                   : b >= 0xE0 && b <= 0xEF ? 3
                                   : b >= 0xF0 && b <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || i + length > n)
            return false;
        char32_t code = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (s[i + k] & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t code)
{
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
    if (IsUtf8(text))
        return text;
    // A name in the narrow code page (GBK names on Linux): shown as the
    // characters it holds, a byte that is no character as U+FFFD, so that
    // every message is valid UTF-8.
    std::string shown;
    for (const char16_t unit : NarrowToEditor(text)) {
        if (unit == kEditorParagraphBreak)
            shown += "\r\n";
        else if (unit == kEditorLineBreak)
            shown += '\n';
        else
            AppendUtf8(shown, IsByteEscape(unit) ? 0xFFFD : unit);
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

namespace {

using namespace files;

// Closes the file on every way out.
class InputFile {
public:
    explicit InputFile(int fd) : fd_(fd) {}
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile()
    {
        if (fd_ >= 0)
            Close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to n bytes, looping until they have all arrived or the file ends.
// Returns the number read, or -1 on an error.
long long ReadFully(int fd, char* buffer, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        const long long r = ReadSome(fd, buffer + got, n - got);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(got);
}

}  // namespace

TextFileContent ReadTextFile(const fs::path& name)
{
    InputFile file(OpenForReading(name));
    if (file.get() < 0)
        FailOpen(name, Description(errno));
    Kind kind = Kind::Other;
    std::uint64_t size = 0;
    if (!Inspect(file.get(), &kind, &size))
        FailOpen(name, Description(errno));
    if (kind == Kind::Folder)
        FailOpen(name, Description(EISDIR));
    if (kind != Kind::Regular)  // a FIFO, device or socket could block or never end
        FailOpen(name, kNotRegular);

    TextFileContent result;
    unsigned char mark[3] = {};
    const long long got = ReadFully(file.get(), reinterpret_cast<char*>(mark), 2);
    if (got < 0)
        throw FileError("Stream read error");
    long long position = got;
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        result.mark = mkUtf16;
    } else if (got == 2 && mark[0] == 0xEF && mark[1] == 0xBB) {
        result.mark = mkUtf8;
        const long long third = ReadFully(file.get(), reinterpret_cast<char*>(mark + 2), 1);  // dropped unseen
        if (third < 0)
            throw FileError("Stream read error");
        position += third;
    } else {
        result.mark = mkNone;
        if (!SeekToStart(file.get()))
            throw FileError("Stream read error");
        position = 0;
    }

    if (size == 0) {
        // /proc and some FUSE files say they are empty but have content:
        // read to the end, within the same limit.
        char buffer[1 << 16];
        for (;;) {
            const long long r = ReadSome(file.get(), buffer, sizeof buffer);
            if (r < 0)
                throw FileError("Stream read error");
            if (r == 0)
                return result;
            if (result.content.size() + static_cast<std::size_t>(r) > INT32_MAX)
                FailOpen(name, Description(EFBIG) + " (2 GiB or more)");
            result.content.append(buffer, static_cast<std::size_t>(r));
        }
    }

    // The content's length, taken once; bytes appended later are not read.
    const long long length = static_cast<long long>(size) - position;
    if (length > INT32_MAX)
        FailOpen(name, Description(EFBIG) + " (2 GiB or more)");
    if (length > 0) {
        long long got_content = 0;
        result.content.reserve(static_cast<std::size_t>(length) + RoomToGrow(static_cast<std::size_t>(length)));
        ResizeAndOverwrite(result.content, static_cast<std::size_t>(length), [&](char* data, std::size_t n) {
            got_content = ReadFully(file.get(), data, n);
            return got_content < 0 ? std::size_t{0} : static_cast<std::size_t>(got_content);
        });
        if (got_content != length)
            throw FileError("Stream read error");
    }
    return result;
}

}  // namespace wexlor
