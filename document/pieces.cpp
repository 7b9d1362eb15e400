#include "wexlor/pieces.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "wexlor/codepage936.h"

namespace wexlor {
namespace {

std::size_t PiecesOfLength(std::size_t length)
{
    return length <= Pieces::kWholeLine ? 1 : (length + Pieces::kLongLinePiece - 1) / Pieces::kLongLinePiece;
}

}  // namespace

std::size_t LocalWrapPointAtOrAfter(const Document& document, std::size_t pos, std::size_t limit)
{
    const std::size_t length = document.Length();
    const std::size_t end = std::min(length, pos + limit);
    for (std::size_t p = std::max<std::size_t>(pos, 1); p <= end; ++p) {
        const unsigned char before = document.At(p - 1);
        const unsigned char at = document.At(p);
        if (!StartsEditorCharAfter(before, at))
            continue;
        if (IsBlank(before) || IsLineBreakByte(before) || before >= 0x80 || at >= 0x81)
            return p;
    }
    return pos == 0 ? 0 : Document::npos;
}

Pieces::Pieces(const Document& document) : document_(document)
{
    Scan(0, document_.LineCount() - 1, long_lines_);
    Recount();
}

// The lines in [first, last] longer than one piece, with their pieces
// beyond the first.
void Pieces::Scan(std::size_t first, std::size_t last, std::vector<LongLine>& out) const
{
    // A run of lines whose starts lie no further apart than one piece holds
    // no long line: runs of this many lines are passed over at once.
    constexpr std::size_t kRun = 256;
    const std::size_t lines = document_.LineCount();
    const std::size_t end = std::min(last + 1, lines);
    auto start_of = [&](std::size_t line) { return line < lines ? document_.LineStart(line) : document_.Length(); };
    for (std::size_t line = first; line < end;) {
        const std::size_t start = document_.LineStart(line);
        if (line + kRun <= end && start_of(line + kRun) - start <= kWholeLine) {
            line += kRun;
            continue;
        }
        // Line break included: certainly one piece when no longer than one.
        if (start_of(line + 1) - start > kWholeLine) {
            const std::size_t pieces = PiecesOfLength(document_.LineEnd(line) - start);
            if (pieces > 1)
                out.push_back({line, pieces - 1});
        }
        ++line;
    }
}

// A line start depends on the byte before it too: the lines from the one
// before the change to the one after it are looked at again.
void Pieces::BeforeChange(std::size_t pos, std::size_t removed)
{
    const std::size_t length = document_.Length();
    touched_ = {document_.LineOf(pos > 0 ? pos - 1 : 0), document_.LineOf(std::min(pos + removed + 1, length)),
                document_.LineCount()};
}

// Only the lines the change touched are looked at, and the long lines after
// them renumbered: typing in a large document costs what it changes, not
// what the document holds.
void Pieces::AfterChange(const Document::Change&)
{
    const std::size_t first = touched_.first_line;
    const std::size_t old_last = touched_.last_line;
    const auto delta =
        static_cast<std::ptrdiff_t>(document_.LineCount()) - static_cast<std::ptrdiff_t>(touched_.line_count);
    const std::size_t new_last = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_last) + delta);
    const auto from = long_lines_.begin() + static_cast<std::ptrdiff_t>(FirstLongLineFrom(first));
    const auto to = long_lines_.begin() + static_cast<std::ptrdiff_t>(FirstLongLineFrom(old_last + 1));
    std::vector<LongLine> scanned;
    Scan(first, new_last, scanned);
    for (auto after = to; after != long_lines_.end(); ++after)
        after->line = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(after->line) + delta);
    const auto at = long_lines_.erase(from, to);
    long_lines_.insert(at, scanned.begin(), scanned.end());
    Recount();
}

// The number of the first long line from `line` on.
std::size_t Pieces::FirstLongLineFrom(std::size_t line) const
{
    return static_cast<std::size_t>(std::lower_bound(long_lines_.begin(), long_lines_.end(), line,
                                                     [](const LongLine& a, std::size_t l) { return a.line < l; }) -
                                    long_lines_.begin());
}

void Pieces::Recount()
{
    extra_before_.resize(long_lines_.size() + 1);
    std::size_t extra = 0;
    for (std::size_t j = 0; j < long_lines_.size(); ++j) {
        extra_before_[j] = extra;
        extra += long_lines_[j].extra;
    }
    extra_before_.back() = extra;
    count_ = document_.LineCount() + extra;
}

// Where piece k of a line of `count` pieces begins: near k * kLongLinePiece, where a
// character starts by the byte before it alone (found at once), or else at
// the character start before it.
std::size_t Pieces::Boundary(std::size_t start, std::size_t end, std::size_t k, std::size_t count) const
{
    if (k == 0)
        return start;
    if (k >= count)
        return end;
    const std::size_t pos = start + k * kLongLinePiece;
    const std::size_t local = LocalWrapPointAtOrAfter(document_, pos, kLongLinePiece / 2);
    if (local != Document::npos && local < end)
        return local;
    return document_.CharStartAtOrBefore(pos);
}

Pieces::Place Pieces::At(std::size_t index) const
{
    // The last long line whose first piece is at or before index.
    std::size_t low = 0;
    std::size_t high = long_lines_.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (long_lines_[middle].line + extra_before_[middle] <= index)
            low = middle + 1;
        else
            high = middle;
    }
    std::size_t line = index;
    std::size_t k = 0;
    if (low > 0) {
        const std::size_t j = low - 1;
        const std::size_t first = long_lines_[j].line + extra_before_[j];
        const std::size_t pieces = extra_before_[j + 1] - extra_before_[j] + 1;
        if (index < first + pieces) {
            line = long_lines_[j].line;
            k = index - first;
        } else {
            line = index - extra_before_[j + 1];
        }
    }
    Place place;
    place.index = index;
    place.line = line;
    const std::size_t start = document_.LineStart(line);
    const std::size_t end = document_.LineEnd(line);
    const std::size_t count = PiecesOfLength(end - start);
    place.begin = Boundary(start, end, k, count);
    place.end = Boundary(start, end, k + 1, count);
    return place;
}

Pieces::Place Pieces::Of(std::size_t pos) const
{
    const std::size_t line = document_.LineOf(pos);
    const std::size_t start = document_.LineStart(line);
    const std::size_t end = document_.LineEnd(line);
    const std::size_t count = PiecesOfLength(end - start);
    std::size_t k = std::min((pos - start) / kLongLinePiece, count - 1);
    auto boundary = [&](std::size_t i) { return Boundary(start, end, i, count); };
    if (k > 0 && pos < boundary(k))
        --k;
    else if (k + 1 < count && pos >= boundary(k + 1))
        ++k;
    const std::size_t j = FirstLongLineFrom(line);
    Place place;
    place.index = line + extra_before_[j] + k;
    place.line = line;
    place.begin = boundary(k);
    place.end = boundary(k + 1);
    return place;
}

void Pieces::Check() const
{
    std::vector<LongLine> fresh;
    Scan(0, document_.LineCount() - 1, fresh);
    if (fresh != long_lines_)
        throw std::logic_error("the long lines kept are not those of a fresh count");
    std::size_t line = 0;
    std::size_t expected = 0;
    for (std::size_t k = 0; k < count_; ++k) {
        const Place place = At(k);
        if (place.line != line || place.begin != expected || place.end < place.begin || Of(place.begin).index != k)
            throw std::logic_error("piece " + std::to_string(k) + " does not follow the one before it");
        if (place.end == document_.LineEnd(line)) {
            ++line;
            expected = document_.LineStart(line);
        } else {
            expected = place.end;
        }
    }
    if (line != document_.LineCount())
        throw std::logic_error("the pieces cover " + std::to_string(line) + " lines of " +
                               std::to_string(document_.LineCount()));
}

}  // namespace wexlor
