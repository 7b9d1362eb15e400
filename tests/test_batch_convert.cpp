// Folders converted to GBK or UTF-8: each kind of file through the command
// line's function, byte for byte; what a folder holds (links, hard links,
// a read-only file, a folder that cannot be written); the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "wexlor/batch_convert.h"
#include "wexlor/codepage936.h"
#include "wexlor/file_identity.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace wexlor;
namespace fs = std::filesystem;
using Outcome = ConvertReport::Outcome;

class BatchConvert : public wexlor::testing::TempFolderTest {
protected:
    // Runs the command line's conversion; its output and exit status.
    struct Run {
        int status = 0;
        std::string out;
        std::string err;
    };
    static Run Command(const std::vector<fs::path>& arguments)
    {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        Run run;
        run.status = RunConvertCommand(arguments, out, err);
        for (auto [file, text] : {std::pair{out, &run.out}, std::pair{err, &run.err}}) {
            std::rewind(file);
            for (int c; (c = std::fgetc(file)) != EOF;)
                text->push_back(static_cast<char>(c));
            std::fclose(file);
        }
        return run;
    }
};

// The bytes as written out by hand: 中文 is D6D0 CEC4 in GBK, E4B8AD
// E69687 in UTF-8, 4E2D 6587 in UTF-16; 😀 is U+1F600 (UTF-16 D83D DE00).
TEST_F(BatchConvert, EachKindOfFileByteForByte)
{
    const std::string zhong_wen_gbk = "\xD6\xD0\xCE\xC4";
    const std::string zhong_wen_utf8 = "\xE4\xB8\xAD\xE6\x96\x87";
    struct Case {
        const char* name;
        ConvertTarget target;
        std::string file;
        Outcome outcome;
        std::string after;  // the file's bytes afterwards
        std::string line;  // DescribeReport
    };
    const ConvertTarget gbk = ConvertTarget::Gbk;
    const ConvertTarget utf8 = ConvertTarget::Utf8;
    // clang-format off
    const Case cases[] = {
        {"GBK, CR LF, to UTF-8", utf8, zhong_wen_gbk + "\r\nab\r\n", Outcome::Converted, zhong_wen_utf8 + "\r\nab\r\n",
         "GBK, CR LF: converted to UTF-8"},
        {"GBK, to GBK", gbk, zhong_wen_gbk + "\n", Outcome::Already, zhong_wen_gbk + "\n", "GBK, LF: already GBK, not rewritten"},
        {"UTF-8, mixed breaks, to GBK", gbk, zhong_wen_utf8 + "\ra\nb\r\n", Outcome::Converted, zhong_wen_gbk + "\ra\nb\r\n",
         "UTF-8, mixed line breaks: converted to GBK"},
        {"a CR LF across the steps of 64 bytes", gbk, std::string(63, 'a') + "\r\n" + zhong_wen_utf8 + std::string(70, 'b'),
         Outcome::Converted, std::string(63, 'a') + "\r\n" + zhong_wen_gbk + std::string(70, 'b'), "UTF-8, CR LF: converted to GBK"},
        {"a lone CR at the end of a step", gbk, std::string(63, 'a') + "\r" + zhong_wen_utf8 + std::string(70, 'b'),
         Outcome::Converted, std::string(63, 'a') + "\r" + zhong_wen_gbk + std::string(70, 'b'), "UTF-8, CR: converted to GBK"},
        {"EF BB without BF is no mark: GBK 锘", utf8, "\xEF\xBB" "ab", Outcome::Converted, "\xE9\x94\x98" "ab",
         "GBK: converted to UTF-8"},
        {"UTF-8, to UTF-8", utf8, zhong_wen_utf8, Outcome::Already, zhong_wen_utf8, "UTF-8: already UTF-8, not rewritten"},
        {"UTF-8 with its mark, to GBK: no mark", gbk, "\xEF\xBB\xBF" + zhong_wen_utf8, Outcome::Converted, zhong_wen_gbk,
         "UTF-8 BOM: converted to GBK"},
        {"UTF-16LE to UTF-8, an emoji kept", utf8, std::string("\xFF\xFE\x2D\x4E\x3D\xD8\x00\xDE\r\0", 10),
         Outcome::Converted, "\xE4\xB8\xAD\xF0\x9F\x98\x80\r", "UTF-16LE, CR: converted to UTF-8"},
        {"UTF-16BE to GBK", gbk, std::string("\xFE\xFF\x4E\x2D\x65\x87\0\n", 8), Outcome::Converted, zhong_wen_gbk + "\n",
         "UTF-16BE, LF: converted to GBK"},
        {"UTF-16 with an emoji to GBK: one character lacking", gbk,
         std::string("\xFF\xFE" "a\0\n\0b\0\x3D\xD8\x00\xDE", 12), Outcome::Lacking,
         std::string("\xFF\xFE" "a\0\n\0b\0\x3D\xD8\x00\xDE", 12),
         "UTF-16LE, LF: skipped: 1 character GBK lacks, at line 2, column 2"},
        {"UTF-8 Korean to GBK: never a '?'", gbk, "ok\r\n\xED\x95\x9C\xEA\xB5\xAD", Outcome::Lacking,
         "ok\r\n\xED\x95\x9C\xEA\xB5\xAD", "UTF-8, CR LF: skipped: 2 characters GBK lacks, the first at line 2, column 1"},
        {"ASCII to UTF-8", utf8, "plain\n", Outcome::Already, "plain\n", "ASCII, LF: already UTF-8, not rewritten"},
        {"ASCII to GBK", gbk, "plain", Outcome::Already, "plain", "ASCII: already GBK, not rewritten"},
        {"empty", gbk, "", Outcome::Already, "", "empty: already GBK, not rewritten"},
        {"a zero byte: not text", utf8, std::string("ab\0c", 4), Outcome::NotText, std::string("ab\0c", 4),
         "skipped: not text (a zero byte at byte 3)"},
        {"UTF-16, a zero unit: not text", gbk, std::string("\xFF\xFE" "a\0\0\0", 6), Outcome::NotText,
         std::string("\xFF\xFE" "a\0\0\0", 6), "skipped: not text (a zero byte at byte 5)"},
        {"a byte that is no GBK character, to UTF-8", utf8, "a\nb\xFF", Outcome::Malformed, "a\nb\xFF",
         "GBK, LF: skipped: no GBK character at line 2, column 2"},
        {"a lone surrogate, to UTF-8", utf8, std::string("\xFF\xFE\x00\xD8", 4), Outcome::Malformed,
         std::string("\xFF\xFE\x00\xD8", 4), "UTF-16LE: skipped: a lone UTF-16 surrogate, no character at line 1, column 1"},
        {"UTF-8 by the import's rule, not well-formed, to GBK", gbk, "a\xC1\x81", Outcome::Malformed, "a\xC1\x81",
         "UTF-8: skipped: not well-formed UTF-8 at line 1, column 2"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Write("case.txt", c.file);
        const std::optional<FileIdentity> before = IdentityOf(file);
        const ConvertReport dry = ConvertFile(file, c.target, true);
        EXPECT_EQ(dry.outcome, c.outcome);
        EXPECT_EQ(Read(file), c.file);  // a dry run writes nothing
        const ConvertReport report = ConvertFile(file, c.target, false);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(DescribeReport(report, c.target, false), c.line);
        EXPECT_EQ(Read(file), c.after);
        if (c.outcome != Outcome::Converted) {
            EXPECT_EQ(IdentityOf(file), before);  // not rewritten: its time stays
        }
        fs::remove(file);
    }
}

// Every character of the code page, to UTF-8 and back: the same bytes,
// and the UTF-8 is what the code page's table says of each.
TEST_F(BatchConvert, EveryGbkCharacterGoesToUtf8AndBack)
{
    std::string gbk = "\x80\r\n";  // the euro sign
    std::string utf8 = "\xE2\x82\xAC\r\n";
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char out[6];
            std::size_t bad = std::string::npos;
            const std::size_t written = NarrowToUtf8(std::string_view(pair, 2), out, &bad);
            if (written == std::string::npos)
                continue;  // no character of the code page
            gbk.append(pair, 2);
            utf8.append(out, written);
        }
        gbk += '\n';
        utf8 += '\n';
    }
    ASSERT_GT(gbk.size(), 40000u);
    const fs::path file = Write("all.txt", gbk);
    ASSERT_EQ(ConvertFile(file, ConvertTarget::Utf8, false).outcome, Outcome::Converted);
    EXPECT_EQ(Read(file), utf8);
    ASSERT_EQ(ConvertFile(file, ConvertTarget::Gbk, false).outcome, Outcome::Converted);
    EXPECT_TRUE(Read(file) == gbk);
}

// A folder walked whole, in name order; a link is followed only inside the
// folder's tree and each file is converted once (a hard link, a link to a
// file already listed); a line for each, a summary, the exit status.
TEST_F(BatchConvert, AFolderThroughTheCommandLine)
{
    const fs::path folder = dir_ / "folder";
    fs::create_directories(folder / "sub");
    Write("folder/a.txt", "\xD6\xD0\n");
    Write("folder/sub/b.txt", "\xE4\xB8\xAD\n");
    Write("folder/sub/c.txt", "plain\n");
    Write("outside.txt", "\xD6\xD0");
    std::error_code no_links;
    fs::create_symlink("../a.txt", folder / "sub" / "link.txt", no_links);
    if (!no_links) {
        fs::create_symlink(dir_ / "outside.txt", folder / "sub" / "out.txt");
        fs::create_hard_link(folder / "a.txt", folder / "hard.txt");
    }

    Run dry = Command({"--convert=utf-8", "--dry-run", folder});
    EXPECT_EQ(dry.status, no_links ? 0 : 1) << dry.out;
    EXPECT_NE(dry.out.find("a.txt: GBK, LF: would convert to UTF-8\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("Dry run: nothing was written."), std::string::npos) << dry.out;
    EXPECT_EQ(Read(folder / "a.txt"), "\xD6\xD0\n");

    Run run = Command({"--convert=utf-8", folder});
    EXPECT_EQ(Read(folder / "a.txt"), "\xE4\xB8\xAD\n");
    EXPECT_EQ(Read(folder / "sub" / "b.txt"), "\xE4\xB8\xAD\n");
    EXPECT_EQ(Read(dir_ / "outside.txt"), "\xD6\xD0");  // never reached through a link
    if (no_links) {
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("a.txt:"), run.out.rfind("a.txt:"));
        EXPECT_NE(run.out.find("3 files: 1 converted, 2 already UTF-8, 0 skipped, 0 failed."), std::string::npos)
            << run.out;
        GTEST_SKIP() << "no symbolic links here: " << no_links.message();
    }
    EXPECT_EQ(run.status, 1) << run.out;  // the link out of the folder is skipped
    EXPECT_NE(run.out.find("out.txt: skipped: a link out of the folder, not followed\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("hard.txt"), std::string::npos) << run.out;  // the same file as a.txt
    EXPECT_EQ(run.out.find("link.txt"), std::string::npos) << run.out;
    EXPECT_EQ(Read(folder / "hard.txt"), "\xE4\xB8\xAD\n");  // still one file
    EXPECT_EQ(fs::hard_link_count(folder / "a.txt"), 2u);
    EXPECT_TRUE(fs::is_symlink(folder / "sub" / "link.txt"));
    EXPECT_NE(run.out.find("4 files: 1 converted, 2 already UTF-8, 1 skipped, 0 failed.\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(Command({"--convert=utf-8", folder}).status, 1);  // the link out of it, again
    EXPECT_EQ(Command({"--convert=utf-8", folder / "a.txt", folder / "sub"}).status, 1);
    EXPECT_EQ(Command({"--convert=gbk", folder / "a.txt"}).status, 0);
    EXPECT_EQ(Read(folder / "hard.txt"), "\xD6\xD0\n");
}

#ifndef _WIN32
// A read-only file fails with the system's reason and stays as it was; in
// a folder that cannot be written the file is converted in place, its
// mode kept.
TEST_F(BatchConvert, ReadOnlyFilesAndFoldersLoseNothing)
{
    const fs::path read_only = Write("read-only.txt", "\xD6\xD0");
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read);
    fs::create_directories(dir_ / "locked");
    const fs::path inside = Write("locked/in.txt", "\xD6\xD0");
    fs::permissions(inside, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    const Run run = Command({"--convert=utf-8", read_only, dir_ / "locked"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("read-only.txt: failed: Cannot create file"), std::string::npos) << run.out;
    EXPECT_EQ(Read(read_only), "\xD6\xD0");
    EXPECT_EQ(Read(inside), "\xE4\xB8\xAD");
    EXPECT_EQ(fs::status(inside).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::permissions(dir_ / "locked", fs::perms::owner_all);
}
#endif

#ifndef _WIN32
// A name of GBK bytes (not UTF-8) is converted by its bytes and printed as
// it is.
TEST_F(BatchConvert, ANameInGbkBytes)
{
    const fs::path file = Write("\xC4\xE3\xBA\xC3.txt", "\xD6\xD0");  // 你好.txt
    const Run run = Command({"--convert=utf-8", file});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("\xC4\xE3\xBA\xC3.txt: GBK: converted to UTF-8\n"), std::string::npos) << run.out;
    EXPECT_EQ(Read(file), "\xE4\xB8\xAD");
}
#endif

// Stopped (Ctrl+C), the run ends between files: those done are whole in
// the target encoding, the rest as they were, and the summary says so.
TEST_F(BatchConvert, AStopEndsTheRunBetweenFiles)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        Write(name, "\xD6\xD0");
    int asked = 0;
    std::FILE* out = std::tmpfile();
    const int status = RunConvertCommand({"--convert=utf-8", dir_}, out, stderr, [&] { return ++asked > 2; });
    std::string text;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(out);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Read(dir_ / "a.txt"), "\xE4\xB8\xAD");
    EXPECT_EQ(Read(dir_ / "b.txt"), "\xE4\xB8\xAD");
    EXPECT_EQ(Read(dir_ / "c.txt"), "\xD6\xD0");
    EXPECT_NE(text.find("Stopped after 2 of 3 files: 2 converted, 0 already UTF-8, 0 skipped, 0 failed. No file was "
                        "left half written.\n"),
              std::string::npos)
        << text;
}

TEST_F(BatchConvert, UsageErrorsSayWhatIsWrong)
{
    const struct {
        std::vector<fs::path> arguments;
        const char* said;
    } rows[] = {
        {{"--convert=latin1", "x"}, "--convert takes gbk or utf-8"},
        {{"--convert=gbk"}, "no file or folder"},
        {{"--dry-run", "x"}, "--convert=gbk or --convert=utf-8 is needed"},
        {{"--convert=gbk", "--frobnicate", "x"}, "unknown option --frobnicate"},
    };
    for (const auto& row : rows) {
        const Run run = Command(row.arguments);
        EXPECT_EQ(run.status, 2) << row.said;
        EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Usage: wexlor --convert=gbk|utf-8"), std::string::npos) << run.err;
    }
    const Run missing = Command({"--convert=GBK", dir_ / "missing.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("missing.txt: failed: No such file or directory"), std::string::npos) << missing.out;
    EXPECT_TRUE(AsksForConversion({"--convert=gbk"}));
    EXPECT_FALSE(AsksForConversion({"--", "--convert=gbk"}));
}

}  // namespace
