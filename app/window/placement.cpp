/*
 * Centres a window's outer frame on the primary screen, keeping the top-left corner of a frame
 * larger than the screen on the available area. PlaceOnPrimaryScreen places the window at once,
 * then attaches a watcher, owned by the window, that places it again with the real frame size the
 * first time that frame differs from the inner size, then deletes itself.
 */
#include "window/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace wexlor {
namespace {

void Place(QWidget* window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(PlacedPosition(screen->geometry(), screen->availableGeometry(), window->frameGeometry().size()));
}

// Watches the window until its frame is known, places it again, and goes.
class PlacedOnceFramed : public QObject {
public:
    explicit PlacedOnceFramed(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowActivate:
            if (watched == window_ && window_->isVisible() && window_->frameGeometry().size() != window_->size()) {
                // Removed before Place so that the Move event Place causes is not watched again.
                window_->removeEventFilter(this);
                Place(window_);
                deleteLater();
            }
            break;
        default:
            break;
        }
        // Returning false lets the window receive every event as usual.
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

QPoint CentredPosition(QSize screen, QSize window)
{
    // Integer division in C++ truncates toward zero, as wanted: (640 - 709) / 2 == -34.
    return {(screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2 - 10};
}

QPoint PlacedPosition(QRect screen, QRect available, QSize frame)
{
    const QPoint centred = screen.topLeft() + CentredPosition(screen.size(), frame);
    // For a 640x480 screen at (0,0) and a 709x500 frame, the centred point (-34,-20) is clamped to
    // (0,0).
    return {std::max(centred.x(), available.left()), std::max(centred.y(), available.top())};
}

void PlaceOnPrimaryScreen(QWidget* window)
{
    Place(window);
    // Parented to the window, so it goes with the window if the frame never differs.
    new PlacedOnceFramed(window);
}

}  // namespace wexlor
