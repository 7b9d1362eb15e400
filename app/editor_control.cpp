/*
 * Turns editing commands, input-method events and clipboard actions into changes of a byte
 * document and of a selection kept as anchor and caret byte offsets. Moves go through MoveCaret,
 * which ends the document's current typing run and tells the view. Edits go through
 * ReplaceSelection or Erase and then Changed, which forgets the wanted x, clamps the selection
 * into the text and tells the view. Vertical moves keep one wanted x across a run of row and page
 * steps. Selected text leaves as editor units turned into CR LF and LF breaks.
 */
#include "editor_control.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <algorithm>

#include "qt_text.h"
#include "wexlor/codepage936.h"
#include "wexlor/text_boundaries.h"

namespace wexlor {

void EditorControl::SetSelection(std::size_t anchor, std::size_t caret)
{
    // Each end is clamped to the length first, so CharStartAtOrBefore is only given an offset
    // within the text.
    selection_.anchor = document_.CharStartAtOrBefore(std::min(anchor, document_.Length()));
    selection_.caret = document_.CharStartAtOrBefore(std::min(caret, document_.Length()));
    // Any explicit selection change ends the typing run, so text typed next starts a new undo
    // step.
    document_.EndTyping();
    view_.SelectionMoved();
}

void EditorControl::SelectAll()
{
    selection_ = {0, document_.Length()};
    document_.EndTyping();
    SetPrimarySelection();
    view_.SelectionMoved();
}

void EditorControl::MoveCaret(std::size_t pos, bool extend, bool keep_x)
{
    // Only row and page moves pass keep_x as true, so the wanted x survives a run of them and any
    // other move forgets it.
    selection_.caret = pos;
    if (!extend)
        selection_.anchor = pos;
    if (!keep_x)
        wanted_x_ = -1;
    document_.EndTyping();
    // Only extending moves publish the primary selection.
    if (extend)
        SetPrimarySelection();
    view_.SelectionMoved();
}

void EditorControl::SelectWordAt(std::size_t pos)
{
    const Document::Range word = WordAt(document_, pos);
    selection_ = {word.begin, word.end};
    document_.EndTyping();
    SetPrimarySelection();
    view_.SelectionMoved();
}

void EditorControl::KeepInText() noexcept
{
    // Called after every change, because an undo or a shorter text can leave offsets past the new
    // end.
    selection_.caret = std::min(selection_.caret, document_.Length());
    selection_.anchor = std::min(selection_.anchor, document_.Length());
}

void EditorControl::SetText(std::string text)
{
    const std::uint64_t before = document_.Version();
    document_.SetText(std::move(text));
    if (document_.Version() == before)
        return;  // the same text: caret, selection, scroll position and undo stay
    // A text that really differs puts the caret at the start and scrolls to the top.
    selection_ = {0, 0};
    layout_.ResetTop();
    Changed();
}

void EditorControl::Changed()
{
    wanted_x_ = -1;
    KeepInText();
    view_.TextChanged();
}

void EditorControl::ReplaceSelection(std::string_view bytes, bool typing)
{
    const std::size_t begin = selection_.Begin();
    const std::size_t end = selection_.End();
    // An empty selection with nothing to insert makes no call to Replace.
    if (begin == end && bytes.empty())
        return;
    // Only an insertion at a caret may join a typing step; replacing a selection is always a step
    // of its own. The caret lands after the inserted bytes: replacing [3, 7) with 2 bytes leaves
    // it at 5.
    document_.Replace(begin, end - begin, bytes, typing && begin == end);
    selection_ = {begin + bytes.size(), begin + bytes.size()};
    Changed();
}

void EditorControl::InsertText(const QString& text, bool typing)
{
    ReplaceSelection(TypedToNarrow(Units(text)).view(), typing);
}

// Erases [from, to) as typing does: held-down keys join one step of undo.
void EditorControl::Erase(std::size_t from, std::size_t to)
{
    if (from == to)
        return;
    document_.Replace(from, to - from, {}, true);
    selection_ = {from, from};
    Changed();
}

// Undo or redo one step; what it restored or changed is selected.
void EditorControl::Restore(bool possible, Document::Range (Document::*step)())
{
    if (!possible)
        return;
    // The member-function pointer lets Undo and Redo share this path; the range the step reports
    // becomes the selection.
    const Document::Range range = (document_.*step)();
    selection_ = {range.begin, range.end};
    Changed();
}

void EditorControl::Undo() { Restore(document_.CanUndo(), &Document::Undo); }
void EditorControl::Redo() { Restore(document_.CanRedo(), &Document::Redo); }

void EditorControl::Run(EditorCommand command, bool extend)
{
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
    // Without Shift, a selection collapses to its start on Left and to its end on Right instead of
    // moving by a character.
    case EditorCommand::CharLeft:  // a selection collapses to its start first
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
        // The caret's x is taken only on the first step of a vertical run, so passing through
        // short rows does not lose the column.
        if (wanted_x_ < 0)
            wanted_x_ = view_.CaretX();
        // A page is one row fewer than the visible rows, and at least 1, so with one visible row a
        // page moves one row.
        const int page = std::max(1, layout_.VisibleRows() - 1);
        const int rows = command == EditorCommand::RowUp     ? -1
                         : command == EditorCommand::RowDown ? 1
                         : command == EditorCommand::PageUp  ? -page
                                                             : page;
        // Page moves scroll the view by the same row count as the caret moves.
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
        // With a selection, an erase key removes just the selection, as its own undo step.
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
        // NewLine always inserts CR LF as typing, so a run of Enters can join the typing step.
        return ReplaceSelection("\r\n", true);
    }
}

void EditorControl::InputMethod(const QInputMethodEvent& event)
{
    // The replacement is given in UTF-16 units relative to the caret, so the caret's piece is read
    // and converted. For example, with the caret at unit 10, a start of -2 and a length of 2
    // select units [8, 10), which are mapped back to bytes and replaced by the commit.
    if (event.replacementStart() != 0 || event.replacementLength() > 0) {
        // Text around the caret the input method replaces (its units
        // counted from the caret, within the caret's piece, as it was told
        // the surrounding text).
        const Pieces::Place place = layout_.PieceIndex().Of(selection_.caret);
        const std::string bytes = document_.Bytes(place.begin, place.end - place.begin);
        const auto caret_unit = static_cast<long long>(
            EditorUnitsLength(std::string_view(bytes).substr(0, selection_.caret - place.begin)));
        // The first unit is kept at 0 or above and the last never below the first, so a range
        // before the piece start or a negative length becomes an empty range.
        const long long first = std::max(0LL, caret_unit + event.replacementStart());
        const long long last = std::max(first, caret_unit + event.replacementStart() + event.replacementLength());
        SetSelection(place.begin + NarrowOffsetOfUnit(bytes, static_cast<std::size_t>(first)),
                     place.begin + NarrowOffsetOfUnit(bytes, static_cast<std::size_t>(last)));
        // A replacement never joins the typing step.
        InsertText(event.commitString(), false);
    } else if (!event.commitString().isEmpty()) {
        InsertText(event.commitString(), true);
    }
    // Selection attributes are applied after the commit and measured in the piece that holds the
    // new caret; negative units count as 0.
    for (const QInputMethodEvent::Attribute& a : event.attributes()) {
        if (a.type != QInputMethodEvent::Selection)
            continue;
        // The selection the input method asks for, in units of the caret's piece.
        const Pieces::Place place = layout_.PieceIndex().Of(selection_.caret);
        const std::string bytes = document_.Bytes(place.begin, place.end - place.begin);
        auto at = [&](int unit) {
            return place.begin + NarrowOffsetOfUnit(bytes, static_cast<std::size_t>(std::max(0, unit)));
        };
        SetSelection(at(a.start), at(a.start + a.length));
    }
}

// ---- the clipboard ---------------------------------------------------------------------

QString EditorControl::SelectedText() const
{
    const std::size_t begin = selection_.Begin();
    const std::size_t end = selection_.End();
    // The bytes go through the editor text form and then to clipboard breaks: a paragraph break
    // becomes CR LF and a line break becomes LF.
    const std::u16string units = NarrowToEditor(document_.Bytes(begin, end - begin));
    QString text = FromUnits(units);
    text.replace(QChar(kEditorParagraphBreak), QStringLiteral("\r\n"));
    text.replace(QChar(kEditorLineBreak), QChar(u'\n'));
    // A lone CR stays a CR; bytes that are no character cannot travel as text.
    for (QChar& c : text) {
        if (c.unicode() == kEditorByteEscape + u'\r')
            c = QChar(u'\r');
        else if (IsByteEscape(c.unicode()))
            c = QChar(u'?');
    }
    return text;
}

void EditorControl::Copy()
{
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

void EditorControl::Cut()
{
    if (!HasSelection())
        return;
    // The text is copied first, then removed as its own undo step.
    Copy();
    ReplaceSelection({}, false);
}

// This reads the main clipboard, not the selection clipboard.
void EditorControl::Paste() { InsertMime(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)); }

void EditorControl::InsertMime(const QMimeData* mime)
{
    if (mime && mime->hasText())
        InsertText(mime->text(), false);
}

void EditorControl::SetPrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only platforms that support a selection clipboard receive it, and only while something is
    // selected.
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

}  // namespace wexlor
