/*
 * EditorControl turns input events into changes of the Document and moves of the selection.
 * ProcessEvent maps keys, the mouse, the input method, the context menu and drops onto Execute,
 * InsertText, MoveCaret and the clipboard helpers. Every change of the text passes through
 * document_ (Replace, SetText, Undo or Redo), and then Changed brings the selection back to
 * character starts and tells the view through TextChanged. Moves call EndTyping before
 * SelectionMoved. Positions the input method sees are counted in editor units within the piece
 * that holds the caret, and are turned back into byte positions with EditorUnitsLength and
 * NarrowOffsetOfUnit.
 */
#include "editor/editor_control.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCharFormat>
#include <algorithm>

#include "editor/qt_text.h"
#include "wexlor/codepage936.h"
#include "wexlor/text_boundaries.h"

namespace wexlor {

void EditorControl::SetSelection(std::size_t anchor, std::size_t caret)
{
    // Each end is cut to the length first and then pulled back to a character start, so a position
    // past the end or inside a two-byte character still gives a valid selection; an anchor of 99
    // in a 10-byte text is first cut to 10.
    selection_.anchor = document_.CharStartAtOrBefore(std::min(anchor, document_.Length()));
    selection_.caret = document_.CharStartAtOrBefore(std::min(caret, document_.Length()));
    document_.EndTyping();
    view_.SelectionMoved();
}

void EditorControl::SelectAll()
{
    // The anchor goes at 0 and the caret at the end, so a Shift move that follows extends from the
    // end.
    selection_ = {0, document_.Length()};
    document_.EndTyping();
    SetPrimarySelection();
    view_.SelectionMoved();
}

void EditorControl::MoveCaret(std::size_t pos, bool extend, bool keep_x)
{
    // The position is taken as given, not brought to a character start; the callers here pass
    // positions from the document, the word boundaries or the layout.
    selection_.caret = pos;
    if (!extend)
        selection_.anchor = pos;
    // A wanted_x_ of -1 means no remembered column, so the next row move asks the view for CaretX
    // again; only the vertical moves pass keep_x, which keeps the column through a run of Up and
    // Down over short rows.
    if (!keep_x)
        wanted_x_ = -1;
    document_.EndTyping();
    // Only an extended selection is offered as the primary selection; a plain move leaves it as it
    // was.
    if (extend)
        SetPrimarySelection();
    view_.SelectionMoved();
}

void EditorControl::SelectWordAt(std::size_t pos)
{
    const Document::Range word = WordAt(document_, pos);
    // The word's start becomes the anchor and its end the caret.
    selection_ = {word.begin, word.end};
    document_.EndTyping();
    SetPrimarySelection();
    view_.SelectionMoved();
}

// After a change: within the text, and at character starts (bytes next to
// a change may pair anew: a lone lead byte and the letter that now follows
// it are one character).
void EditorControl::KeepInText()
{
    selection_.caret = document_.CharStartAtOrBefore(std::min(selection_.caret, document_.Length()));
    selection_.anchor = document_.CharStartAtOrBefore(std::min(selection_.anchor, document_.Length()));
}

void EditorControl::SetText(std::string text)
{
    // The lambda runs once, inside TakeWhole, which compares the version around it.
    TakeWhole([&] { document_.SetText(std::move(text)); });
}
void EditorControl::SetText(PreparedText text)
{
    TakeWhole([&] { document_.SetText(std::move(text)); });
}

void EditorControl::TakeWhole(const std::function<void()>& set)
{
    const std::uint64_t before = document_.Version();
    set();
    // The document leaves its version alone when the new text equals the old one, so an unchanged
    // version means nothing was replaced.
    if (document_.Version() == before)
        return;  // the same text: caret, selection, scroll position and undo stay
    // Old positions mean nothing in a new text: the caret goes to 0 and the view back to the top.
    selection_ = {0, 0};
    layout_.ResetTop();
    Changed();
}

void EditorControl::Rebuild(const std::function<void(Document&)>& rebuild)
{
    // Unlike TakeWhole, no version check is made: the selection and the top are reset even when
    // the rebuild changed nothing.
    rebuild(document_);
    selection_ = {0, 0};
    layout_.ResetTop();
    Changed();
}

void EditorControl::Changed()
{
    // A changed text invalidates the remembered column of row moves.
    wanted_x_ = -1;
    KeepInText();
    view_.TextChanged();
}

void EditorControl::ReplaceSelection(std::string_view bytes, bool typing)
{
    const std::size_t begin = selection_.Begin();
    const std::size_t end = selection_.End();
    // Nothing selected and nothing to insert: no step of undo is made and the view is not told.
    if (begin == end && bytes.empty())
        return;
    // Only an insertion with nothing selected is passed as typing; typing over a selection passes
    // false. Selection [3, 7) replaced by "ab" is Replace(3, 4, "ab") and leaves the caret at 5.
    document_.Replace(begin, end - begin, bytes, typing && begin == end);
    selection_ = {begin + bytes.size(), begin + bytes.size()};
    Changed();
}

void EditorControl::InsertText(const QString& text, bool typing)
{
    std::size_t replaced = 0;
    // The typed or pasted text is converted with the document's own line break, and `replaced`
    // counts the characters written as '?'.
    const NarrowText narrow = TypedToNarrow(Units(text), document_.LineBreak(), &replaced);
    ReplaceSelection(narrow.view(), typing);
    // The view is told of question marks only when there were some.
    if (replaced > 0)
        view_.QuestionMarksWritten(replaced);
}

// Erases [from, to) as typing does: held-down keys join one step of undo.
void EditorControl::Erase(std::size_t from, std::size_t to)
{
    if (from == to)
        return;
    // Passed as typing, so repeated Backspace or Delete presses can join one step.
    document_.Replace(from, to - from, {}, true);
    // The caret lands where the erased range began, which for Backspace is the start of the
    // character removed.
    selection_ = {from, from};
    Changed();
}

// Undo or redo one step; what it restored or changed is selected while a
// screen reader can speak it at once. A larger change (a whole-text
// command's) leaves the caret at its start with nothing selected: a reader
// handed megabytes of selection falls silent.
void EditorControl::Restore(bool undo)
{
    // The origin is read before the step is taken; none means nothing to undo or redo, so neither
    // the text nor the view changes.
    const std::optional<Document::StepOrigin> origin = document_.NextStepOrigin(undo);
    if (!origin)
        return;
    constexpr std::size_t kLargestSelected = 4096;
    const Document::Range range = undo ? document_.Undo() : document_.Redo();
    // A range of at most 4096 bytes is selected; one of 5000 bytes leaves only the caret at its
    // start.
    selection_ = range.end - range.begin <= kLargestSelected ? Selection{range.begin, range.end}
                                                             : Selection{range.begin, range.begin};
    Changed();
    // StepTaken comes after Changed, so the view has followed the text by the time the window is
    // told.
    view_.StepTaken(undo, *origin);
}

void EditorControl::Undo() { Restore(true); }
void EditorControl::Redo() { Restore(false); }

void EditorControl::Execute(EditorCommand command, bool extend)
{
    // The caret is read once, before any case moves the selection.
    const std::size_t caret = selection_.caret;
    switch (command) {
    case EditorCommand::Undo:
        return Undo();
    case EditorCommand::Redo:
        return Redo();
    case EditorCommand::SelectAll:
        return SelectAll();
    case EditorCommand::Copy:
        return Copy();
    case EditorCommand::Cut:
        return Cut();
    case EditorCommand::Paste:
        return Paste();
    case EditorCommand::CharLeft:  // a selection collapses to its start first
        // With a selection and no Shift, Left goes to the selection's start rather than one
        // character before the caret; Right likewise goes to its end.
        return MoveCaret(HasSelection() && !extend ? selection_.Begin() : document_.PrevChar(caret), extend);
    case EditorCommand::CharRight:
        return MoveCaret(HasSelection() && !extend ? selection_.End() : document_.NextChar(caret), extend);
    case EditorCommand::WordLeft:
        return MoveCaret(WordStartBefore(document_, caret), extend);
    case EditorCommand::WordRight:
        return MoveCaret(WordEndAfter(document_, caret), extend);
    case EditorCommand::RowUp:
    case EditorCommand::RowDown:
    case EditorCommand::PageUp:
    case EditorCommand::PageDown: {
        // The first row move records the caret's x; later ones reuse it, because they pass keep_x
        // to MoveCaret.
        if (wanted_x_ < 0)
            wanted_x_ = view_.CaretX();
        // A page is the visible rows less one, and at least one: 30 rows in view make a page of
        // 29, a single row a page of 1.
        const int page = std::max(1, layout_.VisibleRows() - 1);
        const int rows = command == EditorCommand::RowUp     ? -1
                         : command == EditorCommand::RowDown ? 1
                         : command == EditorCommand::PageUp  ? -page
                                                             : page;
        // A page move scrolls the view by as many rows as the caret moves.
        if (command == EditorCommand::PageUp || command == EditorCommand::PageDown)
            view_.ScrollRows(rows);
        return MoveCaret(layout_.MoveVertically(caret, rows, wanted_x_), extend, true);
    }
    case EditorCommand::RowStart:
        return MoveCaret(layout_.RowStart(caret), extend);
    case EditorCommand::RowEnd:
        return MoveCaret(layout_.RowEnd(caret), extend);
    case EditorCommand::TextStart:
        return MoveCaret(0, extend);
    case EditorCommand::TextEnd:
        return MoveCaret(document_.Length(), extend);
    case EditorCommand::EraseBack:
    case EditorCommand::EraseWordBack:
        // With a selection, every erase key removes just the selection, as a step of its own
        // rather than typing.
        if (HasSelection())
            return ReplaceSelection({}, false);
        return Erase(command == EditorCommand::EraseWordBack ? WordStartBefore(document_, caret)
                                                             : document_.PrevChar(caret),
                     caret);
    case EditorCommand::EraseForward:
    case EditorCommand::EraseWordForward:
        if (HasSelection())
            return ReplaceSelection({}, false);
        return Erase(caret, command == EditorCommand::EraseWordForward ? WordEndAfter(document_, caret)
                                                                       : document_.NextChar(caret));
    case EditorCommand::NewLine:
        // A new line is the document's own line break, inserted as typing.
        return ReplaceSelection(document_.LineBreak(), true);
    }
}

// What the input method composes, shown at the caret (it is no text yet).
void EditorControl::Preedit(const QInputMethodEvent& event)
{
    PieceLayouts::Preedit preedit;
    preedit.text = event.preeditString();
    bool formatted = false;
    for (const QInputMethodEvent::Attribute& a : event.attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            // The input method's caret is kept as a unit offset into the composed text, -1 when
            // hidden.
            preedit.cursor = a.length > 0 ? a.start : -1;  // length 0: the input method hides the caret
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid()) {
                preedit.formats.append({a.start, a.length, format});
                formatted = true;
            }
        }
    }
    // Only valid character formats count; when none came, the whole composed text is underlined.
    if (!formatted && !preedit.text.isEmpty()) {  // none asked for: underlined, as platforms show it
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        preedit.formats.append({0, static_cast<int>(preedit.text.size()), underline});
    }
    // The composed text goes to the layout only, to be drawn; the document is untouched until a
    // commit.
    layout_.SetPreedit(std::move(preedit));
}

void EditorControl::InputMethod(const QInputMethodEvent& event)
{
    // The composition is updated first, whether or not the event also commits text.
    Preedit(event);
    if (event.replacementStart() != 0 || event.replacementLength() > 0) {
        // Text around the caret the input method replaces (its units
        // counted from the caret, within the caret's piece, as it was told
        // the surrounding text).
        const Pieces::Place place = layout_.PieceIndex().Of(selection_.caret);
        const std::string bytes = document_.Bytes(place.begin, place.end - place.begin);
        const auto caret_unit = static_cast<long long>(
            EditorUnitsLength(std::string_view(bytes).substr(0, selection_.caret - place.begin)));
        // Both ends are clamped, the first at 0 and the last at the first. With the caret at unit
        // 5, a start of -2 and a length of 2 select units [3, 5), which the committed string then
        // replaces.
        const long long first = std::max(0LL, caret_unit + event.replacementStart());
        const long long last = std::max(first, caret_unit + event.replacementStart() + event.replacementLength());
        SetSelection(place.begin + NarrowOffsetOfUnit(bytes, static_cast<std::size_t>(first)),
                     place.begin + NarrowOffsetOfUnit(bytes, static_cast<std::size_t>(last)));
        // Passed as not typing, since it replaces text already there.
        InsertText(event.commitString(), false);
    } else if (!event.commitString().isEmpty()) {
        InsertText(event.commitString(), true);
    }
    // Selection attributes are applied after any commit, against the piece that holds the caret by
    // then.
    for (const QInputMethodEvent::Attribute& a : event.attributes()) {
        if (a.type != QInputMethodEvent::Selection)
            continue;
        // The selection the input method asks for, in units of the caret's piece.
        const Pieces::Place place = layout_.PieceIndex().Of(selection_.caret);
        const std::string bytes = document_.Bytes(place.begin, place.end - place.begin);
        auto at = [&](int unit) {
            // A negative unit counts as the piece's start.
            return place.begin + NarrowOffsetOfUnit(bytes, static_cast<std::size_t>(std::max(0, unit)));
        };
        SetSelection(at(a.start), at(a.start + a.length));
    }
    view_.PreeditChanged();
}

QVariant EditorControl::InputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
        // Within the piece that holds the caret (a line, or a part of a long one).
        const Pieces::Place place = layout_.PieceIndex().Of(selection_.caret);
        const std::size_t at = query == Qt::ImCursorPosition ? selection_.caret : selection_.anchor;
        // An anchor outside the caret's piece is reported as -1.
        if (at < place.begin || at > place.end)
            return query == Qt::ImCursorPosition ? 0 : -1;
        return static_cast<int>(EditorUnitsLength(document_.Bytes(place.begin, at - place.begin)));
    }
    case Qt::ImSurroundingText: {
        const Pieces::Place place = layout_.PieceIndex().Of(selection_.caret);
        // The surrounding text is just the caret's piece, which is why every unit offset here and
        // in InputMethod counts from place.begin.
        return FromUnits(NarrowToEditor(document_.Bytes(place.begin, place.end - place.begin)));
    }
    case Qt::ImCurrentSelection:
        return SelectedText();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return {};
    }
}

// ---- input events ------------------------------------------------------------------

namespace {

// Dropped text is the editor's; dropped files are the window's (an import).
bool IsTextDrop(const QMimeData* mime) { return mime->hasText() && !mime->hasUrls(); }

}  // namespace

// Returns whether the event was handled here; false leaves it to the widget's default handling.
bool EditorControl::ProcessEvent(QEvent* event, QWidget* widget)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Keys the editor handles itself go to it, not to a shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting ShortcutOverride makes Qt deliver the key as a KeyPress to the editor instead
        // of firing a shortcut bound to it.
        if (!CommandOf(key) && !IsTypedText(key))
            return false;
        event->accept();
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Commands are checked before typed text, so a key that is both runs as the command.
        if (const std::optional<KeyCommand> command = CommandOf(key)) {
            Execute(command->command, command->extend);
            return true;
        }
        if (IsTypedText(key)) {
            InsertText(key->text(), true);
            return true;
        }
        return false;
    }
    case QEvent::InputMethod:
        InputMethod(*static_cast<QInputMethodEvent*>(event));
        event->accept();
        return true;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const std::size_t pos = layout_.PositionAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton) {
            selecting_ = true;
            MoveCaret(pos, mouse->modifiers() & Qt::ShiftModifier);
        } else if (mouse->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
            MoveCaret(pos, false);
            InsertMime(QGuiApplication::clipboard()->mimeData(QClipboard::Selection));
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Dragging extends only while a left press started here (selecting_).
        if (selecting_ && (mouse->buttons() & Qt::LeftButton))
            MoveCaret(layout_.PositionAt(mouse->position().toPoint()), true);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            selecting_ = false;
            SetPrimarySelection();
        }
        return true;
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            SelectWordAt(layout_.PositionAt(mouse->position().toPoint()));
        return true;
    }
    case QEvent::ContextMenu: {
        QMenu* menu = CreateMenu(widget);
        // The menu deletes itself once closed; popup does not block.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // A drop of files is left unhandled, for the window to take.
        if (!IsTextDrop(drag->mimeData()))
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!IsTextDrop(drop->mimeData()))
            return false;
        // The caret moves to the drop point with nothing selected, so the dropped text is inserted
        // there, not as typing.
        MoveCaret(layout_.PositionAt(drop->position().toPoint()), false);
        InsertMime(drop->mimeData());
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

QMenu* EditorControl::CreateMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    auto add = [&](const char* text, const QKeySequence& keys, bool enabled, void (EditorControl::*slot)()) {
        // The "QWidgetTextControl" context picks up Qt's own translations of these labels; the
        // menu is the connection's context, so the connection ends with the menu.
        QAction* action = menu->addAction(QCoreApplication::translate("QWidgetTextControl", text), menu,
                                          [this, slot] { (this->*slot)(); });
        action->setShortcut(keys);
        action->setEnabled(enabled);
    };
    add("&Undo", QKeySequence::Undo, document_.CanUndo(), &EditorControl::Undo);
    add("&Redo", QKeySequence::Redo, document_.CanRedo(), &EditorControl::Redo);
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, HasSelection(), &EditorControl::Cut);
    add("&Copy", QKeySequence::Copy, HasSelection(), &EditorControl::Copy);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    add("&Paste", QKeySequence::Paste, clip && clip->hasText(), &EditorControl::Paste);
    // An empty key sequence shows no shortcut beside Delete.
    add("Delete", QKeySequence(), HasSelection(), &EditorControl::DeleteSelection);
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, !document_.Empty(), &EditorControl::SelectAll);
    return menu;
}

// ---- the clipboard ---------------------------------------------------------------------

QString EditorControl::SelectedText() const
{
    const std::size_t begin = selection_.Begin();
    const std::size_t end = selection_.End();
    const std::u16string units = NarrowToEditor(document_.Bytes(begin, end - begin));
    QString text = FromUnits(units);
    // Paragraph breaks travel as CR LF and line separators as LF.
    text.replace(QChar(kEditorParagraphBreak), QStringLiteral("\r\n"));
    text.replace(QChar(kEditorLineBreak), QChar(u'\n'));
    // A lone CR stays a CR; bytes that are no character cannot travel as
    // text: one '?' for each (a byte, or an unassigned pair).
    for (QChar& c : text) {
        // An escaped CR byte is a lone CR, restored as itself; every other escape becomes one '?'.
        if (c.unicode() == kEditorByteEscape + u'\r')
            c = QChar(u'\r');
        else if (IsEditorEscape(c.unicode()))
            c = QChar(u'?');
    }
    return text;
}

void EditorControl::Copy()
{
    // With nothing selected the clipboard keeps what it had.
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

void EditorControl::Cut()
{
    if (!HasSelection())
        return;
    // Copied before removal, as ReplaceSelection changes the selection.
    Copy();
    ReplaceSelection({}, false);
}

void EditorControl::Paste() { InsertMime(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)); }

void EditorControl::InsertMime(const QMimeData* mime)
{
    if (mime && mime->hasText())
        InsertText(mime->text(), false);
}

void EditorControl::SetPrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Platforms without a primary selection get nothing here.
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

}  // namespace wexlor
