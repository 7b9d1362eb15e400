#pragma once
// Reading text files into the document and writing the document to a file.
//
// Import: the first two bytes say how the content is encoded (MarkKind); the
// content is decoded by a lenient UTF-8 rule or as UTF-16LE and converted to
// code page 936; an unmarked file that does not decode is taken byte for byte.
// Save: the narrow bytes as they are, through a temporary file that replaces
// the target only once every byte is safely on disk.
//
// File names are native paths (std::filesystem::path), never narrow text.
// Failures throw FileError, whose message (UTF-8) names the file and the reason.
// Reading, the import and the save take an optional Progress
// (wexlor/progress.h): told how far they got, they can be stopped (they
// throw Stopped; a stopped save leaves the old file as it was).

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "wexlor/file_identity.h"
#include "wexlor/narrow_text.h"
#include "wexlor/progress.h"

namespace wexlor {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum MarkKind : std::uint8_t {
    mkNone = 0,  // no mark: UTF-8 when the whole content decodes, else narrow bytes
    mkUtf16 = 1,  // FF FE: UTF-16 little-endian
    mkUtf8 = 2,  // EF BB and any third byte: UTF-8
    mkUtf16Be = 3,  // FE FF: UTF-16 big-endian (no GBK text begins so: 0xFF is no trail byte)
};

struct TextFileContent {
    MarkKind mark = mkNone;
    std::string content;  // the bytes after the mark
    FileIdentity identity;  // the file's, as it was opened (its size: where the reading stopped)
};

// Opens the file, recognises the mark and reads the content after it: its
// length is taken once and exactly that many bytes are read. Throws
// FileError: "Cannot open file "<absolute path>". <reason>" (missing file,
// folder, FIFO, device, socket, content of 2 GiB or more) or
// "Stream read error" (fewer bytes arrived).
TextFileContent ReadTextFile(const std::filesystem::path& name, const Progress& progress = {});

// The import: decodes the content as its mark says and converts to narrow
// text in one pass. The decoding rule: one unit per sequence of one to
// three bytes, the length of a sequence given by bits 7 and 5 of its first
// byte; the rule breaks at a sequence cut off by the end or a second or
// third byte outside 0x80..0xBF (overlong forms, encoded surrogates and
// continuation bytes in first place are accepted). UTF-16 (either byte
// order): units up to the first zero unit. Unmarked content that breaks the rule (or decodes to
// nothing) is taken byte for byte; marked UTF-8 that breaks it is empty.
NarrowText DecodeTextContent(TextFileContent file);
NarrowText DecodeTextContent(MarkKind mark, std::string_view content);

// The same into the caller's buffer of DecodedCapacity(content.size())
// bytes; returns the bytes written.
constexpr std::size_t DecodedCapacity(std::size_t content_size) noexcept { return content_size + 1; }
std::size_t DecodeTextContent(MarkKind mark, std::string_view content, char* out) noexcept;

// Whether content decodes by the rule above (unmarked content that does is
// read as UTF-8; the empty content does).
bool FollowsDecodingRule(std::string_view content) noexcept;

// ReadTextFile, then DecodeTextContent.
NarrowText LoadTextFile(const std::filesystem::path& name);

// How a file's content was read: narrow bytes as they are (GBK), UTF-8
// without or with its mark, UTF-16 little-endian or big-endian (with
// their marks).
enum class TextEncoding : std::uint8_t { Gbk, Utf8, Utf8WithMark, Utf16, Utf16Be };
// As users know it: "GBK", "UTF-8", "UTF-8 BOM", "UTF-16LE", "UTF-16BE".
std::string_view EncodingName(TextEncoding encoding) noexcept;

// Where the import looks for the zero byte that ends a text taken byte
// for byte (decoded texts have it from their decoding): Here, a pass of
// its own; ByScan, left to the caller's scan of the text, which tells it by
// TextEndsAt (the window's import scans the text for its lines anyway:
// Document::Prepare finds the zero byte as it goes).
enum class ZeroSearch { Here, ByScan };

// The import as the window makes it: LoadTextFile's text, how many '?' it
// wrote for characters code page 936 lacks (two for a character outside the BMP, one for each of its halves;
// 0 for a file taken byte for byte), and where a copy of the file's old text
// is that an interrupted save left, if there is one.
struct LoadedText {
    NarrowText text;
    std::size_t replaced = 0;
    std::filesystem::path leftover_copy;
    // How the content was read. Unmarked UTF-8 whose text is its very bytes
    // (plain ASCII) counts as GBK: writing it as GBK gives the same file.
    TextEncoding encoding = TextEncoding::Gbk;
    // A zero byte (in UTF-16, a zero unit) ends the text: where the first
    // stood in the file (counted from its first byte, the mark included)
    // and how many bytes of the file, from there on, were not taken. Both
    // 0 when the file holds none.
    std::uint64_t cut_at = 0;
    std::uint64_t left_out = 0;
    // The file's identity as it was opened: a change made since, of any
    // kind, gives another (IdentityOf).
    FileIdentity identity;

    // Imported with ZeroSearch::ByScan: where the scan of the text found it
    // to end (its first zero byte, else its length). Nothing for a text
    // whose cut the import knew already.
    void TextEndsAt(std::size_t end) noexcept;

private:
    friend LoadedText ImportTextFile(const std::filesystem::path&, const Progress&, ZeroSearch);
    void Cut(std::size_t zero) noexcept;
    std::uint64_t mark_size_ = 0;
    std::uint64_t content_size_ = 0;
    bool zero_left_ = false;  // the cut of a text taken byte for byte is left to TextEndsAt
};
LoadedText ImportTextFile(const std::filesystem::path& name, const Progress& progress = {},
                          ZeroSearch zeros = ZeroSearch::Here);

// A copy of the file's old text that a save in place left when it was
// interrupted (beside the file, or in the user's state folder); empty when
// there is none. Such a copy stops a save in place until it is moved away.
std::filesystem::path LeftoverCopyOf(const std::filesystem::path& name);

// Writes the bytes of `text` up to its first zero byte, nothing else. The
// old file (if any) is replaced only after the new content is complete and
// flushed to disk; its permission bits are kept and a symbolic link stays a
// link to the rewritten file. Throws FileError:
// "Cannot create file "<absolute path>". <reason>" (missing folder,
// read-only file, no right to write, a folder of that name) or
// "Cannot write file "<absolute path>". <reason>" (disk full, file size
// limit); the old file is then untouched and no temporary file is left.
void WriteTextFile(const std::filesystem::path& name, std::string_view text, const Progress& progress = {});
// The same with every byte of `bytes` (a file encoded as UTF-16 has zero bytes).
void WriteFileBytes(const std::filesystem::path& name, std::string_view bytes, const Progress& progress = {});

// The document's text as the bytes of a UTF-8 file, for a file that was
// UTF-8 (`mark`: with its mark, EF BB BF): the '?' the import wrote stay
// '?'. Throws FileError naming `name` and the offset of the first byte that
// is no GBK character (it has no UTF-8 form): nothing is to be written then.
// A progress, if given, is told how far it got and may stop it (Stopped).
std::string EncodeAsUtf8(std::string_view text, bool mark, const std::filesystem::path& name,
                         const Progress& progress = {});

// The same as UTF-16 with its mark (FF FE, or FE FF when `big_endian`),
// for a file that was UTF-16.
std::string EncodeAsUtf16(std::string_view text, bool big_endian, const std::filesystem::path& name,
                          const Progress& progress = {});

// The user's folder for what Wexlor keeps of its own (the recovery
// journals, copies of old text while a file is saved in place): private to
// the user; $XDG_STATE_HOME/wexlor (by default ~/.local/state/wexlor), or
// %LOCALAPPDATA%\Wexlor on Windows.
std::filesystem::path StateFolder();

}  // namespace wexlor
