#pragma once
// Qt tells of accessibility changes only while a screen reader is there.
// The offscreen platform has no bridge to one; on X11 the desktop tests turn
// the AT-SPI bridge on; on Windows Qt starts serving UI Automation at a
// client's first question to a window, which a test can ask itself.

#include <QAccessible>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#ifdef _WIN32
#include <windows.h>
#endif

inline bool HasScreenReaderBridge() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

// Waits until Qt tells screen readers of changes in `widget`'s window: on
// X11 once the bridge is on its bus; on Windows after the window was asked
// for its UI Automation root (WM_GETOBJECT), as a reader does first.
inline bool WaitForScreenReaderBridge(QWidget* widget)
{
#ifdef _WIN32
    constexpr LPARAM kUiaRootObjectId = -25;
    SendMessageW(reinterpret_cast<HWND>(widget->window()->winId()), WM_GETOBJECT, 0, kUiaRootObjectId);
#else
    (void)widget;
#endif
    return QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000);
}
