#pragma once
// What screen readers are told of the document editor's changes and moves:
// each change as Qt's own editors tell it (an insertion, a removal or an
// update at a character offset, the removed text as blanks), collected
// while the change is made and sent once it is whole, then where the caret
// is. Nothing is counted or sent while no screen reader listens.

#include <QAccessible>
#include <cstddef>
#include <memory>
#include <vector>

#include "wexlor/document.h"

class QObject;

namespace wexlor {

class ReaderNotices {
public:
    ReaderNotices(QObject* editor, const Document& document) : editor_(editor), document_(document) {}

    // The document's change notices, passed on by the editor.
    void BeforeChange(std::size_t pos, std::size_t removed);
    void AfterChange(const Document::Change& change);
    // Sends the changes collected, then the caret's move to pos.
    void SendChanges(std::size_t caret);
    // The caret (or the selection) moved to pos.
    void CaretMoved(std::size_t caret);

private:
    QObject* editor_;
    const Document& document_;
    struct Told {  // a change being made, as screen readers count it
        bool valid = false;
        std::size_t index = 0;  // characters before it
        std::size_t removed = 0;  // characters it removes
    };
    Told told_;
    std::vector<std::unique_ptr<QAccessibleEvent>> events_;
};

}  // namespace wexlor
