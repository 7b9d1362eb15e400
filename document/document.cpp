#include "wexlor/document.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "char_index.h"
#include "line_index.h"
#include "save_point.h"
#include "text_buffer.h"
#include "undo_history.h"

namespace wexlor {
namespace {

// How far back a character start is looked for from the bytes alone before
// the known character starts are asked: only a run of this many lead bytes
// (Chinese without a single ASCII byte or line break) needs them.
constexpr std::size_t kLookBack = 2048;

// Marks a change as being made for as long as it lives.
class Changing {
public:
    explicit Changing(bool& flag) noexcept : flag_(flag) { flag_ = true; }
    ~Changing() { flag_ = false; }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

private:
    bool& flag_;
};

// Whether a whole text a step of `kind` and `command` made has the line and
// character bounds of the text it was made from: a case map changes ASCII
// letters only, which are single characters or the trail bytes of pairs
// both before and after, and never lead bytes or line breaks.
bool KeepsBounds(TextOrigin::Kind kind, TextCommand command) noexcept
{
    return kind == TextOrigin::Kind::Command &&
           (command == TextCommand::UpperCase || command == TextCommand::LowerCase);
}

}  // namespace

struct Document::Impl {
    detail::TextBuffer text;
    detail::LineIndex lines;
    detail::UndoHistory history;
    // Found as far as questions need them, from const accessors too.
    mutable detail::CharIndex chars{text};
    Watcher* watcher = nullptr;
    Recorder* recorder = nullptr;
    std::uint64_t version = 0;
    bool changing = false;
    std::size_t freezes = 0;  // Freeze objects alive: no change is made
    // What a watcher threw during the operation: the operation completes
    // (its parts must stay in step), then this is thrown.
    std::exception_ptr watcher_failure;

    void RefuseChange() const
    {
        if (changing)
            throw std::logic_error("Document: a change was asked for while another was being made");
        if (freezes > 0)
            throw std::logic_error("Document: a change was asked for while work beside the window reads the text");
    }
    void TellBefore(std::size_t pos, std::size_t removed) noexcept;
    void TellAfter(const Change& change) noexcept;
    void RethrowWatcherFailure();
    template <class Mutate>
    void ChangePart(std::size_t pos, std::size_t removed, Mutate mutate);
    void SwapWhole(std::string& other, bool same_bounds = false);
    void SwapPrepared(PreparedText& prepared) noexcept;
};

// The watcher's notices: what it throws is kept and thrown once the
// operation is whole, so that the text, its lines and its history never
// fall out of step with each other.
void Document::Impl::TellBefore(std::size_t pos, std::size_t removed) noexcept
{
    if (!watcher)
        return;
    try {
        watcher->BeforeChange(pos, removed);
    } catch (...) {
        if (!watcher_failure)
            watcher_failure = std::current_exception();
    }
}

void Document::Impl::TellAfter(const Change& change) noexcept
{
    if (!watcher)
        return;
    try {
        watcher->AfterChange(change);
    } catch (...) {
        if (!watcher_failure)
            watcher_failure = std::current_exception();
    }
}

void Document::Impl::RethrowWatcherFailure()
{
    if (std::exception_ptr failure = std::exchange(watcher_failure, nullptr))
        std::rethrow_exception(failure);
}

// Both kinds of change are brackets (as editing transactions): the watcher
// is told before (the bytes to go are still there), the text changes, the
// line starts and the known character starts follow, the watcher is told
// what happened. Whatever may fail for want of memory is done before the
// text changes (room for the bytes and the line starts to come), or undone
// when it fails (a whole text's line starts), so a change is made whole or
// not at all. A change asked for from inside a notice is refused.

// A part of the text: `mutate` erases and inserts within room made before.
template <class Mutate>
void Document::Impl::ChangePart(std::size_t pos, std::size_t removed, Mutate mutate)
{
    const Changing bracket(changing);
    TellBefore(pos, removed);
    ++version;
    const std::size_t old_length = text.size();
    const std::size_t kept = chars.BeforeChange(pos);
    mutate(text);
    const std::size_t inserted = text.size() - (old_length - removed);
    lines.Update(text, pos, removed, inserted);
    chars.AfterChange(kept, pos, removed, inserted);
    TellAfter({pos, removed, inserted});
}

// The whole text and `other` trade places, without a copy: the text
// becomes what `other` held, cut at its first zero byte (what follows goes),
// and `other` gets the text there was. A failure leaves both as they were.
// `same_bounds`: the two differ only as a case map makes them differ (they
// hold no zero byte), so the line starts and the known character starts
// stay as they are.
void Document::Impl::SwapWhole(std::string& other, bool same_bounds)
{
    const Changing bracket(changing);
    const std::size_t old_length = text.size();
    same_bounds = same_bounds && other.size() == old_length;
    TellBefore(0, old_length);
    std::string old = text.Take();
    text.Assign(std::move(other));
    if (same_bounds) {
        ++version;
        other = std::move(old);
        TellAfter({0, old_length, text.size()});
        return;
    }
    try {
        const std::size_t end = lines.Rebuild(reinterpret_cast<const unsigned char*>(text.Contiguous()), text.size());
        if (end < text.size())  // a zero byte ends the text: what follows it goes
            text.Erase(end, text.size() - end);
    } catch (...) {
        other = text.Take();
        text.Assign(std::move(old));
        lines.Restore(reinterpret_cast<const unsigned char*>(text.Contiguous()), text.size());
        TellAfter({0, old_length, old_length});
        throw;
    }
    ++version;
    chars.Forget();
    other = std::move(old);
    TellAfter({0, old_length, text.size()});
}

// Takes over a prepared text and its line starts: nothing here allocates.
// The old text is in `prepared` afterwards.
void Document::Impl::SwapPrepared(PreparedText& prepared) noexcept
{
    const Changing bracket(changing);
    const std::size_t old_length = text.size();
    TellBefore(0, old_length);
    std::string old = text.Take();
    const bool same_bounds = KeepsBounds(prepared.origin_.kind, prepared.origin_.command) &&
                             prepared.end_ == old_length && prepared.text_.size() == old_length;
    text.Assign(std::move(prepared.text_));
    if (prepared.end_ < text.size())  // a zero byte ends the text: what follows it goes
        text.Erase(prepared.end_, text.size() - prepared.end_);
    lines.Adopt(std::move(prepared.starts_));
    ++version;
    if (!prepared.char_pos_.empty())
        chars.Adopt(std::move(prepared.char_pos_), std::move(prepared.char_index_));
    else if (!same_bounds)  // a case map leaves every character where it was
        chars.Forget();
    prepared.text_ = std::move(old);
    TellAfter({0, old_length, text.size()});
}

PreparedText::PreparedText() = default;
PreparedText::~PreparedText() = default;
PreparedText::PreparedText(PreparedText&&) noexcept = default;
PreparedText& PreparedText::operator=(PreparedText&&) noexcept = default;

PreparedText::LineBreakUse PreparedText::LineBreaks() const noexcept
{
    return {(break_kinds_ & kBreakCrLf) != 0, (break_kinds_ & kBreakLoneLf) != 0, (break_kinds_ & kBreakLoneCr) != 0};
}

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

std::size_t Document::Length() const noexcept { return impl_->text.size(); }
std::uint64_t Document::Version() const noexcept { return impl_->version; }
void Document::SetWatcher(Watcher* watcher) noexcept { impl_->watcher = watcher; }
void Document::SetRecorder(Recorder* recorder) noexcept { impl_->recorder = recorder; }
unsigned char Document::At(std::size_t pos) const noexcept
{
    return pos < Length() ? detail::ByteAt(impl_->text, pos) : 0;
}

// A stretch of bytes given to the public functions must lie in the text.
void Document::CheckRange(const char* what, std::size_t pos, std::size_t count) const
{
    if (pos > Length() || count > Length() - pos) {
        throw std::out_of_range(std::string("Document::") + what + ": bytes " + std::to_string(pos) + " to " +
                                std::to_string(pos + count) + " of a text of " + std::to_string(Length()));
    }
}

std::string Document::Bytes(std::size_t pos, std::size_t count) const
{
    CheckRange("Bytes", pos, count);
    std::string out(count, '\0');
    impl_->text.CopyOut(pos, count, out.data());
    return out;
}

std::string_view Document::View()
{
    const char* data = impl_->text.Contiguous();
    return {data, Length()};
}

Document::Freeze::Freeze(Document& document) : document_(document), text_(document.View())
{
    ++document_.impl_->freezes;
}

Document::Freeze::~Freeze() { --document_.impl_->freezes; }

bool Document::Frozen() const noexcept { return impl_->freezes > 0; }

void Document::CheckInvariants() const
{
    impl_->lines.Check(impl_->text);
    impl_->chars.Check();
    impl_->history.Check();
}

// ---- changes -----------------------------------------------------------------

void Document::Replace(std::size_t pos, std::size_t count, std::string_view text, bool typing)
{
    Impl& d = *impl_;
    d.RefuseChange();
    CheckRange("Replace", pos, count);
    text = text.substr(0, text.find('\0'));
    if (count == 0 && text.empty())
        return;
    // What needs memory comes before the text changes: the bytes to go,
    // room for those to come and for their line starts, the history's record.
    std::string removed = count > 0 ? Bytes(pos, count) : std::string();
    d.text.MakeRoom(pos, text.size());
    d.lines.MakeRoom(pos, detail::LineIndex::StartsBroughtBy(text));
    const bool joined = d.history.Record(pos, std::move(removed), text.size(), typing);
    d.ChangePart(pos, count, [&](detail::TextBuffer& bytes) {
        bytes.Erase(pos, count);
        bytes.Insert(pos, text.data(), text.size());
    });
    d.history.Trim(Length());
    if (d.recorder)
        d.recorder->Replaced(pos, count, text, typing, joined);
    d.RethrowWatcherFailure();
}

void Document::SetText(std::string text, const TextOrigin& origin)
{
    Impl& d = *impl_;
    d.RefuseChange();
    // The same text, or the same before a zero byte: nothing to do.
    const std::string_view now = View();
    if (std::string_view(text).substr(0, now.size()) == now && (text.size() == now.size() || text[now.size()] == '\0'))
        return;
    d.history.PrepareWhole(!Empty(), !text.empty() && text[0] != '\0', origin);
    try {
        d.SwapWhole(text);  // the old text, not copied, is in `text` now
    } catch (...) {
        d.history.AbandonWhole();
        throw;
    }
    const std::size_t old_length = text.size();
    d.history.CompleteWhole(std::move(text), Length());
    d.history.Trim(Length());
    if (d.recorder)
        d.recorder->TextSet(old_length, origin);
    d.RethrowWatcherFailure();
}

PreparedText Document::Prepare(std::string text, const Progress& progress, TextOrigin origin, CharStarts chars)
{
    PreparedText prepared;
    const bool count = chars == CharStarts::Now && !KeepsBounds(origin.kind, origin.command);
    const Progress lines = count ? progress.Part(0, 2) : progress;
    prepared.origin_ = std::move(origin);
    prepared.end_ = detail::LineIndex::Scan(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                            prepared.starts_, &prepared.break_kinds_, lines);
    if (count)
        detail::CharIndex::FindKnownStarts(std::string_view(text).substr(0, prepared.end_), prepared.char_pos_,
                                           prepared.char_index_, progress.Part(1, 2));
    progress.Tell(text.size(), text.size());
    prepared.text_ = std::move(text);
    return prepared;
}

void Document::SetText(PreparedText prepared)
{
    Impl& d = *impl_;
    d.RefuseChange();
    if (std::string_view(prepared.text_).substr(0, prepared.end_) == View())
        return;  // the same text: nothing to do
    d.history.PrepareWhole(!Empty(), prepared.end_ > 0, prepared.origin_);
    const std::size_t old_length = Length();
    d.SwapPrepared(prepared);  // the old text, not copied, is in `prepared` now
    d.history.CompleteWhole(std::move(prepared.text_), Length());
    d.history.Trim(Length());
    if (d.recorder)
        d.recorder->TextSet(old_length, prepared.origin_);
    d.RethrowWatcherFailure();
}

void Document::TakeOver(Document& rebuilt)
{
    Impl& d = *impl_;
    Impl& r = *rebuilt.impl_;
    d.RefuseChange();
    r.RefuseChange();
    const Changing bracket(d.changing);
    const std::size_t old_length = Length();
    d.TellBefore(0, old_length);
    std::string mine = d.text.Take();
    d.text.Assign(r.text.Take());
    r.text.Assign(std::move(mine));
    std::swap(d.lines, r.lines);
    std::swap(d.history, r.history);
    ++d.version;
    ++r.version;
    d.chars.Forget();
    r.chars.Forget();
    d.TellAfter({0, old_length, d.text.size()});
    d.RethrowWatcherFailure();
}

void Document::EndTyping() noexcept
{
    Impl& d = *impl_;
    if (!d.history.TypingOpen())
        return;
    d.history.EndTyping();
    if (d.recorder)
        d.recorder->TypingEnded();
}

// ---- undo and redo -------------------------------------------------------------

bool Document::CanUndo() const noexcept { return impl_->history.CanUndo(); }
bool Document::CanRedo() const noexcept { return impl_->history.CanRedo(); }
void Document::SetHistoryLimit(std::size_t bytes) noexcept { impl_->history.SetLimit(bytes); }
std::size_t Document::HistoryMemory() const noexcept { return impl_->history.Memory(); }

Document::Range Document::Undo() { return TakeStep(true); }

std::optional<Document::StepOrigin> Document::NextStepOrigin(bool undo) const noexcept
{
    const detail::UndoHistory& history = impl_->history;
    const detail::UndoHistory::Step step = undo ? history.StepToUndo() : history.StepToRedo();
    if (step.count == 0)
        return std::nullopt;
    const detail::UndoAction& first = history.At(step.first);
    return StepOrigin{first.origin, first.command};
}
Document::Range Document::Redo() { return TakeStep(false); }

Document::Range Document::TakeStep(bool undo)
{
    Impl& d = *impl_;
    d.RefuseChange();
    const detail::UndoHistory::Step step = undo ? d.history.StepToUndo() : d.history.StepToRedo();
    if (step.count == 0)
        return {};
    const std::size_t weight = d.history.WeightOf(step);
    const std::size_t length_before = Length();
    const Range range = Restore(step.first, step.count, undo);
    if (undo)
        d.history.Undone(step, weight);
    else
        d.history.Redone(step, weight);
    if (d.recorder) {
        // A step's actions all lie at one place (what went, then what came),
        // so what it did is one stretch: [range) now, where `removed` were.
        const std::size_t inserted = range.end - range.begin;
        d.recorder->StepTaken(undo, {range.begin, length_before + inserted - Length(), inserted});
    }
    d.RethrowWatcherFailure();
    return range;
}

// Takes a step of the history back (undo) or does it again: an insertion
// undone and a removal redone take their bytes out of the text into the
// action; the other two put the action's bytes back. A step is one or two
// actions (a removal, then an insertion at the same place). Whatever needs
// memory is done first, so the step is made whole or not at all: a whole
// text and the one that replaced it trade places; otherwise the bytes to
// take out are copied, and room is made for those to put back.
Document::Range Document::Restore(std::size_t first_action, std::size_t count, bool undo)
{
    Impl& d = *impl_;
    std::vector<detail::UndoAction*> actions;
    for (std::size_t k = 0; k < count; ++k)
        actions.push_back(&d.history.At(first_action + k));
    if (undo)
        std::reverse(actions.begin(), actions.end());
    auto takes_out = [undo](const detail::UndoAction& a) { return a.insertion == undo; };

    const detail::UndoAction& first = *actions.front();
    if (first.pos == 0 && takes_out(first) && first.length == Length() && Length() > 0) {
        // The whole text goes: the text the step puts in its place (if any) comes in one swap.
        std::string incoming;
        detail::UndoAction* comes = actions.size() == 2 ? actions[1] : nullptr;
        if (comes)
            incoming = std::move(comes->bytes);
        const detail::UndoAction& made_by = d.history.At(first_action);  // the step's origin is on its first
        try {
            d.SwapWhole(incoming, comes && KeepsBounds(made_by.origin, made_by.command));
        } catch (...) {
            if (comes)
                comes->bytes = std::move(incoming);
            throw;
        }
        actions.front()->bytes = std::move(incoming);
        return comes ? Range{0, Length()} : Range{0, 0};
    }
    if (first.pos == 0 && !takes_out(first) && Empty() && actions.size() == 1) {
        std::string incoming = std::move(actions.front()->bytes);
        try {
            d.SwapWhole(incoming);  // (an empty text comes back in `incoming`)
        } catch (...) {
            actions.front()->bytes = std::move(incoming);
            throw;
        }
        actions.front()->bytes = std::string();
        return {0, Length()};
    }

    std::vector<std::string> taken(actions.size());
    std::size_t starts = 0;
    for (std::size_t k = 0; k < actions.size(); ++k) {
        const detail::UndoAction& a = *actions[k];
        if (takes_out(a)) {
            taken[k] = Bytes(a.pos, a.length);
            starts += detail::LineIndex::StartsBroughtBy({});
        } else {
            d.text.MakeRoom(a.pos, a.bytes.size());
            starts += detail::LineIndex::StartsBroughtBy(a.bytes);
        }
    }
    d.lines.MakeRoom(first.pos, starts);  // the actions of a step are at one place
    Range range;
    for (std::size_t k = 0; k < actions.size(); ++k) {
        detail::UndoAction& a = *actions[k];
        if (takes_out(a)) {
            d.ChangePart(a.pos, a.length, [&](detail::TextBuffer& text) { text.Erase(a.pos, a.length); });
            a.bytes = std::move(taken[k]);
            range = {a.pos, a.pos};
        } else {
            d.ChangePart(a.pos, 0,
                         [&](detail::TextBuffer& text) { text.Insert(a.pos, a.bytes.data(), a.bytes.size()); });
            a.bytes = std::string();
            range = {a.pos, a.pos + a.length};
        }
    }
    return range;
}

// ---- the save point --------------------------------------------------------------

void Document::MarkSaved() noexcept { impl_->history.MarkSaved(); }
bool Document::Modified() const { return detail::DiffersFromSaved(*this, impl_->history); }

// ---- lines ---------------------------------------------------------------------

std::size_t Document::LineCount() const noexcept { return impl_->lines.Count(); }
std::size_t Document::LineStart(std::size_t line) const noexcept
{
    return line < LineCount() ? impl_->lines.Start(line) : Length();
}
std::string_view Document::LineBreak() const noexcept
{
    if (LineCount() < 2)
        return "\r\n";
    const std::size_t after = LineStart(1);  // right after the first break
    if (At(after - 1) == '\r')
        return "\r";  // a lone CR (an old Mac's lines)
    const bool crlf = after >= 2 && At(after - 2) == '\r';
    return crlf ? "\r\n" : "\n";
}

std::size_t Document::LineOf(std::size_t pos) const noexcept { return impl_->lines.LineOf(pos); }

std::size_t Document::LineEnd(std::size_t line) const noexcept
{
    if (line + 1 >= LineCount())
        return Length();
    const std::size_t next = LineStart(line + 1);
    // The break before the next line: LF (alone or after CR) or a lone CR.
    if (At(next - 1) == '\n' && next >= 2 && At(next - 2) == '\r')
        return next - 2;
    return next - 1;
}

// ---- characters ----------------------------------------------------------------

std::size_t Document::CharLength(std::size_t pos) const noexcept
{
    return detail::EditorCharLengthAt(impl_->text, pos);
}

std::size_t Document::PrevChar(std::size_t pos) const { return pos == 0 ? 0 : CharStartAtOrBefore(pos - 1); }

std::size_t Document::CharStartAtOrBefore(std::size_t pos) const
{
    if (pos == 0)
        return 0;
    if (pos >= Length())
        return Length();
    // A character start known at or before pos: the line's start when it
    // is near, else a byte after which a character surely starts, else the
    // nearest known character start.
    std::size_t known = LineStart(LineOf(pos));
    if (pos - known > kLookBack) {
        std::size_t i = pos;
        const std::size_t limit = pos - kLookBack;
        const detail::TextBuffer& text = impl_->text;
        for (; i > limit; --i) {
            const unsigned char before = detail::ByteAt(text, i - 1);
            if (!IsLeadByte(before) && StartsEditorCharAfter(before, detail::ByteAt(text, i)))
                break;  // (a run of lead bytes is passed reading each byte once)
        }
        known = i > limit ? i : impl_->chars.AtOrBefore(pos).pos;
    }
    std::size_t c = known;
    for (std::size_t next = NextChar(c); next <= pos; next = NextChar(c))
        c = next;
    return c;
}

std::size_t Document::CharIndex(std::size_t pos) const { return impl_->chars.IndexOf(pos); }
std::size_t Document::CharPosition(std::size_t index) const { return impl_->chars.PositionOf(index); }

}  // namespace wexlor
