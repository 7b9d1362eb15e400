// The document's two containers on their own, as Scintilla tests its
// SplitVector and Partitioning: the gap buffer under inserts and erases at
// every place, and the partitioning (line starts, known character starts)
// under steps applied, taken back and crossed, against plain vectors.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gap_buffer.h"
#include "partitioning.h"

using wexlor::detail::GapBuffer;
using wexlor::detail::Partitioning;

namespace {

std::vector<int> Contents(const GapBuffer<std::vector<int>>& buffer)
{
    std::vector<int> out(buffer.size());
    buffer.CopyOut(0, buffer.size(), out.data());
    return out;
}

}  // namespace

TEST(GapBuffer, InsertsAndErasesAtEveryPlace)
{
    struct Op {
        bool insert;
        std::size_t at;
        std::vector<int> values;  // inserted, or how many to erase in .size()
    };
    // clang-format off
    const Op ops[] = {
        {true, 0, {1, 2, 3}},        // into an empty buffer
        {true, 3, {4}},              // at the end
        {true, 0, {0}},              // at the start: the gap moves back
        {true, 2, {9, 9}},           // in the middle
        {false, 1, {0, 0}},          // erase across the gap
        {false, 0, {0}},             // the first
        {true, 4, std::vector<int>(100, 7)},  // more than the gap holds: it grows
        {false, 0, std::vector<int>(104, 0)}, // everything
        {true, 0, {5}},              // and in again
    };
    // clang-format on
    GapBuffer<std::vector<int>> buffer;
    std::vector<int> model;
    for (const Op& op : ops) {
        if (op.insert) {
            buffer.Insert(op.at, op.values.data(), op.values.size());
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(op.at), op.values.begin(), op.values.end());
        } else {
            buffer.Erase(op.at, op.values.size());
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(op.at),
                        model.begin() + static_cast<std::ptrdiff_t>(op.at + op.values.size()));
        }
        ASSERT_EQ(Contents(buffer), model);
        for (std::size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(buffer[i], model[i]);
    }
    // Contiguous closes the gap; Take hands the content over and empties the buffer.
    const int* block = buffer.Contiguous();
    EXPECT_EQ(std::vector<int>(block, block + buffer.size()), model);
    EXPECT_EQ(buffer.Take(), model);
    EXPECT_EQ(buffer.size(), 0u);
}

TEST(GapBuffer, RandomEditsAgreeWithAVector)
{
    std::mt19937 random(12);
    GapBuffer<std::string> buffer;
    std::string model;
    for (int step = 0; step < 5000; ++step) {
        const std::size_t at = random() % (model.size() + 1);
        if (random() % 3 && model.size() < 2000) {
            const std::string text(random() % 9, static_cast<char>('a' + step % 26));
            buffer.Insert(at, text.data(), text.size());
            model.insert(at, text);
        } else {
            const std::size_t count = std::min<std::size_t>(random() % 9, model.size() - at);
            buffer.Erase(at, count);
            model.erase(at, count);
        }
        ASSERT_EQ(buffer.size(), model.size());
    }
    EXPECT_EQ(std::string(buffer.Contiguous(), buffer.size()), model);
}

TEST(Partitioning, StepsAppliedTakenBackAndCrossed)
{
    // Many partitions: shifts behind lines far apart and close together,
    // inserts and erases on either side of the pending step, as edits that
    // jump about a large document make them.
    std::mt19937 random(21);
    Partitioning starts;
    std::vector<std::size_t> model{0};
    for (int k = 1; k < 2000; ++k) {
        starts.Insert(static_cast<std::size_t>(k), static_cast<std::size_t>(k) * 10);
        model.push_back(static_cast<std::size_t>(k) * 10);
    }
    for (int step = 0; step < 3000; ++step) {
        const std::size_t line = random() % model.size();
        switch (random() % 3) {
        case 0: {  // text inserted or removed inside `line`
            const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(random() % 7) - 3;
            const std::size_t room = line + 1 < model.size() ? model[line + 1] - model[line] : 100;
            if (delta < 0 && static_cast<std::size_t>(-delta) >= room)
                break;
            starts.Shift(line, delta);
            for (std::size_t l = line + 1; l < model.size(); ++l)
                model[l] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(model[l]) + delta);
            break;
        }
        case 1: {  // a new line inside `line`
            const std::size_t end = line + 1 < model.size() ? model[line + 1] : model[line] + 100;
            if (end - model[line] < 2)
                break;
            const std::size_t at = model[line] + 1 + random() % (end - model[line] - 1);
            starts.Insert(line + 1, at);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(line) + 1, at);
            break;
        }
        default:  // a line joins the one before it
            if (line == 0)
                break;
            starts.Erase(line);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(line));
            break;
        }
        ASSERT_EQ(starts.Count(), model.size()) << step;
        const std::size_t probe = random() % model.size();
        ASSERT_EQ(starts.Start(probe), model[probe]) << step;
        ASSERT_EQ(starts.PartOf(model[probe]), probe) << step;
    }
    for (std::size_t l = 0; l < model.size(); ++l)
        ASSERT_EQ(starts.Start(l), model[l]);
}
