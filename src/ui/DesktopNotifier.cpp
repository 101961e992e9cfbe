/*
 * Routes each alert first to an optional test observer and then to the desktop. On macOS it goes
 * straight to the tray sink. Elsewhere it goes through the freedesktop Notify call on the session
 * bus, which falls back to the tray sink when the bus is not connected or the call returns an
 * error. The tray fallback, the anchor and the observer are process-wide callables that the
 * setters replace and every send reads afresh; an unset one is skipped.
 */
#include "ui/DesktopNotifier.h"

#include "platform/Async.h"

#include <QCoroDBus>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace {

// Function-local statics are built on first use, so a setter works whenever it is called, even
// before any alert is sent.
DesktopNotifier::Sink& trayFallback()
{
    static DesktopNotifier::Sink sink;
    return sink;
}

DesktopNotifier::Anchor& anchor()
{
    static DesktopNotifier::Anchor point;
    return point;
}

DesktopNotifier::Sink& observer()
{
    static DesktopNotifier::Sink sink;
    return sink;
}

void showInTray(const QString& title, const QString& body)
{
    if (trayFallback())
        trayFallback()(title, body);
}

#ifndef Q_OS_MACOS
// Title and body are taken by value because the coroutine resumes after the co_await, when the
// caller's references may be gone.
QCoro::Task<> notifyOverDBus(QString title, QString body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        showInTray(title, body);
        co_return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString entry = DesktopNotifier::desktopEntryName();
    QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
                      {QStringLiteral("desktop-entry"), entry}};
    // Without an anchor, or when it gives no point, the hints carry only the sound and the desktop
    // entry.
    if (anchor()) {
        if (const std::optional<QPoint> point = anchor()()) {
            hints.insert(QStringLiteral("x"), static_cast<qint32>(point->x()));
            hints.insert(QStringLiteral("y"), static_cast<qint32>(point->y()));
        }
    }
    // Notify's arguments in order: app name, replaces id 0 (a new alert), app icon, summary, body,
    // no actions, hints, and an expiry of -1 (the server's default).
    call << QStringLiteral("Velm") << 0U << entry << title << body << QStringList() << hints << static_cast<qint32>(-1);
    // Waits at most 5000 ms; a timeout or any error reply falls back to the tray.
    const QDBusMessage reply = co_await bus.asyncCall(call, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        showInTray(title, body);
}
#endif

} // namespace

namespace DesktopNotifier {

QString desktopEntryName()
{
    return QStringLiteral("app.velm.console");
}

void requestPermission() {}

void send(const QString& title, const QString& body)
{
    if (observer())
        observer()(title, body);
#ifdef Q_OS_MACOS
    showInTray(title, body);
#else
    detach(notifyOverDBus(title, body));
#endif
}

void setTrayFallback(Sink fallback)
{
    trayFallback() = std::move(fallback);
}

void setAnchor(Anchor point)
{
    anchor() = std::move(point);
}

void setObserverForTests(Sink sink)
{
    observer() = std::move(sink);
}

} // namespace DesktopNotifier
