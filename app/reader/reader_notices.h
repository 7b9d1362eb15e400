#pragma once
// What screen readers are told of the document editor's changes and moves:
// each change as Qt's own editors tell it (an insertion, a removal or an
// update at a character offset, with the text removed, so that a reader can
// say what Backspace erased), collected while the change is made and sent
// once it is whole, then where the caret is, and the selection whenever it
// changes (going away too, so that readers can say so). Nothing is counted
// or sent while no screen reader listens.

#include <QAccessible>
#include <cstddef>
#include <memory>
#include <vector>

#include "wexlor/document.h"

class QObject;

namespace wexlor {

// What a reader is told at once, in characters: a change, a text asked for,
// a word, sentence or paragraph of more is told as this many of them (a
// reader reads out no megabytes, and a message on the bus holds at most
// 128 MiB).
constexpr std::size_t kMostToldChars = std::size_t{1} << 20;

// A screen reader asks for the character count first thing after a whole
// new text: while one listens, the text's characters are counted beside the
// window, with its lines.
inline Document::CharStarts CharStartsForReaders()
{
    return QAccessible::isActive() ? Document::CharStarts::Now : Document::CharStarts::WhenAsked;
}

class ReaderNotices {
public:
    ReaderNotices(QObject* editor, const Document& document) : editor_(editor), document_(document) {}

    // The document's change notices, passed on by the editor.
    void BeforeChange(std::size_t pos, std::size_t removed);
    void AfterChange(const Document::Change& change);
    // Sends the changes collected, then the caret's move to pos.
    void SendChanges(std::size_t caret);
    // The caret moved to pos; the selection is `selection` (told when it
    // changed since it was last told).
    void CaretMoved(std::size_t caret);
    void SelectionIs(const Selection& selection);

private:
    QObject* editor_;
    const Document& document_;
    struct Told {  // a change being made, as screen readers count it
        bool valid = false;
        std::size_t index = 0;  // characters before it
        std::size_t removed = 0;  // characters it removes
        QString removed_text;  // their text (the first of them, for a large change)
    };
    Told told_;
    int selection_begin_ = -1;  // the selection last told, as character offsets
    int selection_end_ = -1;
    std::vector<std::unique_ptr<QAccessibleEvent>> events_;
};

}  // namespace wexlor
