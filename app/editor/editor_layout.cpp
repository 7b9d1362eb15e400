#include "editor/editor_layout.h"

#include <QFontMetricsF>
#include <QTextLine>
#include <algorithm>
#include <climits>

namespace wexlor {
namespace {

// Laid-out pieces kept between paints, at least.
constexpr std::size_t kCacheSize = 64;

}  // namespace

void EditorLayout::SetStyle(const PieceLayouts::Style& style)
{
    style_ = style;
    advance_per_byte_ = QFontMetricsF(style.font).horizontalAdvance(QChar(u'\u4E2D')) / 2;
}

void EditorLayout::SetPreedit(PieceLayouts::Preedit preedit)
{
    preedit_ = std::move(preedit);
    layouts_.PreeditChanged();  // the piece with the caret shows the new text
}

void EditorLayout::BeforeChange(std::size_t pos, std::size_t removed) { pieces_.BeforeChange(pos, removed); }

void EditorLayout::AfterChange(const Document::Change& change)
{
    pieces_.AfterChange(change);
    layouts_.Changed(change);
}

int EditorLayout::VisibleRows() const { return std::max(1, view_size_().height() / std::max(1, style_.row_height)); }

EditorLayout::PieceRef EditorLayout::LaidOut(const Pieces::Place& place)
{
    style_.width = std::max(8, view_size_().width() - 4);
    // Every piece in view and as many again, so that a paint never lays out a piece twice.
    layouts_.SetRoom(std::max<std::size_t>(kCacheSize, 2 * static_cast<std::size_t>(VisibleRows()) + 2));
    return layouts_.Get(place, style_, preedit_, ShowsCaret(place) ? caret_() : Document::npos);
}

bool EditorLayout::ShowsCaret(const Pieces::Place& place) const
{
    const std::size_t caret = caret_();
    return caret >= place.begin &&
           (caret < place.end || (caret == place.end && place.end == document_.LineEnd(place.line)));
}

EditorLayout::Row EditorLayout::Advance(Row at, long rows)
{
    while (rows > 0) {
        const int in_piece = LaidOut(pieces_.At(at.piece))->rows;
        const long left = in_piece - 1 - at.row;
        if (rows <= left) {
            at.row += static_cast<int>(rows);
            return at;
        }
        if (at.piece + 1 >= PieceCount()) {
            at.row = in_piece - 1;
            return at;
        }
        rows -= left + 1;
        ++at.piece;
        at.row = 0;
    }
    while (rows < 0) {
        if (-rows <= at.row) {
            at.row += static_cast<int>(rows);
            return at;
        }
        if (at.piece == 0) {
            at.row = 0;
            return at;
        }
        rows += at.row + 1;
        --at.piece;
        at.row = LaidOut(pieces_.At(at.piece))->rows - 1;
    }
    return at;
}

EditorLayout::Row EditorLayout::RowOf(std::size_t pos)
{
    const Pieces::Place place = pieces_.Of(pos);
    const PieceRef piece = LaidOut(place);
    const int unit = piece->Unit(pos - place.begin);
    return {place.index, std::max(0, piece->layout->lineForTextPosition(unit).lineNumber())};
}

EditorLayout::Row EditorLayout::LastTop()
{
    const std::size_t last = PieceCount() - 1;
    return Advance({last, LaidOut(pieces_.At(last))->rows - 1}, -(VisibleRows() - 1));
}

bool EditorLayout::SetTop(Row top)
{
    const Row last = LastTop();
    if (Before(last, top))
        top = last;
    if (top.piece == top_.piece && top.row == top_.row)
        return false;
    top_ = top;
    return true;
}

void EditorLayout::KeepTopInText()
{
    // The view's top may have gone with the text it showed.
    if (top_.piece >= PieceCount())
        top_ = {PieceCount() - 1, 0};
    top_.row = std::min(top_.row, LaidOut(pieces_.At(top_.piece))->rows - 1);
}

// ---- the scroll bar ----------------------------------------------------------------

// 64, fewer when there are so many pieces that the bar's range would overflow.
int EditorLayout::StepsPerPiece() const
{
    const long long steps = std::max<long long>(1, INT_MAX / 2 / static_cast<long long>(pieces_.Count() + 1));
    return static_cast<int>(std::min<long long>(64, steps));
}

// Rows of the last piece for the scroll bar's range, when it is long and
// not laid out yet: the rows its bytes would fill (half a Chinese
// character's width a byte); 0 when it is to be laid out. So a whole new
// text of one long line lays out the piece in view only, not the last one
// too; the range is exact once the last piece is laid out (Ctrl+End, the bar
// dragged to its end), a few steps of tens of thousands off until then.
int EditorLayout::EstimatedRowsOfLast(const Pieces::Place& place) const
{
    constexpr std::size_t kCheap = 4096;  // bytes that lay out in well under a millisecond
    if (place.end - place.begin <= kCheap || layouts_.Has(place))
        return 0;
    const double rows =
        static_cast<double>(place.end - place.begin) * advance_per_byte_ / std::max(8, view_size_().width() - 4);
    return static_cast<int>(std::min(rows + 1, static_cast<double>(INT_MAX / 2)));
}

int EditorLayout::BarMaximum()
{
    const int steps = StepsPerPiece();
    const std::size_t last_piece = PieceCount() - 1;
    const int estimated = EstimatedRowsOfLast(pieces_.At(last_piece));
    if (estimated >= VisibleRows())
        return static_cast<int>(last_piece) * steps + (estimated - VisibleRows()) * steps / estimated;
    const Row last = LastTop();
    return static_cast<int>(last.piece) * steps + last.row * steps / LaidOut(pieces_.At(last.piece))->rows;
}

int EditorLayout::BarValue()
{
    const int steps = StepsPerPiece();
    return static_cast<int>(top_.piece) * steps + top_.row * steps / LaidOut(pieces_.At(top_.piece))->rows;
}

void EditorLayout::SetTopFromBar(int value, int maximum)
{
    // The value names a piece and a share of its rows.
    const int steps = StepsPerPiece();
    Row top{std::min(static_cast<std::size_t>(value / steps), PieceCount() - 1), 0};
    const int rows = LaidOut(pieces_.At(top.piece))->rows;
    top.row = std::min(rows - 1, ((value % steps) * rows + steps - 1) / steps);
    top_ = value >= maximum ? LastTop() : top;
}

// ---- positions ---------------------------------------------------------------------

std::size_t EditorLayout::PositionAt(QPoint point)
{
    const int row_height = RowHeight();
    const int row_offset = point.y() < 0 ? -1 - (-point.y() - 1) / row_height : point.y() / row_height;
    const Row at = Advance(top_, row_offset);
    const Pieces::Place place = pieces_.At(at.piece);
    const PieceRef piece = LaidOut(place);
    const QTextLine line = piece->layout->lineAt(std::min(at.row, piece->layout->lineCount() - 1));
    if (!line.isValid())
        return place.begin;
    const int unit = line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    // A unit inside a hex mark counts as the mark's start or end, whichever is nearer.
    std::size_t offset = piece->Offset(unit);
    const int mark_start = piece->Unit(offset);
    if (unit > mark_start && offset < place.end - place.begin) {
        const std::size_t next = document_.NextChar(place.begin + offset) - place.begin;
        if (unit - mark_start > piece->Unit(next) - unit)
            offset = next;
    }
    return place.begin + offset;
}

QRect EditorLayout::CharRect(std::size_t pos, bool with_width)
{
    const Pieces::Place place = pieces_.Of(pos);
    const PieceRef piece = LaidOut(place);
    const int unit = piece->preedit_at >= 0 && pos == caret_() ? piece->preedit_at + std::max(0, preedit_.cursor)
                                                               : piece->Unit(pos - place.begin);
    const QTextLine line = piece->layout->lineForTextPosition(unit);
    // The piece's top relative to the view.
    long rows_above = 0;
    if (place.index >= top_.piece) {
        rows_above = -top_.row;
        for (std::size_t i = top_.piece; i < place.index && rows_above < VisibleRows() + 1; ++i)
            rows_above += LaidOut(pieces_.At(i))->rows;
    } else {
        rows_above = -(VisibleRows() + 1);
    }
    const int row_height = RowHeight();
    const qreal x = line.isValid() ? line.cursorToX(unit) : 2;
    int width = 1;
    if (with_width && line.isValid() && pos < place.end) {
        const int next = piece->Unit(std::min(document_.NextChar(pos), place.end) - place.begin);
        width = std::max(1, static_cast<int>(line.cursorToX(next) - x));
    }
    const int y = static_cast<int>(rows_above) * row_height + (line.isValid() ? line.lineNumber() : 0) * row_height;
    return QRect(static_cast<int>(x), y, width, row_height);
}

std::size_t EditorLayout::MoveVertically(std::size_t from, int rows, int x)
{
    const Row target = Advance(RowOf(from), rows);
    const Pieces::Place target_place = pieces_.At(target.piece);
    const PieceRef target_piece = LaidOut(target_place);
    const QTextLine line = target_piece->layout->lineAt(target.row);
    if (!line.isValid())
        return target_place.begin;
    const int target_unit = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    std::size_t offset = target_piece->Offset(target_unit);
    // The end of a wrapped row is the start of the next; stay on this row.
    if (target.row + 1 < target_piece->layout->lineCount() && target_unit >= line.textStart() + line.textLength() &&
        offset > 0)
        offset = document_.PrevChar(target_place.begin + offset) - target_place.begin;
    return target_place.begin + offset;
}

std::size_t EditorLayout::RowStart(std::size_t pos)
{
    const Pieces::Place place = pieces_.Of(pos);
    const PieceRef piece = LaidOut(place);
    const QTextLine line = piece->layout->lineForTextPosition(piece->Unit(pos - place.begin));
    if (!line.isValid())
        return place.begin;
    return place.begin + piece->Offset(line.textStart());
}

std::size_t EditorLayout::RowEnd(std::size_t pos)
{
    const Pieces::Place place = pieces_.Of(pos);
    const PieceRef piece = LaidOut(place);
    const QTextLine line = piece->layout->lineForTextPosition(piece->Unit(pos - place.begin));
    if (!line.isValid() || line.lineNumber() + 1 >= piece->layout->lineCount())
        return place.end;
    // A wrapped row ends where the next one begins.
    return place.begin + piece->Offset(line.textStart() + line.textLength());
}

}  // namespace wexlor
