#pragma once

#include <QString>

// Desktop alerts: the freedesktop notification service over D-Bus on Linux, falling back to
// the tray icon's message; the tray message on macOS. A missing service is not an error.
namespace DesktopNotifier {

// Asks for permission to show alerts. Linux has nothing to ask, so this does nothing there.
void requestPermission();

// Shows an alert with the default sound. Returns at once; delivery happens in the background.
void send(const QString& title, const QString& body);

} // namespace DesktopNotifier
