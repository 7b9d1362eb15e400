#pragma once
// The editors as narrow text. Reading gives the whole text (a typed line
// break reads as CR LF); writing replaces the whole text, sends nothing when
// the editor already holds exactly that text (caret, selection, scroll
// position and undo stay) and keeps only the bytes before the first zero
// byte. Every narrow text without zero bytes reads back byte for byte.

#include <string_view>

#include "wexlor/document.h"
#include "wexlor/narrow_text.h"

class QPlainTextEdit;

namespace wexlor {

class DocumentEditor;

// The document: its bytes as they are (a view, valid until the next change;
// no conversion, no copy), a new text taken over without a copy (only the
// bytes before a first zero byte; nothing happens when it is the text
// already), and emptiness in constant time.
std::string_view ViewDocument(DocumentEditor* editor);
void WriteEditor(DocumentEditor* editor, NarrowText text);
void WriteEditor(DocumentEditor* editor, PreparedText text);
bool EditorIsEmpty(const DocumentEditor* editor);

// The small editors.
NarrowText ReadEditor(const QPlainTextEdit* editor);
void WriteEditor(QPlainTextEdit* editor, const NarrowText& text);

// True when the editor holds no text at all; costs the same for any length.
bool EditorIsEmpty(const QPlainTextEdit* editor);

}  // namespace wexlor
