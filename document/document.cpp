#include "wexlor/document.h"

#include <stdexcept>
#include <string>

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

}  // namespace

struct Document::Impl {
    detail::TextBuffer text;
    detail::LineIndex lines;
    detail::UndoHistory history;
    // Found as far as questions need them, from const accessors too.
    mutable detail::CharIndex chars{text};
    Watcher* watcher = nullptr;
    std::uint64_t version = 0;
    bool changing = false;

    template <class Mutate, class Prepare>
    void Change(std::size_t pos, std::size_t removed, Mutate mutate, Prepare prepare);
    template <class Mutate>
    void Change(std::size_t pos, std::size_t removed, Mutate mutate)
    {
        Change(pos, removed, mutate, [] {});
    }
};

// Every change of the text is made here, in one bracket (as an editing
// transaction): the watcher is told before it (the bytes to go are still
// there); `prepare` does what may fail before the text changes (the
// history's record); `mutate` changes the bytes; the line starts and the
// known character starts follow (built anew when the whole text was
// replaced, which also cuts it at a zero byte); then the watcher is told
// what happened. A change asked for from inside a notice is refused.
template <class Mutate, class Prepare>
void Document::Impl::Change(std::size_t pos, std::size_t removed, Mutate mutate, Prepare prepare)
{
    if (changing)
        throw std::logic_error("Document: a change was asked for while another was being made");
    struct Bracket {
        bool& changing;
        explicit Bracket(bool& flag) : changing(flag) { changing = true; }
        ~Bracket() { changing = false; }
    } bracket(changing);

    if (watcher)
        watcher->BeforeChange(pos, removed);
    prepare();
    ++version;
    const std::size_t old_length = text.size();
    const bool whole = pos == 0 && removed == old_length;
    const std::size_t kept = chars.BeforeChange(pos);
    mutate(text);
    if (whole) {
        chars.Forget();
        const auto* data = reinterpret_cast<const unsigned char*>(text.Contiguous());
        const std::size_t end = lines.Rebuild(data, text.size());
        if (end < text.size())  // a zero byte ends the text: what follows it goes
            text.Erase(end, text.size() - end);
    } else {
        const std::size_t inserted = text.size() - (old_length - removed);
        lines.Update(text, pos, removed, inserted);
        chars.AfterChange(kept, pos, removed, inserted);
    }
    if (watcher)
        watcher->AfterChange({pos, removed, text.size() - (old_length - removed)});
}

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

std::size_t Document::Length() const noexcept { return impl_->text.size(); }
std::uint64_t Document::Version() const noexcept { return impl_->version; }
void Document::SetWatcher(Watcher* watcher) noexcept { impl_->watcher = watcher; }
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

void Document::CheckInvariants() const
{
    impl_->lines.Check(impl_->text);
    impl_->chars.Check();
}

// ---- changes -----------------------------------------------------------------

void Document::Replace(std::size_t pos, std::size_t count, std::string_view text, bool typing)
{
    CheckRange("Replace", pos, count);
    text = text.substr(0, text.find('\0'));
    if (count == 0 && text.empty())
        return;
    Impl& d = *impl_;
    // What may fail for want of memory comes before the text changes: the
    // bytes to go, room for those to come, the history's record.
    std::string removed = count > 0 ? Bytes(pos, count) : std::string();
    d.text.MakeRoom(pos, text.size());
    d.Change(
        pos, count,
        [&](detail::TextBuffer& bytes) {
            bytes.Erase(pos, count);
            bytes.Insert(pos, text.data(), text.size());
        },
        [&] { d.history.Record(pos, std::move(removed), text.size(), typing); });
    d.history.Trim(Length());
}

void Document::SetText(std::string text)
{
    // The same text, or the same before a zero byte: nothing to do.
    const std::string_view now = View();
    if (std::string_view(text).substr(0, now.size()) == now && (text.size() == now.size() || text[now.size()] == '\0'))
        return;
    std::string old = Empty() ? std::string() : TakeAll();  // not copied
    // The history records what entered: the text is cut at a zero byte as it goes in.
    PutBack(0, std::move(text));
    impl_->history.Record(0, std::move(old), Length(), false);
    impl_->history.Trim(Length());
}

void Document::EndTyping() noexcept { impl_->history.EndTyping(); }

// ---- undo and redo -------------------------------------------------------------

// The whole text moves between the document and the history without a copy.
std::string Document::TakeAll()
{
    std::string bytes;
    impl_->Change(0, Length(), [&](detail::TextBuffer& text) { bytes = text.Take(); });
    return bytes;
}

std::string Document::TakeOut(std::size_t pos, std::size_t length)
{
    if (pos == 0 && length == Length())
        return TakeAll();
    std::string bytes = Bytes(pos, length);
    impl_->Change(pos, length, [&](detail::TextBuffer& text) { text.Erase(pos, length); });
    return bytes;
}

void Document::PutBack(std::size_t pos, std::string bytes)
{
    impl_->Change(pos, 0, [&](detail::TextBuffer& text) {
        if (text.size() == 0)
            text.Assign(std::move(bytes));
        else
            text.Insert(pos, bytes.data(), bytes.size());
    });
}

bool Document::CanUndo() const noexcept { return impl_->history.CanUndo(); }
bool Document::CanRedo() const noexcept { return impl_->history.CanRedo(); }
void Document::SetHistoryLimit(std::size_t bytes) noexcept { impl_->history.SetLimit(bytes); }
std::size_t Document::HistoryMemory() const noexcept { return impl_->history.Memory(); }

Document::Range Document::Undo()
{
    Range range;
    impl_->history.Undo([&](detail::UndoAction& a) {
        if (a.insertion) {
            a.bytes = TakeOut(a.pos, a.length);
            range = {a.pos, a.pos};
        } else {
            PutBack(a.pos, std::move(a.bytes));
            range = {a.pos, a.pos + a.length};
        }
    });
    return range;
}

Document::Range Document::Redo()
{
    Range range;
    impl_->history.Redo([&](detail::UndoAction& a) {
        if (a.insertion) {
            PutBack(a.pos, std::move(a.bytes));
            range = {a.pos, a.pos + a.length};
        } else {
            a.bytes = TakeOut(a.pos, a.length);
            range = {a.pos, a.pos};
        }
    });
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
