#include "window/application.h"

#include <QWidget>

#include "window/dialogs.h"

namespace wexlor {
namespace {

// The main window: the box's owner when no window is active, and its caption.
QWidget* TheMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("wexlor::MainWindow"))
            return widget;
    }
    return nullptr;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        QWidget* main = TheMainWindow();
        QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : main;
        ShowCurrentFailure(owner, main ? main->windowTitle() : QApplication::applicationName());
    }
    return false;
}

}  // namespace wexlor
