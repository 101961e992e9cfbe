/*
 * Checks Theme in several ways. It checks how isDark resolves from the stored ThemeMode and the
 * system appearance, and the name and palette fallbacks for spotting a dark desktop. It also
 * checks that apply restyles the application and existing widgets when the setting or the system
 * changes, emitting changed only when darkness flips. Finally it checks that System mode follows a
 * settings portal on D-Bus. initTestCase starts a private dbus-daemon, points the session bus
 * address at it and exports FakeSettingsPortal there on a separate named connection.
 * setSystemAppearanceForTests overrides the detected appearance; the portal test passes nullopt so
 * the portal decides.
 */
#include "TestSupport.h"
#include "WarningGuard.h"

#include "store/SettingsStore.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFrame>
#include <QLineEdit>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <memory>

namespace {

// Name, object path and interface that the fake portal is exported under and that announce()
// signals from.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

// An older settings portal: only "Read", whose value arrives wrapped in a second variant.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Value answered for color-scheme. The portal test expects 1 to read as dark and 2 as light.
    uint colorScheme = 1;
    // Number of Read calls, polled to confirm the theme queried the portal.
    int reads = 0;

public slots:
    QDBusVariant Read(const QString& settingNamespace, const QString& key)
    {
        ++reads;
        // Any other namespace or key answers an empty string, wrapped twice just like the real
        // value.
        if (settingNamespace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        // The reply is variant(variant(uint)), so a reader must unwrap twice to reach the scheme.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }
};

class ThemeTest : public QObject
{
    Q_OBJECT

private:
    // The private dbus-daemon process, which prints its bus address on standard output.
    QProcess m_bus;
    // Stays empty if the daemon does not start or prints nothing, and then no portal is set up.
    QString m_busAddress;
    // Null unless the private bus came up; followsThePortalColorScheme skips on null.
    std::unique_ptr<FakeSettingsPortal> m_portal;
    // Connection name the fake is served on, kept apart from QDBusConnection::sessionBus().
    const QString m_portalConnection = QStringLiteral("fake-portal");

    void announce(const QString& settingNamespace, const QString& key, uint scheme)
    {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, portalInterface, QStringLiteral("SettingChanged"));
        // SettingChanged carries the namespace, the key and the value wrapped once in a variant.
        signal << settingNamespace << key << QVariant::fromValue(QDBusVariant(scheme));
        // Sent from the portal's own connection, so the signal comes from the owner of the portal
        // name.
        QVERIFY(QDBusConnection(m_portalConnection).send(signal));
    }

    static QColor centreOf(QWidget& widget)
    {
        // A fixed size puts the centre pixel inside the widget's fill, away from its borders.
        widget.resize(120, 48);
        // Polishing first applies the current style before the grab.
        widget.ensurePolished();
        const QImage image = widget.grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

private slots:
    void initTestCase()
    {
        prepareTestEnvironment();
        SettingsStore::shared().setThemeMode(ThemeMode::Light);

        // A private session bus, so the desktop's own portal never answers for the test.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // --print-address=1 writes the address to file descriptor 1, so the first line read is the
        // bus address.
        if (m_bus.waitForStarted(5000) && m_bus.waitForReadyRead(5000))
            m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        // Without a daemon no portal is created, and the portal test skips.
        if (m_busAddress.isEmpty())
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());

        // A second named connection owns the portal name, so the session bus connection talks to
        // the fake as an outside client.
        QDBusConnection portalBus = QDBusConnection::connectToBus(m_busAddress, m_portalConnection);
        QVERIFY(portalBus.isConnected());
        m_portal = std::make_unique<FakeSettingsPortal>();
        QVERIFY(portalBus.registerObject(portalPath, m_portal.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(portalBus.registerService(portalService));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void init() { failOnUnexpectedWarnings(); }

    void cleanupTestCase()
    {
        // Hands appearance detection back to normal before the private bus goes away.
        Theme::setSystemAppearanceForTests(std::nullopt);
        QDBusConnection::disconnectFromBus(m_portalConnection);
        // Stops the daemon only if it actually started and is still running.
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished(3000);
        }
    }

    void isDarkFollowsModeAndSystem_data()
    {
        // Light and Dark ignore the system appearance; only System follows it.
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("expected");
        QTest::newRow("light, system dark") << ThemeMode::Light << true << false;
        QTest::newRow("light, system light") << ThemeMode::Light << false << false;
        QTest::newRow("dark, system light") << ThemeMode::Dark << false << true;
        QTest::newRow("dark, system dark") << ThemeMode::Dark << true << true;
        QTest::newRow("system dark") << ThemeMode::System << true << true;
        QTest::newRow("system light") << ThemeMode::System << false << false;
    }

    void isDarkFollowsModeAndSystem()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(bool, systemDark);
        QFETCH(bool, expected);
        Theme::setSystemAppearanceForTests(systemDark);
        SettingsStore::shared().setThemeMode(mode);
        QCOMPARE(Theme::isDark(), expected);
        // resolve is the same rule given mode and system darkness directly, without the stored
        // setting.
        QCOMPARE(Theme::resolve(mode, systemDark), expected);
    }

    void fallbackNamesAndPalette_data()
    {
        QTest::addColumn<QString>("gtkTheme");
        QTest::addColumn<QString>("styleName");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<bool>("expected");
        const QColor light(0xef, 0xef, 0xef);
        const QColor dark(0x2a, 0x2a, 0x2e);
        // With a light window colour, a row is dark only through a name: a GTK ":dark" variant,
        // "-Dark" in any case, or a Qt style name ending "-dark". A dark window colour is enough
        // with plain names.
        QTest::newRow("nothing dark") << QString() << QStringLiteral("fusion") << light << false;
        QTest::newRow("gtk variant") << QStringLiteral("Adwaita:dark") << QStringLiteral("fusion") << light << true;
        QTest::newRow("gtk name any case") << QStringLiteral("Breeze-Dark") << QString() << light << true;
        QTest::newRow("qt style name") << QString() << QStringLiteral("kvantum-dark") << light << true;
        QTest::newRow("dark window colour") << QString() << QStringLiteral("breeze") << dark << true;
    }

    void fallbackNamesAndPalette()
    {
        QFETCH(QString, gtkTheme);
        QFETCH(QString, styleName);
        QFETCH(QColor, window);
        QFETCH(bool, expected);
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        QCOMPARE(Theme::fallbackIsDark(gtkTheme, styleName, palette), expected);
    }

    void applyStylesAndFollowsTheSetting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QColor>("darkFill");
        QTest::addColumn<QColor>("lightFill");
        // Frames take their kind from the "frame" property. The primary button's fill is the same
        // colour in both themes.
        QTest::newRow("card") << QStringLiteral("card") << ThemeColors::cardBg(true) << ThemeColors::cardBg(false);
        QTest::newRow("panel") << QStringLiteral("panel") << ThemeColors::inspectorPanelBg(true)
                               << ThemeColors::inspectorPanelBg(false);
        QTest::newRow("toolbar") << QStringLiteral("toolbar") << ThemeColors::toolbarBg(true)
                                 << ThemeColors::toolbarBg(false);
        QTest::newRow("primary button") << QStringLiteral("primary") << ThemeColors::accentFill()
                                        << ThemeColors::accentFill();
        QTest::newRow("text field") << QStringLiteral("field") << ThemeColors::inputBg(true)
                                    << ThemeColors::inputBg(false);
    }

    void applyStylesAndFollowsTheSetting()
    {
        QFETCH(QString, kind);
        QFETCH(QColor, darkFill);
        QFETCH(QColor, lightFill);

        Theme::setSystemAppearanceForTests(false);
        SettingsStore::shared().setThemeMode(ThemeMode::Light);
        Theme::apply(*qApp);
        // apply() sets the application palette's window colour from the theme colours.
        QCOMPARE(qApp->palette().color(QPalette::Window), ThemeColors::bg(false));

        std::unique_ptr<QWidget> widget;
        if (kind == QLatin1String("primary")) {
            widget = std::make_unique<QPushButton>();
            widget->setProperty("primary", true);
        } else if (kind == QLatin1String("field")) {
            widget = std::make_unique<QLineEdit>();
        } else {
            widget = std::make_unique<QFrame>();
            widget->setProperty("frame", kind);
        }
        // Compared by rgb() so that only the colour counts, not alpha.
        QCOMPARE(centreOf(*widget).rgb(), lightFill.rgb());

        // The switch takes effect at once, on widgets that already exist.
        QSignalSpy spy(&Theme::instance(), &Theme::changed);
        SettingsStore::shared().setThemeMode(ThemeMode::Dark);
        // Exactly one change signal, carrying true for dark.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(qApp->palette().color(QPalette::Window), ThemeColors::bg(true));
        QCOMPARE(qApp->palette().color(QPalette::Text), ThemeColors::textPrimary(true));
        // The widget made under Light now paints the dark fill without being recreated.
        QCOMPARE(centreOf(*widget).rgb(), darkFill.rgb());

        // Dark to System on a dark desktop changes nothing visible: no signal.
        Theme::setSystemAppearanceForTests(true);
        SettingsStore::shared().setThemeMode(ThemeMode::System);
        // Still dark, so still only the one signal.
        QCOMPARE(spy.count(), 1);
        // The desktop turning light flips a System theme.
        Theme::setSystemAppearanceForTests(false);
        // With mode System, a change in the system appearance alone emits changed(false).
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        QCOMPARE(centreOf(*widget).rgb(), lightFill.rgb());
    }

    // Runs after apply() started watching: the portal's answer and its later changes drive System.
    void followsThePortalColorScheme()
    {
        if (!m_portal)
            QSKIP("dbus-daemon is not available for a private session bus");
        // Set System before clearing the override, so the portal's value decides.
        SettingsStore::shared().setThemeMode(ThemeMode::System);
        QSignalSpy spy(&Theme::instance(), &Theme::changed);
        Theme::setSystemAppearanceForTests(std::nullopt);

        // The fake answers "Read" only, so this also covers the retry after "ReadOne" fails.
        QTRY_VERIFY(m_portal->reads > 0);
        // The fake starts with scheme 1, which must come out dark.
        QTRY_VERIFY(Theme::isDark());
        QCOMPARE(qApp->palette().color(QPalette::Window), ThemeColors::bg(true));

        // Announcing scheme 2 must turn the theme light.
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
        QTRY_VERIFY(!Theme::isDark());
        QCOMPARE(spy.last().at(0).toBool(), false);
        QCOMPARE(qApp->palette().color(QPalette::Window), ThemeColors::bg(false));

        // Other settings leave the theme alone.
        const qsizetype before = spy.count();
        announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 1);
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
        // Wrong namespace, then wrong key, then the right one. Waiting for the third, sent last
        // from the same connection, means the first two were handled and emitted nothing.
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
        QTRY_VERIFY(Theme::isDark());
        // Only the valid announcement added a signal.
        QCOMPARE(spy.count(), before + 1);

        // A Light setting ignores the desktop.
        SettingsStore::shared().setThemeMode(ThemeMode::Light);
        // Light ignores the portal's dark scheme at once, without waiting.
        QVERIFY(!Theme::isDark());
    }
};

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
