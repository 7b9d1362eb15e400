/*
 * Tests the layer that turns a file's bytes into the editor's narrow code-page document and writes
 * documents back to disk. Table-driven cases pair file bytes with the expected document bytes,
 * replacement counts, detected encoding and where a zero byte cut the text, while random and long
 * inputs compare the fused decoder with the oracle in reference.h. The save tests check
 * byte-for-byte round trips, truncation at the first zero byte, that no temporary file is left,
 * and failure messages that name the absolute path and the system error. The progress tests check
 * that reports rise to a fixed total and that returning false at any report throws Stopped without
 * damaging the old file. Every test works in a per-test folder reached through dir_ and the Write
 * and Read helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "reference.h"
#include "temp_folder.h"
#include "typed_at_end.h"
#include "wexlor/codepage936.h"
#include "wexlor/document.h"
#include "wexlor/textfile.h"

using namespace wexlor;
using wexlor::testing::TypingAtTheEndKeepsTheBlock;
namespace fs = std::filesystem;

using TextFiles = wexlor::testing::TempFolderTest;

// Each row is written over the same case.txt and loaded. Rules the rows fix: a mark chooses the
// decoding and is dropped; characters outside the code page become '?', one per emoji even when it
// is a surrogate pair; and UTF-16 stops at the first zero unit. An odd last byte is read with a
// zero high half, so "A\0B" after the mark gives "AB". With a UTF-8 mark, content that breaks the
// rule gives an empty document. Unmarked bytes that break the rule pass through unchanged.
TEST_F(TextFiles, ImportFromFileBytesToDocumentBytes)
{
    // name is streamed into each failure message, so a failing row identifies itself.
    struct Case {
        const char* name;
        std::string file, document;
    };
    // clang-format off
    const Case cases[] = {
        {"empty file", "", ""},
        {"one ASCII byte", "A", "A"},
        {"one high byte breaks the rule", "\x80", "\x80"},
        {"UTF-16 mark alone", "\xFF\xFE", ""},
        {"UTF-16 AB", std::string("\xFF\xFE" "A\0B\0", 6), "AB"},
        {"UTF-16 中文", "\xFF\xFE\x2D\x4E\x87\x65", "\xD6\xD0\xCE\xC4"},
        {"UTF-16 odd last byte", std::string("\xFF\xFE" "A\0B", 5), "AB"},
        {"UTF-16 odd zero last byte", std::string("\xFF\xFE" "A\0\0", 5), "A"},
        {"UTF-16 stops at zero unit", std::string("\xFF\xFE" "A\0\0\0B\0", 8), "A"},
        {"UTF-32 LE", std::string("\xFF\xFE\0\0A\0\0\0", 8), ""},
        {"UTF-16 lone surrogate", std::string("\xFF\xFE\x00\xD8", 4), "?"},
        {"UTF-8 mark 中文", "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", ""},
        {"UTF-8 mark two bytes", "\xEF\xBB", ""},
        {"UTF-8 mark any third byte", "\xEF\xBB" "AB", "B"},
        {"UTF-8 mark, content breaks rule", "\xEF\xBB\xBF\xD6\xD0", ""},
        {"UTF-8 mark, an emoji: one '?'", "\xEF\xBB\xBF\xF0\x9F\x98\x80", "?"},
        {"UTF-8 mark, four bytes past U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", ""},
        {"no mark, UTF-8 中", "\xE4\xB8\xAD", "\xD6\xD0"},
        {"no mark, GBK 中文", "\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},
        {"no mark, narrow bytes that pass", "\xC4\xA3", WideToNarrow(u"\u0123").bytes()},
        {"overlong A", "\xC1\x81", "A"},
        {"overlong zero", "\xC0\x80", std::string(1, '\0')},
        {"encoded surrogate", "\xED\xA0\x80", "?"},
        {"a pair encoded half by half: one '?'", "a\xED\xA0\xBD\xED\xB8\x80" "b", "a?b"},
        {"the halves the other way round: two", "\xED\xB8\x80\xED\xA0\xBD", "??"},
        {"an emoji at the end", "\xF0\x9F\x98\x80", "?"},
        {"表情😀测试 without a mark", "\xE8\xA1\xA8\xE6\x83\x85\xF0\x9F\x98\x80\xE6\xB5\x8B\xE8\xAF\x95",
         "\xB1\xED\xC7\xE9?\xB2\xE2\xCA\xD4"},
        {"an emoji then a continuation byte breaks the rule", "\xF0\x9F\x98\x80\x80", "\xF0\x9F\x98\x80\x80"},
        {"an overlong four-byte form keeps the old reading", "\xF0\x80\x80\x80\x80", std::string("\0\0", 2)},
        {"a cut emoji reads as three bytes, as it always did", "a\xF0\x9F\x98", "a?"},
        {"UTF-16BE AB", std::string("\xFE\xFF\0A\0B", 6), "AB"},
        {"UTF-16BE 中文", "\xFE\xFF\x4E\x2D\x65\x87", "\xD6\xD0\xCE\xC4"},
        {"UTF-16BE odd last byte: its low half zero", std::string("\xFE\xFF\0A\x4E", 5), "A\xD2\xBB"},  // U+4E00 一
        {"UTF-16 emoji, then a lone high half, then a lone low half", std::string("\xFF\xFE\x3D\xD8\x00\xDE\x3D\xD8" "A\0\x00\xDE", 12), "??A?"},
        {"UTF-16BE emoji, one '?'", std::string("\xFE\xFF\xD8\x3D\xDE\x00\0B", 8), "?B"},
        {"UTF-16BE stops at a zero unit", std::string("\xFE\xFF\0A\0\0\0B", 8), "A"},
        {"UTF-16 without mark", std::string("A\0B\0", 4), std::string("A\0B\0", 4)},
        {"second byte missing", "ab\xC3", "ab\xC3"},
        {"third byte missing", "ab\xE4\xB8", "ab\xE4\xB8"},
        {"third byte not continuation", "\xE4\xB8" "a", "\xE4\xB8" "a"},
        {"CR LF and lone LF pass through", "a\r\nb\nc\r", "a\r\nb\nc\r"},
        {"euro in UTF-8", "\xE2\x82\xAC", "\x80"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Write returns the path it wrote, so each iteration reloads the row's own bytes.
        const fs::path path = Write("case.txt", c.file);
        EXPECT_EQ(LoadTextFile(path).bytes(), c.document) << c.name;
    }
}

// An empty units value means the rule rejects the content. In that case the marked import yields
// an empty document rather than falling back to byte-for-byte.
TEST_F(TextFiles, MarkedUtf8FollowsTheDecodingRule)
{
    struct Case {
        std::string content;
        std::u16string units;  // as the rule decodes it
        std::string document;
    };
    // clang-format off
    const Case cases[] = {
        {"\xE4\xB8\xAD" "A", u"中A", "\xD6\xD0" "A"},
        {"\xC1\x81\xC0\x80", std::u16string(u"A\0", 2), std::string("A\0", 2)},  // overlong forms
        {"\xED\xA0\x80", std::u16string(1, char16_t(0xD800)), "?"},                  // an encoded surrogate
        {"\x80\x80\xA0\x80\x80", std::u16string(2, u'\0'), std::string(2, '\0')},   // continuation bytes first
        {"\xFF\xBF\xBF", std::u16string(1, char16_t(0xFFFF)), "?"},                  // bits 4 and 5 ignored
        {"ab\xC3", u"", ""},                                                        // cut off by the end
        {"a\xC3(", u"", ""},                                                        // a second byte out of range
        {"", u"", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Checking the oracle against the same expected units ties the reference decoder and
        // DecodeTextContent to one rule, so the random comparison below tests against a known
        // decoder.
        EXPECT_EQ(reference::DecodeUtf8(c.content), c.units);  // the oracle agrees with the rule too
        EXPECT_EQ(DecodeTextContent(mkUtf8, c.content).bytes(), c.document);
    }
}

// A differential test: the fused decoder must match reference::DecodeContent byte for byte for
// every mark kind.
TEST_F(TextFiles, FusedImportEqualsDecodeThenConvert)
{
    // A fixed seed makes every round reproducible, and the round number is streamed with each
    // failure.
    std::mt19937 random(2026);
    // This small byte alphabet makes random strings often start, cut or break multibyte sequences
    // and marks, rather than being mostly plain ASCII.
    const unsigned char alphabet[] = {'a', 0, 0x80, 0xBF, 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0xFF, 0xEF, 0xBB};
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 23 bytes, so the empty content is covered too.
        std::string content(random() % 24, '\0');
        for (char& c : content)
            c = static_cast<char>(alphabet[random() % std::size(alphabet)]);
        // ASSERT ends the test at the first mismatch, leaving only one round to reproduce.
        for (const MarkKind mark : {mkNone, mkUtf8, mkUtf16, mkUtf16Be})
            ASSERT_EQ(DecodeTextContent(mark, content).bytes(), reference::DecodeContent(mark, content)) << round;
    }
    // Long enough to cross the decoder's internal blocks.
    std::string long_text;
    // Each index divisible by 7 adds the three-byte sequence and every other index adds seven
    // ASCII bytes. That gives 57143 × 3 + 342857 × 7 = 2571428 bytes, long enough to cross the
    // decoder's internal blocks.
    for (int i = 0; i < 400000; ++i)
        long_text += i % 7 ? "abcdefg" : "\xE4\xB8\xAD";
    EXPECT_EQ(DecodeTextContent(mkNone, long_text).bytes(), reference::DecodeContent(mkNone, long_text));
    // A single rule-breaking byte at the very end makes the whole unmarked text fall back to
    // byte-for-byte, so the decoder must judge every block before it commits.
    EXPECT_EQ(DecodeTextContent(mkNone, long_text + "\xFF").bytes(), long_text + "\xFF");
}

// replaced counts only the '?' the conversion produced: a literal '?' in the file, or any byte
// taken byte for byte, adds nothing.
TEST_F(TextFiles, ImportCountsTheCharactersTheCodePageLacks)
{
    struct Case {
        const char* name;
        std::string file;
        std::size_t replaced;
    };
    // clang-format off
    const Case cases[] = {
        {"UTF-8 that converts exactly, a '?' of its own", "\xE4\xB8\xAD?", 0},
        {"unmarked UTF-8 with Korean and an emoji: a '?' each", "\xED\x95\x9C a \xF0\x9F\x98\x80", 2},
        {"an emoji encoded half by half, then a lone half: a '?' each", "\xED\xA0\xBD\xED\xB8\x80\xED\xA0\xBD", 2},
        {"marked UTF-8 Korean and Thai", "\xEF\xBB\xBF\xED\x95\x9C\xE0\xB8\x81", 2},
        {"UTF-16 emoji as a pair: one '?'", std::string("\xFF\xFE\x3D\xD8\x00\xDE" "A\0", 8), 1},
        {"UTF-16BE emoji and a lone half: a '?' each", std::string("\xFE\xFF\xD8\x3D\xDE\x00\xD8\x3D" "\0A", 10), 2},
        {"GBK taken byte for byte", "\xD6\xD0?\xFF", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        // ImportTextFile returns the document together with its facts, and its text must equal
        // what LoadTextFile gives for the same file.
        const LoadedText loaded = ImportTextFile(Write("count.txt", c.file));
        EXPECT_EQ(loaded.replaced, c.replaced) << c.name;
        EXPECT_EQ(loaded.text, LoadTextFile(dir_ / "count.txt")) << c.name;
    }
}

// The import says how it read the file and where a zero byte cut it.
TEST_F(TextFiles, ImportSaysTheEncodingAndWhereAZeroByteCutTheText)
{
    // cut_at and left_out are file offsets. For the 8-byte GBK row with its zero at index 4,
    // cut_at is 4 and left_out is 8 − 4 = 4, the zero included. In "a zero byte first", cut_at is
    // 0 and left_out is 4; left_out is what tells this apart from an uncut file.
    struct Case {
        const char* name;
        std::string file;
        TextEncoding encoding;
        std::uint64_t cut_at;
        std::uint64_t left_out;
    };
    // clang-format off
    const Case cases[] = {
        {"GBK",                        "\xD6\xD0\xCE\xC4\r\n",                          TextEncoding::Gbk,          0, 0},
        {"plain ASCII reads as GBK",   "abc\n",                                        TextEncoding::Gbk,          0, 0},
        {"UTF-8",                      "\xE4\xB8\xAD\n",                               TextEncoding::Utf8,         0, 0},
        {"UTF-8 with its mark",        "\xEF\xBB\xBF" "a",                              TextEncoding::Utf8WithMark, 0, 0},
        {"UTF-16",                     std::string("\xFF\xFE" "a\0", 4),               TextEncoding::Utf16,        0, 0},
        {"UTF-16 big-endian",          std::string("\xFE\xFF" "\0a\x4E\x2D", 6),      TextEncoding::Utf16Be,      0, 0},
        {"UTF-16BE cut at a zero unit", std::string("\xFE\xFF" "\0a\0\0\0b", 8),      TextEncoding::Utf16Be,      4, 4},
        {"GBK cut at a zero byte",     std::string("\xD6\xD0" "ab\0cd\xFF", 8),        TextEncoding::Gbk,          4, 4},
        {"a zero byte first",          std::string("\0abc", 4),                        TextEncoding::Gbk,          0, 4},
        {"UTF-8 cut at a zero byte",   std::string("\xE4\xB8\xAD\0\xE4\xB8\xAD", 7),   TextEncoding::Utf8,         3, 4},
        {"marked UTF-8 cut",           std::string("\xEF\xBB\xBF" "a\0b", 6),         TextEncoding::Utf8WithMark, 4, 2},
        {"UTF-16 cut at a zero unit",  std::string("\xFF\xFE" "a\0\0\0b\0", 8),        TextEncoding::Utf16,        4, 4},
        {"UTF-16: a zero byte alone is no zero unit", std::string("\xFF\xFE\x00\x4E", 4), TextEncoding::Utf16,     0, 0},
        {"UTF-8, a zero in a run of ASCII", std::string(20, 'a') + '\0' + std::string(20, 'b') + "\xE4\xB8\xAD",
                                                                                        TextEncoding::Utf8,        20, 24},
        {"a zero byte before what breaks UTF-8", std::string("abc\0\xD6\xD0", 6),       TextEncoding::Gbk,          3, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The encoding is judged on the whole file. In the last row the bytes after the zero break
        // UTF-8, so the file reads as GBK.
        const std::filesystem::path file = Write("found.txt", c.file);
        const LoadedText loaded = ImportTextFile(file);
        EXPECT_EQ(loaded.encoding, c.encoding) << c.name;
        EXPECT_EQ(loaded.cut_at, c.cut_at) << c.name;
        EXPECT_EQ(loaded.left_out, c.left_out) << c.name;
        // The same, the zero byte of a text taken byte for byte found by
        // the caller's scan.
        LoadedText scanned = ImportTextFile(file, {}, ZeroSearch::ByScan);
        const std::string_view text = scanned.text.view();
        // std::min turns npos, meaning no zero byte, into the text's size, which means the text
        // was not cut.
        scanned.TextEndsAt(std::min(text.find('\0'), text.size()));
        // The scanned result must match the import's own search in every row, including the UTF-8
        // and UTF-16 ones.
        EXPECT_EQ(scanned.cut_at, c.cut_at) << c.name;
        EXPECT_EQ(scanned.left_out, c.left_out) << c.name;
    }
    EXPECT_EQ(EncodingName(TextEncoding::Utf8WithMark), "UTF-8 BOM");
}

// Saving as UTF-8 or UTF-16 (either byte order, with its mark) gives the
// characters back as they were, and the import reads them back; a byte
// that is no character is refused, naming where it is.
TEST_F(TextFiles, TheDocumentAsUtf8AndUtf16)
{
    // Each row gives the same characters as narrow document bytes, as UTF-8 and as UTF-16 code
    // units.
    struct Case {
        std::string narrow;
        std::string utf8;
        std::u16string utf16;
    };
    // clang-format off
    const Case cases[] = {
        {"",                          "",                           u""},
        {"ab\r\n\n",                  "ab\r\n\n",                   u"ab\r\n\n"},
        {"\xD6\xD0\xCE\xC4?",          "\xE4\xB8\xAD\xE6\x96\x87?",   u"\u4E2D\u6587?"},
        {"\x80",                      "\xE2\x82\xAC",               u"\u20AC"},  // the euro sign
        {"\xA8\xA6",                  "\xC3\xA9",                   u"\u00E9"},  // é, two bytes in UTF-8
    };
    // clang-format on
    for (const Case& c : cases) {
        // The bool argument selects whether the three mark bytes come first, as the next line's
        // expectation shows.
        EXPECT_EQ(EncodeAsUtf8(c.narrow, false, "x.txt"), c.utf8) << c.narrow;
        EXPECT_EQ(EncodeAsUtf8(c.narrow, true, "x.txt"), "\xEF\xBB\xBF" + c.utf8) << c.narrow;
        // The unmarked UTF-8 bytes must load back to the narrow text. For the ASCII rows this
        // holds either way.
        EXPECT_EQ(LoadTextFile(Write("round.txt", c.utf8)).bytes(), c.narrow) << c.narrow;
        for (const bool big_endian : {false, true}) {
            // The expected UTF-16 is built by hand: a mark, then each unit split into bytes.
            // U+20AC gives 0x20, 0xAC in big-endian order and 0xAC, 0x20 in little-endian order.
            std::string utf16 = big_endian ? "\xFE\xFF" : "\xFF\xFE";
            for (const char16_t unit : c.utf16) {
                const char high = static_cast<char>(unit >> 8);
                const char low = static_cast<char>(unit & 0xFF);
                utf16 += big_endian ? std::string{high, low} : std::string{low, high};
            }
            EXPECT_EQ(EncodeAsUtf16(c.narrow, big_endian, "x.txt"), utf16) << c.narrow << big_endian;
            // The import must also recognise the byte order from the mark and report it in
            // encoding.
            const LoadedText back = ImportTextFile(Write("round16.txt", utf16));
            EXPECT_EQ(back.text.bytes(), c.narrow) << c.narrow << big_endian;
            EXPECT_EQ(back.encoding, big_endian ? TextEncoding::Utf16Be : TextEncoding::Utf16) << c.narrow;
        }
    }
    // In each string the refused bytes begin at offset 2. The third string is joined from two
    // literals.
    for (const std::string bad : {"ab\xFF", "ab\xD6",
                                  "ab\x81\x20"
                                  "c"}) {
        // The same failure checks run through both encoders, with the path built under dir_ so the
        // message carries a real file name.
        for (const auto& encode : std::initializer_list<std::function<std::string()>>{
                 [&] { return EncodeAsUtf8(bad, false, dir_ / "x.txt"); },
                 [&] { return EncodeAsUtf16(bad, true, dir_ / "x.txt"); }}) {
            const std::string failure = FailureOf([&] { encode(); });
            EXPECT_NE(failure.find("offset 2"), std::string::npos) << failure;
            EXPECT_NE(failure.find("x.txt"), std::string::npos) << failure;
        }
    }
}

// The first characters typed after an import must not copy the whole text:
// every kind of file comes with room to grow, and the document types into
// it where the text already is.
TEST_F(TextFiles, ImportedTextsHaveRoomToGrowIntoWithoutACopy)
{
    // Both inputs are large: 20000 lines of double-byte text, and a mark plus 20000 pairs of
    // UTF-16 units.
    std::string gbk;
    for (int i = 0; i < 20000; ++i)
        gbk += "\xD6\xD0\xCE\xC4 line\r\n";
    std::string utf16 = "\xFF\xFE";
    for (int i = 0; i < 20000; ++i)
        utf16 += std::string("\x2D\x4E"
                             "a\0",
                             4);
    const std::pair<const char*, std::string> files[] = {
        {"GBK taken byte for byte", gbk},
        {"UTF-8 of ASCII only", "\xEF\xBB\xBF" + std::string(300000, 'a')},
        {"UTF-16", utf16},
    };
    for (const auto& [name, content] : files) {
        // TakeBytes moves the loaded bytes out of the document for the helper from typed_at_end.h.
        EXPECT_TRUE(TypingAtTheEndKeepsTheBlock(LoadTextFile(Write("room.txt", content)).TakeBytes())) << name;
    }
}

TEST_F(TextFiles, ImportThenSaveGivesBackTheSameFile)
{
    // The content mixes CR LF, a lone LF and a lone CR with bytes that break the UTF-8 rule. The
    // load therefore takes it byte for byte, and the save must write exactly the same bytes.
    const std::string original = "\xD6\xD0\xCE\xC4\r\nline\nlone CR\r\xFF\x81 \xB0";
    const fs::path in = Write("gbk.txt", original);
    const fs::path out = dir_ / "saved.txt";
    WriteTextFile(out, LoadTextFile(in).view());
    EXPECT_EQ(Read(out), original);
}

TEST_F(TextFiles, SaveWritesTheBytesOnlyAndReplacesLongerFiles)
{
    // A 100-byte file is overwritten by a shorter text, so the save must replace the file and not
    // leave its old tail.
    const fs::path path = Write("doc.txt", std::string(100, 'x'));
    WriteTextFile(path, "\xD6\xD0\xCE\xC4\r\nab");
    EXPECT_EQ(Read(path), "\xD6\xD0\xCE\xC4\r\nab");
    // The save stops at the first zero byte, so only "cut" reaches the file.
    WriteTextFile(path, std::string("cut\0here", 8));
    EXPECT_EQ(Read(path), "cut");
    // Only doc.txt remains in the folder, so the save used no temporary file or removed it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1) << "no temporary file left";
}

TEST_F(TextFiles, NamesOutsideTheCodePageWork)
{
    for (const char* name : {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4.txt", "\xF0\x9F\x98\x80.txt"}) {  // 한국어, 😀
        // Building the path from char8_t makes the bytes read as UTF-8, whatever the narrow
        // encoding of the platform.
        const fs::path path = dir_ / fs::path(reinterpret_cast<const char8_t*>(name));
        WriteTextFile(path, "\xD6\xD0");
        EXPECT_EQ(LoadTextFile(path).bytes(), "\xD6\xD0");
    }
}

TEST_F(TextFiles, FailuresNameTheFileAndLoseNothing)
{
    const fs::path missing = dir_ / "missing.txt";
    // The expected message is the action, the quoted path and the system's error text,
    // concatenated.
    EXPECT_EQ(FailureOf([&] { LoadTextFile(missing); }),
              "Cannot open file " + Quoted(missing) + "No such file or directory");
    EXPECT_EQ(FailureOf([&] { LoadTextFile(dir_); }), "Cannot open file " + Quoted(dir_) + "Is a directory");

    const fs::path no_folder = dir_ / "no-such-folder" / "a.txt";
    EXPECT_EQ(FailureOf([&] { WriteTextFile(no_folder, "x"); }),
              "Cannot create file " + Quoted(no_folder) + "No such file or directory");
    EXPECT_EQ(FailureOf([&] { WriteTextFile(dir_, "x"); }), "Cannot create file " + Quoted(dir_) + "Is a directory");
}

TEST_F(TextFiles, RelativeNamesAreShownAbsolute)
{
    const fs::path here = fs::current_path();
    // The working directory is restored before the expectation, so later tests run from the
    // original folder.
    fs::current_path(dir_);
    const std::string message = FailureOf([] { LoadTextFile("nothing.txt"); });
    fs::current_path(here);
    // The relative name must appear in the message as the absolute path under dir_.
    EXPECT_EQ(message, "Cannot open file " + Quoted(dir_ / "nothing.txt") + "No such file or directory");
}

TEST_F(TextFiles, ContentOf2GiBOrMoreIsRefused)
{
    const fs::path path = dir_ / "huge.txt";
    {
        // The inner scope closes the stream, so the byte is on disk before the resize.
        std::ofstream(path, std::ios::binary) << "x";
    }
    // 1 << 31 is 2147483648 bytes, exactly 2 GiB, the smallest size that must be refused.
    fs::resize_file(path, std::uintmax_t{1} << 31);  // sparse: takes no disk space
    EXPECT_EQ(FailureOf([&] { LoadTextFile(path); }),
              "Cannot open file " + Quoted(path) + "File too large (2 GiB or more)");
}

TEST_F(TextFiles, DecoderStressTestFileDecodesAsUtf8)
{
    const fs::path corpus = fs::path(WEXLOR_TEST_DATA) / "UTF-8-test.txt";
    const std::string bytes = Read(corpus);
    // Every sequence of it passes the decoding rule: its quirks take the
    // malformed ones, and its four-byte sequences (F0 90 80 80 at byte 4352,
    // U+10000) are characters. So the file is taken as the UTF-8 it is.
    EXPECT_EQ(bytes.substr(4352, 5), "\xF0\x90\x80\x80\"");
    // The stress file has no mark, so the import must equal the reference decoding under mkNone.
    const std::string document = LoadTextFile(corpus).bytes();
    EXPECT_EQ(document, reference::DecodeContent(mkNone, bytes));
    // κόσμε in GBK's Greek letters; ό has no place in the code page.
    EXPECT_NE(document.find("\"\xA6\xCA?\xA6\xD2\xA6\xCC\xA6\xC5\""), std::string::npos);
    EXPECT_NE(document.find("2.1.4  4 bytes (U-00010000):        \"?\""), std::string::npos);
    EXPECT_EQ(document.substr(document.size() - 80, 7), "THE END");
    // NarrowToEditor followed by EditorToNarrow must give back the raw file bytes unchanged.
    EXPECT_EQ(EditorToNarrow(NarrowToEditor(bytes)).bytes(), bytes);
}

// The import and the save with a progress: the same results; told a rising
// count that ends at the total; stopped at any report, the import throws
// Stopped and gives nothing, the save throws Stopped and leaves the old
// file as it was, with nothing beside it. A save in place (a file with a
// second name) puts its old text back.
TEST_F(TextFiles, ImportAndSaveTellHowFarTheyGotAndStopAtAnyReport)
{
    // Both files grow past two progress steps, so each run gives at least three reports, as
    // check_told requires.
    const std::size_t step = Progress::kStep;
    std::string gbk;
    while (gbk.size() < 2 * step + 777)
        gbk += "\xB5\xDA\xD2\xBB\xD0\xD0 abc\n";
    std::string utf8;
    while (utf8.size() < 2 * step + 777)
        utf8 += "第一行 abc ∮\n";  // ∮ is not in the code page: the count of '?' runs too
    const fs::path files[] = {Write("gbk.txt", gbk), Write("utf8.txt", utf8)};

    using Told = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // check_told requires done counts that never fall, one total shared by every report, and a
    // last report whose done equals that total.
    auto check_told = [](const Told& told) {
        ASSERT_GE(told.size(), 3u);
        for (std::size_t k = 1; k < told.size(); ++k) {
            EXPECT_GE(told[k].first, told[k - 1].first);
            EXPECT_EQ(told[k].second, told[0].second);
        }
        EXPECT_EQ(told.back().first, told.back().second);
    };
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const LoadedText expected = ImportTextFile(file);
        Told told;
        const LoadedText loaded = ImportTextFile(file, Progress([&](std::uint64_t done, std::uint64_t total) {
                                                     told.emplace_back(done, total);
                                                     return true;
                                                 }));
        EXPECT_EQ(loaded.text.bytes(), expected.text.bytes());
        EXPECT_EQ(loaded.replaced, expected.replaced);
        check_told(told);
        // With stop_at = k, the callback returns true for the first k reports and false on report
        // k + 1. For k = 0 the very first report stops the run, and reports ends at 1.
        for (std::size_t stop_at = 0; stop_at < told.size(); ++stop_at) {
            std::size_t reports = 0;
            EXPECT_THROW(
                ImportTextFile(file, Progress([&](std::uint64_t, std::uint64_t) { return reports++ < stop_at; })),
                Stopped);
            // reports equal to stop_at + 1 proves that no report came after the one that stopped.
            EXPECT_EQ(reports, stop_at + 1);
        }
    }

    const std::string old_text = "the old text\n";
    const fs::path target = Write("saved.txt", old_text);
    std::vector<fs::path> saves = {target};
#ifndef _WIN32
    const fs::path linked = Write("linked.txt", old_text);
    // A hard link gives the file a second name, so the save must write in place. This part runs
    // only where hard links are created here.
    fs::create_hard_link(linked, dir_ / "second-name.txt");  // saved in place, with a copy of its old text
    saves.push_back(linked);
#endif
    for (const fs::path& file : saves) {
        SCOPED_TRACE(file.filename().string());
        Told told;
        auto tell = [&](std::uint64_t done, std::uint64_t total) {
            told.emplace_back(done, total);
            return true;
        };
        WriteTextFile(file, gbk, Progress(tell));
        EXPECT_EQ(Read(file), gbk);
        check_told(told);
        const std::size_t reports_of_a_save = told.size();
        // The old text is restored after the successful save, so every stopped save starts from
        // the same file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << old_text;
        for (std::size_t stop_at = 0; stop_at < reports_of_a_save; ++stop_at) {
            std::size_t reports = 0;
            EXPECT_THROW(
                WriteTextFile(file, gbk, Progress([&](std::uint64_t, std::uint64_t) { return reports++ < stop_at; })),
                Stopped);
            EXPECT_EQ(reports, stop_at + 1);
            // ASSERT ends the loop once the old text has been lost, since later rounds would test
            // a damaged file.
            ASSERT_EQ(Read(file), old_text);
            EXPECT_TRUE(LeftoverCopyOf(file).empty());
            std::size_t entries = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_))
                ++entries;
            // The expected count is the two import files, each save target, and one more for the
            // second name. That gives 2 + 1 = 3 without the hard link and 2 + 2 + 1 = 5 with it.
            EXPECT_EQ(entries, std::size(files) + saves.size() + (saves.size() > 1 ? 1 : 0));
        }
    }
}
