#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "reference.h"
#include "typed_at_end.h"
#include "wexlor/codepage936.h"
#include "wexlor/document.h"
#include "wexlor/journal.h"
#include "wexlor/text_commands.h"
#include "wexlor/textfile.h"
#include "wexlor/textops.h"

using namespace wexlor;
using wexlor::testing::TypingAtTheEndKeepsTheBlock;

namespace {

std::string RandomMixture(std::mt19937& random, std::size_t max_length)
{
    static const std::string pieces[] = {"a",        "b",        "A",        "B",        "\r\n",
                                         " ",        "\xD6\xD0", "\xCE\xC4", "\xD0\xCE", "\x81\x41",
                                         "\x81\x61", "\xD5\x66", "\xB0\xA1", "\x81",     "\xFE"};
    std::string text;
    const std::size_t length = random() % max_length;
    while (text.size() < length)
        text += pieces[random() % std::size(pieces)];
    return text;
}

}  // namespace

TEST(CaseAndListing, WorkedExamples)
{
    struct Case {
        std::string text, upper, lower, listing;
    };
    // clang-format off
    const Case cases[] = {
        {"Ab", "AB", "ab", "65 98 "},
        {"a\r\nb", "A\r\nB", "a\r\nb", "97 13 10 98 "},
        {"\xD6\xD0", "\xD6\xD0", "\xD6\xD0", "214 208 "},
        {"0", "0", "0", "48 "},
        {"\t", "\t", "\t", "9 "},
        {"65 ", "65 ", "65 ", "54 53 32 "},
        {"\xCA\xC0\xBD\xE7", "\xCA\xC0\xBD\xE7", "\xCA\xC0\xBD\xE7", "202 192 189 231 "},
        // A double-byte character stays whole, whatever its second byte.
        {"\x81\x41", "\x81\x41", "\x81\x41", "129 65 "},                 // 丄
        {"\xD5\x66x", "\xD5\x66X", "\xD5\x66x", "213 102 120 "},         // 說x
        {"long ascii words: Hello, World!", "LONG ASCII WORDS: HELLO, WORLD!", "long ascii words: hello, world!",
         "108 111 110 103 32 97 115 99 105 105 32 119 111 114 100 115 58 32 72 101 108 108 111 44 32 87 111 114 "
         "108 100 33 "},
        {"x\xB0", "X\xB0", "x\xB0", "120 176 "},                         // a lead byte at the end
        {"@[`{", "@[`{", "@[`{", "64 91 96 123 "},                        // the neighbours of the letters
        {std::string("\xFF\0", 2), std::string("\xFF\0", 2), std::string("\xFF\0", 2), "255 "},
        // The listing ends at the first zero byte, as every editor text does.
        {std::string("A\0B", 3), std::string("A\0B", 3), std::string("a\0b", 3), "65 "},
        {std::string("\0a", 2), std::string("\0A", 2), std::string("\0a", 2), ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(ToUpperCase(c.text).bytes(), c.upper) << c.text;
        EXPECT_EQ(ToLowerCase(c.text).bytes(), c.lower) << c.text;
        EXPECT_EQ(CodeListing(c.text).bytes(), c.listing) << c.text;
    }
}

TEST(CaseAndListing, AgreeWithReferenceOnRandomText)
{
    std::mt19937 random(31);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = RandomMixture(random, 60);
        ASSERT_EQ(ToUpperCase(text).bytes(), reference::MapCase(text, true)) << round;
        ASSERT_EQ(ToLowerCase(text).bytes(), reference::MapCase(text, false)) << round;
    }
    // Long texts cross the 64-byte blocks of the fast path.
    for (int round = 0; round < 300; ++round) {
        const std::string text = RandomMixture(random, 700);
        ASSERT_EQ(ToUpperCase(text).bytes(), reference::MapCase(text, true)) << round;
        ASSERT_EQ(ToLowerCase(text).bytes(), reference::MapCase(text, false)) << round;
    }
    const std::string leads(129, '\xB0');  // a run of lead bytes across two blocks, then a letter
    EXPECT_EQ(ToUpperCase(leads + "a").bytes(), leads + "a");
    EXPECT_EQ(ToUpperCase(leads + "\xB0"
                                  "a")
                  .bytes(),
              leads + "\xB0"
                      "A");
    std::string all;
    std::string listing;
    for (int v = 1; v < 256; ++v) {
        all += static_cast<char>(v);
        listing += std::to_string(v) + ' ';
    }
    EXPECT_EQ(CodeListing(all).bytes(), listing);
}

// The one table the window runs and the journal replays: numbered as the
// journal writes them, each running its own core function.
TEST(TextCommands, TheTableRunsEachCommandsOwnFunction)
{
    const std::string text = "ab\xD6\xD0 Ab\r\n\x81\x61";
    ASSERT_EQ(TextCommands().size(), 4u);
    for (const TextCommandInfo& info : TextCommands()) {
        EXPECT_EQ(FindTextCommand(static_cast<std::uint64_t>(info.command)), &info);
        EXPECT_EQ(&InfoOf(info.command), &info);
        EXPECT_FALSE(info.name.empty());
        EXPECT_FALSE(info.done.empty());
    }
    EXPECT_EQ(FindTextCommand(0), nullptr);
    EXPECT_EQ(FindTextCommand(5), nullptr);
    EXPECT_EQ(RunTextCommand(TextCommand::UpperCase, text).bytes(), ToUpperCase(text).bytes());
    EXPECT_EQ(RunTextCommand(TextCommand::LowerCase, text).bytes(), ToLowerCase(text).bytes());
    EXPECT_EQ(RunTextCommand(TextCommand::CodeListing, text).bytes(), CodeListing(text).bytes());
    EXPECT_EQ(RunTextCommand(TextCommand::Replace, text, "b", "xyz").bytes(), Replace(text, "b", "xyz").bytes());
    EXPECT_TRUE(InfoOf(TextCommand::Replace).takes_strings);
    EXPECT_NE(InfoOf(TextCommand::Replace).done.find("%1"), std::string_view::npos);
    EXPECT_THROW(RunTextCommand(TextCommand::Replace, text, "", "x"), std::invalid_argument);
}

TEST(ReplaceAndCount, EdgeCases)
{
    struct Case {
        const char* name;
        std::string text, source, replacement, replaced;
        std::size_t count;
    };
    // clang-format off
    const Case cases[] = {
        {"overlapping candidates", "aaa", "aa", "b", "ba", 1},
        {"replacement not rescanned", "aa", "a", "aa", "aaaa", 2},
        {"rest not rejoined", "abb", "ab", "a", "ab", 1},
        {"case matters", "Aa", "a", "b", "Ab", 1},
        {"source with CR LF", "a\r\nb\nc\r\n", "\r\n", "|", "a|b\nc|", 2},
        {"format characters", "%d%s%d", "%s", "x", "%dx%d", 1},
        {"empty new string deletes", "abcabc", "b", "", "acac", 2},
        {"whole document", "\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4", "", "", 1},
        {"absent", "abc", "x", "y", "abc", 0},
        {"across a character boundary", "\xD6\xD0\xCE\xC4", "\xD0\xCE", "X", "\xD6\xD0\xCE\xC4", 0},
        {"second byte below 0x80", "\x81\x41\x41", "A", "B", "\x81\x41\x42", 1},
        {"rest judged on its own", "\xB0\xA1\xB0\xA1", "\xB0", "-", "-\xA1\xB0\xA1", 1},
        {"rest starts a new character run", "\xB0\xB0\xB0", "\xB0", "", "", 3},
        {"source longer than document", "ab", "abc", "x", "ab", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(Replace(c.text, c.source, c.replacement).bytes(), c.replaced) << c.name;
        EXPECT_EQ(Count(c.text, c.source), c.count) << c.name;
    }
}

TEST(ReplaceAndCount, AgreeWithReferenceOnRandomText)
{
    std::mt19937 random(936);
    for (int round = 0; round < 5000; ++round) {
        const std::string text = RandomMixture(random, 80);
        std::string source = RandomMixture(random, 6);
        if (source.empty())
            source = "a";
        const std::string replacement = RandomMixture(random, 5);
        std::size_t expected_count = 0;
        const std::string expected = reference::Replace(text, source, replacement, &expected_count);
        ASSERT_EQ(Replace(text, source, replacement).bytes(), expected) << round;
        ASSERT_EQ(Count(text, source), expected_count) << round;
    }
}

// A command's result goes into the document as it is: it comes with room to
// grow, so the first key typed after the command copies nothing.
TEST(ReplaceAndCount, ResultsHaveRoomToGrow)
{
    std::string text;
    for (int i = 0; i < 50000; ++i)
        text += "\xB0\xA1 abc\r\n";
    std::pair<const char*, NarrowText> results[] = {
        {"upper case", ToUpperCase(text)},
        {"lower case", ToLowerCase(text)},
        {"listing", CodeListing(text)},
        {"listing of bytes of three digits only", CodeListing(std::string(100000, '\xB0'))},
        {"Replace by as many bytes", Replace(text, "\xB0\xA1", "\xCC\xE6")},
        {"Replace by fewer bytes", Replace(text, "abc", "x")},
    };
    for (auto& [name, result] : results)
        EXPECT_TRUE(TypingAtTheEndKeepsTheBlock(std::move(result).TakeBytes())) << name;
}

// Find sees the occurrences Replace replaces: never one that begins inside
// a character, across lines and at the text's edges, the source's own line
// breaks matched as bytes; the next from a character start, the previous
// along Replace's scan from the start.
TEST(Find, NextAndPreviousAreTheOccurrencesReplaceReplaces)
{
    const std::size_t npos = std::string_view::npos;
    struct Case {
        const char* name;
        std::string text, source;
        std::size_t from, next;
        std::size_t before, previous;
    };
    // clang-format off
    const Case cases[] = {
        {"at the start",                "abcab",                    "ab",      0, 0,    5, 3},
        {"at the end",                  "xxab",                     "ab",      1, 2,    4, 2},
        {"none after",                  "abxx",                     "ab",      1, npos, 0, npos},
        {"across a line break",         "a\r\nb\r\nc",              "\r\nc",   0, 4,    7, 4},
        {"the source's own line break", "a\nb\r\nb",                "\r\nb",   0, 3,    6, 3},
        {"never inside a character",    "\xB0\xA1\xB0\xA1",          "\xA1\xB0", 0, npos, 4, npos},
        {"a character found whole",     "a\xB0\xA1\xB0\xA1",         "\xB0\xA1", 1, 1,    5, 3},
        {"a trail byte that is ASCII",  "\x81\x41\x41",              "A",       0, 2,    3, 2},
        {"overlaps: Replace's scan",    "aaaa",                     "aa",      1, 1,    4, 2},
        {"an empty source",             "abc",                      "",        0, npos, 3, npos},
        {"from the end",                "abc",                      "c",       3, npos, 3, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(FindNext(c.text, c.source, c.from), c.next) << c.name;
        EXPECT_EQ(FindPrevious(c.text, c.source, c.before), c.previous) << c.name;
    }
    // Every occurrence, next by next from the start, is Replace's.
    const std::string text = "\xB0\xA1\xB0\xA1 \xA1\xB0\xA1 abab\r\n\xA1\xB0";
    std::size_t visited = 0;
    for (std::size_t p = FindNext(text, "\xA1\xB0", 0); p != npos; p = FindNext(text, "\xA1\xB0", p + 2))
        ++visited;
    EXPECT_EQ(visited, Count(text, "\xA1\xB0"));
}

TEST(ReplaceAndCount, CountMessageInsertsTheSourceAsItStands)
{
    EXPECT_EQ(CountMessage(3, "a\r\n%d\"%s").bytes(), "\xB9\xB2\xD5\xD2\xB5\xBD 3 \xB8\xF6 \"a\r\n%d\"%s\"");
    EXPECT_EQ(CountMessage(0, "\xD0\xCE").bytes(), "\xB9\xB2\xD5\xD2\xB5\xBD 0 \xB8\xF6 \"\xD0\xCE\"");
}

// The commands with a progress: the same results; told a rising count that
// ends at the total; stopped at any report, they throw Stopped and leave
// their input as it was. The text spans a few steps, with a double-byte
// character, an occurrence and a zero byte placed across the steps' ends.
TEST(Progress, CommandsTellHowFarTheyGotAndStopAtAnyReport)
{
    const std::size_t step = Progress::kStep;
    std::string text;
    while (text.size() < 2 * step + 12345)
        text += "\xB5\xDA\xD2\xBB\xD0\xD0 abc ABC \x81\x41\r\n";
    text.replace(step - 1, 2, "\x81\x61");  // a character across the first step's end: 'a' stays
    text.replace(2 * step - 2, 3, "abc");  // an occurrence across the second
    const std::string listed_text = text.substr(0, text.size() - 100) + '\0' + "tail";
    const std::string before = text;

    using Run = std::function<std::string(const Progress&)>;
    const std::pair<const char*, Run> commands[] = {
        {"upper case", [&](const Progress& p) { return ToUpperCase(text, p).TakeBytes(); }},
        {"lower case", [&](const Progress& p) { return ToLowerCase(text, p).TakeBytes(); }},
        {"listing", [&](const Progress& p) { return CodeListing(listed_text, p).TakeBytes(); }},
        {"replace", [&](const Progress& p) { return Replace(text, "abc", "\xCC\xE6", p).TakeBytes(); }},
        {"count", [&](const Progress& p) { return std::to_string(Count(text, "abc", p)); }},
        // The phases that follow them in the window: the result's lines
        // found (the text is large enough to be scanned in two halves), its
        // checksum, the text as UTF-8 for a save.
        {"lines",
         [&](const Progress& p) {
             Document document;
             document.SetText(Document::Prepare(text, p));
             return std::to_string(document.LineCount()) + "/" + std::to_string(document.LineStart(1000));
         }},
        {"checksum", [&](const Progress& p) { return std::to_string(JournalChecksum(text, p)); }},
        {"UTF-8", [&](const Progress& p) { return EncodeAsUtf8(text, false, "x.txt", p); }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        const std::string expected = run(Progress());
        std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
        EXPECT_EQ(run(Progress([&](std::uint64_t done, std::uint64_t total) {
                      told.emplace_back(done, total);
                      return true;
                  })),
                  expected);
        ASSERT_GE(told.size(), 3u);
        for (std::size_t k = 0; k < told.size(); ++k) {
            EXPECT_EQ(told[k].second, told.back().second);
            if (k > 0) {
                EXPECT_GE(told[k].first, told[k - 1].first);
            }
        }
        EXPECT_EQ(told.back().first, told.back().second);
        EXPECT_GE(told.back().second, text.size() - 100);
        for (std::size_t stop_at = 0; stop_at < told.size(); ++stop_at) {
            std::size_t reports = 0;
            EXPECT_THROW(run(Progress([&](std::uint64_t, std::uint64_t) { return reports++ < stop_at; })), Stopped);
            EXPECT_EQ(reports, stop_at + 1);  // no report after the one that stopped
            ASSERT_EQ(text, before);
        }
    }
    EXPECT_EQ(ToUpperCase(text).bytes().substr(step - 1, 2), "\x81\x61");
    EXPECT_EQ(JournalChecksum(text, Progress([](std::uint64_t, std::uint64_t) { return true; })),
              JournalChecksum(text));  // the same sum, a step at a time
}
