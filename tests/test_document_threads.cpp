// The document where threads meet it: a frozen text read on another thread
// while the window's thread queries it, and the line scan of a large text
// in two halves at once. A file of its own, so that the thread sanitizer
// builds and runs only these.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document_text.h"
#include "reference.h"
#include "wexlor/document.h"

using namespace wexlor;
using wexlor::testing::Lines;
using wexlor::testing::WithText;

TEST(DocumentThreads, LargeTextsAreScannedInTwoHalvesAlike)
{
    // Large enough for the two halves; a CR LF across the middle, a lone CR
    // at it, and a zero byte in the second half.
    const std::string long_line = "\xD6\xD0" + std::string(400, 'y') + "\r\n";
    std::string text;
    for (int k = 0; text.size() < (std::size_t{9} << 20); ++k)
        text += k % 3 ? long_line : "x\n\r";
    Document d = WithText(text);
    EXPECT_EQ(Lines(d), reference::LineStarts(text));
    // Around the middle, where the halves meet, the starts are those of the reference.
    const std::size_t middle = (text.size() / 2) & ~std::size_t{63};
    auto near_middle = [middle](const std::vector<std::size_t>& starts) {
        std::vector<std::size_t> near;
        for (const std::size_t s : starts)
            if (s + 100 >= middle && s <= middle + 100)
                near.push_back(s);
        return std::make_pair(near, starts.size());
    };
    for (const std::string& around : {std::string("\r\n"), std::string("\r"), std::string("\n")}) {
        std::string edge = text;
        edge.replace(middle - 1, around.size(), around);
        d.SetText(edge);
        ASSERT_EQ(near_middle(Lines(d)), near_middle(reference::LineStarts(edge)));
    }
    std::string cut = text;
    cut[middle + 100] = '\0';
    d.SetText(cut);
    EXPECT_EQ(d.Length(), middle + 100);
    EXPECT_EQ(d.LineCount(), reference::LineStarts(cut.substr(0, middle + 100)).size());
}

// Long work reads the text on its own thread while the window's thread goes
// on answering queries (screen readers, the painting) and ends typing (the
// focus moves to the panel): nothing may move the bytes it reads, and a
// change asked for meanwhile fails loudly, leaving the text as it was.
TEST(DocumentThreads, AFrozenTextIsReadBesideAndNeverMoves)
{
    Document d = WithText(std::string(1 << 20, 'a') + "\r\n\xD6\xD0");
    d.Replace(100, 0, "x", true);  // typing open, the gap inside the text
    {
        const Document::Freeze freeze(d);
        const std::string_view text = freeze.Text();
        EXPECT_TRUE(d.Frozen());
        std::size_t read_beside = 0;
        std::thread reader([&] { read_beside = static_cast<std::size_t>(std::count(text.begin(), text.end(), 'a')); });
        for (int round = 0; round < 50; ++round) {
            EXPECT_EQ(d.View().data(), text.data());
            EXPECT_EQ(d.CharIndex(d.Length()), d.Length() - 2);
            EXPECT_EQ(d.Bytes(100, 1), "x");
        }
        d.EndTyping();
        d.MarkSaved();
        reader.join();
        EXPECT_EQ(read_beside, std::size_t{1} << 20);
        {
            const Document::Freeze nested(d);
            EXPECT_EQ(nested.Text().data(), text.data());
        }
        // clang-format off
        const std::function<void()> changes[] = {
            [&] { d.Replace(0, 1, "b"); },
            [&] { d.SetText(std::string("new")); },
            [&] { d.SetText(Document::Prepare("new")); },
            [&] { d.Undo(); },
            [&] { d.Redo(); },
        };
        // clang-format on
        for (const auto& change : changes)
            EXPECT_THROW(change(), std::logic_error);
        EXPECT_EQ(d.View().data(), text.data());
        EXPECT_TRUE(d.CanUndo());
    }
    EXPECT_FALSE(d.Frozen());
    d.Undo();
    EXPECT_EQ(d.Length(), (std::size_t{1} << 20) + 4);
    d.CheckInvariants();
}
