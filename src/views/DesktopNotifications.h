#pragma once

#include <QString>

// Balloons where the desktop has no system tray: the desktop's notification service
// (org.freedesktop.Notifications on the session bus), which most desktops without a tray still
// run. Nothing waits for the service's answer.
namespace DesktopNotifications {

// Sends the notice when a notification service is on the session bus (running, or one the bus
// starts on demand); false when there is none, and the caller shows the notice itself.
// The texts are shown as text, never as markup.
bool notify(const QString &appName, const QString &title, const QString &text, int ms);

} // namespace DesktopNotifications
