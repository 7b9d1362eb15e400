#include "reader_notices.h"

#include <QString>
#include <algorithm>
#include <climits>

#include "document_accessible.h"

namespace wexlor {
namespace {

// A change of more characters than this is told with its first ones only: a
// reader reads out no megabytes, and a message on the bus holds at most 128 MiB.
constexpr std::size_t kToldChars = std::size_t{1} << 20;

int Offset(std::size_t index) { return static_cast<int>(std::min<std::size_t>(index, INT_MAX)); }

}  // namespace

void ReaderNotices::BeforeChange(std::size_t pos, std::size_t removed)
{
    told_ = {};
    if (!QAccessible::isActive())
        return;
    told_.valid = true;
    told_.index = document_.CharIndex(pos);
    told_.removed = removed == 0 ? 0 : document_.CharIndex(pos + removed) - told_.index;
}

void ReaderNotices::AfterChange(const Document::Change& change)
{
    if (!told_.valid || !QAccessible::isActive())
        return;
    // The removed characters as blanks, as Qt's own editors tell them; the
    // inserted ones as the reader reads them.
    const QString removed(static_cast<qsizetype>(std::min(told_.removed, kToldChars)), QChar(u' '));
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

}  // namespace wexlor
