// The document under failing memory: every allocation a change makes is
// made to fail in turn (a counting operator new), and a change that fails
// must leave everything as it was: the text, its lines, characters by
// number, the history (what undo and redo then do) and the save point; and
// the recovery journal that records it still rebuilds its text (or, when
// the journal's own memory failed, says that it stopped).
// A program of its own, as it replaces operator new for all its code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "wexlor/document.h"
#include "wexlor/journal.h"
#include "wexlor/recovery_journal.h"

namespace {

// Allocations left before one fails; negative: none fails.
long long g_left = -1;

}  // namespace

void* operator new(std::size_t size)
{
    if (g_left == 0) {
        g_left = -1;
        throw std::bad_alloc();
    }
    if (g_left > 0)
        --g_left;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace wexlor;

namespace {

// Everything a user (or the window) can learn of a document, undo and redo
// included, taken on a copy made by the same steps.
struct Observed {
    std::string text;
    std::vector<std::size_t> lines;
    std::vector<std::size_t> char_positions;
    bool can_undo = false;
    bool can_redo = false;
    bool modified = false;
    std::string undone;
    std::string redone;
    friend bool operator==(const Observed&, const Observed&) = default;
};

Observed Look(Document& d)
{
    Observed o;
    o.text = std::string(d.View());
    for (std::size_t line = 0; line < d.LineCount(); ++line)
        o.lines.push_back(d.LineStart(line));
    for (std::size_t k = 0; k < 40; k += 3)
        o.char_positions.push_back(d.CharPosition(k));
    o.can_undo = d.CanUndo();
    o.can_redo = d.CanRedo();
    o.modified = d.Modified();
    d.CheckInvariants();
    if (d.CanUndo()) {
        d.Undo();
        o.undone = std::string(d.View());
        d.Redo();
    }
    if (d.CanRedo()) {
        d.Redo();
        o.redone = std::string(d.View());
        d.Undo();
    }
    return o;
}

}  // namespace

TEST(AllocationFailures, AFailedChangeLeavesTheDocumentAsItWas)
{
    // Texts large enough that every change needs memory: bytes copied for
    // the history, the text's block and the line starts grown.
    std::string lines;
    for (int k = 0; k < 3000; ++k)
        lines += k % 3 ? "\xD6\xD0\xCE\xC4 line\r\n" : "two\nthree\rfour\r\n";
    // After `pasted`: a paste of many lines is the step to undo; after
    // `undone`: it was undone, and is the step to redo.
    auto pasted = [&](Document& d) {
        std::string text = lines;
        text.shrink_to_fit();
        d.SetText(std::move(text));
        d.MarkSaved();
        d.Replace(3, 0, "a", true);
        d.Replace(4, 0, "b", true);
        d.EndTyping();
        d.Replace(50, 0, lines);
    };
    auto undone = [&](Document& d) {
        pasted(d);
        d.Undo();
    };
    struct Step {
        const char* name;
        std::function<void(Document&)> build;
        std::function<void(Document&)> make;
    };
    const Step steps[] = {
        {"lines pasted", pasted, [&](Document& d) { d.Replace(9, 0, lines + lines + lines); }},
        {"many lines replaced by others", pasted, [&](Document& d) { d.Replace(100, 20000, lines.substr(7, 30000)); }},
        {"many lines deleted", undone, [](Document& d) { d.Replace(10, 20000, ""); }},
        {"a whole new text", pasted, [&](Document& d) { d.SetText(lines + "\r\n" + lines); }},
        {"a prepared text", pasted, [&](Document& d) { d.SetText(Document::Prepare(lines + "\r\n" + lines)); }},
        {"the paste undone", pasted, [](Document& d) { d.Undo(); }},
        {"the paste redone", undone, [](Document& d) { d.Redo(); }},
        {"the whole new text undone", [&](Document& d) { pasted(d), d.SetText(lines + lines); },
         [](Document& d) { d.Undo(); }},
        {"the whole new text redone", [&](Document& d) { pasted(d), d.SetText(lines + lines), d.Undo(); },
         [](Document& d) { d.Redo(); }},
    };
    for (const Step& step : steps) {
        Document expected_before;
        step.build(expected_before);
        const Observed before = Look(expected_before);
        Document expected_after;
        step.build(expected_after);
        step.make(expected_after);
        const Observed after = Look(expected_after);
        bool succeeded = false;
        int failures = 0;
        const std::filesystem::path state =
            std::filesystem::temp_directory_path() / ("wexlor-allocation-" + std::to_string(std::random_device{}()));
        for (long long n = 0; !succeeded && n < 10000; ++n) {
            Document d;
            RecoveryJournal journal(d, state);
            step.build(d);
            g_left = n;
            try {
                step.make(d);
                succeeded = true;
            } catch (const std::bad_alloc&) {
            }
            g_left = -1;
            const Observed now = Look(d);
            if (succeeded)
                EXPECT_TRUE(now == after) << step.name << ": succeeded with allocation " << n << " failing";
            else
                ASSERT_TRUE(now == before) << step.name << ": allocation " << n << " failed and the document changed";
            failures += succeeded ? 0 : 1;
            if (journal.TakeFailure().empty()) {
                const JournalContent content = DecodeJournal(ReadJournalBytes(journal.Path()));
                Document rebuilt;
                rebuilt.SetText(content.base.text);
                ReplayJournal(content.steps, rebuilt);
                ASSERT_EQ(rebuilt.View(), d.View()) << step.name << ": allocation " << n << " failing";
            }
            journal.Discard();
        }
        std::filesystem::remove_all(state);
        EXPECT_TRUE(succeeded) << step.name;
        EXPECT_GT(failures, 0) << step.name << ": no allocation to fail";
    }
}

// Restoring left work when memory fails at any allocation: the failure is
// thrown, the left journal stays on disk byte for byte (for the next
// start) and nothing more is written; or the work is restored whole.
TEST(AllocationFailures, AFailedRestoreLeavesTheLeftJournalWhole)
{
    const std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("wexlor-allocation-" + std::to_string(std::random_device{}()));
    std::filesystem::path left;
    std::string work;
    {
        Document d;
        RecoveryJournal journal(d, state);
        d.Replace(0, 0, "\xD6\xD0\xCE\xC4 line\r\n", true);
        d.Replace(10, 0, "more", true);
        d.EndTyping();
        d.Replace(0, 2, "x", false);
        d.Undo();
        d.Redo();
        left = journal.Path();
        work = std::string(d.View());
    }
    const std::string bytes = ReadJournalBytes(left);
    bool restored = false;
    int failures = 0;
    for (long long n = 0; !restored && n < 10000; ++n) {
        Document d;
        RecoveryJournal journal(d, state);
        std::optional<LeftJournal> taken = TakeLeftJournal(left);
        ASSERT_TRUE(taken);
        g_left = n;
        try {
            journal.Restore(std::move(*taken));
            restored = true;
        } catch (const std::bad_alloc&) {
        }
        g_left = -1;
        if (restored) {
            EXPECT_EQ(d.View(), work);
        } else if (d.Empty()) {
            // It failed while the work was rebuilt beside the document: the
            // document and its journal are as they were, and go on.
            ++failures;
            EXPECT_EQ(journal.TakeFailure(), "") << n;
            ASSERT_EQ(ReadJournalBytes(left), bytes) << n;
        } else {
            // It failed while the document took the work over: it may hold
            // part of it, so nothing more is written.
            ++failures;
            EXPECT_NE(journal.TakeFailure(), "") << n;
            EXPECT_FALSE(journal.Writing()) << n;
            d.Replace(0, 0, "after", true);
            EXPECT_FALSE(journal.Writing()) << n;
            ASSERT_EQ(ReadJournalBytes(left), bytes) << n;
        }
    }
    EXPECT_TRUE(restored);
    EXPECT_GT(failures, 0);
    std::filesystem::remove_all(state);
}
