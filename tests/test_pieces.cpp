// The pieces of lines the editor lays out on their own: they tile every
// line, begin at character starts, number back to themselves, and the count
// kept from the change notices equals a fresh count.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "wexlor/document.h"
#include "wexlor/pieces.h"

using namespace wexlor;

namespace {

// Every piece of `pieces` over `document` against the document's lines and
// the reference character starts; the first failure, or "".
std::string Violation(Document& document, const Pieces& pieces)
{
    const std::string text(document.View());
    const std::vector<std::size_t> chars = reference::CharStarts(text);
    const std::vector<std::size_t> lines = reference::LineStarts(text);
    auto is_char_start = [&](std::size_t pos) { return std::binary_search(chars.begin(), chars.end(), pos); };
    std::size_t line = 0;
    std::size_t expected_begin = 0;
    for (std::size_t k = 0; k < pieces.Count(); ++k) {
        const Pieces::Place place = pieces.At(k);
        const std::string at = "piece " + std::to_string(k) + ": ";
        if (place.index != k || place.line != line)
            return at + "numbered " + std::to_string(place.index) + " on line " + std::to_string(place.line);
        if (place.begin != expected_begin)
            return at + "begins at " + std::to_string(place.begin) + ", not " + std::to_string(expected_begin);
        if (!is_char_start(place.begin) || !is_char_start(place.end))
            return at + "a boundary inside a character";
        const std::size_t line_end = document.LineEnd(line);
        if (place.end < place.begin || place.end > line_end || (place.end == place.begin && place.begin != line_end))
            return at + "empty or past its line";
        const bool whole_line = place.begin == document.LineStart(line) && place.end == line_end;
        if (place.end - place.begin > (whole_line ? Pieces::kWholeLine : Pieces::kLongLinePiece * 3 / 2))
            return at + "too long";
        for (const std::size_t pos : {place.begin, place.end - (place.end > place.begin ? 1 : 0)}) {
            if (pieces.Of(pos).index != k)
                return at + "the piece of " + std::to_string(pos) + " is " + std::to_string(pieces.Of(pos).index);
        }
        if (place.end == line_end) {  // the line's last piece, with its break
            if (pieces.Of(line_end).index != k)
                return at + "its line's break is in another piece";
            ++line;
            expected_begin = line < lines.size() ? lines[line] : text.size();
        } else {
            expected_begin = place.end;
        }
    }
    if (line != lines.size())
        return "the pieces cover " + std::to_string(line) + " lines of " + std::to_string(lines.size());
    return {};
}

std::string Repeat(std::string_view part, std::size_t bytes)
{
    std::string out;
    while (out.size() < bytes)
        out += part;
    return out;
}

}  // namespace

TEST(Pieces, WrapPointsKnownFromTheByteBefore)
{
    Document d;
    d.SetText("\xD6\xD0\xCE\xC4 a\r\nb\xB0\xA1\xB0\xA1");
    //         0       2       4 5 6 7 8 9
    EXPECT_EQ(LocalWrapPointAtOrAfter(d, 1, 10), 5u);  // after the blank
    EXPECT_EQ(LocalWrapPointAtOrAfter(d, 5, 10), 5u);
    EXPECT_EQ(LocalWrapPointAtOrAfter(d, 7, 10), 8u);  // not between CR and LF
    EXPECT_EQ(LocalWrapPointAtOrAfter(d, 10, 3), Document::npos);  // inside a run of lead bytes
    EXPECT_EQ(LocalWrapPointAtOrAfter(d, 0, 0), 0u);
    // Never inside a word of ASCII letters: after its blank, or where a double-byte character begins.
    Document words;
    words.SetText("abc def\xD6\xD0");
    EXPECT_EQ(LocalWrapPointAtOrAfter(words, 1, 10), 4u);
    EXPECT_EQ(LocalWrapPointAtOrAfter(words, 5, 10), 7u);
    EXPECT_EQ(LocalWrapPointAtOrAfter(words, 5, 1), Document::npos);
    const std::vector<std::size_t> starts = reference::CharStarts(std::string(d.View()));
    for (std::size_t p = 0; p <= d.Length(); ++p) {
        const std::size_t local = LocalWrapPointAtOrAfter(d, p, 4);
        if (local != Document::npos) {
            EXPECT_TRUE(std::find(starts.begin(), starts.end(), local) != starts.end()) << p;
        }
    }
}

TEST(Pieces, TileEveryLineAtCharacterStarts)
{
    const std::string chinese = Repeat("\xD6\xD0\xCE\xC4", 200000);  // lead bytes only: no local wrap point
    std::string among_short;  // long lines among runs of short ones, anywhere in a run
    for (int k = 0; k < 1200; ++k)
        among_short += k == 300 || k == 555 || k == 1199 ? std::string(70000, 'y') + "\n" : "\xD6\xD0 x\r\n";
    // clang-format off
    const std::pair<const char*, std::string> texts[] = {
        {"empty", ""},
        {"short lines, every break", "a\r\n\xD6\xD0\nb\rc\r\n\r\n\n\rend"},
        {"a line of 4 KB", Repeat("\xD6\xD0 ab ", 4096)},
        {"a line of as many bytes as one piece takes", std::string(Pieces::kWholeLine, 'x') + "\r\nnext"},
        {"a line just over one piece", std::string(Pieces::kWholeLine + 1, 'x') + "\r\n"},
        {"a line of 2 MB of words", Repeat("some words \xD6\xD0\xCE\xC4, ", 2 << 20) + "\nnext"},
        {"a line of 2 MB of ASCII without a blank", std::string(2 << 20, 'w')},
        {"runs of lead bytes, pairs at even and odd places", chinese + "\r\na" + chinese},
        {"lone CRs between long lines", Repeat("\xB0\xA1\xB0", 70000) + "\r" + Repeat("ab\xB0", 140000) + "\r\r"},
        {"bytes that are no character", Repeat("\xFF\x81\x80 a", 300000)},
        {"long lines among many short ones", among_short},
    };
    // clang-format on
    for (const auto& [name, text] : texts) {
        Document document;
        document.SetText(text);
        const Pieces pieces(document);
        EXPECT_EQ(Violation(document, pieces), "") << name;
    }
}

TEST(Pieces, TheCountKeptFromTheChangesEqualsAFreshCount)
{
    // Lines of every kind: short ones, lines of several pieces, lone CRs
    // and CR LF that edits split and join; edits, undo and redo anywhere.
    std::string text;
    for (int k = 0; k < 40; ++k)
        text += k % 9 == 4 ? std::string(150000, 'w') + " end\r\n" : k % 3 ? "\xD6\xD0 line\r" : "x\r\n";
    Document document;
    document.SetText(text);
    Pieces pieces(document);
    document.SetWatcher(&pieces);
    std::mt19937 random(18);
    const std::string inserts[] = {"\n", "\r", "a", std::string(70000, 'v'), "\r\n", "", "\xD6\xD0"};
    for (int step = 0; step < 80; ++step) {
        const std::size_t length = document.Length();
        const std::size_t at = random() % (length + 1);
        const std::size_t to = std::min(length, at + random() % 3 * (random() % 2 ? 1 : 90000));
        if (step % 7 == 5)
            document.Undo();
        else if (step % 7 == 6)
            document.Redo();
        else if (step % 20 == 19)
            document.SetText(std::string(document.View().substr(at)));
        else
            document.Replace(at, to - at, inserts[random() % std::size(inserts)]);
        Document fresh_document;
        fresh_document.SetText(std::string(document.View()));
        const Pieces fresh(fresh_document);
        ASSERT_EQ(pieces.Count(), fresh.Count()) << "step " << step;
        ASSERT_EQ(Violation(document, pieces), "") << "step " << step;
        ASSERT_NO_THROW(pieces.Check()) << "step " << step;
    }
    document.SetWatcher(nullptr);
}
