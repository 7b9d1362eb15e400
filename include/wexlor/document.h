#pragma once
// The document: the narrow bytes themselves, edited in place, with the
// starts of its lines, its characters as the editor shows them, and the
// history of its changes for undo and redo.
//
// Storage is a gap buffer (bytes in one block with a gap at the last edit
// point), as Scintilla keeps its text: typing and deleting in one place move
// only the gap, reading the whole text is a view of one block once the gap
// is at the end, and a whole new text (an import or a command's result) is
// taken over without a copy. A piece table would spare the copy of removed
// text for undo, but every read of the text would walk pieces; the commands
// read the whole text far more often than users undo.
//
// Line breaks are CR LF, a lone LF and a lone CR; each ends a line and is
// stored as the bytes it is. A character, as the caret moves over it, is a
// line break (CR LF counts as one), a lead byte of code page 936 with a
// trail byte (a pair, whether the code page assigns it or not), or else a
// single byte (a byte that is no character is one too).
// The text never holds a zero byte: a text given to it ends before its first.
//
// The document keeps its text and the changes of it; each concern it keeps
// in step is a part of its own (document/): the line starts (line_index),
// the known character starts (char_index), the history (undo_history) and
// the save point (save_point). Words and sentences are read from it by
// text_boundaries.h, the pieces laid out for the view by pieces.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wexlor/progress.h"
#include "wexlor/text_commands.h"

namespace wexlor {

// A selection in a document: where it was started (the anchor) and where
// the caret is, both at character starts; the bytes [Begin(), End()) are
// selected, none when the two are the same.
struct Selection {
    std::size_t anchor = 0;
    std::size_t caret = 0;
    std::size_t Begin() const noexcept { return anchor < caret ? anchor : caret; }
    std::size_t End() const noexcept { return anchor < caret ? caret : anchor; }
    bool Empty() const noexcept { return anchor == caret; }
    friend bool operator==(const Selection&, const Selection&) = default;
};

// What made a whole new text, told to the document's recorder with it, so
// that the recovery journal follows the document alone: a text given as it
// is (the default: pasted, dropped, typed in whole), a command of the table
// with its inputs (the journal writes the command, never its result), or
// the text of a file (an import: a new base).
struct TextOrigin {
    enum class Kind : std::uint8_t { Given, Command, File };
    Kind kind = Kind::Given;
    TextCommand command{};
    std::string source;
    std::string replacement;

    static TextOrigin OfCommand(TextCommand command, std::string_view source = {}, std::string_view replacement = {})
    {
        return {Kind::Command, command, std::string(source), std::string(replacement)};
    }
    static TextOrigin OfFile() { return {Kind::File, {}, {}, {}}; }
};

// A whole new text with the starts of its lines found already, which is
// what takes time in taking over a large text: made by Document::Prepare,
// which touches no document (it may run on any thread), then taken over by
// Document::SetText at once.
class PreparedText {
public:
    PreparedText();
    ~PreparedText();
    PreparedText(PreparedText&&) noexcept;
    PreparedText& operator=(PreparedText&&) noexcept;

    // The text as it will enter: up to its first zero byte.
    std::string_view View() const noexcept { return std::string_view(text_).substr(0, end_); }

    // Which line breaks the text uses, found as its lines were.
    struct LineBreakUse {
        bool crlf = false;
        bool lf = false;  // a lone LF
        bool cr = false;  // a lone CR
        friend bool operator==(const LineBreakUse&, const LineBreakUse&) = default;
    };
    LineBreakUse LineBreaks() const noexcept;

private:
    friend class Document;
    std::string text_;
    TextOrigin origin_;
    std::vector<std::size_t> starts_;
    // Known character starts found beside the window (empty: not found),
    // and the number of characters before each.
    std::vector<std::size_t> char_pos_;
    std::vector<std::size_t> char_index_;
    std::size_t end_ = 0;  // where the text ends: at its first zero byte, else its length
    unsigned break_kinds_ = 0;  // LineBreakKind bits
};

class Document {
public:
    Document();
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    // ---- the bytes --------------------------------------------------------
    // Stretches of bytes past the end are refused (std::out_of_range, by
    // Bytes and Replace); single positions past it read as the end (At
    // gives 0, a line past the last starts at the end).
    std::size_t Length() const noexcept;
    bool Empty() const noexcept { return Length() == 0; }
    unsigned char At(std::size_t pos) const noexcept;
    std::string Bytes(std::size_t pos, std::size_t count) const;
    // The whole text as one block, valid until the next change.
    std::string_view View();
    // Counts every change; equal counts mean equal text.
    std::uint64_t Version() const noexcept;

    // ---- read on another thread -------------------------------------------
    // While a Freeze lives, the text is one block that stays where it is
    // (the gap moved out of it once, at the start), so another thread may
    // read Text() meanwhile: every change of the text (Replace, SetText,
    // Undo, Redo) is refused with std::logic_error, and View() moves
    // nothing. What changes no byte (EndTyping, MarkSaved, the queries)
    // goes on as ever. Freezes nest.
    class Freeze {
    public:
        explicit Freeze(Document& document);
        ~Freeze();
        Freeze(const Freeze&) = delete;
        Freeze& operator=(const Freeze&) = delete;
        std::string_view Text() const noexcept { return text_; }

    private:
        Document& document_;
        std::string_view text_;
    };
    bool Frozen() const noexcept;

    // ---- changes (each one step of undo unless typed on) ------------------
    // Replaces [pos, pos + count) by `text`. `typing` joins the change to
    // the step before when it continues it (typed characters, Backspace or
    // Delete held down), as editors group typing.
    void Replace(std::size_t pos, std::size_t count, std::string_view text, bool typing = false);
    // The whole text becomes `text`, taken over without a copy; one step of
    // undo, told to the recorder with `origin`, what made it. Nothing
    // happens (undo included) when the text is already that.
    void SetText(std::string text, const TextOrigin& origin = {});
    // The same for a prepared text (its origin given to Prepare); its line
    // starts are taken over, not looked for again. The text is empty
    // afterwards.
    void SetText(PreparedText text);
    // Takes over the text, lines, undo history and save point of `rebuilt`
    // (a document made beside the window: a recovered work), as one whole
    // change told to the watcher; the recorder is not told (it takes the
    // rebuilt work's state itself). `rebuilt` is left with this document's
    // old text.
    void TakeOver(Document& rebuilt);
    // When the characters of a whole new text are counted: when first asked
    // (a screen reader's first count, on the window's thread), or now, with
    // its lines (for a text that enters while a reader listens). A case map
    // keeps the starts known of the text it was made from, so none are
    // counted for it.
    enum class CharStarts { WhenAsked, Now };
    // A progress, if given, is told how far the scan of its lines (and its
    // characters) got and may stop it (Stopped is thrown).
    // `origin` says what made the text (told to the recorder when it enters).
    static PreparedText Prepare(std::string text, const Progress& progress = {}, TextOrigin origin = {},
                                CharStarts chars = CharStarts::WhenAsked);
    // The next change starts a step of its own (the caret moved meanwhile).
    void EndTyping() noexcept;

    // ---- undo and redo ----------------------------------------------------
    bool CanUndo() const noexcept;
    bool CanRedo() const noexcept;
    // Undo or redo one step; the range of the text it restored or changed
    // last, for the caret and the selection. Nothing when there is no step.
    // A change, undo or redo that fails (memory) leaves everything as it
    // was: the text, its lines, the history, the save point.
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    Range Undo();
    Range Redo();
    // What made the step Undo (or Redo) would take: an edit (Given: typing,
    // pasting, deleting), a file's text, or a command (`command`); none
    // when there is no step. Strings of a command are not kept.
    struct StepOrigin {
        TextOrigin::Kind kind = TextOrigin::Kind::Given;
        TextCommand command{};
    };
    std::optional<StepOrigin> NextStepOrigin(bool undo) const noexcept;
    // The history keeps the removed text of its steps; when the memory it
    // takes grows past this many bytes (and past twice the text), the oldest
    // steps go, one step always stays. 256 MiB unless set.
    void SetHistoryLimit(std::size_t bytes) noexcept;
    // The memory the history takes: its records and the storage of the
    // texts they hold (not only their bytes).
    std::size_t HistoryMemory() const noexcept;

    // ---- the save point ---------------------------------------------------
    // The text as it is now is the saved one (after an import or a save).
    void MarkSaved() noexcept;
    // Whether the text differs from the saved one. Undo or redo back to it
    // and a change taken back by hand (a character typed and erased) leave
    // it unchanged; a change of more than 16 MB and a save point the history
    // no longer reaches (a change after undoing past it, old steps dropped)
    // count as changes, whatever the text.
    bool Modified() const;

    // ---- lines ------------------------------------------------------------
    std::size_t LineCount() const noexcept;
    std::size_t LineStart(std::size_t line) const noexcept;
    // Where the line's text ends: at its line break, or at the end.
    std::size_t LineEnd(std::size_t line) const noexcept;
    std::size_t LineOf(std::size_t pos) const noexcept;

    // The line break Enter types: the text's first line break (a lone LF,
    // a lone CR, or CR LF), CR LF in a text without breaks.
    std::string_view LineBreak() const noexcept;

    // ---- characters (the editor's: see EditorCharTakesTwo) ---------------
    // Bytes of the character that starts at pos (0 at the end).
    std::size_t CharLength(std::size_t pos) const noexcept;
    std::size_t NextChar(std::size_t pos) const noexcept { return pos + CharLength(pos); }
    // The start of the character before the one at pos.
    std::size_t PrevChar(std::size_t pos) const;
    // The character start at or before pos.
    std::size_t CharStartAtOrBefore(std::size_t pos) const;
    // No position.
    static constexpr std::size_t npos = std::string_view::npos;

    // ---- characters by number (as screen readers count them) -------------
    // How many characters lie before pos (a character that starts before it
    // counts); the start of character number `index` (the length past the
    // last). Found from known character starts kept every 1 KB, so a nearby
    // answer costs a short walk; a change keeps the known starts behind it, moved.
    std::size_t CharIndex(std::size_t pos) const;
    std::size_t CharPosition(std::size_t index) const;

    // ---- change notices ---------------------------------------------------
    // What a change does: at pos, `removed` bytes went and `inserted` came.
    struct Change {
        std::size_t pos = 0;
        std::size_t removed = 0;
        std::size_t inserted = 0;
    };
    // Told of every change of the text, typing, commands, undo and redo
    // alike: before it (the bytes to go are still there) and after it.
    class Watcher {
    public:
        virtual void BeforeChange(std::size_t pos, std::size_t removed) = 0;
        virtual void AfterChange(const Change& change) = 0;

    protected:
        ~Watcher() = default;
    };
    // One watcher at a time; a change asked for from inside a notice is
    // refused (std::logic_error), as the change being told is not over.
    void SetWatcher(Watcher* watcher) noexcept;

    // Told of each change once it is made, as it was asked for, so that it
    // can be made again on the same text (the recovery journal): a Replace
    // (`joined` when it joined the step of undo before), a whole new text
    // (`old_length`: the length of the text it replaced; `origin`: what made
    // it), a step undone or
    // redone (`change`: what it did, as one stretch of the text), and the
    // end of typing while typing was open. A recorder fails nothing: what
    // goes wrong in it is its own to keep.
    class Recorder {
    public:
        virtual void Replaced(std::size_t pos, std::size_t removed, std::string_view inserted, bool typing,
                              bool joined) noexcept = 0;
        virtual void TextSet(std::size_t old_length, const TextOrigin& origin) noexcept = 0;
        virtual void StepTaken(bool undo, const Change& change) noexcept = 0;
        virtual void TypingEnded() noexcept = 0;

    protected:
        ~Recorder() = default;
    };
    // One recorder at a time (none: nullptr).
    void SetRecorder(Recorder* recorder) noexcept;

    // Throws std::logic_error unless everything the document keeps about
    // its text (line starts, known character starts) agrees with the text
    // and the history's count of its memory with what it holds; for tests
    // and fuzzers, after each step.
    void CheckInvariants() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;

    void CheckRange(const char* what, std::size_t pos, std::size_t count) const;
    Range TakeStep(bool undo);
    Range Restore(std::size_t first, std::size_t count, bool undo);
};

}  // namespace wexlor
