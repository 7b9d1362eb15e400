/*
 * A scrolling editor widget that draws a byte document piece by piece, where a piece is a line or
 * part of a long one. The layout (layout_) keeps the top row, the laid-out pieces and any preedit
 * text. The control (control_) carries out edits, caret moves and selections. The document
 * (document_) has this widget as its watcher. BeforeChange and AfterChange keep the layout in step
 * around an edit and queue what screen readers are told. TextChanged sends that queue once the
 * edit is whole, then scrolls and repaints. Keys, input-method text, mouse, menu and drops all
 * become control calls.
 */
#include "document_editor.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <algorithm>
#include <climits>

#include "document_accessible.h"
#include "editor_keys.h"
#include "qt_text.h"
#include "wexlor/codepage936.h"

namespace wexlor {
namespace {

}  // namespace

// Key compression is off, so every key press arrives as its own event. The watcher is set and the
// layout gets its style before the scroll bar is first sized from the layout.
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

// Unregisters before the members are destroyed, so the document holds no pointer to an editor that
// is going away.
DocumentEditor::~DocumentEditor() { document_.SetWatcher(nullptr); }

// ---- pieces ----------------------------------------------------------------------

void DocumentEditor::UpdateStyle()
{
    // Builds the layout's style from the widget's current font and palette. The row height is at
    // least 1 even for a font whose line spacing is 0. A tab stop is eight space widths, e.g. 7 px
    // a space gives 56 px.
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
    // The base class handles the event first. A new font, palette or style changes row heights and
    // mark colours, so the layout is restyled, the bar is resized from it and the whole view is
    // repainted.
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
    // Never below 5 points: a 12-point font gives 9-point digits, and a 6-point one gives 4.5,
    // raised to 5. A font sized in pixels reports a point size of -1, which also ends at 5.
    QFont small = font();
    small.setPointSizeF(std::max(5.0, font().pointSizeF() * 0.75));
    return small;
}

// ---- scrolling --------------------------------------------------------------------

void DocumentEditor::SetTop(EditorLayout::Row top)
{
    // The layout reports whether the top moved; an unchanged top costs no bar update or repaint.
    if (!layout_.SetTop(top))
        return;
    UpdateScrollBar();
    viewport()->update();
}

void DocumentEditor::UpdateScrollBar()
{
    const int steps = layout_.StepsPerPiece();
    // Setting the bar's value makes Qt call scrollContentsBy. The flag stops that call from
    // writing the value back into the layout while the bar is being made to match it.
    setting_bar_ = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, layout_.BarMaximum());
    bar->setSingleStep(steps);
    // A page is the visible rows counted in bar steps, e.g. 4 steps a piece and 20 rows give 80.
    bar->setPageStep(steps * layout_.VisibleRows());
    bar->setValue(layout_.BarValue());
    setting_bar_ = false;
}

void DocumentEditor::scrollContentsBy(int, int)
{
    // Skips the calls caused by UpdateScrollBar itself, so only a user's move of the bar sets the
    // top from it.
    if (setting_bar_)
        return;
    layout_.SetTopFromBar(verticalScrollBar()->value(), verticalScrollBar()->maximum());
    viewport()->update();
}

void DocumentEditor::wheelEvent(QWheelEvent* event)
{
    // Integer division: a delta of 120 gives 3 rows and 100 gives 2. Anything under 40 gives 0 and
    // is ignored, so a parent may scroll instead. The remainder is not carried over to the next
    // event.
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
    // Scrolls by the least amount. A caret above the top becomes the new top. Otherwise the top is
    // kept no higher than the row that puts the caret on the last visible row, e.g. with 20
    // visible rows and the caret on row 50, that top is row 31.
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
    // A new height changes the visible rows, and with them the page step and the bar's range.
    UpdateScrollBar();
}

// ---- painting ---------------------------------------------------------------------

void DocumentEditor::paintEvent(QPaintEvent* event)
{
    // Walks the pieces from the one holding the top row until the viewport is filled. For each
    // piece it draws the hex-mark boxes, then the text with the selection, then the caret.
    QPainter painter(viewport());
    painter.setClipRect(event->rect());  // rows outside it are not drawn
    const int row_height = layout_.RowHeight();
    // Without the focus no selection is drawn.
    const bool show_selection = HasSelection() && hasFocus();
    const std::size_t selection_begin = control_.CurrentSelection().Begin();
    const std::size_t selection_end = control_.CurrentSelection().End();
    // Hex marks as Scintilla shows control characters: small light digits
    // on a filled dark box, unlike any letter of the text.
    const QColor mark_fill = palette().color(QPalette::Text);
    const QFontMetricsF mark_metrics(MarkFont());
    const PieceLayouts::Preedit& preedit = layout_.Preedit();
    // The top row may lie inside its piece. With the top at row 2 of a piece and 16-pixel rows,
    // drawing starts at y = -32, so the rows above fall outside the viewport.
    int y = -layout_.Top().row * row_height;
    for (std::size_t index = layout_.Top().piece; index < PieceCount() && y < viewport()->height(); ++index) {
        const Pieces::Place place = layout_.PieceIndex().At(index);
        const EditorLayout::PieceRef piece = layout_.LaidOut(place);
        QList<QTextLayout::FormatRange> selections;
        // Only the part of the selection inside this piece is drawn, as byte offsets from the
        // piece start turned into layout units. A selection of bytes 10 to 30 over a piece of
        // bytes 20 to 50 gives offsets 0 to 10.
        if (show_selection && selection_begin < place.end && selection_end > place.begin) {
            QTextLayout::FormatRange range;
            const std::size_t from = std::max(selection_begin, place.begin) - place.begin;
            const std::size_t to = std::min(selection_end, place.end) - place.begin;
            range.start = piece->Unit(from);
            range.length = piece->Unit(to) - range.start;
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selections.append(range);
        }
        // Boxes are filled first, antialiased for their round corners, so the text drawn
        // afterwards lands over them.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark_fill);
        for (const auto& [first, count] : piece->marks) {
            const QTextLine line = piece->layout->lineForTextPosition(first);
            // MarkBox turns the x of the mark's first unit, and of the unit past its last, into
            // the box's left and right edges.
            const auto [left, right] = PieceLayouts::MarkBox(line.cursorToX(first), line.cursorToX(first + count));
            // The box hugs the digits: from above their height to below the baseline.
            const qreal baseline = y + line.y() + line.ascent();
            painter.drawRoundedRect(QRectF(left, baseline - mark_metrics.ascent(), right - left,
                                           mark_metrics.ascent() + mark_metrics.descent()),
                                    2, 2);
        }
        // Text and caret are drawn without antialiasing.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(palette().color(QPalette::Text));
        piece->layout->draw(&painter, QPointF(0, y), selections);
        if (layout_.ShowsCaret(place) && hasFocus() && blink_on_) {
            // While an input method composes in this piece, the caret sits at its cursor within
            // the preedit text, counted from where the preedit starts. Otherwise it sits at the
            // caret's byte offset turned into a unit. A hidden preedit cursor (-1) is clamped only
            // to give a valid unit, and the check below then draws nothing.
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

// The layout works in viewport coordinates; adding the viewport's offset turns them into the
// widget's coordinates.
QRect DocumentEditor::CaretRect() { return layout_.CharRect(Caret(), false).translated(viewport()->pos()); }

std::optional<QRect> DocumentEditor::CharBox(std::size_t pos)
{
    // Unlike CaretRect, this stays in viewport coordinates. A box wholly above or below the
    // viewport gives no value.
    const QRect box = layout_.CharRect(pos, true);
    if (box.bottom() < 0 || box.top() >= viewport()->height())
        return std::nullopt;
    return box;
}

std::size_t DocumentEditor::RowStart(std::size_t pos) { return layout_.RowStart(pos); }

std::size_t DocumentEditor::RowEnd(std::size_t pos) { return layout_.RowEnd(pos); }

// ---- changes ----------------------------------------------------------------------

void DocumentEditor::SetText(std::string text) { control_.SetText(std::move(text)); }

// After every change: the view's top within the text, the scroll bar, the
// caret in view, and screen readers.
void DocumentEditor::TextChanged()
{
    // The order counts. An edit that shortened the text may leave the top past its end, so the top
    // is brought back before the bar is sized from it and the caret is brought into view.
    layout_.KeepTopInText();
    UpdateScrollBar();
    EnsureCaretVisible();
    viewport()->update();
    // Screen readers hear of the change once it is whole, then of the caret.
    std::vector<std::unique_ptr<QAccessibleEvent>> events = std::move(reader_events_);
    reader_events_.clear();
    if (QAccessible::isActive()) {
        for (const auto& event : events)
            QAccessible::updateAccessibility(event.get());
        // The caret goes as a character index, clamped to int by CharIndex.
        QAccessibleTextCursorEvent moved(this, CharIndex(Caret()));
        QAccessible::updateAccessibility(&moved);
    }
    emit textChanged();
}

// After every move of the caret or the selection.
void DocumentEditor::SelectionMoved()
{
    // The caret is shown at once after a move, whatever phase the blink was in.
    blink_on_ = true;
    EnsureCaretVisible();
    viewport()->update();
    // The input method's candidate window follows the caret.
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, CharIndex(Caret()));
        QAccessible::updateAccessibility(&event);
    }
}

// The caret's x in viewport coordinates.
int DocumentEditor::CaretX() { return CaretRect().x() - viewport()->pos().x(); }

void DocumentEditor::ScrollRows(int rows) { SetTop(layout_.Advance(layout_.Top(), rows)); }

// ---- what screen readers are told of a change ---------------------------------------

namespace {

// A change of more characters than this is told with its first ones only: a
// reader reads out no megabytes, and a message on the bus holds at most 128 MiB.
constexpr std::size_t kToldChars = std::size_t{1} << 20;

}  // namespace

// Character indices are taken before the edit, while the removed bytes are still in the document:
// removing six bytes that hold three two-byte characters tells 3 removed characters. Nothing is
// recorded when no reader is active. told_ is reset either way, so a stale record never reaches
// AfterChange.
void DocumentEditor::BeforeChange(std::size_t pos, std::size_t removed)
{
    layout_.BeforeChange(pos, removed);
    told_ = {};
    if (!QAccessible::isActive())
        return;
    told_.valid = true;
    told_.index = document_.CharIndex(pos);
    told_.removed = removed == 0 ? 0 : document_.CharIndex(pos + removed) - told_.index;
}

void DocumentEditor::AfterChange(const Document::Change& change)
{
    // The layout is updated whether or not a reader listens.
    layout_.AfterChange(change);
    if (!told_.valid || !QAccessible::isActive())
        return;
    // The removed characters as blanks, as Qt's own editors tell them; the
    // inserted ones as the reader reads them.
    const QString removed(static_cast<qsizetype>(std::min(told_.removed, kToldChars)), QChar(u' '));
    std::size_t told_bytes = change.inserted;
    // Inserted text of more than twice kToldChars bytes is cut to the bytes of its first
    // kToldChars characters, found from the character index. For example, 3,000,000 inserted bytes
    // are told up to character told_.index + 1,048,576. Up to 2,097,152 bytes are told whole.
    if (change.inserted > 2 * kToldChars)
        told_bytes = document_.CharPosition(told_.index + kToldChars) - change.pos;
    const QString inserted = ReaderText(document_.Bytes(change.pos, told_bytes));
    const int at = static_cast<int>(told_.index);
    // Cleared so that a change without a preceding BeforeChange is not told with old numbers.
    told_ = {};
    if (removed.isEmpty() && inserted.isEmpty())
        return;
    // An insertion, a removal, or a replacement holding both. Each waits in reader_events_ until
    // TextChanged sends it.
    if (removed.isEmpty())
        reader_events_.push_back(std::make_unique<QAccessibleTextInsertEvent>(this, at, inserted));
    else if (inserted.isEmpty())
        reader_events_.push_back(std::make_unique<QAccessibleTextRemoveEvent>(this, at, removed));
    else
        reader_events_.push_back(std::make_unique<QAccessibleTextUpdateEvent>(this, at, removed, inserted));
}

// Thin wrappers: edits, selections and clipboard commands all belong to the control.
void DocumentEditor::InsertText(const QString& text, bool typing) { control_.InsertText(text, typing); }
void DocumentEditor::SetSelection(std::size_t anchor, std::size_t caret) { control_.SetSelection(anchor, caret); }
void DocumentEditor::SelectAll() { control_.SelectAll(); }
void DocumentEditor::Undo() { control_.Undo(); }
void DocumentEditor::Redo() { control_.Redo(); }
void DocumentEditor::Cut() { control_.Cut(); }
void DocumentEditor::Copy() { control_.Copy(); }
void DocumentEditor::Paste() { control_.Paste(); }
void DocumentEditor::DeleteSelection() { control_.DeleteSelection(); }

int DocumentEditor::CharIndex(std::size_t pos) const
{
    // Qt's accessibility interfaces count in int, so indices beyond INT_MAX are clamped to it.
    return static_cast<int>(std::min<std::size_t>(document_.CharIndex(pos), INT_MAX));
}

std::size_t DocumentEditor::CharPosition(int index) const
{
    // A negative index from a reader is taken as 0.
    return document_.CharPosition(static_cast<std::size_t>(std::max(0, index)));
}

// ---- keys -------------------------------------------------------------------------

bool DocumentEditor::event(QEvent* event)
{
    // Accepting a ShortcutOverride makes Qt deliver the key to this widget as a key press instead
    // of firing a shortcut. A printable key without Ctrl or Alt is claimed too, so a shortcut on a
    // plain letter cannot swallow typing.
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the editor handles itself go to it, not to a shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        if (CommandOf(key) || (!key->text().isEmpty() && key->text().at(0).isPrint() &&
                               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void DocumentEditor::keyPressEvent(QKeyEvent* event)
{
    // Editor commands come first. Next, text that is printable or a tab, with no Ctrl or Alt held,
    // is typed. Any other key is ignored, so it travels on to the parent.
    const std::optional<KeyCommand> command = CommandOf(event);
    if (command) {
        control_.Run(command->command, command->extend);
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        (text.at(0).isPrint() || text.at(0) == u'\t')) {
        InsertText(text, true);
        return;
    }
    event->ignore();
}

void DocumentEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // Turns the input method's attributes into the layout's preedit: its cursor position and any
    // formats it asks for, or one underline over the whole preedit when it asks for none. The
    // layout gets the preedit and the control gets the event, then the caret is kept in view.
    PieceLayouts::Preedit preedit;
    preedit.text = event->preeditString();
    bool formatted = false;
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            preedit.cursor = a.length > 0 ? a.start : -1;  // length 0: the input method hides the caret
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid()) {
                preedit.formats.append({a.start, a.length, format});
                formatted = true;
            }
        }
    }
    if (!formatted && !preedit.text.isEmpty()) {  // none asked for: underlined, as platforms show it
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        preedit.formats.append({0, static_cast<int>(preedit.text.size()), underline});
    }
    layout_.SetPreedit(std::move(preedit));
    control_.InputMethod(*event);
    EnsureCaretVisible();
    viewport()->update();
    event->accept();
}

QVariant DocumentEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // CaretRect and the layout's piece index are not const here, hence the cast.
    auto* self = const_cast<DocumentEditor*>(this);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:  // in the widget's coordinates, as the input method maps them
        return self->CaretRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
    // Positions count editor units from the start of the caret's piece, not from the document's
    // start. With the piece starting at byte 100 and the caret at byte 104, the answer is the
    // units of those four bytes. A position outside that piece gives 0 for the cursor and -1 for
    // the anchor.
    case Qt::ImAnchorPosition: {
        // Within the piece that holds the caret (a line, or a part of a long one).
        const Pieces::Place place = self->layout_.PieceIndex().Of(Caret());
        const std::size_t at = query == Qt::ImCursorPosition ? Caret() : Anchor();
        if (at < place.begin || at > place.end)
            return query == Qt::ImCursorPosition ? 0 : -1;
        return static_cast<int>(EditorUnitsLength(document_.Bytes(place.begin, at - place.begin)));
    }
    case Qt::ImSurroundingText: {
        const Pieces::Place place = self->layout_.PieceIndex().Of(Caret());
        // Only the caret's piece is given as context, matching the positions above.
        return FromUnits(NarrowToEditor(document_.Bytes(place.begin, place.end - place.begin)));
    }
    case Qt::ImCurrentSelection:
        return control_.SelectedText();
    case Qt::ImHints:
        // Tells the input method that several lines may be entered.
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- mouse ------------------------------------------------------------------------

void DocumentEditor::mousePressEvent(QMouseEvent* event)
{
    // A left press starts a drag selection, extending the selection when Shift is held. A middle
    // press, where the platform has a primary selection, moves the caret to the click and inserts
    // that selection there.
    if (event->button() == Qt::LeftButton) {
        selecting_ = true;
        control_.MoveCaret(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        control_.MoveCaret(PositionAt(event->position().toPoint()), false);
        control_.InsertMime(QGuiApplication::clipboard()->mimeData(QClipboard::Selection));
    }
}

void DocumentEditor::mouseMoveEvent(QMouseEvent* event)
{
    // The selection is extended only while a drag that started here is going on and the left
    // button is still down.
    if (selecting_ && (event->buttons() & Qt::LeftButton))
        control_.MoveCaret(PositionAt(event->position().toPoint()), true);
}

void DocumentEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        selecting_ = false;
        control_.SetPrimarySelection();
    }
}

void DocumentEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Selects the word under the pointer; other buttons do nothing.
    control_.SelectWordAt(PositionAt(event->position().toPoint()));
}

// ---- menu, focus, drops -----------------------------------------------------------

QMenu* DocumentEditor::CreateMenu()
{
    // The labels use the translation context of Qt's own text controls, so Qt's installed
    // translations name these items. Each item is enabled only when it can act: undo or redo
    // history, a selection, text on the clipboard, or a non-empty document.
    auto* menu = new QMenu(this);
    auto add = [&](const char* text, const QKeySequence& keys, bool enabled, void (DocumentEditor::*slot)()) {
        QAction* action = menu->addAction(QCoreApplication::translate("QWidgetTextControl", text), this, slot);
        action->setShortcut(keys);
        action->setEnabled(enabled);
    };
    add("&Undo", QKeySequence::Undo, document_.CanUndo(), &DocumentEditor::Undo);
    add("&Redo", QKeySequence::Redo, document_.CanRedo(), &DocumentEditor::Redo);
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, HasSelection(), &DocumentEditor::Cut);
    add("&Copy", QKeySequence::Copy, HasSelection(), &DocumentEditor::Copy);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    add("&Paste", QKeySequence::Paste, clip && clip->hasText(), &DocumentEditor::Paste);
    add("Delete", QKeySequence(), HasSelection(), &DocumentEditor::DeleteSelection);
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, !document_.Empty(), &DocumentEditor::SelectAll);
    return menu;
}

void DocumentEditor::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateMenu();
    // The menu frees itself when closed, since popup returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void DocumentEditor::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    blink_on_ = true;
    // Half the flash time per toggle, so one on-and-off cycle takes the whole time: 1000 ms gives
    // a 500 ms timer. A flash time of 0 or less starts no timer and the caret stays on. A running
    // timer is never started twice.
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
    // Repaints only the caret's box. The box is turned back into viewport coordinates and widened
    // by 2 pixels a side so the cursor's width is covered.
    viewport()->update(CaretRect().translated(-viewport()->pos()).adjusted(-2, 0, 2, 0));
}

// Dropped text is inserted; dropped files are the window's (an import), so
// they are left to it.
void DocumentEditor::dragEnterEvent(QDragEnterEvent* event)
{
    // Only text without URLs is accepted; file drags are ignored and travel on to the window.
    if (event->mimeData()->hasText() && !event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocumentEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText() && !event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocumentEditor::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // The caret moves to the drop point first, so the text is inserted there.
    control_.MoveCaret(PositionAt(event->position().toPoint()), false);
    control_.InsertMime(event->mimeData());
    event->acceptProposedAction();
}

}  // namespace wexlor
