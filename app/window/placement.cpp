#include "window/placement.h"

#include <algorithm>

namespace wexlor {

QPoint CentredPosition(QSize screen, QSize window)
{
    // Integer division in C++ truncates toward zero, as wanted: (640 - 709) / 2 == -34.
    return {(screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2 - 10};
}

QPoint PlacedPosition(QRect screen, QRect available, QSize frame)
{
    const QPoint centred = screen.topLeft() + CentredPosition(screen.size(), frame);
    return {std::max(centred.x(), available.left()), std::max(centred.y(), available.top())};
}

}  // namespace wexlor
