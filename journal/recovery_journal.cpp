#include "wexlor/recovery_journal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <system_error>

#include "journal_file.h"
#include "wexlor/textfile.h"

namespace wexlor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".wxjournal";

// Seconds since 1970 of a file's last change (0 when it cannot be told).
std::time_t LastWritten(const fs::path& path)
{
    std::error_code ec;
    const fs::file_time_type when = fs::last_write_time(path, ec);
    if (ec)
        return 0;
    // The file clock's own conversion: the same file time gives the same
    // seconds at every call (a conversion through the two clocks' "now"
    // wanders, and did across a second on Windows).
    const auto system =
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(when));
    return std::chrono::system_clock::to_time_t(system);
}

std::string NameBytes(const fs::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

fs::path NameOf(const std::string& bytes) { return fs::path(std::u8string(bytes.begin(), bytes.end())); }

// The text a file base began with, read from the file as it is now and
// its lines found: as the import makes it (up to a zero byte), or byte for
// byte (a saved file); none when neither is what it was.
std::optional<PreparedText> FileAsItWas(const JournalBase& base, const Progress& progress)
{
    try {
        const fs::path file = NameOf(base.file);
        PreparedText imported = Document::Prepare(
            ImportTextFile(file, progress.Part(0, 3), ZeroSearch::ByScan).text.TakeBytes(), progress.Part(1, 3));
        if (JournalChecksum(imported.View(), progress.Part(2, 3)) == base.checksum)
            return imported;
        std::string bytes = ReadTextFile(file).content;
        if (bytes.size() == base.file_size && JournalChecksum(bytes) == base.checksum)
            return Document::Prepare(std::move(bytes));
    } catch (const FileError&) {
        // gone, or unreadable: changed, as far as the journal can tell
    }
    return std::nullopt;
}

// A file base for the text of a file, whose identity is `identity` as it
// was read or written (none given: as it is now).
JournalBase FileBase(const fs::path& file, std::string_view text, std::uint64_t checksum,
                     std::optional<FileIdentity> identity)
{
    JournalBase base;
    base.kind = JournalBase::Kind::File;
    base.file = NameBytes(fs::absolute(file));
    base.identity = identity ? identity : IdentityOf(file);
    std::error_code ec;
    base.file_size = base.identity ? base.identity->size : fs::file_size(file, ec);
    base.file_time = static_cast<std::int64_t>(LastWritten(file));
    base.checksum = checksum;
    if (text.size() <= kBaseCopyLimit)
        base.text = std::string(text);
    return base;
}

// A name no other journal has: the time and a random number.
fs::path NewJournalName(const fs::path& folder)
{
    std::random_device random;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char name[64];
    std::snprintf(name, sizeof name, "unsaved-%llx-%08x%08x",
                  static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()),
                  random(), random());
    return folder / (std::string(name) + std::string(kSuffix));
}

}  // namespace

std::vector<fs::path> LeftJournals(const fs::path& folder)
{
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code ec;
    if (!journal_file::OwnFolder(folder))
        return {};  // a link, or another user's: nothing in it is the user's work
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() != fs::path(kSuffix) || !journal_file::OwnJournal(path) || JournalInUse(path))
            continue;
        std::error_code time;
        found.emplace_back(fs::last_write_time(path, time), path);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> paths;
    for (auto& entry : found)
        paths.push_back(std::move(entry.second));
    return paths;
}

std::optional<LeftJournal> TakeLeftJournal(const fs::path& path)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return std::nullopt;  // taken and dropped by another program meanwhile
    LeftJournal left;
    left.file = JournalWriter::TakeOver(path);
    if (!left.file)
        return std::nullopt;
    left.content = DecodeJournal(left.file->ReadAll());
    left.last_change = LastWritten(path);
    if (!left.content.has_base)
        return left;
    const JournalBase& base = left.content.base;
    left.has_copy = base.kind == JournalBase::Kind::Snapshot || JournalChecksum(base.text) == base.checksum;
    if (base.kind == JournalBase::Kind::File) {
        // Told by its identity, not by reading it (a large file takes
        // seconds): its text is checked when it is read, on restoring.
        // Journals written before the identity was recorded have its size
        // and time to the second.
        const fs::path file = NameOf(base.file);
        if (base.identity) {
            const std::optional<FileIdentity> now = IdentityOf(file);
            left.base_changed = !now || !now->SameFileKept(*base.identity);
        } else {
            std::error_code size_error;
            const std::uintmax_t size = fs::file_size(file, size_error);
            left.base_changed =
                size_error || size != base.file_size || static_cast<std::int64_t>(LastWritten(file)) != base.file_time;
        }
    }
    return left;
}

RebuiltWork RebuildLeftWork(const LeftJournal& left, const Progress& progress, RebuildBase how)
{
    if (!left.content.has_base)
        throw FileError("The recovery journal \"" + NameBytes(left.file->Path()) + "\" has no text to start from");
    const JournalBase& base = left.content.base;
    const Progress reading = progress.Part(0, 2);
    const Progress replaying = progress.Part(1, 2);
    RebuiltWork work;
    std::optional<PreparedText> text;
    if (base.kind == JournalBase::Kind::Snapshot) {
        text = Document::Prepare(base.text);
    } else if (how == RebuildBase::AsItWas) {
        if (!left.base_changed)
            text = FileAsItWas(base, reading);
        if (!text && left.has_copy)
            text = Document::Prepare(base.text);
        if (!text)
            throw FileError("The file \"" + base.file +
                            "\" has changed since the work began, and the recovery journal keeps no copy of it");
    } else {
        const fs::path file = NameOf(base.file);
        LoadedText loaded = ImportTextFile(file, reading.Part(0, 3), ZeroSearch::ByScan);
        PreparedText now = Document::Prepare(std::move(loaded.text).TakeBytes(), reading.Part(1, 3));
        work.new_base_ = FileBase(file, now.View(), JournalChecksum(now.View(), reading.Part(2, 3)), loaded.identity);
        work.on_changed_file = true;
        text = std::move(now);
    }
    {
        // The rebuilt document's history mirrored by a journal that writes
        // nothing, gone before the document is handed over.
        RecoveryJournal counting(work.document, {});
        counting.replaying_ = true;
        work.document.SetText(std::move(*text));  // the base, a file's text or a snapshot
        work.document.MarkSaved();
        counting.Reset();
        work.applied = ReplayJournal(left.content.steps, work.document, replaying);
        work.mirrored_undo_ = counting.mirrored_undo_;
        work.mirrored_redo_ = counting.mirrored_redo_;
        work.typing_open_ = counting.typing_open_;
    }
    return work;
}

// ---- the journal of the document --------------------------------------------

RecoveryJournal::RecoveryJournal(Document& document, fs::path folder) : document_(document), folder_(std::move(folder))
{
    base_.kind = JournalBase::Kind::Snapshot;
    base_.text = std::string(document_.View());
    document_.SetRecorder(this);
}

RecoveryJournal::~RecoveryJournal() { document_.SetRecorder(nullptr); }

void RecoveryJournal::Reset() noexcept
{
    mirrored_undo_ = 0;
    mirrored_redo_ = 0;
    typing_open_ = false;
}

void RecoveryJournal::SetFileBase(const fs::path& file) { SetFileBase(file, JournalChecksum(document_.View())); }

void RecoveryJournal::SetFileBase(const fs::path& file, std::uint64_t checksum, std::optional<FileIdentity> identity)
{
    Discard();
    base_ = FileBase(file, document_.View(), checksum, identity);
    failed_ = false;
}

fs::path RecoveryJournal::Path() const { return writer_ ? writer_->Path() : fs::path(); }
std::uint64_t RecoveryJournal::Size() const noexcept { return writer_ ? writer_->Size() : 0; }

std::string RecoveryJournal::TakeFailure()
{
    std::string failure;
    failure.swap(failure_);
    return failure;
}

void RecoveryJournal::Fail(const std::string& why) noexcept
{
    failed_ = true;
    try {
        failure_ = why;
    } catch (...) {
        // no memory for the words: the failure is still kept
    }
}

template <class MakeStep>
void RecoveryJournal::Write(MakeStep make) noexcept
{
    if (replaying_ || failed_)
        return;
    const bool fresh = !writer_;
    try {
        const JournalStep step = make();
        if (!writer_)
            writer_ = std::make_unique<JournalWriter>(NewJournalName(folder_), base_);
        writer_->Append(step);
    } catch (const std::exception& failure) {
        // The journal stays as far as it is whole (held: no other program
        // offers it while this one runs); nothing more is written. One
        // that holds no step of the work goes: no empty journal is left to
        // be told of at the next start.
        if (fresh && writer_) {
            writer_->Remove();
            writer_.reset();
        }
        Fail(failure.what());
    }
}

void RecoveryJournal::Sync() noexcept
{
    if (!writer_ || failed_)
        return;
    try {
        writer_->Sync();
    } catch (const std::exception& failure) {
        Fail(failure.what());
    }
}

void RecoveryJournal::DropReplacedWork() noexcept
{
    for (const std::unique_ptr<JournalWriter>& kept : kept_)
        kept->Remove();
    kept_.clear();
}

void RecoveryJournal::Discard() noexcept
{
    if (writer_) {
        writer_->Remove();
        writer_.reset();
    }
    Reset();
}

// ---- what the document tells ---------------------------------------------------

void RecoveryJournal::Replaced(std::size_t pos, std::size_t removed, std::string_view inserted, bool typing,
                               bool joined) noexcept
{
    Write([&] {
        JournalStep step;
        step.pos = pos;
        step.removed = removed;
        step.typing = typing;
        step.bytes = std::string(inserted);
        return step;
    });
    // Joined to the step before: the journal's history joins it too, or
    // (typing begun before the journal's start) makes a step of its own
    // while no step of the document's is the journal's (nothing mirrored).
    if (!joined)
        ++mirrored_undo_;
    mirrored_redo_ = 0;
    typing_open_ = typing;
}

void RecoveryJournal::TextSet(std::size_t old_length, const TextOrigin& origin) noexcept
{
    switch (origin.kind) {
    case TextOrigin::Kind::File:
        // A new base (SetFileBase follows): the work it replaced is kept.
        if (writer_) {
            try {
                writer_->Sync();
            } catch (const std::exception& failure) {
                Fail(failure.what());
            }
            try {
                kept_.push_back(std::move(writer_));
            } catch (...) {
                // no memory to keep it held: it stays on disk, to be offered
            }
            writer_.reset();
        }
        Reset();
        return;
    case TextOrigin::Kind::Command:
        Write([&] {
            JournalStep step;
            step.kind = JournalStep::Kind::Command;
            step.command = origin.command;
            step.source = origin.source;
            step.replacement = origin.replacement;
            return step;
        });
        break;
    case TextOrigin::Kind::Given:
        Write([&] {
            JournalStep step;
            step.removed = old_length;
            step.bytes = std::string(document_.View());
            return step;
        });
        break;
    }
    ++mirrored_undo_;
    mirrored_redo_ = 0;
    typing_open_ = false;
}

void RecoveryJournal::StepTaken(bool undo, const Document::Change& change) noexcept
{
    std::size_t& from = undo ? mirrored_undo_ : mirrored_redo_;
    std::size_t& to = undo ? mirrored_redo_ : mirrored_undo_;
    if (from > 0) {
        Write([&] {
            JournalStep step;
            step.kind = undo ? JournalStep::Kind::Undo : JournalStep::Kind::Redo;
            return step;
        });
        --from;
        ++to;
    } else {
        // A step the journal's history lacks: written as what it did, a new
        // step on top of the journal's history, which is then like none of
        // the document's.
        Write([&] {
            JournalStep step;
            step.pos = change.pos;
            step.removed = change.removed;
            step.bytes = document_.Bytes(change.pos, change.inserted);
            return step;
        });
        mirrored_undo_ = 0;
        mirrored_redo_ = 0;
    }
    typing_open_ = false;
}

void RecoveryJournal::TypingEnded() noexcept
{
    if (!typing_open_)
        return;
    Write([] {
        JournalStep step;
        step.kind = JournalStep::Kind::EndTyping;
        return step;
    });
    typing_open_ = false;
}

// ---- recovery ------------------------------------------------------------------

std::size_t RecoveryJournal::Restore(LeftJournal left)
{
    RebuiltWork work = RebuildLeftWork(left);
    return Restore(std::move(left), std::move(work));
}

std::size_t RecoveryJournal::Restore(LeftJournal left, RebuiltWork work)
{
    Discard();
    struct Replaying {
        bool& flag;
        ~Replaying() { flag = false; }
    } replaying{replaying_};
    try {
        replaying_ = true;
        document_.TakeOver(work.document);
        failed_ = false;
        mirrored_undo_ = work.mirrored_undo_;
        mirrored_redo_ = work.mirrored_redo_;
        typing_open_ = work.typing_open_;
        const bool whole = work.applied == left.content.steps.size();
        if (!work.on_changed_file && whole) {
            // Every step taken: written on after its last whole step.
            base_ = left.content.base;
            left.file->CutTo(left.content.ends[work.applied]);
            writer_ = std::move(left.file);
        } else {
            // A journal of its own (over the file as it is now, or the same
            // base when steps could not be taken), with the steps taken; the
            // left one goes once that is durable, and only when it holds no
            // step more: else it stays whole on disk (no longer held), to be
            // offered again, so that no step is ever dropped.
            base_ = work.on_changed_file ? work.new_base_ : left.content.base;
            writer_ = std::make_unique<JournalWriter>(NewJournalName(folder_), base_);
            for (std::size_t k = 0; k < work.applied; ++k)
                writer_->Append(left.content.steps[k]);
            writer_->Sync();
            if (whole)
                left.file->Remove();
        }
        return work.applied;
    } catch (const std::exception& failure) {
        // The document may hold part of the work: a journal written on from
        // here would lack the rest. The left journal stays whole on disk
        // (no longer held) for the next start; nothing more is written.
        Fail(failure.what());
        throw;
    }
}

}  // namespace wexlor
