#pragma once
// The document laid out for the editor's view, as Qt's
// QPlainTextDocumentLayout lays out blocks for its widget: rows of pieces
// from a top row down. It answers where a position shows and which position
// is at a point, moves by rows, keeps the view's top within the text and
// maps the top to and from a scroll bar's value. It handles no events: the
// widget gives it the size of its view, its style, the caret and the input
// method's text, and the document's change notices.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstddef>
#include <functional>

#include "editor/piece_layouts.h"
#include "wexlor/document.h"
#include "wexlor/pieces.h"

namespace wexlor {

class EditorLayout {
public:
    using PieceRef = PieceLayouts::PieceRef;

    // `view_size`: the size of the view; `caret`: where the caret is (the
    // input method's text shows there); each asked whenever it matters.
    EditorLayout(const Document& document, std::function<QSize()> view_size, std::function<std::size_t()> caret)
        : document_(document), view_size_(std::move(view_size)), caret_(std::move(caret))
    {
    }

    // A row: a piece and a row of it.
    struct Row {
        std::size_t piece = 0;
        int row = 0;
    };
    static bool Before(Row a, Row b) { return a.piece < b.piece || (a.piece == b.piece && a.row < b.row); }

    // ---- what the view tells it --------------------------------------------
    void SetStyle(const PieceLayouts::Style& style);
    // The input method's text being composed at the caret.
    void SetPreedit(PieceLayouts::Preedit preedit);
    const PieceLayouts::Preedit& Preedit() const noexcept { return preedit_; }
    // The document's change notices, passed on.
    void BeforeChange(std::size_t pos, std::size_t removed);
    void AfterChange(const Document::Change& change);

    // ---- pieces and rows -----------------------------------------------------
    const Pieces& PieceIndex() const noexcept { return pieces_; }
    std::size_t PieceCount() const noexcept { return pieces_.Count(); }
    // A piece laid out (held, it stays valid whatever the cache drops).
    PieceRef LaidOut(const Pieces::Place& place);
    bool ShowsCaret(const Pieces::Place& place) const;  // the caret is in this piece
    int RowHeight() const noexcept { return style_.row_height; }
    int VisibleRows() const;
    Row Advance(Row at, long rows);
    Row RowOf(std::size_t pos);  // the row that shows pos

    // ---- the view's top ------------------------------------------------------
    Row Top() const noexcept { return top_; }
    // The top that shows the end of the text at the bottom.
    Row LastTop();
    // Sets the top, not past LastTop(); false when it was there already.
    bool SetTop(Row top);
    // The top kept within the text after a change; back to the start for a whole new text.
    void KeepTopInText();
    void ResetTop() noexcept { top_ = {}; }

    // ---- the scroll bar ----------------------------------------------------
    // Each piece is StepsPerPiece() steps, its rows sharing them.
    int StepsPerPiece() const;
    int BarMaximum();
    int BarValue();
    // The top for a value of the bar; its maximum shows the end of the text.
    void SetTopFromBar(int value, int maximum);

    // ---- positions, in the view's terms ----------------------------------------
    std::size_t PositionAt(QPoint point);
    // The box of the character at pos (with_width: its width, else the
    // caret's 1 pixel). Its x is always the character's; a row out of view
    // is put just above or below the view.
    QRect CharRect(std::size_t pos, bool with_width);
    std::size_t RowStart(std::size_t pos);
    std::size_t RowEnd(std::size_t pos);
    // From `from`, `rows` rows down (up when negative), at x.
    std::size_t MoveVertically(std::size_t from, int rows, int x);

private:
    int EstimatedRowsOfLast(const Pieces::Place& place) const;

    const Document& document_;
    std::function<QSize()> view_size_;
    Pieces pieces_{document_};
    PieceLayouts layouts_{document_};
    PieceLayouts::Style style_;
    PieceLayouts::Preedit preedit_;
    std::function<std::size_t()> caret_;
    double advance_per_byte_ = 1;  // half a Chinese character's width
    Row top_;
};

}  // namespace wexlor
