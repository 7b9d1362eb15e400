/*
 * Fits a plain-text edit widget to the editors' rules by filtering input before the base widget
 * sees it. When the line-break callback reports lone-LF lines, Enter and pasted or dropped breaks
 * become the editor's line-break character. Otherwise the base behaviour stands. Text from a
 * paste, drop or input-method commit is cut at its first U+0000. Drags that carry URLs are ignored
 * so that the window gets them.
 */
#include "editor/text_editor.h"

#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include "editor/qt_text.h"

namespace wexlor {

TextEditor::TextEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFrameShape(QFrame::StyledPanel);
}

void TextEditor::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only a bare Enter is redirected (the keypad flag alone is allowed), so Shift+Enter and other
    // chords still reach the base class. Without a callback, LoneLf is false.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && LoneLf()) {
        insertPlainText(QString(QChar(kEditorLineBreak)));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Pastes and drops both arrive here; only plain text is taken, cut at the
// first zero character; in a document of lone LF lines its breaks are lone
// LFs too.
void TextEditor::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    if (LoneLf()) {
        // CR LF is folded first so it yields one break, not two. For example, "a\r\nb\rc" gives a,
        // b and c joined by two line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (QChar& c : text) {
            if (c == u'\r' || c == u'\n' || c.unicode() == kEditorParagraphBreak)
                c = QChar(kEditorLineBreak);
        }
        insertPlainText(BeforeFirstZero(text));
        return;
    }
    if (!text.contains(QChar(u'\0'))) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // A copy holding only the cut text is built just when a zero is present.
    QMimeData cut;
    cut.setText(BeforeFirstZero(text));
    QPlainTextEdit::insertFromMimeData(&cut);
}

void TextEditor::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().contains(QChar(u'\0'))) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    cut.setCommitString(BeforeFirstZero(event->commitString()), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
}

void TextEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        return event->ignore();  // on to the window
    QPlainTextEdit::dragEnterEvent(event);
}

void TextEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        return event->ignore();
    QPlainTextEdit::dragMoveEvent(event);
}

void TextEditor::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasUrls())
        return event->ignore();
    QPlainTextEdit::dropEvent(event);
}

}  // namespace wexlor
