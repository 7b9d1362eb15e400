#pragma once
// The program's application object: the one boundary where a failure that
// escaped an event handler is caught (a key, the mouse, an input method, a
// drop, a timer, the close question, a screen reader's question: every
// event passes through notify). It is shown as the window shows its
// failures, a box with the main window's caption, and the program goes on.
// A command's failure is caught nearer, by RunGuarded, with the same box.

#include <QApplication>

namespace wexlor {

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace wexlor
