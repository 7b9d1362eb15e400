#pragma once
// Announcements to screen readers that they speak without the focus moving.
//
// On Linux readers hear a notification's appearance through Qt's AT-SPI
// bridge (ResultNotice is one), and nothing more is needed. Qt's UI
// Automation bridge on Windows does not pass an appearance on, so there the
// message is raised as UI Automation's notification event, which Windows
// readers speak as they speak a toast.

#include <QString>

class QWidget;
struct IRawElementProviderSimple;

namespace wexlor {

// Tells Windows readers `message` from `window`'s window; true when it was
// raised (a reader listening, a system that has the event). Elsewhere false.
bool AnnounceToWindowsReaders(QWidget* window, const QString& message);

#ifdef _WIN32
// The element an announcement is raised from: hosted by the native window
// `hwnd` (readers take the application from it), named by the message, a
// polite live text. Returned with one reference for the caller.
IRawElementProviderSimple* AnnouncementElement(void* hwnd, const QString& message);
#endif

}  // namespace wexlor
