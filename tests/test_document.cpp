// The document model: edits in place with their line starts, characters as
// the caret moves over them, words, and undo and redo of every change.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifndef __has_feature
#define __has_feature(x) 0
#endif

#include "document_mirror.h"
#include "document_text.h"
#include "reference.h"
#include "wexlor/document.h"
#include "wexlor/text_boundaries.h"
#include "wexlor/textops.h"

using namespace wexlor;
using wexlor::testing::Lines;
using wexlor::testing::Mirror;
using wexlor::testing::WithText;

namespace {

// Everything the document says about its text agrees with the references.
void ExpectConsistent(Document& d, const std::string& text, const std::string& context)
{
    ASSERT_EQ(std::string(d.View()), text) << context;
    ASSERT_EQ(Lines(d), reference::LineStarts(text)) << context;
    const std::vector<std::size_t> chars = reference::CharStarts(text);
    for (std::size_t k = 0; k + 1 < chars.size(); ++k) {
        ASSERT_EQ(d.NextChar(chars[k]), chars[k + 1]) << context << " at " << chars[k];
        ASSERT_EQ(d.PrevChar(chars[k + 1]), chars[k]) << context << " at " << chars[k + 1];
    }
    for (std::size_t line = 0; line < d.LineCount(); ++line) {
        const std::size_t end = d.LineEnd(line);
        ASSERT_TRUE(end == text.size() || text[end] == '\r' || text[end] == '\n') << context;
    }
    // Characters by number, both ways (every one in short texts, a sample in long ones).
    const std::size_t stride = chars.size() < 200 ? 1 : 97;
    for (std::size_t k = 0; k < chars.size(); k += stride) {
        ASSERT_EQ(d.CharIndex(chars[k]), k) << context << " at " << chars[k];
        ASSERT_EQ(d.CharPosition(k), chars[k]) << context << " number " << k;
    }
    ASSERT_EQ(d.CharIndex(text.size()), chars.size() - 1) << context;  // the starts end with the length
    ASSERT_EQ(d.CharPosition(chars.size() + 5), text.size()) << context;
    ASSERT_NO_THROW(d.CheckInvariants()) << context;
}

}  // namespace

// Enter types the document's own line break: the first break decides.
TEST(Document, TheLineBreakEnterTypesIsTheDocumentsOwn)
{
    struct Case {
        std::string text;
        std::string_view typed;
    };
    // clang-format off
    const Case cases[] = {
        {"",                "\r\n"},
        {"no break",        "\r\n"},
        {"a\r\nb\nc",       "\r\n"},
        {"a\nb\r\nc",       "\n"},
        {"\n",              "\n"},
        {"a\rb\nc",         "\r"},
        {"a\rb\rc",         "\r"},
        {"\r",               "\r"},
        {"\xD6\xD0\nx",      "\n"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(WithText(c.text).LineBreak(), c.typed) << c.text;
}

TEST(Document, APreparedTextSaysWhichLineBreaksItUses)
{
    using Use = PreparedText::LineBreakUse;
    struct Case {
        std::string text;
        Use use;
    };
    // clang-format off
    const Case cases[] = {
        {"",                     {}},
        {"no break",             {}},
        {"a\r\nb\r\n",           {true, false, false}},
        {"a\nb",                 {false, true, false}},
        {"\ra",                  {false, false, true}},
        {"a\r\nb\nc\rd",         {true, true, true}},
        {"\xD6\xD0\n\xCE\xC4\r\n", {true, true, false}},
        {std::string("a\nb\0c\r\n", 8), {false, true, false}},  // what enters ends at the zero byte
        // Breaks across the scan's blocks of 64 bytes, and a zero byte in one.
        {std::string(63, 'a') + "\r\n" + std::string(70, 'b'), {true, false, false}},
        {std::string(63, 'a') + "\r" + std::string(70, 'b'),   {false, false, true}},
        {std::string(64, 'a') + "\n" + std::string(70, 'b'),   {false, true, false}},
        {"a\r\n" + std::string(70, 'b') + std::string("\0\n", 2) + std::string(70, 'c'), {true, false, false}},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(Document::Prepare(c.text).LineBreaks(), c.use) << c.text;
    std::string large;
    for (int i = 0; i < 400000; ++i)
        large += "\xB5\xDA\xD2\xBB\xD0\xD0 abc\n";  // over 8 MB: scanned in two halves
    large += "x\r\n";
    EXPECT_EQ(Document::Prepare(large).LineBreaks(), (Use{true, true, false}));
}

TEST(Document, EditsKeepLineStarts)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t pos, count;
        std::string insert;
        std::string result;
        std::vector<std::size_t> lines;
    };
    // clang-format off
    const Case cases[] = {
        {"LF after a lone CR joins them",   "\ra",     1, 0, "\n",  "\r\na",    {0, 2}},
        {"text between CR and LF splits",   "\r\n",    1, 0, "x",   "\rx\n",    {0, 1, 3}},
        {"removing it joins them again",    "\rx\n",   1, 1, "",    "\r\n",     {0, 2}},
        {"CR before an LF",                 "a\nb",    1, 0, "\r",  "a\r\nb",   {0, 3}},
        {"CR LF typed at the end",          "ab",      2, 0, "\r\n", "ab\r\n",  {0, 4}},
        {"a lone CR at the end",            "ab",      2, 0, "\r",  "ab\r",     {0, 3}},
        {"lines behind move along",         "a\nb\nc", 0, 0, "xy",  "xya\nb\nc", {0, 4, 6}},
        {"a break removed with its line",   "a\nb\nc", 1, 2, "",    "a\nc",     {0, 2}},
        {"everything replaced",             "a\nb",    0, 3, "\r\r", "\r\r",    {0, 1, 2}},
        {"everything removed",              "a\r\nb",  0, 4, "",    "",         {0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Document d = WithText(c.text);
        d.Replace(c.pos, c.count, c.insert);
        EXPECT_EQ(std::string(d.View()), c.result) << c.name;
        EXPECT_EQ(Lines(d), c.lines) << c.name;
        d.Undo();
        EXPECT_EQ(std::string(d.View()), c.text) << c.name;
    }
}

TEST(Document, CharactersAsTheCaretMoves)
{
    // 中 is a pair; 81 20 is not, so 0x81 stands alone; FF and a final lead byte are single bytes.
    const std::string text = "\xD6\xD0"
                             "a\r\n\x81 \xFF\r\n\n\xB0";
    Document d = WithText(text);
    const std::vector<std::size_t> expected = {0, 2, 3, 5, 6, 7, 8, 10, 11, 12};
    std::vector<std::size_t> forward{0};
    for (std::size_t p = 0; p < d.Length();)
        forward.push_back(p = d.NextChar(p));
    EXPECT_EQ(forward, expected);
    std::vector<std::size_t> backward{d.Length()};
    for (std::size_t p = d.Length(); p > 0;)
        backward.insert(backward.begin(), p = d.PrevChar(p));
    EXPECT_EQ(backward, expected);
    EXPECT_EQ(d.CharStartAtOrBefore(1), 0u);  // inside 中
    EXPECT_EQ(d.CharStartAtOrBefore(4), 3u);  // between CR and LF
}

TEST(Document, LongLinesOfPairsAreWalkedBackRightAfterEdits)
{
    // One line of pairs whose bytes are all lead bytes: no nearby byte tells
    // where a character starts, so known starts are kept along the line.
    std::string text = "a";
    for (int i = 0; i < 20000; ++i)
        text += "\xB0\xA1";
    Document d = WithText(text);
    ExpectConsistent(d, text, "long line");
    // A lone lead byte in front shifts every pair of the line by one byte.
    d.Replace(0, 1, "\xB0");
    text.replace(0, 1, "\xB0");
    ExpectConsistent(d, text, "after the edit in front");
    d.Replace(text.size() / 2, 0, "x");
    text.insert(text.size() / 2, "x");
    ExpectConsistent(d, text, "after the edit in the middle");
}

TEST(Document, KnownCharacterStartsAreKeptAcrossEdits)
{
    // Characters by number are counted once up to the end (as a screen
    // reader's character count does), then the text changes before, inside
    // and across the known starts: the starts behind a change move with it,
    // or go where the bytes now pair differently.
    struct Edit {
        const char* name;
        double at;  // where, as a share of the length
        std::size_t removed;
        std::string inserted;
    };
    const std::vector<Edit> edits = {
        {"a lone lead byte in front (every pair behind it shifts)", 0, 0, "\xB0"},
        {"that byte taken out again", 0, 1, ""},
        {"a Chinese character typed near the start", 0.01, 0, "\xD6\xD0"},
        {"one letter in the middle", 0.5, 0, "x"},
        {"a byte erased in the middle", 0.5, 1, ""},
        {"3 KB cut across known starts", 0.3, 3000, ""},
        {"5 KB of pairs pasted", 0.2, 0, std::string(5000, '\xB0')},
        {"a line break after a lead byte", 0.7, 0, "\r\n"},
        {"bytes added at the end", 1, 0, "\xFF\x81"},
    };
    std::string pairs = "a";
    for (int i = 0; i < 6000; ++i)
        pairs += "\xB0\xA1";
    std::string lines;
    while (lines.size() < 12000)
        lines += "\xD6\xD0\xCE\xC4 GBK \xFF\x81\r\n";
    for (const auto& [kind, original] : {std::pair{"one line of lead bytes", pairs}, std::pair{"short lines", lines}}) {
        std::string text = original;
        Document d = WithText(text);
        ExpectConsistent(d, text, kind);
        for (const Edit& edit : edits) {
            const auto pos = std::min(static_cast<std::size_t>(edit.at * static_cast<double>(text.size())),
                                      text.size() - std::min(text.size(), edit.removed));
            d.Replace(pos, edit.removed, edit.inserted);
            text.replace(pos, edit.removed, edit.inserted);
            ExpectConsistent(d, text, std::string(kind) + ", " + edit.name);
        }
    }
}

TEST(Document, RandomEditsAgreeWithTheReferencesAndUndoAll)
{
    std::mt19937 random(8);
    static const std::string pieces[] = {"a", " ", "\r", "\n", "\r\n", "\xD6\xD0", "\xB0", "\x81", "\xFF", "\xA1"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (auto k = random() % 40; k > 0; --k)
            text += pieces[random() % std::size(pieces)];
        const std::string original = text;
        Document d = WithText(text);
        Mirror mirror(d);
        std::vector<std::string> states{text};
        for (int step = 0; step < 12; ++step) {
            const std::size_t pos = random() % (text.size() + 1);
            const std::size_t count = random() % (text.size() - pos + 1) % 5;
            std::string insert;
            for (auto k = random() % 4; k > 0; --k)
                insert += pieces[random() % std::size(pieces)];
            if (count == 0 && insert.empty())
                continue;
            d.Replace(pos, count, insert);
            text.replace(pos, count, insert);
            ExpectConsistent(d, text, "round " + std::to_string(round) + " step " + std::to_string(step));
            ASSERT_EQ(mirror.Text(), text);
            ASSERT_EQ(mirror.Fault(), "");
            states.push_back(text);
        }
        for (std::size_t k = states.size() - 1; k > 0; --k) {
            d.Undo();
            ASSERT_EQ(std::string(d.View()), states[k - 1]) << round;
            ASSERT_EQ(mirror.Text(), states[k - 1]) << round;
        }
        ExpectConsistent(d, original, "all undone");
        EXPECT_EQ(d.CanUndo(), !original.empty());  // filling the document is a step too
        while (d.CanRedo())
            d.Redo();
        ExpectConsistent(d, text, "all redone");
        ASSERT_EQ(mirror.Text(), text);
        d.SetText(original + "\xD6\xD0");  // a whole new text, told as one change
        ASSERT_EQ(mirror.Text(), original + "\xD6\xD0");
        d.Undo();
        ASSERT_EQ(mirror.Text(), text);
    }
}

TEST(Document, ManyLinesEditedHereAndThere)
{
    // Edits that jump back and forth across thousands of lines move the
    // pending shift of line starts every way it can go.
    std::mt19937 random(9);
    std::string text;
    for (int line = 0; line < 3000; ++line)
        text += line % 3 ? "\xD6\xD0 line\r\n" : "x\n";
    Document d = WithText(text);
    for (int step = 0; step < 400; ++step) {
        const std::size_t pos = step % 7 == 0 ? random() % (text.size() + 1) : (step * 977) % (text.size() + 1);
        const std::size_t count = std::min<std::size_t>(random() % 8, text.size() - pos);
        const std::string insert = step % 2 ? "\n\r" : "ab";
        d.Replace(pos, count, insert);
        text.replace(pos, count, insert);
        ASSERT_EQ(Lines(d), reference::LineStarts(text)) << step;
    }
    ExpectConsistent(d, text, "after all edits");
}

// What a step of undo is: each row acts on an empty document; each Undo
// then gives the next text listed, until none is left to undo; redoing all
// gives the row's text back.
TEST(Document, StepsOfUndo)
{
    auto type = [](Document& d, std::string_view keys) {
        for (const char key : keys)
            d.Replace(d.Length(), 0, std::string(1, key), true);
    };
    const std::string gbk = "\xD6\xD0\r\n\xFF lone\rCR";
    struct Case {
        const char* name;
        std::function<void(Document&)> act;
        std::vector<std::string> undone;
    };
    const Case cases[] = {
        {"typing is one step, Backspace held down joins it",
         [&](Document& d) {
             type(d, "abc");
             d.Replace(2, 1, "", true);
             d.Replace(1, 1, "", true);
         },
         {"abc", ""}},
        {"Delete held down is a step of its own",
         [&](Document& d) {
             type(d, "abcd");
             d.EndTyping();
             d.Replace(1, 1, "", true);
             d.Replace(1, 1, "", true);
         },
         {"abcd", ""}},
        {"a command's whole new text is one step, undone to the exact bytes",
         [&](Document& d) {
             d.SetText(gbk);
             d.SetText("214 208 13 10 255 ");
         },
         {gbk, ""}},
        {"the caret moving in between ends a step of typing",
         [&](Document& d) {
             type(d, "x");
             d.EndTyping();
             type(d, "y");
         },
         {"x", ""}},
        {"a change after undoing past long texts (what could be redone goes, its storage with it)",
         [&](Document& d) {
             d.SetText("ab");
             d.SetText(std::string(172, 'z'));
             d.Undo();
             type(d, "cde");
             d.Undo();
             d.Undo();
             d.Replace(0, 0, "x");
             d.SetText("");
         },
         {"x", ""}},
        {"a change that is not typed is a step of its own",
         [&](Document& d) {
             type(d, "ab");
             d.Replace(2, 0, "c");
             type(d, "d");
         },
         {"abc", "ab", ""}},
    };
    for (const Case& c : cases) {
        Document d;
        c.act(d);
        ASSERT_NO_THROW(d.CheckInvariants()) << c.name;
        const std::string done(d.View());
        for (const std::string& text : c.undone) {
            ASSERT_TRUE(d.CanUndo()) << c.name;
            d.Undo();
            EXPECT_EQ(d.View(), text) << c.name;
        }
        EXPECT_FALSE(d.CanUndo()) << c.name;
        while (d.CanRedo())
            d.Redo();
        EXPECT_EQ(d.View(), done) << c.name;
    }
}

TEST(Document, TheOldestStepsGoWhenTheHistoryGrowsTooLarge)
{
    Document d;
    // Each step holds the 6000 bytes it replaced and its records: room for
    // two steps, more than twice the text (12000 bytes).
    d.SetHistoryLimit(13000);
    const std::string texts[] = {std::string(6000, 'a'), std::string(6000, 'b'), std::string(6000, 'c'),
                                 std::string(6000, 'd')};
    for (const std::string& text : texts)
        d.SetText(text);
    d.Undo();
    EXPECT_EQ(d.View(), texts[2]);
    d.Undo();
    EXPECT_EQ(d.View(), texts[1]);
    EXPECT_FALSE(d.CanUndo());
    d.Redo();
    d.Redo();
    EXPECT_EQ(d.View(), texts[3]);
}

TEST(Document, WritingTheSameTextChangesNothing)
{
    Document d = WithText("same");
    const std::uint64_t version = d.Version();
    d.Replace(4, 0, "!", true);
    d.Undo();
    const bool could_redo = d.CanRedo();
    const std::uint64_t before = d.Version();
    d.SetText("same");
    EXPECT_EQ(d.Version(), before);
    EXPECT_EQ(d.CanRedo(), could_redo);  // the history stays as it was
    EXPECT_NE(version, before);
}

// A text prepared away from the document (on another thread, in the
// window) enters as a text given whole does: the same bytes, line starts,
// cut at a zero byte, one step of undo, nothing at all when it is the text.
TEST(Document, APreparedTextEntersAsAWholeText)
{
    std::string large;
    for (int k = 0; large.size() < (std::size_t{9} << 20); ++k)
        large += k % 3 ? "\xD6\xD0 line\r\n" : "x\n\r";
    const std::string cases[] = {"", "one line", "a\r\nb\rc\n", std::string("ab\0cd\nef", 8), large};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.size());
        Document whole = WithText("before\n");
        Document prepared = WithText("before\n");
        whole.SetText(text);
        prepared.SetText(Document::Prepare(text));
        ASSERT_EQ(prepared.View(), whole.View());
        EXPECT_EQ(Lines(prepared), Lines(whole));
        ASSERT_NO_THROW(prepared.CheckInvariants());
        // With its known character starts found beforehand (beside the
        // window, for a screen reader): the same as found when asked.
        Document counted = WithText("before\n");
        counted.SetText(Document::Prepare(text, {}, {}, Document::CharStarts::Now));
        ASSERT_NO_THROW(counted.CheckInvariants());
        EXPECT_EQ(counted.CharIndex(counted.Length()), whole.CharIndex(whole.Length()));
        const std::uint64_t version = prepared.Version();
        prepared.SetText(Document::Prepare(text + std::string(1, '\0') + "more"));  // the same once cut
        EXPECT_EQ(prepared.Version(), version);
        prepared.Undo();
        EXPECT_EQ(prepared.View(), "before\n");
        prepared.Redo();
        EXPECT_EQ(prepared.View(), whole.View());
    }
}

// A case map keeps every line and character where it was, so its text, its
// undo and its redo keep the known character starts and the line starts;
// any other command's text finds them anew. Each is checked against the
// text as it is after the step.
TEST(Document, ACaseMapKeepsTheBoundsItLeavesAsTheyWere)
{
    std::string text;
    for (int k = 0; text.size() < 5000; ++k)
        text += k % 4 ? "\xD6\xD0"
                        "a\x81\x41"
                        "Bc\r\n"
                      : "\xB0\xB0\xB0x y\n\rz\xFF\x81";
    const struct {
        TextCommand command;
        const char* name;
    } commands[] = {
        {TextCommand::UpperCase, "upper"}, {TextCommand::LowerCase, "lower"}, {TextCommand::Replace, "replace"}};
    for (const auto& c : commands) {
        Document d = WithText(text);
        (void)d.CharIndex(d.Length());  // every known start found
        const std::string made = c.command == TextCommand::UpperCase ? wexlor::ToUpperCase(text).bytes()
                                 : c.command == TextCommand::LowerCase
                                     ? wexlor::ToLowerCase(text).bytes()
                                     : wexlor::Replace(text, "\xD6\xD0", "\n").bytes();
        d.SetText(Document::Prepare(made, {}, TextOrigin::OfCommand(c.command)));
        ExpectConsistent(d, made, std::string(c.name) + ", made");
        d.Undo();
        ExpectConsistent(d, text, std::string(c.name) + ", undone");
        d.Redo();
        ExpectConsistent(d, made, std::string(c.name) + ", redone");
    }
}

TEST(Document, NoZeroByteEverEnters)
{
    Document d = WithText(std::string("ab\0cd\nef", 8));
    EXPECT_EQ(d.View(), "ab");
    EXPECT_EQ(d.LineCount(), 1u);
    const std::uint64_t version = d.Version();
    d.SetText(std::string("ab\0zz", 5));  // the same text once cut: nothing happens
    EXPECT_EQ(d.Version(), version);
    d.Replace(1, 0, std::string_view("x\0y", 3));
    EXPECT_EQ(d.View(), "axb");

    // Found by the block-wise scan of the lines too, past several blocks.
    std::string text;
    for (int k = 0; k < 40; ++k)
        text += k % 2 ? "\xD6\xD0\r\n" : "line\r";
    const std::string kept = text;
    text += std::string(1, '\0') + "\nafter";
    d.SetText(text);
    EXPECT_EQ(d.View(), kept);
    EXPECT_EQ(Lines(d), reference::LineStarts(kept));
}

// A whole text holding a zero byte enters cut; undo and redo move exactly
// what entered.
TEST(Document, UndoOfATextCutAtAZeroByteGivesTheOldTextBack)
{
    struct Case {
        std::string before;
        std::string given;
        std::string entered;
    };
    const Case cases[] = {
        {"", std::string("ab\0cd", 5), "ab"},
        {"", std::string("a\0", 2), "a"},
        {"abc", std::string("AB\0CD", 5), "AB"},
        {"abc", std::string("\0CD", 3), ""},
        {"x\r\n\xD6\xD0", std::string("\xD6\xD0\n\0\n", 5), "\xD6\xD0\n"},
    };
    for (const Case& c : cases) {
        const std::string context = "before '" + c.before + "'";
        Document d = WithText(c.before);
        d.SetText(c.given);
        ExpectConsistent(d, c.entered, context);
        ASSERT_TRUE(d.CanUndo()) << context;
        d.Undo();
        ExpectConsistent(d, c.before, context);
        d.Redo();
        ExpectConsistent(d, c.entered, context);
        d.Undo();
        ExpectConsistent(d, c.before, context);
        d.Replace(d.Length(), 0, "t", true);  // typing after it still works
        ExpectConsistent(d, c.before + "t", context);
    }
}

// A typed character between commands leaves the old text with the room of
// its gap (half as much again); the bound counts that room, not only the bytes.
TEST(Document, TheHistoryBoundCountsTheMemoryItsTextsHold)
{
    Document d;
    constexpr std::size_t kLimit = 64 << 10;
    d.SetHistoryLimit(kLimit);
    for (char c = 'a'; c <= 'z'; ++c) {
        d.SetText(std::string(10000, c));
        d.Replace(d.Length(), 0, "!", true);
        ASSERT_LE(d.HistoryMemory(), kLimit) << c;
    }
    EXPECT_TRUE(d.CanUndo());
}

// Steps of a character each (the caret moved between them) hold no text
// of their own storage, but their records count: the bound holds them too.
TEST(Document, TheHistoryBoundCountsTheRecordsOfSmallSteps)
{
    Document d;
    constexpr std::size_t kLimit = 64 << 10;
    d.SetHistoryLimit(kLimit);
    for (int k = 0; k < 20000; ++k) {
        d.Replace(d.Length(), 0, "x", true);
        d.EndTyping();
    }
    d.Replace(0, 1, "");
    EXPECT_LE(d.HistoryMemory(), kLimit);
    EXPECT_GT(d.HistoryMemory(), kLimit / 2);
    while (d.CanUndo())
        d.Undo();
    EXPECT_GT(d.Length(), 15000u);  // the oldest steps went
    EXPECT_LT(d.Length(), 20000u);
}

// A watcher may read the document from a notice but not change it: the
// change being told is not over. The inner change is refused (its
// std::logic_error comes out of the outer call once that is whole); the
// text holds the outer change alone, and everything kept about it agrees.
TEST(Document, AChangeFromInsideANoticeIsRefused)
{
    struct Meddler : Document::Watcher {
        Document* d = nullptr;
        bool before = false;
        void BeforeChange(std::size_t, std::size_t) override
        {
            if (before)
                d->Replace(0, 0, "x");
        }
        void AfterChange(const Document::Change&) override
        {
            if (!before)
                d->Undo();
        }
    };
    for (const bool before : {true, false}) {
        Document d = WithText("ab\r\ncd");
        Meddler meddler;
        meddler.d = &d;
        meddler.before = before;
        d.SetWatcher(&meddler);
        EXPECT_THROW(d.Replace(2, 0, "\xD6\xD0"), std::logic_error) << before;
        d.SetWatcher(nullptr);
        ExpectConsistent(d, "ab\xD6\xD0\r\ncd", before ? "refused before" : "refused after");
        d.Undo();  // the history holds the change made, no other
        EXPECT_EQ(d.View(), "ab\r\ncd") << before;
    }
}

TEST(Document, Sentences)
{
    // "3.14" is no end; 。 and ？ are; a line break ends a sentence and belongs to it.
    const std::string text = "Pi is 3.14. Yes! \xD6\xD0\xA1\xA3\xCE\xC4\xA3\xBFok\r\nnext";
    //                        0          11    17              25  27  29  33
    Document d = WithText(text);
    struct Case {
        std::size_t pos;
        std::size_t begin;
        std::size_t end;
    };
    const Case cases[] = {
        {0, 0, 12},   {8, 0, 12},   {11, 0, 12},  // the blank after the end belongs to the sentence
        {12, 12, 17}, {16, 12, 17},  // "Yes! "
        {17, 17, 21}, {19, 17, 21},  // 中。
        {21, 21, 25},  // 文？
        {25, 25, 29},  // "ok" with the line break it ends
        {27, 25, 29},  // the break belongs to that sentence
        {29, 29, 33}, {33, 29, 33},  // the last line; at the end, its last sentence
    };
    for (const Case& c : cases) {
        const Document::Range r = SentenceAt(d, c.pos);
        EXPECT_EQ(r.begin, c.begin) << c.pos;
        EXPECT_EQ(r.end, c.end) << c.pos;
    }
    // Lines without an end are one sentence each, with their breaks; an
    // empty line is its break alone.
    Document lines = WithText("one\ntwo\r\n\nthree");
    for (const Case& c : {Case{0, 0, 4}, Case{3, 0, 4}, Case{4, 4, 9}, Case{7, 4, 9}, Case{9, 9, 10}, Case{10, 10, 15},
                          Case{15, 10, 15}}) {
        const Document::Range r = SentenceAt(lines, c.pos);
        EXPECT_EQ(r.begin, c.begin) << c.pos;
        EXPECT_EQ(r.end, c.end) << c.pos;
    }
    // A long line without any end: a piece around the position, at character starts.
    std::string long_line;
    for (int i = 0; i < 10000; ++i)
        long_line += "\xB0\xA1";
    Document l = WithText("a" + long_line);
    const Document::Range r = SentenceAt(l, 10001);
    EXPECT_LE(r.begin, 10001u);
    EXPECT_GT(r.end, 10001u);
    EXPECT_EQ((r.begin - 1) % 2, 0u);
    EXPECT_EQ((r.end - 1) % 2, 0u);
}

// Modified() against the truth (the text compared with the saved one),
// except where the save point is out of the history's reach.
TEST(Document, TheSavePointTellsWhetherTheTextChanged)
{
    const std::string long_text(300, 'L');
    struct Case {
        const char* name;
        std::function<void(Document&)> after_save;
        bool modified;
    };
    auto type = [](Document& d, std::size_t pos, std::string_view text) {
        for (char c : text)
            d.Replace(pos++, 0, std::string(1, c), true);
    };
    auto backspace = [](Document& d, std::size_t pos, int times) {
        while (times-- > 0)
            d.Replace(--pos, 1, {}, true);
    };
    // clang-format off
    const Case cases[] = {
        {"nothing done", [](Document&) {}, false},
        {"typed", [&](Document& d) { type(d, 3, "xy"); }, true},
        {"typed, then erased", [&](Document& d) { type(d, 3, "xy"); backspace(d, 5, 2); }, false},
        {"erased, then typed back", [&](Document& d) { backspace(d, 6, 3); type(d, 3, "def"); }, false},
        {"erased, then typed otherwise", [&](Document& d) { backspace(d, 6, 3); type(d, 3, "deF"); }, true},
        {"typed in two places, erased in both",
         [&](Document& d) { type(d, 0, "a"); d.EndTyping(); type(d, 7, "b"); backspace(d, 8, 1); backspace(d, 1, 1); }, false},
        {"typed, undone", [&](Document& d) { type(d, 3, "xy"); d.Undo(); }, false},
        {"typed, undone, redone", [&](Document& d) { type(d, 3, "xy"); d.Undo(); d.Redo(); }, true},
        {"a whole new text, then the old one again",
         [](Document& d) { d.SetText("other"); d.SetText("abcdef"); }, false},
        {"undone past the save point", [](Document& d) { d.Undo(); }, true},
        {"undone past the save point and redone", [](Document& d) { d.Undo(); d.Redo(); }, false},
        {"undone past it, then the same typed anew: out of the history's reach",
         [&](Document& d) { d.Undo(); type(d, 3, "def"); }, true},
        {"typed on right after the save: the saved step stays whole",
         [&](Document& d) { type(d, 6, "g"); d.Undo(); }, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        Document d;
        d.Replace(0, 0, "abc");
        d.EndTyping();
        type(d, 3, "def");  // "abcdef", the last three typed
        d.MarkSaved();
        EXPECT_FALSE(d.Modified()) << c.name;
        c.after_save(d);
        EXPECT_EQ(d.Modified(), c.modified) << c.name << ": " << d.View();
    }

    // Old steps dropped with the save point among them: changed, whatever the text.
    Document d;
    d.SetHistoryLimit(1);
    d.SetText(long_text);
    d.MarkSaved();
    d.Replace(0, long_text.size(), {});
    d.Replace(0, 0, long_text);
    d.Replace(0, long_text.size(), {});  // the history drops the first step
    d.Replace(0, 0, long_text);
    EXPECT_EQ(d.View(), long_text);
    EXPECT_TRUE(d.Modified());

    // A change too large to compare counts as one.
    Document large;
    const std::string text(20 << 20, 'x');
    large.SetText(text);
    large.MarkSaved();
    large.SetText("small");
    large.SetText(text);
    EXPECT_TRUE(large.Modified());
    large.Undo();
    large.Undo();
    EXPECT_FALSE(large.Modified());
}

TEST(Document, PositionsPastTheEndAreRefusedOrReadAsTheEnd)
{
    Document d = WithText("ab\r\ncd");
    const std::function<void()> refused[] = {
        [&] { d.Replace(7, 0, "x"); },
        [&] { d.Replace(5, 2, {}); },
        [&] { d.Replace(2, ~std::size_t{0}, {}); },
        [&] { (void)d.Bytes(3, 4); },
        [&] { (void)d.Bytes(~std::size_t{0}, 2); },
    };
    for (const auto& call : refused)
        EXPECT_THROW(call(), std::out_of_range);
    EXPECT_EQ(d.View(), "ab\r\ncd");
    EXPECT_EQ(d.At(6), 0);
    EXPECT_EQ(d.LineStart(5), 6u);
    EXPECT_EQ(d.LineEnd(5), 6u);
    EXPECT_EQ(d.LineOf(100), 1u);
    EXPECT_EQ(d.CharLength(100), 0u);
    EXPECT_EQ(d.CharStartAtOrBefore(100), 6u);
    d.Replace(6, 0, "e");  // at the end is in the text
    EXPECT_EQ(d.View(), "ab\r\ncde");
}

TEST(Document, Words)
{
    Document d = WithText("hello  world_1, \xD6\xD0\xCE\xC4x\r\nend");
    //                     0     6 7            15 16   20 21  23
    EXPECT_EQ(WordEndAfter(d, 0), 7u);  // over "hello" and the blanks
    EXPECT_EQ(WordEndAfter(d, 7), 14u);  // "world_1"
    EXPECT_EQ(WordEndAfter(d, 14), 16u);  // "," and the blank
    EXPECT_EQ(WordEndAfter(d, 16), 20u);  // 中文 as one run
    EXPECT_EQ(WordEndAfter(d, 21), 23u);  // the line break
    EXPECT_EQ(WordStartBefore(d, 14), 7u);
    EXPECT_EQ(WordStartBefore(d, 16), 14u);
    EXPECT_EQ(WordStartBefore(d, 20), 16u);
    EXPECT_EQ(WordStartBefore(d, 7), 0u);
    const Document::Range word = WordAt(d, 17);
    EXPECT_EQ(word.begin, 16u);
    EXPECT_EQ(word.end, 20u);
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !__has_feature(address_sanitizer)
// Out of memory while typing into a large text whose block must grow: the
// key fails (std::bad_alloc) and everything is as it was: the text, its
// lines, the history (Ctrl+Z undoes the step before, not a phantom one).
// Run in a child whose address space is limited (the sanitizers reserve
// more address space than any limit would allow, so not under them).
TEST(Document, AChangeThatRunsOutOfMemoryChangesNothing)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::string text;
        for (int k = 0; text.size() < (std::size_t{64} << 20); ++k)
            text += k % 2 ? "\xD6\xD0\xCE\xC4 line\r\n" : "short\n";
        text.shrink_to_fit();  // no room to grow: the first key must grow the block
        const std::string original = text;
        Document d;
        d.Replace(0, 0, "first ");
        d.EndTyping();
        d.Replace(d.Length(), 0, text.substr(6));  // a whole copy: its block is exactly full
        const std::string before(d.View());
        const std::size_t lines = d.LineCount();
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        std::ifstream status("/proc/self/statm");
        std::size_t pages = 0;
        status >> pages;
        limit.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (std::size_t{16} << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        bool failed = false;
        try {
            d.Replace(d.Length(), 0, "x", true);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_AS, &limit);
        if (!failed)
            ::_exit(2);  // the limit did not bite: nothing tested
        int code = 0;
        code |= d.View() == before ? 0 : 4;
        code |= d.LineCount() == lines ? 0 : 8;
        try {
            d.CheckInvariants();
        } catch (const std::exception&) {
            code |= 16;
        }
        d.Undo();
        code |= d.View() == "first " ? 0 : 32;
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: text, 8: lines, 16: invariants, 32: undo";
}
#endif
