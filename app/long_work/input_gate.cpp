/*
 * Judges, from a filter on the whole application, which user input gets through while long work
 * runs. An InputGate installs itself when built and removes itself when destroyed, so its lifetime
 * is the time the gate holds. Within that time, a modal box that is active gets its own input, Esc
 * goes to the callback, and otherwise only input for `open_` and its children passes.
 * DropQueuedInput puts up a short-lived filter, runs the pending events once, and drops the input
 * among them unless a different modal box has become active.
 */
#include "long_work/input_gate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace wexlor {

// Only the listed types count as input; paint, move, resize and accessibility events fall to the
// default case and always pass the filters below.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

InputGate::InputGate(QWidget* window, QWidget* open, std::function<void()> on_escape)
    : window_(window), open_(open), on_escape_(std::move(on_escape))
{
    qApp->installEventFilter(this);
}

InputGate::~InputGate() { qApp->removeEventFilter(this); }

// Returning true swallows the event. The modal check comes before Esc, so Esc pressed in a box
// opened meanwhile reaches that box instead of `on_escape_`.
bool InputGate::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsUserInput(event->type()))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* native = qobject_cast<QWindow*>(watched);
    // A box opened meanwhile (the close question, a timer's failure) keeps
    // its input, Esc too.
    if (QWidget* modal = QApplication::activeModalWidget())
        return !((widget && widget->window() == modal) || (native && native == modal->windowHandle()));
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        on_escape_();
        return true;
    }
    // Until `open_` shows (the panel's delay), every remaining input is dropped.
    if (open_->isHidden())
        return true;
    auto in_open = [this](QWidget* w) { return w && (w == open_ || open_->isAncestorOf(w)); };
    if (widget)
        return !in_open(widget);
    // The mouse position here is in the native window's coordinates, and `open_->geometry()` is in
    // its parent's, so they match when `open_` is a direct child of `window_`. Keys carry no
    // position, so they pass only when the focus is inside `open_`.
    if (native && native == window_->windowHandle()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return !open_->geometry().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        default:
            return !in_open(QApplication::focusWidget());
        }
    }
    // Input for any other object, such as a second top-level window, is dropped.
    return true;
}

namespace {

// Drops input for as long as the active modal widget is the one seen at construction (both null
// when none was open). A box that opens during processEvents changes that answer, so its input
// passes.
class QueuedInputDropper : public QObject {
public:
    QueuedInputDropper() : modal_(QApplication::activeModalWidget()) { qApp->installEventFilter(this); }
    ~QueuedInputDropper() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        return QApplication::activeModalWidget() == modal_ && IsUserInput(event->type());
    }

private:
    QPointer<QWidget> modal_;  // the modal box the command was started from, if any
};

}  // namespace

// processEvents runs the queued events once through the filter: input is swallowed and everything
// else is handled as usual.
void DropQueuedInput()
{
    QueuedInputDropper drop;
    QCoreApplication::processEvents();
}

}  // namespace wexlor
