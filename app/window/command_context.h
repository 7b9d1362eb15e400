#pragma once
// What the window's commands work with, handed to them by the window: the
// window (the owner of their boxes, its title their caption), the document,
// the result notice, long work and the recovery journal. The commands never
// call back into the window.

#include <QApplication>

class QWidget;

namespace wexlor {

class DocumentEditor;
class JournalKeeper;
class LongWork;
class ResultNotice;

struct CommandContext {
    QWidget* window;
    DocumentEditor* document;
    ResultNotice* notice;
    LongWork* work;
    JournalKeeper* journal;
};

// The busy cursor while a command works on the document (the window still
// answers: the pointer, not an hourglass alone).
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace wexlor
