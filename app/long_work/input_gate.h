#pragma once
// InputGate: while it lives, the user's input to the application is
// dropped (never run later), except what goes to the widgets it lets through
// and to a modal box opened meanwhile; Esc anywhere calls `on_escape`.
// Input is judged where the system delivers it, the native window, before
// a click could move the focus. Long work holds one while it runs.

#include <QEvent>
#include <QObject>
#include <functional>

class QWidget;

namespace wexlor {

// Events that are the user's input (clicks, keys, an input method's text,
// drops, touches, the context menu).
bool IsUserInput(QEvent::Type type);

class InputGate : public QObject {
public:
    // `window` is the main window; input for `open` (and what it holds)
    // passes while `open` is visible.
    InputGate(QWidget* window, QWidget* open, std::function<void()> on_escape);
    ~InputGate() override;
    InputGate(const InputGate&) = delete;
    InputGate& operator=(const InputGate&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QWidget* open_;
    std::function<void()> on_escape_;
};

// Drops the input that queued up while a command worked on the window's
// thread, so that a second click on a busy button does not run the command
// again: call Drop() right after the command. A box that opens meanwhile (a
// timer's failure) gets its input: it would wait for a click that never came.
void DropQueuedInput();

}  // namespace wexlor
