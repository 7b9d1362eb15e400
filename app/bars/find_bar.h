#pragma once
// FindBar (Ctrl+F), a bar of the document (bars/document_bars.h): a field
// prefilled with the selection, 上一个 and 下一个 (Enter and F3 go to the
// next, Shift+F3 to the previous), and how many there are. A search shows
// the occurrences that 替换 would replace (the core's FindNext and
// FindPrevious: case-sensitive, never inside a character), selects the one
// it found and wraps round at the text's ends, saying so. On a large text
// it runs as long work. The matches in view are marked while it shows.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

#include "bars/document_bars.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace wexlor {

class FindBar : public DocumentBar {
    Q_OBJECT

public:
    FindBar(const CommandContext& context, DocumentBars* bars);

    // Ctrl+F: shows the bar, the selection (within a line) in the field.
    void Open();
    // F3 and Shift+F3 (with the bar shown or not: the last search again).
    void FindNext() { Find(true); }
    void FindPrevious() { Find(false); }

    void Hidden() override;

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

}  // namespace wexlor
