/*
 * A plain-text editor that wraps at its width and lets Tab move the focus. It keeps pasted,
 * dropped or composed text only up to the first zero character, and passes URL drags on to its
 * parent.
 */
#include "editor.h"

#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>

#include "qt_text.h"

namespace wexlor {

TextEditor::TextEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFrameShape(QFrame::StyledPanel);
}

// Pastes and drops both arrive here; only plain text is taken, cut at the
// first zero character.
void TextEditor::insertFromMimeData(const QMimeData* source)
{
    // A null source or one without text inserts nothing.
    if (!source || !source->hasText())
        return;
    const QString text = source->text();
    if (!text.contains(QChar(u'\0'))) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // A new mime object holding only the cut text: "ab", a zero, "cd" becomes "ab". The source's
    // other formats are left behind.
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
    // The same preedit and attributes, with the commit cut before its zero and its replacement
    // range kept.
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    cut.setCommitString(BeforeFirstZero(event->commitString()), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
}

void TextEditor::dragEnterEvent(QDragEnterEvent* event)
{
    // Ignored, so the drag travels on to the parent window.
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
