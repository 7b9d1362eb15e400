#pragma once
// What screen readers learn of the document editor: its text (line breaks
// as "\n", bytes that are no character as U+FFFD), the caret and the
// selection, in UTF-16 units as the accessibility interface counts them.

#include <QAccessibleWidget>

namespace wexlor {

class DocumentEditor;

// Installs the factory that gives every DocumentEditor its interface (once).
void InstallDocumentAccessibility();

class DocumentAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DocumentAccessible(DocumentEditor* editor);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(QAccessible::Text t) const override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    DocumentEditor* Editor() const;
    QString Shown() const;  // the whole text as screen readers get it
    int UnitOf(std::size_t pos) const;  // byte position -> unit offset
    std::size_t PositionOf(int offset) const;  // unit offset -> byte position
};

}  // namespace wexlor
