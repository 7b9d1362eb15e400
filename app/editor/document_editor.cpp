/*
 * Draws and scrolls a byte document piece by piece through layout_. Every input event, shortcut
 * override and most input-method queries go to control_, which answers whether it handled them.
 * Screen-reader notices live in notices_, which sees each edit through BeforeChange and
 * AfterChange and is given the caret and selection by TextChanged and SelectionMoved. The widget
 * also zooms its font, tints the find bar's matches, may show the selection without the focus,
 * reserves room below the text, and names undo steps by where they came from.
 */
#include "editor/document_editor.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <algorithm>
#include <climits>

#include "reader/document_accessible.h"
#include "wexlor/textops.h"

namespace wexlor {

// Key compression is off, so every key press arrives as its own event. The layout gets its style
// before the scroll bar is first sized from it.
DocumentEditor::DocumentEditor(QWidget* parent) : QAbstractScrollArea(parent)
{
    InstallDocumentAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("文档"));
    document_.SetWatcher(this);
    UpdateStyle();
    UpdateScrollBar();
}

// Unregisters so the document holds no pointer to an editor being destroyed.
DocumentEditor::~DocumentEditor() { document_.SetWatcher(nullptr); }

// ---- pieces ----------------------------------------------------------------------

void DocumentEditor::UpdateStyle()
{
    // The row height is at least 1 even for a font with no line spacing. A tab stop is eight space
    // widths, e.g. 7 px a space gives 56 px.
    PieceLayouts::Style style;
    style.font = font();
    style.mark_font = MarkFont();
    style.mark_digits = palette().color(QPalette::Base);  // light digits on the dark box
    style.row_height = std::max(1, fontMetrics().lineSpacing());
    style.tab_stop = fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8;
    layout_.SetStyle(style);
}

void DocumentEditor::changeEvent(QEvent* event)
{
    // A new font, palette or style, including the font SetZoom sets, restyles the layout, resizes
    // the bar and repaints.
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        UpdateStyle();
        UpdateScrollBar();
        viewport()->update();
    }
}

// The digits of a hex mark: three quarters of the text's size.
QFont DocumentEditor::MarkFont() const
{
    // Never below 5 points: 12 points give 9, and 6 give 4.5, raised to 5.
    QFont small = font();
    small.setPointSizeF(std::max(5.0, font().pointSizeF() * 0.75));
    return small;
}

// ---- scrolling --------------------------------------------------------------------

void DocumentEditor::SetTop(EditorLayout::Row top)
{
    // An unchanged top costs no bar update or repaint.
    if (!layout_.SetTop(top))
        return;
    UpdateScrollBar();
    viewport()->update();
}

void DocumentEditor::UpdateScrollBar()
{
    const int steps = layout_.StepsPerPiece();
    // Setting the value makes Qt call scrollContentsBy; the flag keeps that call from feeding the
    // value back into the layout.
    setting_bar_ = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, layout_.BarMaximum());
    bar->setSingleStep(steps);
    // E.g. 4 steps a piece and 20 visible rows give a page of 80.
    bar->setPageStep(steps * layout_.VisibleRows());
    bar->setValue(layout_.BarValue());
    setting_bar_ = false;
}

void DocumentEditor::scrollContentsBy(int, int)
{
    // Only a user's move of the bar sets the top.
    if (setting_bar_)
        return;
    layout_.SetTopFromBar(verticalScrollBar()->value(), verticalScrollBar()->maximum());
    viewport()->update();
}

void DocumentEditor::SetZoom(int percent)
{
    // The first zoom records the font's size as the base. Every later zoom scales that base, not
    // the current size, so steps do not compound: a 10-point base at 150 % gives 15 points, then
    // 90 % gives 9. Setting the font sends a FontChange, which restyles through changeEvent. An
    // unchanged percentage does nothing.
    percent = std::clamp(percent, kLeastZoom, kMostZoom);
    if (percent == zoom_percent_)
        return;
    if (unzoomed_points_ <= 0)
        unzoomed_points_ = font().pointSizeF();
    zoom_percent_ = percent;
    QFont zoomed = font();
    zoomed.setPointSizeF(unzoomed_points_ * percent / 100.0);
    setFont(zoomed);  // laid out anew, as for any change of font
    EnsureCaretVisible();
    emit zoomChanged(percent);
}

void DocumentEditor::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+wheel zooms, a step a notch.
        const int notches = event->angleDelta().y() / 120;
        if (notches != 0)
            ZoomBy(notches);
        event->accept();
        return;
    }
    // Integer division: 120 gives 3 rows and 100 gives 2. Under 40 gives 0, and the event is
    // ignored so a parent may take it.
    const int notches = event->angleDelta().y() / 40;  // three rows a notch of 120
    if (notches == 0) {
        event->ignore();
        return;
    }
    // A positive delta moves the top up, hence the minus.
    SetTop(layout_.Advance(layout_.Top(), -notches));
    event->accept();
}

void DocumentEditor::EnsureCaretVisible()
{
    // A caret above the top becomes the top. Otherwise the caret is kept no lower than the last
    // visible row, e.g. 20 rows and the caret on row 50 keep the top at row 31 or below.
    const EditorLayout::Row caret = layout_.RowOf(Caret());
    if (EditorLayout::Before(caret, layout_.Top())) {
        SetTop(caret);
        return;
    }
    const EditorLayout::Row lowest_top = layout_.Advance(caret, -(layout_.VisibleRows() - 1));
    if (EditorLayout::Before(layout_.Top(), lowest_top))
        SetTop(lowest_top);
}

void DocumentEditor::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes the visible rows, the page step and the bar's range.
    UpdateScrollBar();
}

// ---- painting ---------------------------------------------------------------------

void DocumentEditor::paintEvent(QPaintEvent* event)
{
    // Piece by piece from the top row down: the find bar's matches and the selection become format
    // ranges, then come the mark boxes, the text over them, and the caret.
    QPainter painter(viewport());
    painter.setClipRect(event->rect());  // rows outside it are not drawn
    const int row_height = layout_.RowHeight();
    // The selection hides without the focus, but for a match the find bar
    // found while the focus is in it (in the inactive colours).
    const bool show_selection = HasSelection() && (hasFocus() || selection_shown_without_focus_);
    // Active colours with the focus, inactive ones for a selection shown without it.
    const QPalette::ColorGroup selection_colours = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const std::size_t selection_begin = control_.CurrentSelection().Begin();
    const std::size_t selection_end = control_.CurrentSelection().End();
    // Hex marks as Scintilla shows control characters: small light digits
    // on a filled dark box, unlike any letter of the text.
    const QColor mark_fill = palette().color(QPalette::Text);
    const QFontMetricsF mark_metrics(MarkFont());
    const PieceLayouts::Preedit& preedit = layout_.Preedit();
    // A top at row 2 of its piece with 16-pixel rows starts drawing at y = -32.
    int y = -layout_.Top().row * row_height;
    for (std::size_t index = layout_.Top().piece; index < PieceCount() && y < viewport()->height(); ++index) {
        const Pieces::Place place = layout_.PieceIndex().At(index);
        const EditorLayout::PieceRef piece = layout_.LaidOut(place);
        QList<QTextLayout::FormatRange> selections;
        // A piece shorter than the searched bytes cannot hold a match and is not searched. Each
        // search starts past the previous match, so the tinted matches do not overlap.
        if (!highlighted_.empty() && place.end - place.begin >= highlighted_.size()) {
            // The find bar's matches in this piece (as 替换 finds them, the
            // piece's start counting as a character start).
            const std::string bytes = document_.Bytes(place.begin, place.end - place.begin);
            for (std::size_t at = FindNext(bytes, highlighted_, 0); at != std::string::npos;
                 at = FindNext(bytes, highlighted_, at + highlighted_.size())) {
                QTextLayout::FormatRange range;
                range.start = piece->Unit(at);
                range.length = piece->Unit(at + highlighted_.size()) - range.start;
                range.format.setBackground(kMatchColour);
                selections.append(range);
            }
        }
        // Selection bytes 10 to 30 over a piece of bytes 20 to 50 give piece offsets 0 to 10,
        // turned into layout units.
        if (show_selection && selection_begin < place.end && selection_end > place.begin) {
            QTextLayout::FormatRange range;
            const std::size_t from = std::max(selection_begin, place.begin) - place.begin;
            const std::size_t to = std::min(selection_end, place.end) - place.begin;
            range.start = piece->Unit(from);
            range.length = piece->Unit(to) - range.start;
            range.format.setBackground(palette().brush(selection_colours, QPalette::Highlight));
            range.format.setForeground(palette().brush(selection_colours, QPalette::HighlightedText));
            selections.append(range);
        }
        // Boxes are filled first, antialiased for their corners, so the text drawn afterwards
        // lands over them.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark_fill);
        for (const auto& [first, count] : piece->marks) {
            const QTextLine line = piece->layout->lineForTextPosition(first);
            const auto [left, right] = PieceLayouts::MarkBox(line.cursorToX(first), line.cursorToX(first + count));
            // The box hugs the digits: from above their height to below the baseline.
            const qreal baseline = y + line.y() + line.ascent();
            painter.drawRoundedRect(QRectF(left, baseline - mark_metrics.ascent(), right - left,
                                           mark_metrics.ascent() + mark_metrics.descent()),
                                    2, 2);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(palette().color(QPalette::Text));
        piece->layout->draw(&painter, QPointF(0, y), selections);
        if (layout_.ShowsCaret(place) && hasFocus() && blink_on_) {
            // Inside a preedit, the caret sits at the input method's cursor from the preedit's
            // start. A hidden cursor (-1) draws nothing.
            const int unit = piece->preedit_at >= 0 ? piece->preedit_at + std::max(0, preedit.cursor)
                                                    : piece->Unit(Caret() - place.begin);
            if (piece->preedit_at < 0 || preedit.cursor >= 0)  // an input method may hide the caret
                piece->layout->drawCursor(&painter, QPointF(0, y), unit, 1);
        }
        // The next piece starts below all of this piece's rows.
        y += piece->rows * row_height;
    }
}

// ---- positions --------------------------------------------------------------------

std::size_t DocumentEditor::PositionAt(QPoint point) { return layout_.PositionAt(point); }

// Layout coordinates are the viewport's; adding its offset gives the widget's coordinates.
QRect DocumentEditor::CaretRect() const { return layout_.CharRect(Caret(), false).translated(viewport()->pos()); }

std::optional<QRect> DocumentEditor::CharBox(std::size_t pos)
{
    // Stays in viewport coordinates; a box wholly above or below the viewport gives no value.
    const QRect box = layout_.CharRect(pos, true);
    if (box.bottom() < 0 || box.top() >= viewport()->height())
        return std::nullopt;
    return box;
}

std::size_t DocumentEditor::RowStart(std::size_t pos) { return layout_.RowStart(pos); }

std::size_t DocumentEditor::RowEnd(std::size_t pos) { return layout_.RowEnd(pos); }

// ---- changes ----------------------------------------------------------------------

void DocumentEditor::SetText(std::string text) { control_.SetText(std::move(text)); }
void DocumentEditor::SetText(PreparedText text) { control_.SetText(std::move(text)); }

// After every change: the view's top within the text, the scroll bar, the
// caret in view, and screen readers.
void DocumentEditor::TextChanged()
{
    // An edit may leave the top past the text's end, so the top is fixed before the bar is sized
    // and the caret is brought into view.
    layout_.KeepTopInText();
    UpdateScrollBar();
    EnsureCaretVisible();
    viewport()->update();
    // Screen readers hear of the change once it is whole, then of the caret.
    notices_.SendChanges(Caret());
    notices_.SelectionIs(CurrentSelection());
    emit textChanged();
}

// After every move of the caret or the selection.
void DocumentEditor::SelectionMoved()
{
    // The caret is shown at once after a move, and the input method's window follows it.
    blink_on_ = true;
    EnsureCaretVisible();
    viewport()->update();
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    notices_.CaretMoved(Caret());
    notices_.SelectionIs(CurrentSelection());
}

// What an input method composes shows at the caret.
void DocumentEditor::PreeditChanged()
{
    // Unlike SelectionMoved, this leaves the blink phase as it is.
    EnsureCaretVisible();
    viewport()->update();
}

int DocumentEditor::CaretX() { return CaretRect().x() - viewport()->pos().x(); }

void DocumentEditor::ScrollRows(int rows) { SetTop(layout_.Advance(layout_.Top(), rows)); }

// ---- the document's change notices ---------------------------------------------------

void DocumentEditor::BeforeChange(std::size_t pos, std::size_t removed)
{
    // The layout and the notices both see the edit before the bytes change, and again after it,
    // always in that order.
    layout_.BeforeChange(pos, removed);
    notices_.BeforeChange(pos, removed);
}

void DocumentEditor::AfterChange(const Document::Change& change)
{
    layout_.AfterChange(change);
    notices_.AfterChange(change);
}

void DocumentEditor::InsertText(const QString& text, bool typing) { control_.InsertText(text, typing); }
void DocumentEditor::SetSelection(std::size_t anchor, std::size_t caret) { control_.SetSelection(anchor, caret); }
void DocumentEditor::SelectAll() { control_.SelectAll(); }

void DocumentEditor::HighlightMatches(std::string source)
{
    // An unchanged search string costs no repaint; an empty one leaves no piece searched.
    if (source == highlighted_)
        return;
    highlighted_ = std::move(source);
    viewport()->update();
}

void DocumentEditor::ReserveBelow(int height)
{
    // A bottom margin shrinks the viewport, so the caret is brought back into view above the
    // reserved height.
    setViewportMargins(0, 0, 0, height);
    EnsureCaretVisible();
}

void DocumentEditor::ShowSelectionWithoutFocus(bool shown)
{
    // paintEvent reads the flag; the repaint shows or hides the selection at once.
    selection_shown_without_focus_ = shown;
    viewport()->update();
}
void DocumentEditor::StepTaken(bool undo, const Document::StepOrigin& origin)
{
    // The step is named by where it came from: a file gives the import label, a command gives its
    // own name, and any other origin gives the edit label. The undo flag is passed on as given.
    QString what = QStringLiteral("编辑");
    if (origin.kind == TextOrigin::Kind::File) {
        what = QStringLiteral("导入");
    } else if (origin.kind == TextOrigin::Kind::Command) {
        const std::string_view name = InfoOf(origin.command).name;
        what = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    emit stepTaken(undo, what);
}

void DocumentEditor::Undo() { control_.Undo(); }
void DocumentEditor::Redo() { control_.Redo(); }
void DocumentEditor::Cut() { control_.Cut(); }
void DocumentEditor::Copy() { control_.Copy(); }
void DocumentEditor::Paste() { control_.Paste(); }
void DocumentEditor::DeleteSelection() { control_.DeleteSelection(); }

int DocumentEditor::CharIndex(std::size_t pos) const
{
    // Qt's accessibility counts in int, so larger indices are clamped to INT_MAX.
    return static_cast<int>(std::min<std::size_t>(document_.CharIndex(pos), INT_MAX));
}

std::size_t DocumentEditor::CharPosition(int index) const
{
    // A negative index is taken as 0.
    return document_.CharPosition(static_cast<std::size_t>(std::max(0, index)));
}

// ---- input: every event is the control's ----------------------------------------------

bool DocumentEditor::event(QEvent* event)
{
    // A ShortcutOverride the control takes is accepted here, so Qt delivers the key to this widget
    // instead of firing a shortcut.
    if (event->type() == QEvent::ShortcutOverride && control_.ProcessEvent(event, this))
        return true;
    return QAbstractScrollArea::event(event);
}

void DocumentEditor::Forward(QEvent* event)
{
    // An event the control does not handle is ignored, so Qt passes it on to the parent where such
    // events propagate.
    if (!control_.ProcessEvent(event, this))
        event->ignore();
}

void DocumentEditor::keyPressEvent(QKeyEvent* event) { Forward(event); }
void DocumentEditor::inputMethodEvent(QInputMethodEvent* event) { Forward(event); }
void DocumentEditor::mousePressEvent(QMouseEvent* event) { Forward(event); }
void DocumentEditor::mouseMoveEvent(QMouseEvent* event) { Forward(event); }
void DocumentEditor::mouseReleaseEvent(QMouseEvent* event) { Forward(event); }
void DocumentEditor::mouseDoubleClickEvent(QMouseEvent* event) { Forward(event); }
void DocumentEditor::contextMenuEvent(QContextMenuEvent* event) { Forward(event); }
void DocumentEditor::dragEnterEvent(QDragEnterEvent* event) { Forward(event); }
void DocumentEditor::dragMoveEvent(QDragMoveEvent* event) { Forward(event); }
void DocumentEditor::dropEvent(QDropEvent* event) { Forward(event); }

QVariant DocumentEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The caret's rectangle and the font need the widget, so they are answered here. Other queries
    // go to the control, and an invalid answer from it falls back to the base class.
    switch (query) {
    case Qt::ImCursorRectangle:  // in the widget's coordinates, as the input method maps them
        return CaretRect();
    case Qt::ImFont:
        return font();
    default: {
        const QVariant answer = control_.InputMethodQuery(query);
        return answer.isValid() ? answer : QAbstractScrollArea::inputMethodQuery(query);
    }
    }
}

// ---- focus and the caret's blink ----------------------------------------------------

void DocumentEditor::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    blink_on_ = true;
    // Half the flash time per toggle: 1000 ms gives a 500 ms timer. A flash time of 0 or less
    // starts no timer and the caret stays on, and a running timer is never started twice.
    const int interval = QApplication::cursorFlashTime() / 2;
    if (interval > 0 && blink_timer_ == 0)
        blink_timer_ = startTimer(interval);
    viewport()->update();
}

void DocumentEditor::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Without the focus no caret is drawn, so the blink stops.
    if (blink_timer_ != 0) {
        killTimer(blink_timer_);
        blink_timer_ = 0;
    }
    document_.EndTyping();
    viewport()->update();
}

void DocumentEditor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != blink_timer_)
        return QAbstractScrollArea::timerEvent(event);
    blink_on_ = !blink_on_;
    // Repaints only the caret's box, in viewport coordinates, widened by 2 pixels a side to cover
    // the cursor's width.
    viewport()->update(CaretRect().translated(-viewport()->pos()).adjusted(-2, 0, 2, 0));
}

}  // namespace wexlor
