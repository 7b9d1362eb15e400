#pragma once
// Where the window goes on a screen.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace wexlor {

// Left = (SW - W) div 2, Top = (SH - H) div 2 - 10, division truncating
// toward zero, nothing clamped.
QPoint CentredPosition(QSize screen, QSize window);
// Where the window's outer frame goes on a screen: centred as above, but a
// window larger than the screen keeps its title bar and top-left corner on
// the screen's available area.
QPoint PlacedPosition(QRect screen, QRect available, QSize frame);

// Places `window` on the primary screen as PlacedPosition says, now by its
// inner size and, once, again when a window manager has given it its frame
// (the frame is unknown before), so that the frame sits where it should.
void PlaceOnPrimaryScreen(QWidget* window);

}  // namespace wexlor
