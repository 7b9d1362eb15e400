#pragma once
// The recovery journal: what it takes to rebuild the document's unsaved
// work after a crash, a kill or a power cut, as vim's swap file and Kate's
// swap files keep it.
//
// A journal starts from a base, the text the work began with: the file it
// was imported from (named, with its size, its time and a checksum of the
// text the import made of it: the file itself is read again on recovery),
// or a snapshot of the text itself where there is no such file (typed from
// empty). Then each step of the work follows as it happens: bytes typed or
// removed at their positions, a command with its inputs (commands are
// deterministic functions of the text, so their results are never
// written), undo and redo. So its size is what the work changed, whatever
// the size of the text.
//
// On disk: the mark "WEXLORJ1", then records, each its payload's length
// (4 bytes), its kind (1 byte), the payload, and the XXH3 checksum of kind
// and payload (8 bytes); numbers are little-endian. A record that is torn
// (a power cut), cut short or fails its checksum ends the reading: what
// comes before it is whole and is restored, never half a record.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wexlor/document.h"
#include "wexlor/file_identity.h"
#include "wexlor/text_commands.h"

namespace wexlor {

// What the work began with.
struct JournalBase {
    enum class Kind : std::uint8_t { Snapshot = 1, File = 2 };
    Kind kind = Kind::Snapshot;
    // Snapshot: the text. File: a copy of it too when it is small (empty
    // otherwise), for when the file has changed since.
    std::string text;
    std::string file;  // File: the file's name, as the system spells it
    std::uint64_t file_size = 0;  // File: its size and modification time (seconds) when imported
    std::int64_t file_time = 0;
    std::uint64_t checksum = 0;  // File: JournalChecksum of the text imported from it
    // File: its whole identity when imported (journals written before it
    // was recorded have none: their file is told by size and time).
    std::optional<FileIdentity> identity;
    friend bool operator==(const JournalBase&, const JournalBase&) = default;
};

// One step of the work.
struct JournalStep {
    enum class Kind : std::uint8_t { Replace = 1, Command = 2, Undo = 3, Redo = 4, EndTyping = 5 };
    Kind kind = Kind::Replace;
    // Replace: at pos, `removed` bytes go and `bytes` come; `typing` joins
    // the step of undo before, as typing does.
    std::uint64_t pos = 0;
    std::uint64_t removed = 0;
    bool typing = false;
    std::string bytes;
    // Command: which one, and its inputs (Replace: `source` by `replacement`).
    TextCommand command = TextCommand::UpperCase;
    std::string source;
    std::string replacement;
    friend bool operator==(const JournalStep&, const JournalStep&) = default;
};

// The XXH3 (64 bits) checksum of bytes; with a progress, found a step at
// a time, told how far it got and stopped by it (Stopped is thrown).
std::uint64_t JournalChecksum(std::string_view bytes) noexcept;
std::uint64_t JournalChecksum(std::string_view bytes, const Progress& progress);

// The bytes a journal starts with (the mark and the base), and those one
// step appends.
std::string EncodeJournalStart(const JournalBase& base);
std::string EncodeJournalStep(const JournalStep& step);

// A journal read back: its base and its whole steps up to the first bad
// record. `problem` says why the reading ended early (empty when every
// byte was whole): a torn or cut record, a failed checksum, another version.
struct JournalContent {
    bool has_base = false;
    JournalBase base;
    std::vector<JournalStep> steps;
    // Where the base's record and each step's end in the bytes: ends[0]
    // for the base, ends[k + 1] for steps[k].
    std::vector<std::uint64_t> ends;
    std::string problem;
    bool other_version = false;  // a journal of a format this version does not know
};
JournalContent DecodeJournal(std::string_view bytes);

// Applies steps to a document that holds the base's text, as the window
// made them (a command's result goes in as one step of undo). Stops before
// the first step that cannot be what was done then (a position past the
// end, an undo with nothing to undo); returns how many were applied.
// A progress, if given, is told the steps taken of all and may stop it.
std::size_t ReplayJournal(const std::vector<JournalStep>& steps, Document& document, const Progress& progress = {});

// A journal being written: created private to the user (0600) and locked
// while this object lives, so that another program never takes it for the
// work of a program that died; each step is written at once (a kill loses
// nothing), made durable by Sync (a power cut loses what came after the
// last one). Failures throw FileError.
class JournalWriter {
public:
    JournalWriter(const std::filesystem::path& path, const JournalBase& base);
    // A journal left by a program that no longer runs, taken over (locked):
    // nullptr when a running program holds it.
    static std::unique_ptr<JournalWriter> TakeOver(const std::filesystem::path& path);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // The bytes written so far (of a journal taken over: those it has).
    std::string ReadAll() const;
    // What follows `size` goes (a torn record, steps that cannot be made
    // again); what is appended next follows there.
    void CutTo(std::uint64_t size);
    void Append(const JournalStep& step);
    // Syncs what was written since the last sync (nothing to do: no call).
    void Sync();
    // The work is saved or dropped: the journal goes.
    void Remove();
    const std::filesystem::path& Path() const noexcept { return path_; }
    std::uint64_t Size() const noexcept { return size_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool unsynced_ = false;
    JournalWriter() = default;
    void Write(std::string_view bytes);
};

// Whether a journal is being written by a running program (it is locked).
bool JournalInUse(const std::filesystem::path& path);
// A journal's bytes, as they are on disk (FileError when it cannot be read).
std::string ReadJournalBytes(const std::filesystem::path& path);

}  // namespace wexlor
