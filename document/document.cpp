#include "wexlor/document.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cp936_tables.h"
#include "gap_buffer.h"
#include "partitioning.h"
#include "simd.h"
#include "wexlor/codepage936.h"

namespace wexlor {
namespace {

// Whether the two bytes are a character of code page 936.
bool IsAssignedPair(unsigned char lead, unsigned char trail) noexcept
{
    return IsLeadByte(lead) && trail >= 0x40 && cp936::kDoubleToUnit[(lead - 0x81) * 192 + (trail - 0x40)] != 0;
}

// Whether a character that starts with byte b takes the next byte too: CR
// LF, or an assigned pair; every other character is a single byte.
bool TakesTwo(unsigned char b, unsigned char next) noexcept
{
    return b < 0x80 ? b == '\r' && next == '\n' : IsAssignedPair(b, next);
}

// Characters counted from bytes[0] (a character start) until the first
// start at or past `goal`, where bytes[0, n) is what there is (n > goal, or
// the text ends at n): where the counting ends, and how many it counted.
struct Counted {
    std::size_t end;
    std::size_t count;
};
Counted CountCharacters(const unsigned char* bytes, std::size_t n, std::size_t goal) noexcept
{
    std::size_t i = 0;
    std::size_t count = 0;
    while (i < goal) {
        i += i + 1 < n && TakesTwo(bytes[i], bytes[i + 1]) ? 2 : 1;
        ++count;
    }
    return {i, count};
}

// Line starts of text[from, to) (positions after a break) of a text of
// `length` bytes, appended to `starts`; returns where the text ends: at its
// first zero byte in the range, else `to`. Blocks of 64 bytes are judged by
// bit masks: a line starts after every LF, and after every CR whose next
// byte is not an LF.
std::size_t ScanLineStarts(const unsigned char* text, std::size_t from, std::size_t to, std::size_t length,
                           std::vector<std::size_t>& starts)
{
    std::size_t i = from;
    starts.reserve(starts.size() + (to - from) / 28);  // lines of some 30 bytes: room for all of them at once
    for (; i + 64 <= to; i += 64) {
        std::uint64_t lf = 0;
        std::uint64_t cr = 0;
        std::uint64_t zero = 0;
        simd::LineBreakMasks64(text + i, lf, cr, zero);
        if (zero != 0)
            break;  // the rest byte by byte, up to the zero byte
        if ((lf | cr) == 0)
            continue;
        const std::uint64_t next_is_lf = (lf >> 1) | (i + 64 < length && text[i + 64] == '\n' ? 1ull << 63 : 0);
        for (std::uint64_t after = lf | (cr & ~next_is_lf); after != 0; after &= after - 1)
            starts.push_back(i + static_cast<unsigned>(std::countr_zero(after)) + 1);
    }
    for (; i < to; ++i) {
        const unsigned char b = text[i];
        if (b == 0)
            return i;
        if (b == '\n' || (b == '\r' && (i + 1 >= length || text[i + 1] != '\n')))
            starts.push_back(i + 1);
    }
    return to;
}

// Texts from this size on are scanned in two halves at once: reading tens
// of megabytes is bound by memory, and a second core reads too.
constexpr std::size_t kScanInTwo = std::size_t{8} << 20;

// How close together the known character starts of long lines lie.
constexpr std::size_t kCheckpointGap = 1024;
// How far back a character start is looked for before they are used: only
// a run of this many lead bytes (Chinese without a single ASCII byte or
// line break) needs them.
constexpr std::size_t kLookBack = 2048;

// One change in the history. Insertions hold their bytes only while undone,
// removals only while done: the other times the bytes are in the text.
struct Action {
    bool insertion;
    bool step_start;  // the first change of a step of undo
    std::size_t pos;
    std::size_t length;
    std::string bytes;
};

}  // namespace

// A known character start and how many characters lie before it.
struct Document::Checkpoint {
    std::size_t pos;
    std::size_t index;
};

struct Document::Impl {
    detail::GapBuffer<std::string> text;
    detail::Partitioning lines;
    // A deque: the oldest steps go from its front without moving the others
    // (moving a string into an emptied one would keep that one's storage).
    std::deque<Action> history;
    std::size_t done = 0;  // history[0, done) is in the text
    // The history's place of the text last saved: what `done` was then;
    // kLost once the history no longer reaches it.
    std::size_t saved = 0;
    static constexpr std::size_t kLost = ~std::size_t{0};
    // A change ends what could be redone, and with it a save point there.
    void DropRedo()
    {
        if (saved != kLost && saved > done)
            saved = kLost;
        history.resize(done);
    }
    // Known character starts, every kCheckpointGap bytes or so, and how many
    // characters lie before each: two partitions that move together (the
    // k-th start of one goes with the k-th number of the other). Computed as
    // far as a look back or an index needs them, and kept across changes
    // with the pending steps of a partition, so that a change near the start
    // of a large text moves none of them at once.
    struct KnownStarts {
        detail::Partitioning pos;
        detail::Partitioning index;
        std::size_t Count() const noexcept { return pos.Count(); }
        Checkpoint At(std::size_t k) const noexcept { return {pos.Start(k), index.Start(k)}; }
        // The number of the first known start at or after p (the text's
        // start, number 0, always stays and is never counted).
        std::size_t FirstFrom(std::size_t p) const noexcept { return p == 0 ? 1 : pos.PartOf(p - 1) + 1; }
        void Insert(std::size_t k, Checkpoint c)
        {
            pos.Insert(k, c.pos);
            index.Insert(k, c.index);
        }
        void Erase(std::size_t k)
        {
            pos.Erase(k);
            index.Erase(k);
        }
        void Forget()
        {
            pos.Assign({0});
            index.Assign({0});
        }
    };
    mutable KnownStarts known;
    Document::Watcher* watcher = nullptr;

    unsigned char At(std::size_t pos) const noexcept { return static_cast<unsigned char>(text[pos]); }
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

std::size_t Document::Length() const noexcept { return impl_->text.size(); }
void Document::SetWatcher(Watcher* watcher) noexcept { impl_->watcher = watcher; }
unsigned char Document::At(std::size_t pos) const noexcept { return pos < Length() ? impl_->At(pos) : 0; }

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

// ---- changes -----------------------------------------------------------------

void Document::Edit(std::size_t pos, std::size_t count, std::string_view text)
{
    Impl& d = *impl_;
    if (d.watcher)
        d.watcher->BeforeChange(pos, count);
    ++version_;
    // Known character starts before pos stay as they are; those from pos on
    // may have moved or gone (the byte at pos may now pair with the one
    // before it), and are checked once the change is made.
    const std::size_t later = d.known.FirstFrom(pos);

    if (pos == 0 && count == Length()) {  // the whole text: build the lines anew
        d.known.Forget();
        d.text.Erase(0, count);
        d.text.Insert(0, text.data(), text.size());
        RebuildLines();
        if (d.watcher)
            d.watcher->AfterChange({pos, count, Length()});
        return;
    }
    // A line start s depends on the bytes s - 1 and s: the starts in
    // [pos, pos + count] go and those in [pos, pos + text.size()] are found
    // anew; the ones behind move along.
    const std::size_t first_possible = std::max<std::size_t>(pos, 1);
    std::size_t line = d.lines.PartOf(first_possible);
    if (d.lines.Start(line) < first_possible)
        ++line;
    while (line < d.lines.Count() && d.lines.Start(line) <= pos + count)
        d.lines.Erase(line);

    d.text.Erase(pos, count);
    d.text.Insert(pos, text.data(), text.size());
    d.lines.Shift(line - 1, static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(count));

    const std::size_t end = std::min(pos + text.size() + 1, Length() + 1);
    for (std::size_t s = first_possible; s < end; ++s) {
        const unsigned char b = d.At(s - 1);
        if (b == '\n' || (b == '\r' && (s == Length() || d.At(s) != '\n')))
            d.lines.Insert(line++, s);
    }
    KeepCheckpoints(later, pos, count, text.size());
    if (d.watcher)
        d.watcher->AfterChange({pos, count, text.size()});
}

void Document::RebuildLines()
{
    const auto* data = reinterpret_cast<const unsigned char*>(impl_->text.Contiguous());
    const std::size_t length = Length();
    std::vector<std::size_t> starts = impl_->lines.TakeStorage();
    starts.push_back(0);
    std::size_t end = length;
    if (length < kScanInTwo) {
        end = ScanLineStarts(data, 0, length, length, starts);
    } else {
        const std::size_t middle = (length / 2) & ~std::size_t{63};
        std::vector<std::size_t> second;
        std::size_t second_end = length;
        std::thread helper([&] { second_end = ScanLineStarts(data, middle, length, length, second); });
        const std::size_t first_end = ScanLineStarts(data, 0, middle, length, starts);
        helper.join();
        if (first_end < middle) {
            end = first_end;
        } else {
            starts.insert(starts.end(), second.begin(), second.end());
            end = second_end;
        }
    }
    if (end < length)  // a zero byte ends the text: what follows it goes
        impl_->text.Erase(end, Length() - end);
    impl_->lines.Assign(std::move(starts));
}

void Document::Replace(std::size_t pos, std::size_t count, std::string_view text, bool typing)
{
    CheckRange("Replace", pos, count);
    text = text.substr(0, text.find('\0'));
    if (count == 0 && text.empty())
        return;
    Impl& d = *impl_;
    d.DropRedo();
    const bool join = typing && typing_open_ && d.done > 0;
    Action* last = join ? &d.history[d.done - 1] : nullptr;
    if (last && count == 0 && last->insertion && last->pos + last->length == pos) {
        last->length += text.size();  // typed on
    } else if (last && text.empty() && !last->insertion && last->pos == pos + count) {
        last->bytes.insert(0, Bytes(pos, count));  // Backspace held down
        last->pos = pos;
        last->length += count;
    } else if (last && text.empty() && !last->insertion && last->pos == pos) {
        last->bytes += Bytes(pos, count);  // Delete held down
        last->length += count;
    } else {
        if (count > 0)
            d.history.push_back({false, true, pos, count, Bytes(pos, count)});
        if (!text.empty())
            d.history.push_back({true, count == 0, pos, text.size(), {}});
        d.done = d.history.size();
    }
    Edit(pos, count, text);
    typing_open_ = typing;
    TrimHistory();
}

// The memory a string takes beyond itself: its storage, when it has any of
// its own (short strings live inside it).
static std::size_t HeldBy(const std::string& bytes) noexcept
{
    static const std::size_t kInline = std::string().capacity();
    return bytes.capacity() > kInline ? bytes.capacity() : 0;
}

std::size_t Document::HistoryMemory() const noexcept
{
    // What the removed texts really hold: a whole text taken from the gap
    // buffer keeps the room its gap had.
    std::size_t held = 0;
    for (const Action& a : impl_->history)
        held += HeldBy(a.bytes);
    return held;
}

void Document::TrimHistory()
{
    Impl& d = *impl_;
    std::size_t held = HistoryMemory();
    const std::size_t limit = std::max(history_limit_, 2 * Length());
    while (held > limit) {
        // The oldest step: its first action up to the next step's first.
        std::size_t end = 1;
        while (end < d.history.size() && !d.history[end].step_start)
            ++end;
        if (end >= d.done)
            break;  // the last step that can be undone stays
        for (std::size_t k = 0; k < end; ++k)
            held -= HeldBy(d.history[k].bytes);
        d.history.erase(d.history.begin(), d.history.begin() + static_cast<std::ptrdiff_t>(end));
        d.done -= end;
        if (d.saved != Impl::kLost)
            d.saved = d.saved >= end ? d.saved - end : Impl::kLost;
    }
}

void Document::SetText(std::string text)
{
    // The same text, or the same before a zero byte: nothing to do.
    const std::string_view now = View();
    if (std::string_view(text).substr(0, now.size()) == now && (text.size() == now.size() || text[now.size()] == '\0'))
        return;
    Impl& d = *impl_;
    d.DropRedo();
    const bool had_text = !Empty();
    if (had_text)
        d.history.push_back({false, true, 0, Length(), TakeAll()});  // the old text, not copied
    // The history records what entered: the text is cut at a zero byte as it goes in.
    PutBack(0, std::move(text));
    if (!Empty())
        d.history.push_back({true, !had_text, 0, Length(), {}});
    d.done = d.history.size();
    typing_open_ = false;
    TrimHistory();
}

// ---- undo and redo -------------------------------------------------------------

// The whole text moves between the document and the history without a copy.
std::string Document::TakeAll()
{
    Impl& d = *impl_;
    const std::size_t length = Length();
    if (d.watcher)
        d.watcher->BeforeChange(0, length);
    std::string bytes = d.text.Take();
    ++version_;
    d.known.Forget();
    RebuildLines();
    if (d.watcher)
        d.watcher->AfterChange({0, length, 0});
    return bytes;
}

std::string Document::TakeOut(std::size_t pos, std::size_t length)
{
    if (pos == 0 && length == Length())
        return TakeAll();
    std::string bytes = Bytes(pos, length);
    Edit(pos, length, {});
    return bytes;
}

void Document::PutBack(std::size_t pos, std::string bytes)
{
    Impl& d = *impl_;
    if (Empty()) {
        if (d.watcher)
            d.watcher->BeforeChange(0, 0);
        d.text.Assign(std::move(bytes));
        ++version_;
        d.known.Forget();
        RebuildLines();  // cuts the text at a zero byte
        if (d.watcher)
            d.watcher->AfterChange({0, 0, Length()});
        return;
    }
    Edit(pos, 0, bytes);
}

bool Document::CanUndo() const noexcept { return impl_->done > 0; }
bool Document::CanRedo() const noexcept { return impl_->done < impl_->history.size(); }

Document::Range Document::Undo()
{
    Impl& d = *impl_;
    Range range;
    typing_open_ = false;
    while (d.done > 0) {
        Action& a = d.history[--d.done];
        if (a.insertion) {
            a.bytes = TakeOut(a.pos, a.length);
            range = {a.pos, a.pos};
        } else {
            PutBack(a.pos, std::move(a.bytes));
            range = {a.pos, a.pos + a.length};
        }
        if (a.step_start)
            break;
    }
    return range;
}

Document::Range Document::Redo()
{
    Impl& d = *impl_;
    Range range;
    typing_open_ = false;
    while (d.done < d.history.size()) {
        Action& a = d.history[d.done++];
        if (a.insertion) {
            PutBack(a.pos, std::move(a.bytes));
            range = {a.pos, a.pos + a.length};
        } else {
            a.bytes = TakeOut(a.pos, a.length);
            range = {a.pos, a.pos};
        }
        if (d.done < d.history.size() && d.history[d.done].step_start)
            break;
    }
    return range;
}

// ---- the save point --------------------------------------------------------------

namespace {

// The text at the save point, told by how it differs from a text: bytes
// [begin, end) of that text are `bytes` in it. Built by taking the steps
// between the two back (or forward) one by one, so it stays as small as
// the stretch they touched.
class Difference {
public:
    explicit Difference(const Document& base) : base_(base) {}

    // The text this describes gets `inserted` in place of its bytes
    // [pos, pos + erased). False when the difference would outgrow `budget`
    // (bytes left to copy).
    bool Apply(std::size_t pos, std::size_t erased, std::string_view inserted, std::size_t& budget)
    {
        if (!any_) {
            if (inserted.size() > budget)
                return false;
            budget -= inserted.size();
            any_ = true;
            begin_ = pos;
            end_ = pos + erased;
            bytes_.assign(inserted);
            return true;
        }
        // The stretch of the described text that differs grows to cover the change.
        const std::size_t low = std::min(pos, begin_);
        const std::size_t high = std::max(pos + erased, begin_ + bytes_.size());
        const std::size_t size = high - low - erased + inserted.size();
        if (size > budget)
            return false;
        budget -= size;
        std::string bytes = Slice(low, pos);
        bytes += inserted;
        bytes += Slice(pos + erased, high);
        end_ = high - (begin_ + bytes_.size()) + end_;
        begin_ = low;
        bytes_ = std::move(bytes);
        return true;
    }

    // The base text plus this difference equals the base text.
    bool None() const
    {
        return !any_ || (bytes_.size() == end_ - begin_ && base_.Bytes(begin_, end_ - begin_) == bytes_);
    }

private:
    // Bytes [from, to) of the described text.
    std::string Slice(std::size_t from, std::size_t to) const
    {
        std::string out;
        const std::size_t middle = begin_ + bytes_.size();
        for (std::size_t at = from; at < to;) {
            if (at < begin_) {
                const std::size_t upto = std::min(to, begin_);
                out += base_.Bytes(at, upto - at);
                at = upto;
            } else if (at < middle) {
                const std::size_t upto = std::min(to, middle);
                out.append(bytes_, at - begin_, upto - at);
                at = upto;
            } else {
                out += base_.Bytes(at - middle + end_, to - at);
                at = to;
            }
        }
        return out;
    }

    const Document& base_;
    bool any_ = false;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string bytes_;
};

// How many bytes telling a text typed back from a changed one may copy;
// beyond, the text counts as changed.
constexpr std::size_t kDifferenceBudget = std::size_t{16} << 20;

}  // namespace

void Document::MarkSaved() noexcept
{
    impl_->saved = impl_->done;
    typing_open_ = false;  // typing on starts a step of its own: the saved step stays as it is
}

bool Document::Modified() const
{
    const Impl& d = *impl_;
    if (d.saved == Impl::kLost)
        return true;
    if (d.saved == d.done)
        return false;
    // The steps between here and the save point, taken back (or done again)
    // on a description of the text: changed unless they cancel out.
    Difference saved(*this);
    std::size_t budget = kDifferenceBudget;
    if (d.saved < d.done) {
        for (std::size_t k = d.done; k-- > d.saved;) {
            const Action& a = d.history[k];
            const bool ok =
                a.insertion ? saved.Apply(a.pos, a.length, {}, budget) : saved.Apply(a.pos, 0, a.bytes, budget);
            if (!ok)
                return true;
        }
    } else {
        for (std::size_t k = d.done; k < d.saved; ++k) {
            const Action& a = d.history[k];
            const bool ok =
                a.insertion ? saved.Apply(a.pos, 0, a.bytes, budget) : saved.Apply(a.pos, a.length, {}, budget);
            if (!ok)
                return true;
        }
    }
    return !saved.None();
}

// ---- lines ---------------------------------------------------------------------

std::size_t Document::LineCount() const noexcept { return impl_->lines.Count(); }
std::size_t Document::LineStart(std::size_t line) const noexcept
{
    return line < LineCount() ? impl_->lines.Start(line) : Length();
}
std::size_t Document::LineOf(std::size_t pos) const noexcept { return impl_->lines.PartOf(pos); }

std::size_t Document::LineEnd(std::size_t line) const noexcept
{
    if (line + 1 >= LineCount())
        return Length();
    const std::size_t next = LineStart(line + 1);
    // The break before the next line: LF (alone or after CR) or a lone CR.
    if (impl_->At(next - 1) == '\n' && next >= 2 && impl_->At(next - 2) == '\r')
        return next - 2;
    return next - 1;
}

// ---- characters ----------------------------------------------------------------

std::size_t Document::CharLength(std::size_t pos) const noexcept
{
    const std::size_t length = Length();
    if (pos >= length)
        return 0;
    return pos + 1 < length && TakesTwo(impl_->At(pos), impl_->At(pos + 1)) ? 2 : 1;
}

std::size_t Document::CharStartAtOrBefore(std::size_t pos) const
{
    if (pos == 0)
        return 0;
    if (pos >= Length())
        return Length();
    const Impl& d = *impl_;
    // A known character start at or before pos: the line's start when it is
    // near, else a byte that follows a byte which cannot open a pair, else
    // the nearest checkpoint.
    std::size_t known = LineStart(LineOf(pos));
    if (pos - known > kLookBack) {
        std::size_t i = pos;
        const std::size_t limit = pos - kLookBack;
        while (i > limit) {
            const unsigned char before = d.At(i - 1);
            if (!IsLeadByte(before) && !(before == '\r' && d.At(i) == '\n'))
                break;
            --i;
        }
        if (i > limit) {
            known = i;
        } else {
            known = CheckpointAtOrBefore(pos).pos;
        }
    }
    std::size_t c = known;
    for (std::size_t next = NextChar(c); next <= pos; next = NextChar(c))
        c = next;
    return c;
}

// The last checkpoint at or before pos, the checkpoints extended up to pos.
Document::Checkpoint Document::CheckpointAtOrBefore(std::size_t pos) const
{
    ExtendCheckpoints([pos](const Checkpoint& c) { return c.pos + kCheckpointGap <= pos; });
    const Impl::KnownStarts& known = impl_->known;
    return known.At(known.pos.PartOf(pos));
}

// After a change at pos (`removed` bytes went, `inserted` came), the known
// starts from number `later` on, which lay behind pos in the text before it:
// characters are counted anew from the last known start before pos until
// the counting meets one of them, moved by the change; from there on the old
// and the new text are read alike, so it and all after it stand, moved (as a
// pending step), their numbers by what the counting found. The starts the
// counting steps over (now inside a character) go. A screen reader asks for
// the character count after every key, so a key typed at the start of a
// large text must not make it count the whole text again.
void Document::KeepCheckpoints(std::size_t later, std::size_t pos, std::size_t removed, std::size_t inserted)
{
    Impl::KnownStarts& known = impl_->known;
    const std::size_t count = known.Count();
    // The first of them at or after the end of the removed bytes.
    std::size_t next = std::max(later, known.FirstFrom(pos + removed));
    // Bytes that pair differently run on only through bytes that can open a
    // pair; past this many the old starts are left to be found anew.
    const std::size_t give_up = pos + inserted + kLookBack;
    std::vector<Checkpoint> found;  // in the counted stretch, as close as anywhere
    Checkpoint c = known.At(later - 1);
    std::size_t last = c.pos;
    bool met = false;
    for (; next < count; ++next) {
        const std::size_t target = known.pos.Start(next) - removed + inserted;
        while (c.pos < target) {
            c.pos = NextChar(c.pos);
            ++c.index;
            if (c.pos < target && c.pos >= last + kCheckpointGap) {
                found.push_back(c);
                last = c.pos;
            }
        }
        if (c.pos == target) {
            met = true;
            break;
        }
        if (c.pos > give_up)
            break;
    }
    if (met) {
        known.pos.Shift(next - 1, static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed));
        known.index.Shift(next - 1, static_cast<std::ptrdiff_t>(c.index - known.index.Start(next)));
    } else {
        next = count;
    }
    // [later, next) goes, the starts found take its place.
    for (std::size_t k = later; k < next; ++k)
        known.Erase(later);
    for (std::size_t k = 0; k < found.size(); ++k)
        known.Insert(later + k, found[k]);
}

template <class While>
void Document::ExtendCheckpoints(While more) const
{
    Impl::KnownStarts& known = impl_->known;
    const std::size_t length = Length();
    Checkpoint c = known.At(known.Count() - 1);
    // Counted in a copy of the next stretch: a plain loop over bytes, not
    // a look through the gap buffer for each (a reader's first count of 1 GB).
    unsigned char stretch[kCheckpointGap + 1];
    while (more(c) && c.pos + kCheckpointGap <= length) {
        const std::size_t n = std::min(kCheckpointGap + 1, length - c.pos);
        impl_->text.CopyOut(c.pos, n, reinterpret_cast<char*>(stretch));
        const Counted counted = CountCharacters(stretch, n, kCheckpointGap);
        c = {c.pos + counted.end, c.index + counted.count};
        known.Insert(known.Count(), c);
    }
}

std::size_t Document::CharIndex(std::size_t pos) const
{
    pos = std::min(pos, Length());
    Checkpoint c = CheckpointAtOrBefore(pos);
    while (c.pos < pos) {
        c.pos = NextChar(c.pos);
        ++c.index;
    }
    return c.index;
}

std::size_t Document::CharPosition(std::size_t index) const
{
    ExtendCheckpoints([index](const Checkpoint& c) { return c.index < index; });
    const Impl::KnownStarts& known = impl_->known;
    Checkpoint c = known.At(known.index.PartOf(index));
    const std::size_t length = Length();
    while (c.index < index && c.pos < length) {
        c.pos = NextChar(c.pos);
        ++c.index;
    }
    return c.pos;
}

std::size_t Document::LocalWrapPointAtOrAfter(std::size_t pos, std::size_t limit) const
{
    const Impl& d = *impl_;
    const std::size_t length = Length();
    const std::size_t end = std::min(length, pos + limit);
    for (std::size_t p = std::max<std::size_t>(pos, 1); p <= end; ++p) {
        const unsigned char before = d.At(p - 1);
        const unsigned char at = p < length ? d.At(p) : 0;
        if (IsLeadByte(before) || (before == '\r' && at == '\n'))
            continue;  // not known to start a character
        if (before == ' ' || before == '\t' || before == '\r' || before == '\n' || before >= 0x80 || at >= 0x81)
            return p;
    }
    return pos == 0 ? 0 : npos;
}

std::size_t Document::PrevChar(std::size_t pos) const { return pos == 0 ? 0 : CharStartAtOrBefore(pos - 1); }

// ---- words -----------------------------------------------------------------------

namespace {

enum class Kind { Blank, Break, Word, Mark, Wide, Other };

}  // namespace

static Kind KindAt(const Document& d, std::size_t pos)
{
    const unsigned b = d.At(pos);
    if (b == ' ' || b == '\t')
        return Kind::Blank;
    if (b == '\r' || b == '\n')
        return Kind::Break;
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_')
        return Kind::Word;
    if (b < 0x80)
        return Kind::Mark;
    return d.CharLength(pos) == 2 ? Kind::Wide : Kind::Other;
}

std::size_t Document::WordEndAfter(std::size_t pos) const
{
    const std::size_t length = Length();
    if (pos >= length)
        return length;
    const Kind kind = KindAt(*this, pos);
    if (kind == Kind::Break)
        return NextChar(pos);
    if (kind != Kind::Blank && kind != Kind::Other) {
        while (pos < length && KindAt(*this, pos) == kind)
            pos = NextChar(pos);
    } else if (kind == Kind::Other) {
        pos = NextChar(pos);
    }
    while (pos < length && KindAt(*this, pos) == Kind::Blank)
        pos = NextChar(pos);
    return pos;
}

std::size_t Document::WordStartBefore(std::size_t pos) const
{
    if (pos == 0)
        return 0;
    std::size_t before = PrevChar(pos);
    while (before > 0 && KindAt(*this, before) == Kind::Blank) {
        pos = before;
        before = PrevChar(before);
    }
    const Kind kind = KindAt(*this, before);
    if (kind == Kind::Blank)
        return 0;
    if (kind == Kind::Break || kind == Kind::Other)
        return before;
    pos = before;
    while (pos > 0) {
        const std::size_t prev = PrevChar(pos);
        if (KindAt(*this, prev) != kind)
            break;
        pos = prev;
    }
    return pos;
}

// ---- sentences -------------------------------------------------------------------

namespace {

// How far around a position a sentence is looked for in a line without any
// end of a sentence (a long line of one sentence is cut there).
constexpr std::size_t kSentenceReach = 4096;

}  // namespace

// The character at pos ends a sentence: 。！？ always, '.', '!' and '?'
// when a blank, a line break or the end follows (not "3.14").
bool Document::EndsSentence(std::size_t pos) const
{
    const unsigned b = At(pos);
    if (CharLength(pos) == 2 && b != '\r') {
        const unsigned t = At(pos + 1);
        return (b == 0xA1 && t == 0xA3) || (b == 0xA3 && (t == 0xA1 || t == 0xBF));
    }
    if (b != '.' && b != '!' && b != '?')
        return false;
    if (pos + 1 >= Length())
        return true;
    const unsigned next = At(pos + 1);
    return next == ' ' || next == '\t' || next == '\r' || next == '\n';
}

Document::Range Document::SentenceAt(std::size_t pos) const
{
    const std::size_t length = Length();
    pos = std::min(pos, length);
    const std::size_t line = LineOf(pos);
    const std::size_t line_start = LineStart(line);
    const std::size_t line_end = LineEnd(line);
    const std::size_t next_line = line + 1 < LineCount() ? LineStart(line + 1) : length;
    if (pos >= line_end)  // the line break, or the end: a sentence of its own
        return {line_end, next_line};
    // From a character start not too far back, walk to pos noting where the
    // last sentence ended (its blanks included), then on to the next end.
    std::size_t begin = pos - line_start > kSentenceReach ? CharStartAtOrBefore(pos - kSentenceReach) : line_start;
    std::size_t c = begin;
    bool ended = false;
    while (c < line_end) {
        const std::size_t next = NextChar(c);
        if (ended && At(c) != ' ' && At(c) != '\t') {
            if (c > pos)
                break;
            begin = c;
            ended = false;
        }
        if (EndsSentence(c))
            ended = true;
        c = next;
        if (!ended && c > pos + kSentenceReach)
            break;
    }
    return {begin, std::min(c, line_end)};
}

Document::Range Document::WordAt(std::size_t pos) const
{
    const std::size_t length = Length();
    if (length == 0)
        return {};
    pos = CharStartAtOrBefore(std::min(pos, length - 1));
    const Kind kind = KindAt(*this, pos);
    Range range{pos, NextChar(pos)};
    if (kind == Kind::Break || kind == Kind::Other)
        return range;
    while (range.end < length && KindAt(*this, range.end) == kind)
        range.end = NextChar(range.end);
    while (range.begin > 0) {
        const std::size_t prev = PrevChar(range.begin);
        if (KindAt(*this, prev) != kind)
            break;
        range.begin = prev;
    }
    return range;
}

}  // namespace wexlor
