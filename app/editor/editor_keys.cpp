/*
 * Turns a key press into an editor command, and separately judges whether it types text. CommandOf
 * first tries each entry of the table of Qt standard keys in order and returns the first the event
 * matches. Only then does it try a few fixed key and modifier pairs. A table entry pairs a
 * standard key with a command and an `extend` flag, so the move and select variants of a key share
 * one command. IsTypedText reads only the event's text and modifiers and never consults the table.
 */
#include "editor/editor_keys.h"

#include <QKeyEvent>

namespace wexlor {
namespace {

// The keys of the platform's conventions, as Qt's own editors take them;
// `extend`: the move extends the selection.
// clang-format off
constexpr KeyCommand kKeyCommands[] = {
    {QKeySequence::Undo, EditorCommand::Undo, false},
    {QKeySequence::Redo, EditorCommand::Redo, false},
    {QKeySequence::SelectAll, EditorCommand::SelectAll, false},
    {QKeySequence::Copy, EditorCommand::Copy, false},
    {QKeySequence::Cut, EditorCommand::Cut, false},
    {QKeySequence::Paste, EditorCommand::Paste, false},
    {QKeySequence::MoveToPreviousChar, EditorCommand::CharLeft, false},
    {QKeySequence::SelectPreviousChar, EditorCommand::CharLeft, true},
    {QKeySequence::MoveToNextChar, EditorCommand::CharRight, false},
    {QKeySequence::SelectNextChar, EditorCommand::CharRight, true},
    {QKeySequence::MoveToPreviousWord, EditorCommand::WordLeft, false},
    {QKeySequence::SelectPreviousWord, EditorCommand::WordLeft, true},
    {QKeySequence::MoveToNextWord, EditorCommand::WordRight, false},
    {QKeySequence::SelectNextWord, EditorCommand::WordRight, true},
    {QKeySequence::MoveToPreviousLine, EditorCommand::RowUp, false},
    {QKeySequence::SelectPreviousLine, EditorCommand::RowUp, true},
    {QKeySequence::MoveToNextLine, EditorCommand::RowDown, false},
    {QKeySequence::SelectNextLine, EditorCommand::RowDown, true},
    {QKeySequence::MoveToPreviousPage, EditorCommand::PageUp, false},
    {QKeySequence::SelectPreviousPage, EditorCommand::PageUp, true},
    {QKeySequence::MoveToNextPage, EditorCommand::PageDown, false},
    {QKeySequence::SelectNextPage, EditorCommand::PageDown, true},
    {QKeySequence::MoveToStartOfLine, EditorCommand::RowStart, false},
    {QKeySequence::SelectStartOfLine, EditorCommand::RowStart, true},
    {QKeySequence::MoveToEndOfLine, EditorCommand::RowEnd, false},
    {QKeySequence::SelectEndOfLine, EditorCommand::RowEnd, true},
    {QKeySequence::MoveToStartOfDocument, EditorCommand::TextStart, false},
    {QKeySequence::SelectStartOfDocument, EditorCommand::TextStart, true},
    {QKeySequence::MoveToEndOfDocument, EditorCommand::TextEnd, false},
    {QKeySequence::SelectEndOfDocument, EditorCommand::TextEnd, true},
    {QKeySequence::Backspace, EditorCommand::EraseBack, false},
    {QKeySequence::Delete, EditorCommand::EraseForward, false},
    {QKeySequence::DeleteStartOfWord, EditorCommand::EraseWordBack, false},
    {QKeySequence::DeleteEndOfWord, EditorCommand::EraseWordForward, false},
    {QKeySequence::InsertParagraphSeparator, EditorCommand::NewLine, false},
    {QKeySequence::InsertLineSeparator, EditorCommand::NewLine, false},
};
// clang-format on

}  // namespace

// Keys taken on every system besides the platform's: Ctrl+Y redoes (as on
// Windows), Ctrl+Insert, Shift+Delete and Shift+Insert copy, cut and paste,
// and Backspace, with Shift or without, erases (as in Qt's editors, which
// take it outside the platform's table too).
std::optional<KeyCommand> CommandOf(const QKeyEvent* event)
{
    // The first match wins, so where a platform binds one press to two standard keys, the earlier
    // entry decides the command.
    for (const KeyCommand& k : kKeyCommands) {
        if (event->matches(k.key))
            return k;
    }
    const int key = event->key();
    // Keypad and group-switch bits are dropped so that a key from the keypad or a second layout
    // compares like the plain key. Any other extra modifier, such as Alt or Meta, makes every
    // equality test below fail.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (modifiers == Qt::ControlModifier && key == Qt::Key_Y)
        return KeyCommand{QKeySequence::Redo, EditorCommand::Redo, false};
    if (modifiers == Qt::ControlModifier && key == Qt::Key_Insert)
        return KeyCommand{QKeySequence::Copy, EditorCommand::Copy, false};
    if (modifiers == Qt::ShiftModifier && key == Qt::Key_Delete)
        return KeyCommand{QKeySequence::Cut, EditorCommand::Cut, false};
    if (modifiers == Qt::ShiftModifier && key == Qt::Key_Insert)
        return KeyCommand{QKeySequence::Paste, EditorCommand::Paste, false};
    // Shift is the only modifier allowed here: Shift+Backspace erases back like Backspace.
    // Ctrl+Backspace fails this test and returns nullopt, unless the table already took it above.
    if ((modifiers & ~Qt::ShiftModifier) == 0 && key == Qt::Key_Backspace)
        return KeyCommand{QKeySequence::Backspace, EditorCommand::EraseBack, false};
    // A press with no command may still type its text; IsTypedText decides that.
    return std::nullopt;
}

bool IsTypedText(const QKeyEvent* event)
{
    const QString text = event->text();
    // Only the first character is checked. Shift is allowed, so Shift+A types "A", but Ctrl or Alt
    // rejects the press. Control characters such as Enter's '\r' are not printable, so they count
    // as typed text only if they are a tab.
    return !text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
           (text.at(0).isPrint() || text.at(0) == u'\t');
}

}  // namespace wexlor
