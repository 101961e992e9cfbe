#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

// Desktop alerts: the freedesktop notification service over D-Bus on Linux, falling back to
// the tray icon's message; the tray message on macOS. A missing service is not an error.
namespace DesktopNotifier {

using Sink = std::function<void(const QString& title, const QString& body)>;

// The name the desktop knows Velm by: its desktop entry (app.velm.console.desktop) and its icon in
// the icon theme, as the package installs them.
QString desktopEntryName();

// Asks for permission to show alerts. Linux has nothing to ask, so this does nothing there.
void requestPermission();

// Shows an alert with the default sound, under Velm's name and icon (and its desktop entry, which
// notification centres group and label alerts by). Returns at once; delivery happens in the
// background.
void send(const QString& title, const QString& body);

// Where alerts go when the notification service is missing (the tray icon installs this).
void setTrayFallback(Sink fallback);

// The screen point an alert should appear at, if any (the window gives a corner away from its
// header's buttons). Sent as the notification's "x"/"y" hints, which servers that place alerts
// themselves may ignore.
using Anchor = std::function<std::optional<QPoint>()>;
void setAnchor(Anchor anchor);

// Test seam: every alert is also handed to `sink` (pass nullptr to remove it).
void setObserverForTests(Sink sink);

} // namespace DesktopNotifier
