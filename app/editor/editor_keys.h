#pragma once
// The document editor's keys: a table from the platform's standard keys
// (QKeySequence::StandardKey, as Qt's own editors take them) to what the
// editor does, with a few keys taken on every system besides.

#include <QKeySequence>
#include <optional>

class QKeyEvent;

namespace wexlor {

// What a key asks of the editor.
enum class EditorCommand {
    Undo,
    Redo,
    SelectAll,
    Copy,
    Cut,
    Paste,
    CharLeft,
    CharRight,
    WordLeft,
    WordRight,
    RowUp,
    RowDown,
    PageUp,
    PageDown,
    RowStart,
    RowEnd,
    TextStart,
    TextEnd,
    EraseBack,
    EraseForward,
    EraseWordBack,
    EraseWordForward,
    NewLine,
};

// A key's command; `extend`: a move that extends the selection.
struct KeyCommand {
    QKeySequence::StandardKey key;
    EditorCommand command;
    bool extend;
};

// The command of a key press, if it has one.
std::optional<KeyCommand> CommandOf(const QKeyEvent* event);

// Whether a key press types its text: a printable character or a tab,
// without Ctrl or Alt.
bool IsTypedText(const QKeyEvent* event);

}  // namespace wexlor
