#include "char_index.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "wexlor/codepage936.h"

namespace wexlor::detail {
namespace {

// Bytes that pair differently after a change run on only through bytes
// that can open a pair; past this many the old known starts are left to be
// found anew.
constexpr std::size_t kGiveUp = 2048;

}  // namespace

// The known start after c, counted in s[0, n): the bytes from c on, up to a
// byte past the next kGap (n is less only at the text's end).
CharIndex::KnownStart CharIndex::NextKnownStart(KnownStart c, const unsigned char* s, std::size_t n) noexcept
{
    const EditorCharCount counted = CountEditorChars(s, n, kGap);
    return {c.pos + counted.end, c.index + counted.count};
}

// The number of the first known start at or after p (the text's start,
// number 0, always stays and is never counted).
std::size_t CharIndex::FirstFrom(std::size_t p) const noexcept { return p == 0 ? 1 : pos_.PartOf(p - 1) + 1; }

void CharIndex::Insert(std::size_t k, KnownStart s)
{
    pos_.Insert(k, s.pos);
    index_.Insert(k, s.index);
}

void CharIndex::Erase(std::size_t k)
{
    pos_.Erase(k);
    index_.Erase(k);
}

void CharIndex::Forget() noexcept
{
    pos_.Reset();
    index_.Reset();
}

void CharIndex::Adopt(std::vector<std::size_t> pos, std::vector<std::size_t> index) noexcept
{
    if (pos.empty() || pos.size() != index.size()) {
        Forget();
        return;
    }
    pos_.Assign(std::move(pos));
    index_.Assign(std::move(index));
}

// The starts Extend finds, read straight from the text (no copy of each
// stretch), a step of the progress at a time.
void CharIndex::FindKnownStarts(std::string_view text, std::vector<std::size_t>& pos, std::vector<std::size_t>& index,
                                const Progress& progress)
{
    pos.assign(1, 0);
    index.assign(1, 0);
    pos.reserve(text.size() / kGap + 1);
    index.reserve(text.size() / kGap + 1);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    KnownStart c{0, 0};
    std::size_t next_report = Progress::kStep;
    while (c.pos + kGap <= text.size()) {
        c = NextKnownStart(c, s + c.pos, std::min(kGap + 1, text.size() - c.pos));
        pos.push_back(c.pos);
        index.push_back(c.index);
        if (c.pos >= next_report) {
            progress.Tell(c.pos, text.size());
            next_report = c.pos + Progress::kStep;
        }
    }
    progress.Tell(text.size(), text.size());
}

std::size_t CharIndex::BeforeChange(std::size_t pos) const noexcept { return FirstFrom(pos); }

// After a change at pos (`removed` bytes went, `inserted` came), the known
// starts from number `kept` on, which lay behind pos in the text before it:
// characters are counted anew from the last known start before pos until
// the counting meets one of them, moved by the change; from there on the old
// and the new text are read alike, so it and all after it stand, moved (as a
// pending step), their numbers by what the counting found. The starts the
// counting steps over (now inside a character) go. A screen reader asks for
// the character count after every key, so a key typed at the start of a
// large text must not make it count the whole text again.
void CharIndex::AfterChange(std::size_t kept, std::size_t pos, std::size_t removed, std::size_t inserted) noexcept
{
    // The known starts are a help, not a fact of the text: when keeping
    // them needs memory there is not, they are found anew when asked for.
    try {
        Keep(kept, pos, removed, inserted);
    } catch (...) {
        Forget();
    }
}

void CharIndex::Keep(std::size_t kept, std::size_t pos, std::size_t removed, std::size_t inserted)
{
    const std::size_t count = Count();
    // The first of them at or after the end of the removed bytes.
    std::size_t next = std::max(kept, FirstFrom(pos + removed));
    const std::size_t give_up = pos + inserted + kGiveUp;
    std::vector<KnownStart> found;  // in the counted stretch, as close as anywhere
    KnownStart c = At(kept - 1);
    std::size_t last = c.pos;
    bool met = false;
    for (; next < count; ++next) {
        const std::size_t target = pos_.Start(next) - removed + inserted;
        while (c.pos < target) {
            c.pos += EditorCharLengthAt(text_, c.pos);
            ++c.index;
            if (c.pos < target && c.pos >= last + kGap) {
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
        pos_.Shift(next - 1, static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed));
        index_.Shift(next - 1, static_cast<std::ptrdiff_t>(c.index - index_.Start(next)));
    } else {
        next = count;
    }
    // [kept, next) goes, the starts found take its place.
    for (std::size_t k = kept; k < next; ++k)
        Erase(kept);
    for (std::size_t k = 0; k < found.size(); ++k)
        Insert(kept + k, found[k]);
}

template <class While>
void CharIndex::Extend(While more)
{
    const std::size_t length = text_.size();
    KnownStart c = At(Count() - 1);
    // Counted in a copy of the next stretch: a plain loop over bytes, not
    // a look through the gap buffer for each (a reader's first count of 1 GB).
    unsigned char stretch[kGap + 1];
    while (more(c) && c.pos + kGap <= length) {
        const std::size_t n = std::min(kGap + 1, length - c.pos);
        text_.CopyOut(c.pos, n, reinterpret_cast<char*>(stretch));
        c = NextKnownStart(c, stretch, n);
        Insert(Count(), c);
    }
}

CharIndex::KnownStart CharIndex::AtOrBefore(std::size_t pos)
{
    Extend([pos](const KnownStart& c) { return c.pos + kGap <= pos; });
    return At(pos_.PartOf(pos));
}

std::size_t CharIndex::IndexOf(std::size_t pos)
{
    pos = std::min(pos, text_.size());
    KnownStart c = AtOrBefore(pos);
    while (c.pos < pos) {
        c.pos += EditorCharLengthAt(text_, c.pos);
        ++c.index;
    }
    return c.index;
}

std::size_t CharIndex::PositionOf(std::size_t index)
{
    Extend([index](const KnownStart& c) { return c.index < index; });
    KnownStart c = At(index_.PartOf(index));
    const std::size_t length = text_.size();
    while (c.index < index && c.pos < length) {
        c.pos += EditorCharLengthAt(text_, c.pos);
        ++c.index;
    }
    return c.pos;
}

void CharIndex::Check() const
{
    KnownStart c{0, 0};
    for (std::size_t k = 0; k < Count(); ++k) {
        const KnownStart known = At(k);
        while (c.pos < known.pos && c.pos < text_.size()) {
            c.pos += EditorCharLengthAt(text_, c.pos);
            ++c.index;
        }
        if (c.pos != known.pos || c.index != known.index) {
            throw std::logic_error("known character start " + std::to_string(k) + " at " + std::to_string(known.pos) +
                                   " (number " + std::to_string(known.index) + ") is not one");
        }
    }
}

}  // namespace wexlor::detail
