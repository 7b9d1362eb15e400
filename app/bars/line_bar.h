#pragma once
// LineBar (Ctrl+G), a bar of the document (bars/document_bars.h): a line
// number from 1 to the number of lines, the caret's line shown; Enter puts
// the caret at that line's start.

#include "bars/document_bars.h"

class QSpinBox;

namespace wexlor {

class LineBar : public DocumentBar {
    Q_OBJECT

public:
    LineBar(const CommandContext& context, DocumentBars* bars);

    // Ctrl+G: shows the bar with the caret's line.
    void Open();

private:
    void Go();

    QSpinBox* line_;
};

}  // namespace wexlor
