// The recovery journal: its records read back as written, a journal cut at
// any byte or damaged gives back exactly its whole records before the
// damage, replaying the steps rebuilds the document as the work made it,
// and the file is private, locked while written and whole up to the last
// step a killed writer logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "change_clock.h"
#include "journal_seam.h"
#include "recorded_work.h"
#include "temp_folder.h"
#include "wexlor/journal.h"
#include "wexlor/recovery_journal.h"
#include "wexlor/textops.h"

using namespace wexlor;
namespace fs = std::filesystem;

namespace {

JournalStep Typed(std::uint64_t pos, std::string bytes, std::uint64_t removed = 0)
{
    JournalStep step;
    step.kind = JournalStep::Kind::Replace;
    step.pos = pos;
    step.removed = removed;
    step.typing = true;
    step.bytes = std::move(bytes);
    return step;
}

JournalStep Command(TextCommand command, std::string source = {}, std::string replacement = {})
{
    JournalStep step;
    step.kind = JournalStep::Kind::Command;
    step.command = command;
    step.source = std::move(source);
    step.replacement = std::move(replacement);
    return step;
}

JournalStep Plain(JournalStep::Kind kind)
{
    JournalStep step;
    step.kind = kind;
    return step;
}

JournalBase Snapshot(std::string text)
{
    JournalBase base;
    base.text = std::move(text);
    return base;
}

// A piece of work of every kind of step, on a snapshot of Chinese text.
const std::vector<JournalStep>& Work()
{
    static const std::vector<JournalStep> steps = {
        Typed(6, "\xD6\xD0"),
        Typed(8, "\xCE\xC4"),
        Plain(JournalStep::Kind::EndTyping),
        Typed(0, "", 2),
        Command(TextCommand::UpperCase),
        Plain(JournalStep::Kind::Undo),
        Plain(JournalStep::Kind::Redo),
        Command(TextCommand::Replace, "AB", "x\r\ny"),
        Typed(1, std::string(3000, 'p')),
        Command(TextCommand::LowerCase),
        Command(TextCommand::CodeListing),
        Plain(JournalStep::Kind::Undo),
    };
    return steps;
}

const JournalBase& WorkBase()
{
    static const JournalBase base = Snapshot("ab cd\r\n\xB9\xFA");
    return base;
}

// The journal's bytes and where each record ends.
std::string Written(const JournalBase& base, const std::vector<JournalStep>& steps, std::vector<std::size_t>* ends)
{
    std::string bytes = EncodeJournalStart(base);
    if (ends)
        ends->push_back(bytes.size());
    for (const JournalStep& step : steps) {
        bytes += EncodeJournalStep(step);
        if (ends)
            ends->push_back(bytes.size());
    }
    return bytes;
}

std::vector<JournalStep> FirstSteps(std::size_t count) { return {Work().begin(), Work().begin() + count}; }

}  // namespace

TEST(Journal, ReadsBackAsWritten)
{
    JournalBase file;
    file.kind = JournalBase::Kind::File;
    file.file = "/home/user/\xD6\xD0\xCE\xC4.txt";
    file.file_size = 123456789012;
    file.file_time = -5;
    file.checksum = JournalChecksum("text");
    JournalBase identified = file;  // journals since the file's identity was recorded
    identified.identity = FileIdentity{2049, 1234567, file.file_size, 1765000000123456789, -7};
    for (const JournalBase& base : {WorkBase(), file, identified, Snapshot("")}) {
        const JournalContent content = DecodeJournal(Written(base, Work(), nullptr));
        EXPECT_TRUE(content.has_base);
        EXPECT_EQ(content.base, base);
        EXPECT_EQ(content.steps, Work());
        EXPECT_EQ(content.problem, "");
    }
    EXPECT_NE(JournalChecksum("text"), JournalChecksum("texT"));
}

// A power cut may leave any prefix: what is read is exactly the records
// that lie wholly in it, never half of one.
TEST(Journal, CutAtEveryByteGivesItsWholeRecords)
{
    std::vector<std::size_t> ends;
    const std::string bytes = Written(WorkBase(), Work(), &ends);
    std::size_t whole = 0;  // records wholly in the prefix, the start included
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        while (whole < ends.size() && ends[whole] <= length)
            ++whole;
        const JournalContent content = DecodeJournal(std::string_view(bytes).substr(0, length));
        ASSERT_EQ(content.has_base, whole > 0) << length;
        ASSERT_EQ(content.steps, FirstSteps(whole > 0 ? whole - 1 : 0)) << length;
        const bool at_a_boundary = whole > 0 && ends[whole - 1] == length;
        ASSERT_EQ(content.problem.empty(), at_a_boundary) << length << ": " << content.problem;
    }
}

TEST(Journal, DamageEndsTheReadingAtTheRecordBeforeIt)
{
    std::vector<std::size_t> ends;
    const std::string bytes = Written(WorkBase(), Work(), &ends);
    auto with = [&](std::size_t at, char byte) {
        std::string damaged = bytes;
        damaged[at] = byte;
        return damaged;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool has_base;
        std::size_t steps;
        const char* problem;
    };
    const std::string unknown_kind = [&] {
        // A record of a kind this version does not know, with a right checksum.
        std::string record = EncodeJournalStep(Plain(JournalStep::Kind::Undo));
        record[4] = 0x7E;
        std::string checked = record.substr(4, 1);
        record.replace(5, 8, std::string(8, '\0'));
        const std::uint64_t sum = JournalChecksum(checked);
        for (int k = 0; k < 8; ++k)
            record[5 + static_cast<std::size_t>(k)] = static_cast<char>(sum >> (8 * k));
        return Written(WorkBase(), FirstSteps(3), nullptr) + record;
    }();
    // clang-format off
    const Case cases[] = {
        {"empty",                        "",                                           false, 0, "it is no recovery journal"},
        {"garbage",                      std::string(300, '\xA7'),                     false, 0, "it is no recovery journal"},
        {"another version",              "WEXLORJ2" + bytes.substr(8),                 false, 0, "it was written by another version"},
        {"a byte of the 4th step flipped", with(ends[3] + 7, '\x55'),                   true,  3, "a record is damaged"},
        {"a length past the end",        with(ends[5] + 3, '\x7F'),                    true,  5, "its last record is cut short"},
        {"the start damaged",            with(12, '\x01'),                             false, 0, "a record is damaged"},
        {"a step of an unknown kind",    unknown_kind,                                 true,  3, "a record is of an unknown kind"},
        {"a step where the start should be", "WEXLORJ1" + EncodeJournalStep(Work()[0]), false, 0, "its start is damaged"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const JournalContent content = DecodeJournal(c.bytes);
        EXPECT_EQ(content.has_base, c.has_base) << c.name;
        EXPECT_EQ(content.steps, FirstSteps(c.steps)) << c.name;
        EXPECT_EQ(content.problem, c.problem) << c.name;
        EXPECT_EQ(content.other_version, std::string_view(c.problem) == "it was written by another version") << c.name;
    }
}

// Replaying the steps on the base's text gives the document the work made:
// its text, and its undo history, step for step.
TEST(Journal, ReplayRebuildsTheDocument)
{
    std::mt19937 random(23);
    const std::string pieces[] = {"a", "\xD6\xD0", "\r\n", "\xB0", "AB", " "};
    for (int round = 0; round < 40; ++round) {
        Document worked;
        worked.SetText(WorkBase().text);
        std::vector<JournalStep> steps;
        for (int k = 0; k < 30; ++k) {
            const std::size_t length = worked.Length();
            const std::size_t pos = random() % (length + 1);
            switch (random() % 8) {
            case 0:
            case 1:
            case 2: {
                const std::size_t removed = std::min<std::size_t>(random() % 3, length - pos);
                const std::string& inserted = pieces[random() % std::size(pieces)];
                const bool typing = random() % 2 == 0;
                worked.Replace(pos, removed, inserted, typing);
                JournalStep step = Typed(pos, inserted, removed);
                step.typing = typing;
                steps.push_back(step);
                break;
            }
            case 3:
                worked.EndTyping();
                steps.push_back(Plain(JournalStep::Kind::EndTyping));
                break;
            case 4:
                if (worked.CanUndo()) {
                    worked.Undo();
                    steps.push_back(Plain(JournalStep::Kind::Undo));
                }
                break;
            case 5:
                if (worked.CanRedo()) {
                    worked.Redo();
                    steps.push_back(Plain(JournalStep::Kind::Redo));
                }
                break;
            case 6:
                worked.SetText(ToUpperCase(worked.View()).TakeBytes());
                steps.push_back(Command(TextCommand::UpperCase));
                break;
            case 7:
                worked.SetText(Replace(worked.View(), "A", "\xD6\xD0").TakeBytes());
                steps.push_back(Command(TextCommand::Replace, "A", "\xD6\xD0"));
                break;
            }
        }
        const JournalContent content = DecodeJournal(Written(WorkBase(), steps, nullptr));
        Document rebuilt;
        rebuilt.SetText(content.base.text);
        ASSERT_EQ(ReplayJournal(content.steps, rebuilt), steps.size()) << round;
        ASSERT_EQ(rebuilt.View(), worked.View()) << round;
        while (worked.CanUndo()) {
            ASSERT_TRUE(rebuilt.CanUndo()) << round;
            worked.Undo();
            rebuilt.Undo();
            ASSERT_EQ(rebuilt.View(), worked.View()) << round;
        }
        ASSERT_FALSE(rebuilt.CanUndo()) << round;
    }
}

TEST(Journal, ReplayStopsAtAStepThatCannotHaveBeenDone)
{
    Document document;
    document.SetText("abc");
    const std::vector<JournalStep> steps = {Typed(3, "d"), Typed(9, "x"), Typed(0, "y")};
    EXPECT_EQ(ReplayJournal(steps, document), 1u);
    EXPECT_EQ(document.View(), "abcd");
    Document empty;
    EXPECT_EQ(ReplayJournal({Plain(JournalStep::Kind::Undo)}, empty), 0u);
    EXPECT_EQ(ReplayJournal({Command(TextCommand::Replace, "", "x")}, empty), 0u);
}

// A stop asked while a replayed command works on a large text is heard at
// the command's own reports, not only between steps: the document stays.
TEST(Journal, ReplayHearsAStopWithinACommand)
{
    Document document;
    const std::string text(Progress::kStep + 1024, 'a');  // one report within each command
    document.SetText(text);
    for (const TextCommandInfo& info : TextCommands()) {
        SCOPED_TRACE(info.name);
        int reports = 0;
        const Progress stop_at_the_second([&](std::uint64_t, std::uint64_t) { return ++reports < 2; });
        const JournalStep step = Command(info.command, info.takes_strings ? "ab" : "", info.takes_strings ? "b" : "");
        EXPECT_THROW(ReplayJournal({step}, document, stop_at_the_second), Stopped);
        EXPECT_EQ(reports, 2);  // the replay's first report, then the command's first
        EXPECT_EQ(document.View(), text);
    }
}

class JournalFile : public wexlor::testing::TempFolderTest {};

TEST_F(JournalFile, WrittenPrivateLockedAndRemoved)
{
    const fs::path path = dir_ / "state" / "journal";
    {
        JournalWriter writer(path, WorkBase());
        for (const JournalStep& step : Work())
            writer.Append(step);
        writer.Sync();
        EXPECT_TRUE(JournalInUse(path));
        EXPECT_EQ(writer.Size(), fs::file_size(path));
        const JournalContent content = DecodeJournal(ReadJournalBytes(path));
        EXPECT_EQ(content.steps, Work());
#ifndef _WIN32
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
    }
    EXPECT_FALSE(JournalInUse(path));  // its program is gone: the journal stays, to be offered
    EXPECT_EQ(DecodeJournal(ReadJournalBytes(path)).steps, Work());
    EXPECT_THROW((JournalWriter{path, WorkBase()}), FileError);  // never written over
    fs::remove(path);
    JournalWriter writer(path, WorkBase());
    writer.Remove();
    EXPECT_FALSE(fs::exists(path));
}

#ifndef _WIN32
// A new journal's folder is synced once, as it is made, so that a power
// cut never leaves a journal that is not in its folder; when that fails the
// journal is not made.
TEST_F(JournalFile, ItsFolderIsSyncedWhenAJournalIsMade)
{
    const fs::path path = dir_ / "state" / "a.wxjournal";
    int syncs = 0;
    journal_seam::fail = [&](journal_seam::Step step) {
        syncs += step == journal_seam::Step::kSyncFolder;
        return 0;
    };
    {
        JournalWriter writer(path, WorkBase());
        EXPECT_EQ(syncs, 1);
        writer.Append(Work()[0]);
        writer.Sync();
        writer.Remove();
    }
    EXPECT_EQ(syncs, 1);
    journal_seam::fail = [](journal_seam::Step step) { return step == journal_seam::Step::kSyncFolder ? EIO : 0; };
    try {
        JournalWriter writer(path, WorkBase());
        ADD_FAILURE() << "made without its folder synced";
    } catch (const FileError& failure) {
        EXPECT_NE(std::string(failure.what()).find(std::generic_category().message(EIO)), std::string::npos);
    }
    journal_seam::fail = nullptr;
    EXPECT_FALSE(fs::exists(path));
}

// The state folder and the journals in it are used only when they are the
// user's own: never through a link (whose target's mode would change),
// never another user's, never one that others may write; one that is not
// hides none of the others.
TEST_F(JournalFile, OnlyTheUsersOwnFolderAndJournalsAreUsed)
{
    const fs::path shared = dir_ / "shared";  // as /tmp is: anyone may write
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    const fs::path linked = dir_ / "linked-state";
    fs::create_directory_symlink(shared, linked);
    EXPECT_THROW((JournalWriter{linked / "a.wxjournal", WorkBase()}), FileError);
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 01777u);  // the target's mode is as it was
    EXPECT_TRUE(fs::is_empty(shared));
    {
        JournalWriter left(shared / "b.wxjournal", WorkBase());
    }
    EXPECT_EQ(LeftJournals(linked), std::vector<fs::path>{});

    const fs::path state = dir_ / "state";
    fs::path good;
    {
        JournalWriter writer(state / "good.wxjournal", WorkBase());
        good = writer.Path();
    }
    const fs::path open_to_all = state / "open.wxjournal";
    fs::copy_file(good, open_to_all);
    ::chmod(open_to_all.c_str(), 0666);
    fs::create_symlink(good, state / "link.wxjournal");
    fs::create_symlink(shared / "b.wxjournal", state / "elsewhere.wxjournal");
    EXPECT_EQ(LeftJournals(state), std::vector<fs::path>{good});
    EXPECT_THROW(TakeLeftJournal(state / "link.wxjournal"), FileError);
    EXPECT_THROW(TakeLeftJournal(open_to_all), FileError);
    EXPECT_TRUE(TakeLeftJournal(good));
    if (::geteuid() == 0) {
        // Another user's journal, and another user's folder.
        const fs::path others = state / "others.wxjournal";
        fs::copy_file(good, others);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
        EXPECT_EQ(LeftJournals(state), std::vector<fs::path>{good});
        EXPECT_THROW(TakeLeftJournal(others), FileError);
        const fs::path their_state = dir_ / "their-state";
        fs::create_directories(their_state);
        fs::copy_file(good, their_state / "c.wxjournal");
        ASSERT_EQ(::chown(their_state.c_str(), 65534, 65534), 0);
        EXPECT_EQ(LeftJournals(their_state), std::vector<fs::path>{});
        EXPECT_THROW((JournalWriter{their_state / "d.wxjournal", WorkBase()}), FileError);
    }
}

namespace {

// Kills the child once it has told of `wait_for` steps (a byte each on
// `told`); how many it told of in all.
std::size_t KillAfter(pid_t child, int told, std::size_t wait_for)
{
    std::size_t seen = 0;
    char buffer[64];
    while (seen < wait_for) {
        const ssize_t got = ::read(told, buffer, std::min(sizeof buffer, wait_for - seen));
        if (got <= 0)
            break;  // it ended: the test then finds fewer steps than it waited for
        seen += static_cast<std::size_t>(got);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (ssize_t got; (got = ::read(told, buffer, sizeof buffer)) > 0;)
        seen += static_cast<std::size_t>(got);
    ::close(told);
    return seen;
}

}  // namespace

// A writer killed at a moment it does not know: its journal holds every
// step it had logged as written (and those after), each whole. The record
// being written when the kill came may be cut (Linux stops a write between
// pages of the file once a fatal signal is pending): that step was never
// logged as written, and the reading ends before it.
TEST_F(JournalFile, AWriterKilledLosesNoWrittenStep)
{
    std::mt19937 random(7);
    for (int run = 0; run < 12; ++run) {
        const fs::path path = dir_ / ("journal-" + std::to_string(run));
        int logged[2];
        ASSERT_EQ(::pipe(logged), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(logged[0]);
            JournalWriter writer(path, WorkBase());
            for (std::size_t k = 0;; ++k) {
                writer.Append(Work()[k % Work().size()]);
                if (k % 5 == 4)
                    writer.Sync();
                (void)::write(logged[1], "s", 1);
            }
        }
        ::close(logged[1]);
        const std::size_t seen = KillAfter(child, logged[0], 1 + random() % 200);
        const JournalContent content = DecodeJournal(ReadJournalBytes(path));
        ASSERT_TRUE(content.has_base) << run;
        ASSERT_TRUE(content.problem.empty() || content.problem == "its last record is cut short")
            << run << ": " << content.problem;
        ASSERT_GE(content.steps.size(), seen) << run;
        for (std::size_t k = 0; k < content.steps.size(); ++k)
            ASSERT_EQ(content.steps[k], Work()[k % Work().size()]) << run << " step " << k;
    }
}
#endif

// ---- the document's journal as the user works ------------------------------------

namespace {

std::string RandomScript(std::uint32_t seed, std::size_t length)
{
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

}  // namespace

// Typing, erasing, pastes, commands, undo and redo past the journal's start,
// saves and imports in any order: after each step the journal on disk
// rebuilds the text exactly (its undo and redo included: those it writes as
// steps must undo what the document undid).
TEST_F(JournalFile, RecordedWorkIsRebuiltAfterEveryStep)
{
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        wexlor::testing::RecordedWork work(dir_ / ("state" + std::to_string(seed)));
        const std::string bytes = RandomScript(seed, 3000);
        wexlor::testing::Script script{bytes};
        while (!script.Done()) {
            work.Play(script);
            work.CheckJournal();
        }
    }
}

// Nothing is written while the text is its base; the first change starts the
// journal, a change taken back by hand leaves nothing to offer.
TEST_F(JournalFile, NothingIsWrittenWithoutUnsavedWork)
{
    const fs::path state = dir_ / "state";
    Document document;
    RecoveryJournal journal(document, state);
    document.EndTyping();
    document.Undo();
    EXPECT_FALSE(journal.Writing());
    EXPECT_FALSE(fs::exists(state));
    document.Replace(0, 0, "a", true);
    ASSERT_TRUE(journal.Writing());
    EXPECT_TRUE(JournalInUse(journal.Path()));
    EXPECT_TRUE(LeftJournals(state).empty());  // held by a running program: never offered
    const fs::path path = journal.Path();
    document.Replace(0, 1, "", true);
    EXPECT_FALSE(document.Modified());
    journal.Discard();
    EXPECT_FALSE(fs::exists(path));
}

// Typing joined to a step from before the journal's start (typed, erased,
// the journal gone, erased on): that step is not the journal's to undo, so
// its undo is written as the change it made.
TEST_F(JournalFile, UndoOfAStepBegunBeforeTheJournalIsWrittenAsItsChange)
{
    Document document;
    RecoveryJournal journal(document, dir_ / "state");
    document.SetText("xy", TextOrigin::OfFile());
    document.MarkSaved();
    journal.SetFileBase(Write("xy.txt", "xy"));
    document.Replace(2, 0, "a", true);
    document.Replace(2, 1, "", true);  // Backspace: the text is its base again
    ASSERT_FALSE(document.Modified());
    journal.Discard();
    document.Replace(1, 1, "", true);  // Backspace on: joins the step before
    document.Undo();
    ASSERT_EQ(document.View(), "xya");
    const JournalContent content = DecodeJournal(ReadJournalBytes(journal.Path()));
    Document rebuilt;
    rebuilt.SetText(content.base.text);
    ReplayJournal(content.steps, rebuilt);
    EXPECT_EQ(rebuilt.View(), "xya");
}

// A journal that cannot be written (here its folder cannot be made) takes
// nothing from the work: the change stands, the failure is told once, and
// nothing more is tried until the next base.
TEST_F(JournalFile, AJournalThatCannotBeWrittenIsToldOnce)
{
    const fs::path not_a_folder = Write("file", "x");
    Document document;
    RecoveryJournal journal(document, not_a_folder / "state");
    document.Replace(0, 0, "ab", true);
    document.Replace(2, 0, "c", true);
    EXPECT_EQ(document.View(), "abc");
    EXPECT_FALSE(journal.Writing());
    EXPECT_NE(journal.TakeFailure().find("recovery journal"), std::string::npos);
    EXPECT_EQ(journal.TakeFailure(), "");
}

// Every command of the core's table is written as the command, with its
// inputs, from what the document tells with the new text (its origin), and
// its replay makes the same bytes; a text given whole is written as the
// bytes, and a file's text starts a new base (no step).
TEST_F(JournalFile, EveryCommandIsWrittenAsWhatMadeTheText)
{
    const std::string base = "ab \xD6\xD0 AB\r\n";
    for (const TextCommandInfo& info : TextCommands()) {
        SCOPED_TRACE(info.name);
        Document document;
        RecoveryJournal journal(document, dir_ / "state");
        document.SetText(base);
        const std::string source = info.takes_strings ? "b" : "";
        const std::string replacement = info.takes_strings ? "\xCE\xC4" : "";
        document.SetText(RunTextCommand(info.command, document.View(), source, replacement).TakeBytes(),
                         TextOrigin::OfCommand(info.command, source, replacement));
        journal.Sync();
        const JournalContent content = DecodeJournal(ReadJournalBytes(journal.Path()));
        ASSERT_EQ(content.steps.size(), 2u);
        EXPECT_EQ(content.steps[0].kind, JournalStep::Kind::Replace);  // the text given whole
        EXPECT_EQ(content.steps[1], Command(info.command, source, replacement));
        Document rebuilt;
        rebuilt.SetText(content.base.text);
        EXPECT_EQ(ReplayJournal(content.steps, rebuilt), 2u);
        EXPECT_EQ(rebuilt.View(), document.View());
        document.SetText("from a file", TextOrigin::OfFile());  // a new base: the work so far kept aside
        EXPECT_FALSE(journal.Writing());
        EXPECT_EQ(journal.ReplacedWorkKept(), 1u);
        journal.DropReplacedWork();
    }
}

// A journal left by a program that died is offered, restored byte for byte
// (torn tail cut, the work counted as modified) and written on: the journal
// of the restored work rebuilds it again.
TEST_F(JournalFile, LeftJournalIsRestoredAndWrittenOn)
{
    const fs::path state = dir_ / "state";
    std::string expected;
    fs::path left_path;
    {
        Document document;
        RecoveryJournal journal(document, state);
        document.Replace(0, 0, "ab", true);
        document.Replace(2, 0, "c", true);
        document.SetText(ToUpperCase(document.View()).TakeBytes(), TextOrigin::OfCommand(TextCommand::UpperCase));
        document.Undo();
        document.Redo();
        document.Replace(1, 1, "x", false);
        journal.Sync();
        expected = std::string(document.View());
        left_path = journal.Path();
    }  // the program dies: its journal stays
    {
        std::ofstream torn(left_path, std::ios::binary | std::ios::app);
        torn << std::string("\x20\0\0\0\x01half a record", 17);
    }
    const std::vector<fs::path> left = LeftJournals(state);
    ASSERT_EQ(left, std::vector<fs::path>{left_path});
    std::optional<LeftJournal> taken = TakeLeftJournal(left_path);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(TakeLeftJournal(left_path));  // taken: no other program gets it
    EXPECT_NE(taken->content.problem, "");
    EXPECT_GT(taken->last_change, 0);
    Document document;
    RecoveryJournal journal(document, state);
    EXPECT_EQ(journal.Restore(std::move(*taken)), 6u);
    EXPECT_EQ(document.View(), expected);
    EXPECT_TRUE(document.Modified());
    EXPECT_EQ(journal.Path(), left_path);
    document.Undo();  // the step before the restore: undone as the journal's own step
    document.Replace(0, 0, "z", true);
    const std::string now(document.View());
    journal.Sync();
    const JournalContent content = DecodeJournal(ReadJournalBytes(left_path));
    EXPECT_EQ(content.problem, "");
    Document rebuilt;
    rebuilt.SetText(content.base.text);
    ReplayJournal(content.steps, rebuilt);
    EXPECT_EQ(rebuilt.View(), now);
}

// A left journal whose steps cannot all be made (one names a place past the
// text) is restored up to that step, in a journal of its own, and stays
// whole on disk with every step, to be offered again: no step is dropped.
TEST_F(JournalFile, StepsThatCannotBeMadeAreNeverDropped)
{
    const fs::path state = dir_ / "state";
    const std::vector<JournalStep> steps = {Typed(3, "d"), Typed(9, "x"), Typed(0, "y")};
    fs::path left_path;
    {
        JournalWriter writer(state / "left.wxjournal", Snapshot("abc"));
        for (const JournalStep& step : steps)
            writer.Append(step);
        writer.Sync();
        left_path = writer.Path();
    }  // its program died
    const std::string written = ReadJournalBytes(left_path);
    std::optional<LeftJournal> left = TakeLeftJournal(left_path);
    ASSERT_TRUE(left);
    Document document;
    RecoveryJournal journal(document, state);
    EXPECT_EQ(journal.Restore(std::move(*left)), 1u);
    EXPECT_EQ(document.View(), "abcd");
    EXPECT_NE(journal.Path(), left_path);  // the work goes on in a journal of its own
    EXPECT_EQ(ReadJournalBytes(left_path), written);  // every step kept
    const std::vector<fs::path> offered = LeftJournals(state);
    EXPECT_EQ(offered, std::vector<fs::path>{left_path});  // offered again; the new one is held
    document.Replace(0, 0, "z", true);
    journal.Sync();
    const JournalContent content = DecodeJournal(ReadJournalBytes(journal.Path()));
    Document rebuilt;
    rebuilt.SetText(content.base.text);
    ReplayJournal(content.steps, rebuilt);
    EXPECT_EQ(rebuilt.View(), "zabcd");
}

// Unsaved work that an import replaces stays recoverable: its journal is
// kept, held while the program runs (the work is in its undo history), and
// offered after a crash; a program that ends as it should drops it.
TEST_F(JournalFile, WorkAnImportReplacedIsKeptUntilTheProgramEnds)
{
    const fs::path state = dir_ / "state";
    const fs::path file = Write("imported.txt", "imported");
    for (const bool crash : {true, false}) {
        SCOPED_TRACE(crash);
        fs::path replaced;
        {
            Document document;
            RecoveryJournal journal(document, state);
            document.Replace(0, 0, "old work", true);
            replaced = journal.Path();
            document.SetText(LoadTextFile(file).TakeBytes(), TextOrigin::OfFile());
            document.MarkSaved();
            journal.SetFileBase(file);
            EXPECT_EQ(journal.ReplacedWorkKept(), 1u);
            EXPECT_TRUE(JournalInUse(replaced));
            EXPECT_EQ(LeftJournals(state), std::vector<fs::path>{});  // held: no other program offers it
            document.Replace(0, 0, "x", true);  // work on the import: a journal of its own
            EXPECT_NE(journal.Path(), replaced);
            journal.Discard();
            if (!crash)
                journal.DropReplacedWork();
        }
        if (!crash) {
            EXPECT_FALSE(fs::exists(replaced));
            continue;
        }
        std::optional<LeftJournal> left = TakeLeftJournal(replaced);
        ASSERT_TRUE(left);
        EXPECT_EQ(RebuildLeftWork(*left).document.View(), "old work");
        left->file->Remove();
    }
}

// A file base: a small text keeps a copy, used when the file changed since;
// a large one is read back from its file, and a changed file then rebuilds
// nothing as it was, never wrong bytes: only on the file as it is now,
// when asked, which the rebuilt work says. Whether it changed is told from
// its identity at once, whatever the change kept (size and time); its text
// is checked when it is read.
TEST_F(JournalFile, ChangedFileBaseIsSaidAndNeverRestoredWrong)
{
    for (const std::size_t size : {std::size_t{100}, kBaseCopyLimit + 10}) {
        SCOPED_TRACE(size);
        const fs::path state = dir_ / ("state" + std::to_string(size));
        const fs::path file = Write("base" + std::to_string(size) + ".txt", std::string(size, 'a'));
        fs::path path;
        {
            Document document;
            RecoveryJournal journal(document, state);
            document.SetText(LoadTextFile(file).TakeBytes());
            document.MarkSaved();
            journal.SetFileBase(file);
            document.Replace(0, 0, "new", true);
            path = journal.Path();
        }
        const std::string work = "new" + std::string(size, 'a');
        {
            std::optional<LeftJournal> left = TakeLeftJournal(path);
            ASSERT_TRUE(left && left->Restorable());
            EXPECT_FALSE(left->base_changed);
            EXPECT_EQ(left->has_copy, size <= kBaseCopyLimit);
            EXPECT_EQ(RebuildLeftWork(*left).document.View(), work);
        }
        // The same size and time, another text: told at once.
        const fs::file_time_type time = fs::last_write_time(file);
        wexlor::testing::WaitForTheClockPast(file);
        Write(file.filename(), std::string(size, 'b'));
        fs::last_write_time(file, time);
        {
            std::optional<LeftJournal> left = TakeLeftJournal(path);
            ASSERT_TRUE(left);
            EXPECT_TRUE(left->base_changed);
            EXPECT_EQ(left->Restorable(), size <= kBaseCopyLimit);
        }
        Write(file.filename(), std::string(size + 1, 'b'));
        std::optional<LeftJournal> left = TakeLeftJournal(path);
        ASSERT_TRUE(left);
        EXPECT_TRUE(left->base_changed);
        EXPECT_EQ(left->Restorable(), size <= kBaseCopyLimit);
        if (size <= kBaseCopyLimit)
            EXPECT_EQ(RebuildLeftWork(*left).document.View(), work);
        else
            EXPECT_THROW(RebuildLeftWork(*left), FileError);
        // On the file as it is now: the steps made again on its text, in a
        // journal of their own over it; the left one goes.
        RebuiltWork on_now = RebuildLeftWork(*left, {}, RebuildBase::OnFileAsItIs);
        EXPECT_TRUE(on_now.on_changed_file);
        EXPECT_EQ(on_now.document.View(), "new" + std::string(size + 1, 'b'));
        fs::path new_path;
        {
            Document document;
            RecoveryJournal journal(document, state);
            EXPECT_EQ(journal.Restore(std::move(*left), std::move(on_now)), 1u);
            EXPECT_EQ(document.View(), "new" + std::string(size + 1, 'b'));
            EXPECT_FALSE(fs::exists(path));
            new_path = journal.Path();
        }  // the program dies again
        std::optional<LeftJournal> again = TakeLeftJournal(new_path);
        ASSERT_TRUE(again && again->Restorable() && !again->base_changed);
        EXPECT_EQ(RebuildLeftWork(*again).document.View(), "new" + std::string(size + 1, 'b'));
    }
}

// A left journal's work is rebuilt beside the window, told step by step
// and stopped at any report: stopped, the journal stays as it was.
TEST_F(JournalFile, RebuildingTellsHowFarItGotAndStops)
{
    const fs::path state = dir_ / "state";
    fs::path path;
    {
        Document document;
        RecoveryJournal journal(document, state);
        for (int k = 0; k < 20; ++k)
            document.Replace(document.Length(), 0, "ab", k % 3 == 0);
        path = journal.Path();
    }
    std::optional<LeftJournal> left = TakeLeftJournal(path);
    ASSERT_TRUE(left);
    std::size_t reports = 0;
    const std::string expected(RebuildLeftWork(*left, Progress([&](std::uint64_t, std::uint64_t) {
                                   ++reports;
                                   return true;
                               })).document.View());
    std::string typed;
    for (int k = 0; k < 20; ++k)
        typed += "ab";
    EXPECT_EQ(expected, typed);
    ASSERT_GE(reports, 20u);
    const std::uint64_t size = fs::file_size(path);
    for (std::size_t stop_at = 0; stop_at < reports; ++stop_at) {
        std::size_t told = 0;
        EXPECT_THROW(RebuildLeftWork(*left, Progress([&](std::uint64_t, std::uint64_t) { return told++ < stop_at; })),
                     Stopped);
    }
    EXPECT_EQ(fs::file_size(path), size);
}

#ifndef _WIN32
// The program killed at a moment it does not know while it works: the
// journal it left rebuilds the text of the last step it had told of (or of
// the one it was making).
TEST_F(JournalFile, KilledWorkIsRestored)
{
    std::mt19937 random(11);
    for (std::uint32_t run = 0; run < 10; ++run) {
        const fs::path state = dir_ / ("killed" + std::to_string(run));
        const std::string bytes = RandomScript(100 + run, 4000);
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(told[0]);
            wexlor::testing::RecordedWork work(state);
            wexlor::testing::Script script{bytes};
            while (!script.Done()) {
                work.Play(script);
                (void)::write(told[1], "s", 1);
            }
            ::pause();
        }
        ::close(told[1]);
        const std::size_t seen = KillAfter(child, told[0], 1 + random() % 600);

        // The same work, played here up to that step and the one after.
        wexlor::testing::RecordedWork again(dir_ / ("again" + std::to_string(run)));
        wexlor::testing::Script script{bytes};
        for (std::size_t k = 0; k < seen; ++k)
            again.Play(script);
        const std::string told_text(const_cast<Document&>(again.Text()).View());
        const std::size_t expected_told = again.Journal().ReplacedWorkKept() + again.Journal().Writing();
        const bool writing_told = again.Journal().Writing();
        again.Play(script);
        const std::string next_text(const_cast<Document&>(again.Text()).View());
        const std::size_t expected_next = again.Journal().ReplacedWorkKept() + again.Journal().Writing();
        const bool writing_next = again.Journal().Writing();

        // Its journals: the work's, if it had unsaved work, and those of
        // work its imports replaced.
        const std::vector<fs::path> left = LeftJournals(state);
        ASSERT_TRUE(left.size() == expected_told || left.size() == expected_next) << run;
        const bool current =
            (writing_told && left.size() == expected_told) || (writing_next && left.size() == expected_next);
        if (!current)
            continue;  // nothing unsaved then
        // One of them rebuilds the text of that step (or of the next).
        bool found = false;
        for (const fs::path& path : left) {
            std::optional<LeftJournal> taken = TakeLeftJournal(path);
            ASSERT_TRUE(taken) << run;
            if (!taken->content.has_base) {  // killed while it started
                EXPECT_FALSE(writing_told) << run;
                found = true;
                continue;
            }
            ASSERT_TRUE(taken->Restorable()) << run;
            EXPECT_EQ(taken->content.problem, "") << run;
            const std::string restored(RebuildLeftWork(*taken).document.View());
            found = found || restored == told_text || restored == next_text;
        }
        EXPECT_TRUE(found) << run << " after step " << seen;
    }
}

// A file whose name is GBK bytes (from an archive made on Chinese Windows)
// is journaled by those bytes and its work restored over it.
TEST_F(JournalFile, WorkOnAFileNamedInGbkIsRestored)
{
    const fs::path file = dir_ / "\xC4\xE3\xBA\xC3.txt";  // 你好.txt
    std::ofstream(file, std::ios::binary) << "base text";
    const fs::path state = dir_ / "gbk-state";
    fs::path left_path;
    {
        Document document;
        RecoveryJournal journal(document, state);
        document.SetText(std::string("base text"));
        journal.SetFileBase(file);
        document.Replace(0, 0, "x", true);
        journal.Sync();
        left_path = journal.Path();
    }  // the program dies
    std::optional<LeftJournal> taken = TakeLeftJournal(left_path);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->content.base.file, file.native());
    EXPECT_FALSE(taken->base_changed);
    Document document;
    RecoveryJournal journal(document, state);
    journal.Restore(std::move(*taken));
    EXPECT_EQ(document.View(), "xbase text");
}
#endif
