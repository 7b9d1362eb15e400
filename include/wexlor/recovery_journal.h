#pragma once
// The recovery journal of the document as the user works on it, and the
// journals that programs which died left behind (wexlor/journal.h has the
// journal itself).
//
// RecoveryJournal records the document's changes as the document tells
// them (Document::Recorder). Nothing is written while the text is what was
// last imported or saved: the first change after that starts a journal
// over that base, each change after it is appended at once, Sync makes them
// durable (the window calls it once a second), and a save, an import or
// dropping the work removes it.
//
// Undo and redo are written as steps where the journal's own history can
// take them again: it knows the steps made since its start, not those
// before (the import itself, work before the last save). An undo or redo
// that reaches further is written as the change it made. So the document a
// journal rebuilds has the text and, for the journal's steps, the same
// undo and redo as the one that wrote it.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wexlor/document.h"
#include "wexlor/journal.h"

namespace wexlor {

// A text this small is kept in a file base too, so that its work can be
// rebuilt when the file changes later.
constexpr std::size_t kBaseCopyLimit = std::size_t{4} << 20;

// A journal a program left when it died (it no longer holds it), taken
// over: locked so that no other program offers it meanwhile. Told from
// the journal alone, without reading its base file.
struct LeftJournal {
    std::unique_ptr<JournalWriter> file;
    JournalContent content;
    std::time_t last_change = 0;  // when it was last written
    // A file base whose file is gone or no longer has the identity it had
    // (its text is checked once more when it is read, on restoring).
    bool base_changed = false;
    // The journal holds its base's text: a snapshot, or a small file's copy.
    bool has_copy = false;
    // Whether its work can be rebuilt as it was: its base is the file as it
    // was, or the journal's copy of it.
    bool Restorable() const noexcept { return content.has_base && (!base_changed || has_copy); }
};

// How a left journal's base is had: as it was (the file checked, else the
// journal's copy), or, when neither can be had, the file as it is now,
// with the steps made again on it (vim's recovery does so too): the user
// is told that the result may differ from the work.
enum class RebuildBase { AsItWas, OnFileAsItIs };

// A left journal's work rebuilt in a document of its own (beside the
// window), to be taken over by RecoveryJournal::Restore.
class RebuiltWork {
public:
    Document document;
    std::size_t applied = 0;  // the journal's steps taken
    // How the work was rebuilt: on the file as it is now (OnFileAsItIs),
    // whose text differs from the one the work began with.
    bool on_changed_file = false;

private:
    friend class RecoveryJournal;
    friend RebuiltWork RebuildLeftWork(const LeftJournal&, const Progress&, RebuildBase);
    // The journal's history against the rebuilt document's.
    std::size_t mirrored_undo_ = 0;
    std::size_t mirrored_redo_ = 0;
    bool typing_open_ = false;
    JournalBase new_base_;  // on_changed_file: the file as it is now
};

// Rebuilds a left journal's work: its base read (a file base is read and
// checked against the checksum of its text) and its steps replayed, told to
// `progress` and stopped by it (Stopped). Throws FileError when the base
// cannot be had as it was (the file changed, the journal has no copy).
RebuiltWork RebuildLeftWork(const LeftJournal& left, const Progress& progress = {},
                            RebuildBase base = RebuildBase::AsItWas);

// The journals in `folder` that no running program holds, the newest
// first: only in a real folder of the user's own (not a link), only
// regular files of the user's own that others cannot write.
std::vector<std::filesystem::path> LeftJournals(const std::filesystem::path& folder);
// Takes one over and reads it (std::nullopt: a program holds it, or it is
// gone). Throws FileError when it cannot be read.
std::optional<LeftJournal> TakeLeftJournal(const std::filesystem::path& path);

class RecoveryJournal final : private Document::Recorder {
public:
    // Records the changes of `document` into a journal in `folder`, named
    // for this program; the text now (empty, as a rule) is the base.
    RecoveryJournal(Document& document, std::filesystem::path folder);
    // Stops recording; a journal written stays on disk (the work is not
    // saved): Discard removes it.
    ~RecoveryJournal();
    RecoveryJournal(const RecoveryJournal&) = delete;
    RecoveryJournal& operator=(const RecoveryJournal&) = delete;

    // The text now is the file's (imported from it or saved to it): it is
    // the base, and the journal so far goes.
    void SetFileBase(const std::filesystem::path& file);
    // The same with the text's JournalChecksum found already (beside the
    // window, for a large text) and the file's identity as it was read or
    // written (none: taken now).
    void SetFileBase(const std::filesystem::path& file, std::uint64_t checksum,
                     std::optional<FileIdentity> identity = std::nullopt);
    // Makes what was written durable.
    void Sync() noexcept;
    // The work is dropped or saved: the journal goes, until the next change.
    void Discard() noexcept;
    // Unsaved work that a new base (an import) replaced is not dropped: its
    // journal stays on disk, held while this object lives (its work is in
    // the document's undo history), so that a crash leaves it to be offered.
    // The program ends as it should: they go.
    void DropReplacedWork() noexcept;
    std::size_t ReplacedWorkKept() const noexcept { return kept_.size(); }

    // Takes over a left journal's rebuilt work as the document (its base,
    // then its steps up to the first that could not be taken) and goes on
    // writing in that journal (work rebuilt on the file as it is now: in a
    // new journal over that file, the left one removed); how many of its
    // steps were taken. When a step could not be taken, the work taken goes
    // on in a new journal and the left one stays whole on disk, no longer
    // held, to be offered again: no step is ever dropped. When taking it over fails (memory), the failure is
    // thrown, the left journal stays on disk as it was and nothing more is
    // written.
    std::size_t Restore(LeftJournal left, RebuiltWork work);
    // Both at once: RebuildLeftWork, then Restore.
    std::size_t Restore(LeftJournal left);

    // Whether a journal is being written, its file and its size.
    bool Writing() const noexcept { return writer_ != nullptr; }
    std::filesystem::path Path() const;
    std::uint64_t Size() const noexcept;
    // Why writing the journal failed, once (empty: it has not). Writing
    // stops until the next base.
    std::string TakeFailure();
    // Whether the work is kept: false from a failure until the next base.
    bool Keeping() const noexcept { return !failed_; }

private:
    friend RebuiltWork RebuildLeftWork(const LeftJournal&, const Progress&, RebuildBase);
    void Replaced(std::size_t pos, std::size_t removed, std::string_view inserted, bool typing,
                  bool joined) noexcept override;
    void TextSet(std::size_t old_length, const TextOrigin& origin) noexcept override;
    void StepTaken(bool undo, const Document::Change& change) noexcept override;
    void TypingEnded() noexcept override;

    // Appends the step `make` makes, starting the journal first when there
    // is none; nothing while replaying or after a failure.
    template <class MakeStep>
    void Write(MakeStep make) noexcept;
    void Fail(const std::string& why) noexcept;
    void Reset() noexcept;

    Document& document_;
    std::filesystem::path folder_;
    std::filesystem::path path_;
    JournalBase base_;
    std::unique_ptr<JournalWriter> writer_;
    std::vector<std::unique_ptr<JournalWriter>> kept_;  // work replaced by an import
    bool replaying_ = false;
    bool failed_ = false;
    std::string failure_;
    // The journal's own history against the document's: how many of the
    // steps the document can undo (from the last) and redo (from the next)
    // the journal's history has too, and whether typing is open in it.
    std::size_t mirrored_undo_ = 0;
    std::size_t mirrored_redo_ = 0;
    bool typing_open_ = false;
};

}  // namespace wexlor
