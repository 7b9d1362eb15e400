#pragma once
// The bars over the document's lower edge that a Notepad user reaches for,
// each shown on its key and closed by Esc (the focus back to the document):
//
// FindBar (Ctrl+F): a field prefilled with the selection, 上一个 and 下一个
// (Enter and F3 go to the next, Shift+F3 to the previous), and how many
// there are. A search shows the occurrences that 替换 would replace (the
// core's FindNext and FindPrevious: case-sensitive, never inside a
// character), selects the one it found and wraps round at the text's ends,
// saying so. On a large text it runs as long work.
//
// LineBar (Ctrl+G): a line number from 1 to the number of lines, the
// caret's line shown; Enter puts the caret at that line's start.

#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <string>

#include "window/command_context.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace wexlor {

// Over the lower edge of the document's viewport, as the long-work panel.
class DocumentBar : public QWidget {
public:
    DocumentBar(const CommandContext& context, const char* object_name);

protected:
    // Shows the bar with `focus` focused; hides it and gives the focus back
    // to the document.
    void Show(QWidget* focus);
    void Close();

    CommandContext c_;
};

class FindBar : public DocumentBar {
    Q_OBJECT

public:
    explicit FindBar(const CommandContext& context);

    // Ctrl+F: shows the bar, the selection (within a line) in the field.
    void Open();
    // F3 and Shift+F3 (with the bar shown or not: the last search again).
    void FindNext() { Find(true); }
    void FindPrevious() { Find(false); }

private:
    void Find(bool forward);

    QLineEdit* field_;
    QPushButton* previous_;
    QPushButton* next_;
    QLabel* count_;
    // The count of the last search, kept while the text and the search stay.
    std::string counted_source_;
    std::uint64_t counted_version_ = 0;
    std::size_t count_value_ = 0;
};

class LineBar : public DocumentBar {
    Q_OBJECT

public:
    explicit LineBar(const CommandContext& context);

    // Ctrl+G: shows the bar with the caret's line.
    void Open();

private:
    void Go();

    QSpinBox* line_;
};

}  // namespace wexlor
