#pragma once
// The editors of the window: multi-line, wrapping at the editor's width,
// a vertical scroll bar only while the text is longer than the editor, no
// horizontal scrolling, Tab moves the focus and Enter breaks the line
// (with the document's own line break).
// No editor ever holds U+0000: a paste, drop or input-method commit keeps
// the text before the first one. Dropped files are the window's (an
// import), so they are left to it; dropped text is taken.

#include <QPlainTextEdit>
#include <functional>

namespace wexlor {

class TextEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextEditor(QWidget* parent = nullptr);

    // Enter, and a pasted or dropped text's line breaks, follow the
    // document's: `lone_lf` says whether its lines end with a lone LF (the
    // editor's U+2028), else they are CR LF (U+2029).
    void FollowLineBreaks(std::function<bool()> lone_lf) { lone_lf_ = std::move(lone_lf); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool LoneLf() const { return lone_lf_ && lone_lf_(); }

    std::function<bool()> lone_lf_;
};

}  // namespace wexlor
