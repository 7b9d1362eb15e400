#pragma once
// Where the window goes on a screen.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace wexlor {

// Left = (SW - W) div 2, Top = (SH - H) div 2 - 10, division truncating
// toward zero, nothing clamped.
QPoint CentredPosition(QSize screen, QSize window);
// Where the window's outer frame goes on a screen: centred as above, but a
// window larger than the screen keeps its title bar and top-left corner on
// the screen's available area.
QPoint PlacedPosition(QRect screen, QRect available, QSize frame);

}  // namespace wexlor
