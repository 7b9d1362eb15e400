#pragma once
// The editors as narrow text. Reading gives the whole text (a typed line
// break reads as CR LF); writing replaces the whole text, sends nothing when
// the editor already holds exactly that text (caret, selection, scroll
// position and undo stay) and keeps only the bytes before the first zero
// byte. Every narrow text without zero bytes reads back byte for byte.

#include "wexlor/narrow_text.h"

class QPlainTextEdit;

namespace wexlor {

NarrowText ReadEditor(const QPlainTextEdit* editor);
void WriteEditor(QPlainTextEdit* editor, const NarrowText& text);

// True when the editor holds no text at all; costs the same for any length.
bool EditorIsEmpty(const QPlainTextEdit* editor);

}  // namespace wexlor
