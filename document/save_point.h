#pragma once
// Whether the document's text differs from the one it had at the save point
// (the last import or save).
//
// Where the history stands at the save point, the text is unchanged. Else
// the steps between here and the save point are taken back (or done again)
// on a small description of the text (a Difference: a stretch of the text
// now replaced by bytes), and the text is unchanged if they cancel out: a
// character typed and erased, a deletion typed back, undo or redo back to
// it. A save point the history no longer reaches, and steps that would
// copy more than kDifferenceBudget bytes, count as changes whatever the text.

#include <cstddef>

#include "undo_history.h"
#include "wexlor/document.h"

namespace wexlor::detail {

constexpr std::size_t kDifferenceBudget = std::size_t{16} << 20;

bool DiffersFromSaved(const Document& now, const UndoHistory& history);

}  // namespace wexlor::detail
