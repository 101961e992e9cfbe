#include "ui/Theme.h"

#include "platform/Async.h"
#include "store/SettingsStore.h"
#include "ui/Color.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// A portal that does not answer promptly is treated as absent; the fallback already applies.
constexpr int portalCallTimeoutMs = 3000;

// Selection and selected chips; not a theme role, the same blue in both themes.
QColor selectionBlue()
{
    return Color::hex(u"#3b82f6");
}

// "Read" wraps the value in one more variant than "ReadOne"; unwrap whatever arrives.
std::optional<uint> colorSchemeFromVariant(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

std::optional<uint> colorSchemeFromReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return colorSchemeFromVariant(reply.arguments().constFirst());
}

QDBusMessage portalCall(const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, method);
    call << appearanceNamespace << colorSchemeKey;
    return call;
}

QString css(const QColor& color)
{
    return color.alpha() == 255 ? color.name(QColor::HexRgb)
                                : QStringLiteral("rgba(%1, %2, %3, %4)")
                                      .arg(color.red())
                                      .arg(color.green())
                                      .arg(color.blue())
                                      .arg(color.alpha());
}

} // namespace

Theme& Theme::instance()
{
    static Theme* theme = new Theme();
    return *theme;
}

Theme::Theme()
{
    // What the desktop looked like before our palette and style replace it.
    QString styleName;
    QPalette startPalette;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        styleName = QApplication::style() ? QApplication::style()->name() : QString();
        startPalette = QApplication::palette();
    }
    m_fallbackDark = fallbackIsDark(qEnvironmentVariable("GTK_THEME"), styleName, startPalette);
    m_lastDark = resolve(SettingsStore::shared().themeMode(), systemIsDark());

    connect(&SettingsStore::shared(), &SettingsStore::changed, this, [this](SettingsStore::Field field) {
        if (field == SettingsStore::Field::ThemeMode)
            refresh();
    });
}

bool Theme::isDark()
{
    return resolve(SettingsStore::shared().themeMode(), instance().systemIsDark());
}

bool Theme::resolve(ThemeMode mode, bool systemIsDark)
{
    switch (mode) {
    case ThemeMode::Dark: return true;
    case ThemeMode::Light: return false;
    case ThemeMode::System: return systemIsDark;
    }
    return false;
}

bool Theme::systemIsDark() const
{
    if (m_systemOverride)
        return *m_systemOverride;
    // The portal's scheme: 1 prefers dark, 2 prefers light, 0 states no preference.
    if (m_portalScheme == 1u)
        return true;
    if (m_portalScheme == 2u)
        return false;
    return m_fallbackDark;
}

bool Theme::fallbackIsDark(const QString& gtkTheme, const QString& styleName, const QPalette& palette)
{
    if (gtkTheme.contains(QLatin1String("dark"), Qt::CaseInsensitive))
        return true;
    if (styleName.contains(QLatin1String("dark"), Qt::CaseInsensitive))
        return true;
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

void Theme::apply(QApplication& app)
{
    instance().install(app);
}

void Theme::install(QApplication& app)
{
    if (m_app != &app) {
        m_app = &app;
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    watchSystemAppearance();
    m_lastDark = isDark();
    applyTo(app, m_lastDark);
}

void Theme::applyTo(QApplication& app, bool dark)
{
    app.setPalette(palette(dark));
    app.setStyleSheet(styleSheet(dark));
}

void Theme::refresh()
{
    const bool dark = isDark();
    const bool flipped = dark != m_lastDark;
    m_lastDark = dark;
    if (!flipped)
        return;
    if (m_app)
        applyTo(*m_app, dark);
    emit changed(dark);
}

void Theme::repolish(QWidget* widget)
{
    if (!widget)
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void Theme::setSystemAppearanceForTests(std::optional<bool> isDark)
{
    instance().setSystemOverride(isDark);
}

void Theme::setSystemOverride(std::optional<bool> isDark)
{
    m_systemOverride = isDark;
    refresh();
}

void Theme::setPortalColorScheme(std::optional<uint> scheme)
{
    m_portalScheme = scheme;
    refresh();
}

void Theme::watchSystemAppearance()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    if (m_watching)
        return;
    m_watching = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSettingChanged(QDBusMessage)));
    detach(readPortalColorScheme());
#endif
}

QCoro::Task<> Theme::readPortalColorScheme()
{
    QPointer<Theme> self(this);
    QDBusConnection bus = QDBusConnection::sessionBus();

    const QDBusPendingCall readOne = bus.asyncCall(portalCall(QStringLiteral("ReadOne")), portalCallTimeoutMs);
    QDBusMessage reply = co_await readOne;
    if (!self)
        co_return;
    // Portals before version 2 only know "Read".
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
        const QDBusPendingCall read = bus.asyncCall(portalCall(QStringLiteral("Read")), portalCallTimeoutMs);
        reply = co_await read;
        if (!self)
            co_return;
    }
    if (const auto scheme = colorSchemeFromReply(reply))
        setPortalColorScheme(scheme);
}

void Theme::onPortalSettingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 3 || arguments.at(0).toString() != appearanceNamespace ||
        arguments.at(1).toString() != colorSchemeKey)
        return;
    setPortalColorScheme(colorSchemeFromVariant(arguments.at(2)));
}

QPalette Theme::palette(bool dark)
{
    const QColor window = ThemeColors::bg(dark);
    const QColor card = ThemeColors::cardBg(dark);
    const QColor text = ThemeColors::textPrimary(dark);
    const QColor secondary = ThemeColors::textSecondary(dark);
    const QColor input = ThemeColors::inputBg(dark);
    const QColor border = ThemeColors::cardBorder(dark);
    const QColor divider = ThemeColors::headerBorder(dark);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, input);
    p.setColor(QPalette::AlternateBase, card);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, secondary);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, selectionBlue());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, selectionBlue());
    p.setColor(QPalette::LinkVisited, selectionBlue());
    p.setColor(QPalette::Light, dark ? divider.lighter(130) : Qt::white);
    p.setColor(QPalette::Midlight, border);
    p.setColor(QPalette::Mid, divider);
    p.setColor(QPalette::Dark, ThemeColors::chipBorder(dark));
    p.setColor(QPalette::Shadow, dark ? QColor(Qt::black) : ThemeColors::secondaryButtonBorder(dark));

    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor disabled = role == QPalette::ButtonText ? secondary : text;
        disabled.setAlphaF(0.45f);
        p.setColor(QPalette::Disabled, role, disabled);
    }
    return p;
}

QString Theme::styleSheet(bool dark)
{
    const QString accent = css(ThemeColors::accent());
    const QString blue = css(selectionBlue());
    QString sheet = QStringLiteral(R"(
QFrame[card="true"] { background-color: %1; border: 1px solid %2; border-radius: 12px; }
QFrame[panel="true"] { background-color: %3; border: 1px solid %2; border-radius: 10px; }
QFrame[toolbar="true"] { background-color: %4; border: none; border-bottom: 1px solid %5; }
QFrame[header="true"] { background-color: %6; border: none; border-bottom: 1px solid %5; }
QFrame[divider="true"] { background-color: %5; border: none; min-height: 1px; max-height: 1px; }
QLabel[secondary="true"] { color: %7; }
QLineEdit { background-color: %8; color: %9; border: 1px solid %2; border-radius: 8px; padding: 5px 8px; }
QLineEdit:focus { border-color: %10; }
QPlainTextEdit[textArea="true"], QTextEdit[textArea="true"] { background-color: %11; color: %9; border: 1px solid %12; border-radius: 8px; }
QPushButton[chip="true"] { background-color: transparent; color: %9; border: 1px solid %13; border-radius: 10px; padding: 3px 10px; }
QPushButton[chip="true"]:hover { border-color: %10; }
QPushButton[chip="true"]:checked { background-color: %10; color: #ffffff; border-color: %10; }
QPushButton[secondary="true"] { background-color: transparent; color: %9; border: 1px solid %14; border-radius: 8px; padding: 5px 12px; }
QPushButton[secondary="true"]:hover { background-color: %8; }
QPushButton[primary="true"] { background-color: %15; color: #ffffff; border: none; border-radius: 8px; padding: 6px 14px; font-weight: 600; }
QPushButton[primary="true"]:hover { background-color: %16; }
QPushButton[primary="true"]:disabled { background-color: %17; color: %7; }
QPushButton:disabled { color: %7; }
)");
    return sheet
        .arg(css(ThemeColors::cardBg(dark)), css(ThemeColors::cardBorder(dark)),
             css(ThemeColors::inspectorPanelBg(dark)), css(ThemeColors::toolbarBg(dark)),
             css(ThemeColors::headerBorder(dark)), css(ThemeColors::headerBg(dark)),
             css(ThemeColors::textSecondary(dark)), css(ThemeColors::inputBg(dark)),
             css(ThemeColors::textPrimary(dark)))
        .arg(blue, css(ThemeColors::textAreaBg(dark)), css(ThemeColors::textAreaBorder(dark)),
             css(ThemeColors::chipBorder(dark)), css(ThemeColors::secondaryButtonBorder(dark)), accent,
             css(ThemeColors::accent().darker(115)), css(ThemeColors::chipBorder(dark)));
}
