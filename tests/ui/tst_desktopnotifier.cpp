/*
 * Checks how DesktopNotifier::send delivers an alert. With no notification service on the session
 * bus, it hands title and body to the tray fallback. With a fake daemon exported under the
 * freedesktop name and path, it reaches that daemon instead, carrying the application name, the
 * icon, the desktop-entry and sound hints, and x/y hints only once an anchor is set.
 * FakeNotificationDaemon records each Notify argument in parallel lists that the test reads back.
 * Each test clears the static fallback and anchor hooks it installs, because those hooks outlive
 * the test function.
 */
#include "TestSupport.h"
#include "WarningGuard.h"

#include "ui/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariantMap>

// Stands in for the desktop's notification daemon on a private session bus.
class FakeNotificationDaemon : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One entry per Notify call, in call order, so index i of every list belongs to the same call.
    QStringList summaries;
    QStringList bodies;
    QStringList appNames;
    QStringList icons;
    QList<QVariantMap> hints;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& callHints, int timeout)
    {
        Q_UNUSED(replacesId);
        Q_UNUSED(actions);
        Q_UNUSED(timeout);
        summaries << summary;
        bodies << body;
        appNames << appName;
        icons << icon;
        hints << callHints;
        // The returned notification id is never checked by these tests, so a fixed value is
        // enough.
        return 1;
    }
};

class DesktopNotifierTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareTestEnvironment();
        // Skipped rather than failed, because both tests need a session bus to look for or
        // register the service on.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (run under dbus-run-session)");
    }
    void init() { failOnUnexpectedWarnings(); }

    // QtTest runs slots in declaration order, so this runs before the fake daemon below claims the
    // service name. It relies on nothing owning that name on this bus.
    void missingServiceFallsBackToTray()
    {
        QStringList tray;
        DesktopNotifier::setTrayFallback(
            [&tray](const QString& title, const QString& body) { tray << title + QLatin1Char('|') + body; });
        DesktopNotifier::send(QStringLiteral("Deployment Failed"), QStringLiteral("API: HTTP 401"));
        // QTRY_COMPARE polls, so the fallback may run after send has already returned.
        QTRY_COMPARE(tray, QStringList{QStringLiteral("Deployment Failed|API: HTTP 401")});
        // Clears the static hook so the lambda, which holds a reference to the local list, cannot
        // be called after the list is gone.
        DesktopNotifier::setTrayFallback(nullptr);
    }

    void deliversToNotificationService()
    {
        FakeNotificationDaemon daemon;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon,
                                   QDBusConnection::ExportAllSlots));
        // The object path alone is not enough; the well-known name must be owned for the notifier
        // to find a service.
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QStringList tray;
        DesktopNotifier::setTrayFallback([&tray](const QString& title, const QString&) { tray << title; });

        DesktopNotifier::send(QStringLiteral("Deployment Successful! (#12)"), QStringLiteral("API deployed to DEV"));
        QTRY_COMPARE(daemon.summaries, QStringList{QStringLiteral("Deployment Successful! (#12)")});
        QCOMPARE(daemon.bodies, QStringList{QStringLiteral("API deployed to DEV")});
        // When the service answers, the tray fallback must stay untouched.
        QVERIFY(tray.isEmpty());

        // Told apart from other applications' alerts: Velm's name, the icon its desktop entry names
        // and the entry itself, as the package installs them.
        QFile entry(QStringLiteral(VELM_DESKTOP_ENTRY_FILE));
        QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
        // The expected icon is read from the Icon= line of the installed desktop entry, so the
        // test follows whatever icon the entry names.
        const QRegularExpressionMatch iconLine =
            QRegularExpression(QStringLiteral("^Icon=(.+)$"), QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(entry.readAll()));
        QVERIFY(iconLine.hasMatch());
        QCOMPARE(daemon.appNames, QStringList{QStringLiteral("Velm")});
        QCOMPARE(daemon.icons, QStringList{iconLine.captured(1).trimmed()});
        // completeBaseName drops only the last suffix, e.g. "app.desktop" gives "app", which is
        // the form the desktop-entry hint must carry.
        QCOMPARE(daemon.hints.first().value(QStringLiteral("desktop-entry")).toString(),
                 QFileInfo(entry.fileName()).completeBaseName());
        QCOMPARE(daemon.hints.first().value(QStringLiteral("sound-name")).toString(),
                 QStringLiteral("message-new-instant"));
        // With no window to point at, the server places the alert itself.
        QVERIFY(!daemon.hints.first().contains(QStringLiteral("x")));

        // A window gives the point the alert should appear at (its corner away from the header).
        DesktopNotifier::setAnchor([] { return std::optional<QPoint>(QPoint(1180, 840)); });
        DesktopNotifier::send(QStringLiteral("Deployment Failed"), QStringLiteral("API: HTTP 401"));
        // Waits for the second call; the x and y checks then read the last hints map, which
        // belongs to this call.
        QTRY_COMPARE(daemon.summaries.size(), 2);
        QCOMPARE(daemon.hints.last().value(QStringLiteral("x")).toInt(), 1180);
        QCOMPARE(daemon.hints.last().value(QStringLiteral("y")).toInt(), 840);
        // Reset so later sends place the alert without an anchor again.
        DesktopNotifier::setAnchor(nullptr);

        DesktopNotifier::setTrayFallback(nullptr);
        // Releases the name and path so nothing later on this bus reaches the destroyed fake.
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
};

QTEST_GUILESS_MAIN(DesktopNotifierTest)
#include "tst_desktopnotifier.moc"
