#pragma once
// What screen readers learn of the document editor: its text (line breaks
// as "\n", bytes that are no character as U+FFFD), the caret and the
// selection, characters, words, sentences, rows and paragraphs, the boxes of
// the characters in view. Offsets count characters as the document does (a
// CR LF is one); every answer comes from the document or from the rows in
// view, never from a conversion of the whole text.

#include <QAccessibleWidget>
#include <string_view>
#include <utility>

namespace wexlor {

class DocumentEditor;

// Installs the factory that gives every DocumentEditor its interface, and
// the main window the role of a window (once).
void InstallDocumentAccessibility();

// Narrow text as screen readers get it: one character for each of the
// document's, a line break as "\n", a byte that is no character (or an
// unassigned pair) as U+FFFD.
QString ReaderText(std::string_view bytes);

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
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    using Span = std::pair<std::size_t, std::size_t>;  // bytes [first, second)
    DocumentEditor* Editor() const;
    std::size_t PositionOf(int offset) const;  // character offset -> byte position
    Span Item(std::size_t pos, QAccessible::TextBoundaryType type) const;  // the item that holds pos
    // The text of a span, at most kMostToldChars of it around `holding`.
    QString Answer(Span span, std::size_t holding, int* startOffset, int* endOffset) const;
};

}  // namespace wexlor
