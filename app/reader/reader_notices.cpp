/*
 * Turns the document's change notices into Qt accessibility text events. BeforeChange records, in
 * characters, where a change starts, how many characters it removes and their text while the old
 * bytes are still there. AfterChange reads the inserted text and queues one insert, remove or
 * update event. SendChanges sends the queue, then the caret. While no screen reader is active,
 * nothing is recorded or sent.
 */
#include "reader/reader_notices.h"

#include <QString>
#include <algorithm>
#include <climits>

#include "reader/document_accessible.h"

namespace wexlor {
namespace {

// A change of more than twice the characters told at once is told with its
// first ones only.
constexpr std::size_t kToldChars = kMostToldChars;

// Qt's events take int offsets, so larger indices clamp to INT_MAX.
int Offset(std::size_t index) { return static_cast<int>(std::min<std::size_t>(index, INT_MAX)); }

}  // namespace

void ReaderNotices::BeforeChange(std::size_t pos, std::size_t removed)
{
    // Reset first, so a record left from an earlier change, or taken while no reader listened, is
    // never used.
    told_ = {};
    if (!QAccessible::isActive())
        return;
    told_.valid = true;
    told_.index = document_.CharIndex(pos);
    // Counted as a difference of character indices: removing 4 bytes that hold two 2-byte
    // characters gives 2.
    told_.removed = removed == 0 ? 0 : document_.CharIndex(pos + removed) - told_.index;
    // The bytes are still there: what goes is told as it was.
    std::size_t told_bytes = removed;
    // Only a removal of more than twice kToldChars is cut, to the bytes of its first kToldChars
    // characters from pos.
    if (told_.removed > 2 * kToldChars)
        told_bytes = document_.CharPosition(told_.index + kToldChars) - pos;
    told_.removed_text = removed == 0 ? QString() : ReaderText(document_.Bytes(pos, told_bytes));
}

void ReaderNotices::AfterChange(const Document::Change& change)
{
    if (!told_.valid || !QAccessible::isActive())
        return;
    const QString removed = std::move(told_.removed_text);
    std::size_t told_bytes = change.inserted;
    if (change.inserted > 2 * kToldChars)
        told_bytes = document_.CharPosition(told_.index + kToldChars) - change.pos;
    const QString inserted = ReaderText(document_.Bytes(change.pos, told_bytes));
    const int at = Offset(told_.index);
    told_ = {};
    if (removed.isEmpty() && inserted.isEmpty())
        return;
    if (removed.isEmpty())
        events_.push_back(std::make_unique<QAccessibleTextInsertEvent>(editor_, at, inserted));
    else if (inserted.isEmpty())
        events_.push_back(std::make_unique<QAccessibleTextRemoveEvent>(editor_, at, removed));
    else
        events_.push_back(std::make_unique<QAccessibleTextUpdateEvent>(editor_, at, removed, inserted));
}

void ReaderNotices::SendChanges(std::size_t caret)
{
    // Taken and cleared before the check, so events queued while no reader listened are dropped
    // rather than sent later.
    std::vector<std::unique_ptr<QAccessibleEvent>> events = std::move(events_);
    events_.clear();
    if (!QAccessible::isActive())
        return;
    for (const auto& event : events)
        QAccessible::updateAccessibility(event.get());
    CaretMoved(caret);
}

void ReaderNotices::CaretMoved(std::size_t caret)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent moved(editor_, Offset(document_.CharIndex(caret)));
    QAccessible::updateAccessibility(&moved);
}

void ReaderNotices::SelectionIs(const Selection& selection)
{
    if (!QAccessible::isActive())
        return;
    const int begin = Offset(document_.CharIndex(selection.Begin()));
    const int end = selection.Empty() ? begin : Offset(document_.CharIndex(selection.End()));
    // Starting from -1, -1, a first empty selection at 0 records 0, 0 and sends nothing; a
    // selection from 2 to 5 after it sends one event.
    if (begin == selection_begin_ && end == selection_end_)
        return;
    const bool was_empty = selection_begin_ == selection_end_;
    selection_begin_ = begin;
    selection_end_ = end;
    if (was_empty && begin == end)
        return;  // no selection before, none now: the caret's move says it all
    QAccessibleTextSelectionEvent changed(editor_, begin, end);
    QAccessible::updateAccessibility(&changed);
}

}  // namespace wexlor
