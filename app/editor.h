#pragma once
// The editors of the window: multi-line, wrapping at the editor's width,
// a vertical scroll bar only while the text is longer than the editor, no
// horizontal scrolling, Tab moves the focus and Enter breaks the line.
// No editor ever holds U+0000: a paste, drop or input-method commit keeps
// the text before the first one. Dropped files are the window's (an
// import), so they are left to it; dropped text is taken.

#include <QPlainTextEdit>

namespace wexlor {

class TextEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextEditor(QWidget* parent = nullptr);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace wexlor
