#pragma once
// What the document editor does with its input, as Qt's QWidgetTextControl
// does it for Qt's editors: the widget hands it every input event (keys,
// the mouse, the input method, the context menu, drags and drops) and
// every input method query about the text, and it does what they ask: the
// selection, typing and erasing, moves by characters, words and rows, undo
// and redo, cut, copy and paste, what an input method composes and
// commits. It is no widget: the view it works for lays the text out, is
// told of every change and every move, and tells it where the caret shows.

#include <QString>
#include <QVariant>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "editor/editor_keys.h"
#include "editor/editor_layout.h"
#include "wexlor/document.h"

class QEvent;
class QInputMethodEvent;
class QMenu;
class QMimeData;
class QWidget;

namespace wexlor {

class EditorControl {
public:
    // The view the control works for.
    class View {
    public:
        virtual void TextChanged() = 0;  // after every change (the caret went with it)
        virtual void SelectionMoved() = 0;  // after the caret or the selection moved
        virtual void PreeditChanged() = 0;  // what an input method composes changed (shown at the caret)
        virtual int CaretX() = 0;  // where the caret shows, in the view
        virtual void ScrollRows(int rows) = 0;  // Page Up and Down move the view as well
        // Text that entered (typed, pasted, dropped, an input method's) held
        // `count` characters the code page lacks, each written as '?'.
        virtual void QuestionMarksWritten(std::size_t count) = 0;
        // Undo (or redo) took a step that `origin` made.
        virtual void StepTaken(bool undo, const Document::StepOrigin& origin) = 0;

    protected:
        ~View() = default;
    };

    EditorControl(Document& document, EditorLayout& layout, View& view)
        : document_(document), layout_(layout), view_(view)
    {
    }

    const Selection& CurrentSelection() const noexcept { return selection_; }
    bool HasSelection() const noexcept { return !selection_.Empty(); }
    // Both at character starts (moved back to one), within the text.
    void SetSelection(std::size_t anchor, std::size_t caret);
    void SelectAll();
    void MoveCaret(std::size_t pos, bool extend, bool keep_x = false);
    void SelectWordAt(std::size_t pos);
    // A whole new text: the caret at its start.
    void SetText(std::string text);
    void SetText(PreparedText text);
    // The document was rebuilt by `rebuild` (a recovery): the caret at its
    // start, as after SetText.
    void Rebuild(const std::function<void(Document&)>& rebuild);

    // Every input event of the editor's widget: keys and shortcut overrides,
    // the mouse (in the viewport's coordinates), the input method, the
    // context menu, drags and drops. True when it was taken; `widget` is the
    // editor's, for the menu.
    bool ProcessEvent(QEvent* event, QWidget* widget);
    // What an input method asks of the text around the caret; an invalid
    // QVariant for what the widget answers itself (its font, where the
    // caret shows).
    QVariant InputMethodQuery(Qt::InputMethodQuery query) const;
    // The context menu: Qt's own entries (and their translated texts) of a
    // text editor.
    QMenu* CreateMenu(QWidget* parent);

    void Execute(EditorCommand command, bool extend);
    // Text typed or pasted at the caret, replacing the selection (characters
    // outside code page 936 become '?', the text ends at a U+0000).
    void InsertText(const QString& text, bool typing);
    void ReplaceSelection(std::string_view bytes, bool typing);
    // An input method's committed text, the text around the caret it
    // replaces, and the selection it asks for.
    void InputMethod(const QInputMethodEvent& event);

    void Undo();
    void Redo();
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection() { ReplaceSelection({}, false); }
    void InsertMime(const QMimeData* mime);
    // The selection as text for other programs (line breaks as they are).
    QString SelectedText() const;
    // X11's primary selection: what was selected last.
    void SetPrimarySelection();

private:
    void TakeWhole(const std::function<void()>& set);
    void KeepInText();  // the selection within the text, at character starts, after a change
    void Erase(std::size_t from, std::size_t to);
    void Restore(bool undo);
    void Changed();
    void Preedit(const QInputMethodEvent& event);

    Document& document_;
    EditorLayout& layout_;
    View& view_;
    Selection selection_;
    int wanted_x_ = -1;  // the x that Up and Down keep to
    bool selecting_ = false;  // the left button is down: moves extend the selection
};

}  // namespace wexlor
