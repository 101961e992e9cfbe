/*
 * Decides whether the interface is light or dark and paints the application to match: a palette
 * plus one application style sheet built from named colours, and a separate dark-only sheet for
 * single dialogs. The answer comes from the stored theme mode. In System mode it comes from a test
 * override, then the desktop portal's colour scheme, then a guess made at start from GTK_THEME,
 * the style name and the starting palette, in that order. Theme is a singleton that is never
 * deleted. apply() installs Fusion and starts watching the portal, and refresh() repaints and
 * emits changed only when the light/dark answer flips.
 */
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

// These name the freedesktop settings portal on the session bus and the appearance setting whose
// colour scheme it reports.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// A portal that does not answer promptly is treated as absent; the fallback already applies.
constexpr int portalCallTimeoutMs = 3000;

// "Read" wraps the value in one more variant than "ReadOne"; unwrap whatever arrives.
std::optional<uint> colorSchemeFromVariant(QVariant value)
{
    // The loop unwraps any depth of nesting, so replies from ReadOne, Read and the change signal
    // all reduce to the bare number.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    // A value that does not convert to an unsigned number gives nullopt, not a scheme of 0.
    const uint scheme = value.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

std::optional<uint> colorSchemeFromReply(const QDBusMessage& reply)
{
    // An error reply, a timeout or a reply with no arguments all give nullopt.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return colorSchemeFromVariant(reply.arguments().constFirst());
}

QDBusMessage portalCall(const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, method);
    // ReadOne and Read take the same two arguments, so both calls are built from this one helper.
    call << appearanceNamespace << colorSchemeKey;
    return call;
}

QString css(const QColor& color)
{
    // An opaque colour is written as #rrggbb. A translucent one is written as rgba with its alpha
    // as an integer from 0 to 255, not as a fraction.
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
    // The instance is created on first use and never deleted, so its connections and the
    // coroutines it starts are never left pointing at a destroyed Theme.
    static Theme* theme = new Theme();
    return *theme;
}

Theme::Theme()
{
    // What the desktop looked like before our palette and style replace it.
    QString styleName;
    QPalette startPalette;
    // Without a QApplication the style name stays empty and the default palette is used for the
    // guess.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        styleName = QApplication::style() ? QApplication::style()->name() : QString();
        startPalette = QApplication::palette();
    }
    // The guess is taken only here, before install replaces the palette and style, so the
    // application's own colours never feed back into it.
    m_fallbackDark = fallbackIsDark(qEnvironmentVariable("GTK_THEME"), styleName, startPalette);
    // The starting answer is seeded so that the first refresh compares against a real value and
    // only flips when the answer actually changes.
    m_lastDark = resolve(SettingsStore::shared().themeMode(), systemIsDark());

    // Changing the theme mode in settings goes through refresh, which repaints only when the
    // light/dark answer changes.
    connect(&SettingsStore::shared(), &SettingsStore::changed, this, [this](SettingsStore::Field field) {
        if (field == SettingsStore::Field::ThemeMode)
            refresh();
    });
}

bool Theme::isDark()
{
    // The answer is worked out again from settings on every call rather than read from m_lastDark,
    // so it is current even before refresh runs.
    return resolve(SettingsStore::shared().themeMode(), instance().systemIsDark());
}

bool Theme::resolve(ThemeMode mode, bool systemIsDark)
{
    switch (mode) {
    case ThemeMode::Dark: return true;
    case ThemeMode::Light: return false;
    case ThemeMode::System: return systemIsDark;
    }
    // Reached only for a value outside the three enumerators; such a mode is treated as light.
    return false;
}

bool Theme::systemIsDark() const
{
    // A test override takes priority over both the portal and the fallback guess.
    if (m_systemOverride)
        return *m_systemOverride;
    // The portal's scheme: 1 prefers dark, 2 prefers light, 0 states no preference.
    if (m_portalScheme == 1u)
        return true;
    if (m_portalScheme == 2u)
        return false;
    // No portal answer, or a scheme of 0 or any other number, leaves the decision to the guess
    // made at start.
    return m_fallbackDark;
}

bool Theme::fallbackIsDark(const QString& gtkTheme, const QString& styleName, const QPalette& palette)
{
    // The match is a case-insensitive substring, so any GTK_THEME value containing "dark" in any
    // case counts as dark.
    if (gtkTheme.contains(QLatin1String("dark"), Qt::CaseInsensitive))
        return true;
    if (styleName.contains(QLatin1String("dark"), Qt::CaseInsensitive))
        return true;
    // Lightness ranges from 0 to 255, so a window colour below the midpoint counts as dark.
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

void Theme::apply(QApplication& app)
{
    instance().install(app);
}

void Theme::install(QApplication& app)
{
    // Fusion is installed only the first time a given application is passed in, so calling apply()
    // again does not create the style a second time.
    if (m_app != &app) {
        m_app = &app;
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    // After the first call this returns at once, because m_watching stays set.
    watchSystemAppearance();
    // Unlike refresh, install always applies the palette and sheet, even when the answer has not
    // changed.
    m_lastDark = isDark();
    applyTo(app, m_lastDark);
}

void Theme::applyTo(QApplication& app, bool dark)
{
    // The palette covers what the sheet leaves unstyled; the sheet's rules then override it for
    // matching widgets.
    app.setPalette(palette(dark));
    app.setStyleSheet(styleSheet(dark));
}

void Theme::refresh()
{
    const bool dark = isDark();
    // m_lastDark is updated even when nothing flipped, so the next comparison starts from the
    // current answer.
    const bool flipped = dark != m_lastDark;
    m_lastDark = dark;
    if (!flipped)
        return;
    // Before apply() there is no application to paint, but the flip is still tracked and changed
    // is still emitted.
    if (m_app)
        applyTo(*m_app, dark);
    emit changed(dark);
}

void Theme::repolish(QWidget* widget)
{
    if (!widget)
        return;
    // Qt does not re-evaluate property selectors by itself, so unpolishing and polishing again
    // makes the [property="..."] rules match the widget's current values.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void Theme::setSystemAppearanceForTests(std::optional<bool> isDark)
{
    // Passing nullopt removes the override and hands the decision back to the portal and the
    // fallback guess.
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
    // The flag is set before the bus check, so a session without a bus is not probed again on
    // later installs.
    if (m_watching)
        return;
    m_watching = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The subscription uses the string SLOT form, so onPortalSettingChanged must stay a declared
    // slot taking a QDBusMessage.
    bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSettingChanged(QDBusMessage)));
    // install goes on with the current answer. The portal's reply, if one ever comes, arrives
    // later through setPortalColorScheme and refresh.
    detach(readPortalColorScheme());
#endif
}

QCoro::Task<> Theme::readPortalColorScheme()
{
    // After each await the pointer is checked, so a Theme that has gone away in the meantime is
    // never touched.
    QPointer<Theme> self(this);
    QDBusConnection bus = QDBusConnection::sessionBus();

    // Waits at most portalCallTimeoutMs; a timeout arrives as an error reply and leaves the scheme
    // unset.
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
    // A reply that does not parse leaves any scheme already known untouched.
    if (const auto scheme = colorSchemeFromReply(reply))
        setPortalColorScheme(scheme);
}

void Theme::onPortalSettingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // The signal carries the namespace, the key and the value. Changes to any other setting, and
    // messages with fewer than three arguments, are ignored.
    if (arguments.size() < 3 || arguments.at(0).toString() != appearanceNamespace ||
        arguments.at(1).toString() != colorSchemeKey)
        return;
    // Unlike the initial read, a value that does not parse here sets nullopt, which hands System
    // mode back to the fallback guess.
    setPortalColorScheme(colorSchemeFromVariant(arguments.at(2)));
}

QPalette Theme::palette(bool dark)
{
    // Every role is taken from the same ThemeColors as the style sheet, so widgets styled only by
    // the palette match the ones styled by the sheet.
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
    p.setColor(QPalette::PlaceholderText, ThemeColors::placeholderText(dark));
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, ThemeColors::selection());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, ThemeColors::selection());
    p.setColor(QPalette::LinkVisited, ThemeColors::selection());
    // Light and Shadow differ between themes, while Midlight, Mid and Dark follow the border and
    // divider colours of either theme.
    p.setColor(QPalette::Light, dark ? divider.lighter(130) : Qt::white);
    p.setColor(QPalette::Midlight, border);
    p.setColor(QPalette::Mid, divider);
    p.setColor(QPalette::Dark, ThemeColors::chipBorder(dark));
    p.setColor(QPalette::Shadow, dark ? QColor(Qt::black) : ThemeColors::secondaryButtonBorder(dark));

    // Disabled text keeps its hue at 45% opacity. Button text starts from the secondary colour,
    // other text from the primary colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor disabled = role == QPalette::ButtonText ? secondary : text;
        disabled.setAlphaF(0.45f);
        p.setColor(QPalette::Disabled, role, disabled);
    }
    return p;
}

namespace {

// Every colour of the sheets by name; the rules refer to them as {name}.
QString withColours(QString sheet, bool dark)
{
    // Every colour of the sheet by name; the rules below refer to them as {name}.
    QColor selectedTab = ThemeColors::accent();
    // These translucent fills are made from theme colours with a separate alpha for dark and
    // light, because none of them is a colour of its own in ThemeColors.
    selectedTab.setAlphaF(dark ? 0.18f : 0.12f);
    QColor noticeInfo = ThemeColors::warningText(dark);
    noticeInfo.setAlphaF(0.12f);
    QColor badgeFill = ThemeColors::successText(dark);
    badgeFill.setAlphaF(dark ? 0.14f : 0.08f);
    QColor noticeError = ThemeColors::dangerFill();
    noticeError.setAlphaF(dark ? 0.22f : 0.10f);
    QColor dangerBadgeFill = ThemeColors::dangerText(dark);
    dangerBadgeFill.setAlphaF(dark ? 0.16f : 0.08f);
    QColor warningBadgeFill = ThemeColors::warningText(dark);
    warningBadgeFill.setAlphaF(dark ? 0.14f : 0.08f);
    // A dark sheet keeps the dark theme's colours whatever the theme.
    QColor darkBadgeFill = ThemeColors::successText(true);
    darkBadgeFill.setAlphaF(0.14f);
    QColor skyBadgeFill = Color::hex(u"#38bdf8");
    skyBadgeFill.setAlphaF(0.14f);
    // Each name here is what a rule writes between braces; a name missing from this table stays
    // literally in the sheet.
    const std::pair<const char*, QColor> colors[] = {
        {"bg", ThemeColors::bg(dark)},
        {"card", ThemeColors::cardBg(dark)},
        {"cardBorder", ThemeColors::cardBorder(dark)},
        {"panel", ThemeColors::inspectorPanelBg(dark)},
        {"toolbar", ThemeColors::toolbarBg(dark)},
        {"header", ThemeColors::headerBg(dark)},
        {"divider", ThemeColors::headerBorder(dark)},
        {"text", ThemeColors::textPrimary(dark)},
        {"secondary", ThemeColors::textSecondary(dark)},
        {"input", ThemeColors::inputBg(dark)},
        {"textArea", ThemeColors::textAreaBg(dark)},
        {"textAreaBorder", ThemeColors::textAreaBorder(dark)},
        {"chipBorder", ThemeColors::chipBorder(dark)},
        {"buttonBorder", ThemeColors::secondaryButtonBorder(dark)},
        {"accent", ThemeColors::accent()},
        {"accentFill", ThemeColors::accentFill()},
        {"accentFillHover", ThemeColors::accentFill().darker(115)},
        {"blue", ThemeColors::selection()},
        {"focus", ThemeColors::focusRing(dark)},
        {"blueFill", ThemeColors::selectionFill()},
        {"blueFillHover", ThemeColors::selectionFill().darker(115)},
        {"success", ThemeColors::successText(dark)},
        {"danger", ThemeColors::dangerText(dark)},
        {"dangerFill", ThemeColors::dangerFill()},
        {"warning", ThemeColors::warningText(dark)},
        {"dev", ThemeColors::devZone()},
        {"devDisabled", ThemeColors::devZone().darker(140)},
        {"uat", ThemeColors::uatZone()},
        {"uatDisabled", ThemeColors::uatZone().darker(140)},
        {"selectedTab", selectedTab},
        {"noticeInfo", noticeInfo},
        {"noticeError", noticeError},
        {"badgeFill", badgeFill},
        {"dangerBadgeFill", dangerBadgeFill},
        {"logGround", Color::hex(u"#090d16")},
        {"toast", Color::hex(u"#1f2937")},
        {"terminal", Color::hex(u"#050505")},
        {"warningBadgeFill", warningBadgeFill},
        {"darkBg", ThemeColors::bg(true)},
        {"darkCard", ThemeColors::cardBg(true)},
        {"darkCardBorder", ThemeColors::cardBorder(true)},
        {"darkText", ThemeColors::textPrimary(true)},
        {"darkSecondary", ThemeColors::textSecondary(true)},
        {"darkInput", ThemeColors::inputBg(true)},
        {"darkButtonBorder", ThemeColors::secondaryButtonBorder(true)},
        {"darkChipBorder", ThemeColors::chipBorder(true)},
        {"darkTextArea", ThemeColors::textAreaBg(true)},
        {"darkTextAreaBorder", ThemeColors::textAreaBorder(true)},
        {"darkSuccess", ThemeColors::successText(true)},
        {"darkDanger", ThemeColors::dangerText(true)},
        {"darkBadgeFill", darkBadgeFill},
        {"sky", Color::hex(u"#38bdf8")},
        {"skyBadgeFill", skyBadgeFill},
    };
    // Every occurrence of each {name} is replaced. The braces stop a short name from matching
    // inside a longer one, so {bg} never touches {darkBg}.
    for (const auto& [name, color] : colors)
        sheet.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), css(color));
    return sheet;
}

} // namespace

// The sheet is rebuilt on every call from the colours of the requested theme; refresh and install
// set it on the whole application.
QString Theme::styleSheet(bool dark)
{
    // Descendant rules ("inside a dialog of this kind") would be tried for every widget of the
    // window, walking all its ancestors: a look that belongs to one dialog lives in that
    // dialog's own sheet (applyDarkSheet).
    return withColours(QStringLiteral(R"(
QWidget[page="true"] { background-color: {bg}; }
QWidget[page="clear"] { background: transparent; }
QFrame[frame="card"] { background-color: {card}; border: 1px solid {cardBorder}; border-radius: 12px; }
QFrame[frame="panel"] { background-color: {panel}; border: 1px solid {cardBorder}; border-radius: 10px; }
QFrame[frame="toolbar"] { background-color: {toolbar}; border: none; border-bottom: 1px solid {divider}; }
QFrame[frame="header"] { background-color: {header}; border: none; border-bottom: 1px solid {divider}; }
QFrame[frame="divider"] { background-color: {divider}; border: none; min-height: 1px; max-height: 1px; }
QLabel[secondary="true"] { color: {secondary}; }
QLabel[tone="success"] { color: {success}; }
QLabel[tone="danger"] { color: {danger}; }
QLabel[tone="warning"] { color: {warning}; }
QLabel[tone="neutral"] { color: {secondary}; }
QLabel[tone="dev"] { color: {dev}; }
QLabel[tone="uat"] { color: {uat}; }
QLineEdit { background-color: {input}; color: {text}; border: 1px solid {cardBorder}; border-radius: 8px; padding: 5px 8px; }
QLineEdit:focus { border-color: {focus}; }
QLineEdit:disabled { background-color: transparent; color: {secondary}; border: 1px dashed {chipBorder}; }
QLineEdit[bare="true"] { background-color: transparent; border: none; padding: 0px; }
QPlainTextEdit[textArea="true"], QTextEdit[textArea="true"] { background-color: {textArea}; color: {text}; border: 1px solid {textAreaBorder}; border-radius: 8px; }
QPlainTextEdit[textArea="true"][tone="danger"] { color: {danger}; }
QPlainTextEdit[textArea="true"][tone="neutral"] { color: {secondary}; }
QListView[console="true"] { background-color: {textArea}; border: 1px solid {textAreaBorder}; border-radius: 8px; }
QListView[console="terminal"], QLabel[console="terminal"] { background-color: {terminal}; color: {accent}; border: 1px solid {textAreaBorder}; border-radius: 8px; }
QLabel[console="terminal"] { padding: 12px; }
QPushButton[crumb="parent"], QPushButton[crumb="current"] { background: transparent; border: none; border-radius: 6px; padding: 4px 6px; color: {secondary}; }
QPushButton[crumb="current"] { color: {text}; font-weight: 600; }
QPushButton[crumb="parent"]:hover, QPushButton[crumb="current"]:hover { background-color: {input}; }
QFrame[frame="sidebar"] { background-color: {card}; border: none; border-right: 1px solid {divider}; }
QListView[rowList="true"] { background: transparent; border: none; }
QScrollArea[transparent="true"] { background: transparent; }
QPushButton[chip="true"] { background-color: transparent; color: {text}; border: 1px solid {chipBorder}; border-radius: 10px; padding: 3px 8px; }
QPushButton[chip="true"]:hover { border-color: {blue}; }
QPushButton[chip="true"]:checked { background-color: {blue}; color: #ffffff; border-color: {blue}; }
QPushButton[chip="true"][alert="true"] { color: {danger}; border-color: {danger}; }
QPushButton[chip="true"][alert="true"]:checked { background-color: {dangerFill}; color: #ffffff; border-color: {dangerFill}; }
QPushButton[secondary="true"] { background-color: transparent; color: {text}; border: 1px solid {buttonBorder}; border-radius: 8px; padding: 5px 12px; }
QPushButton[secondary="true"]:hover { background-color: {input}; }
QPushButton[primary="true"] { background-color: {accentFill}; color: #ffffff; border: none; border-radius: 8px; padding: 6px 14px; font-weight: 600; }
QPushButton[primary="true"]:hover { background-color: {accentFillHover}; }
QPushButton[primary="true"]:disabled { background-color: {chipBorder}; color: {secondary}; }
QPushButton[transition="true"] { background-color: {blueFill}; color: #ffffff; border: none; border-radius: 8px; padding: 6px 12px; font-weight: 600; }
QPushButton[transition="true"]:hover { background-color: {blueFillHover}; }
QPushButton[execute="dev"], QPushButton[execute="uat"] { color: #ffffff; border: none; border-radius: 10px; font-weight: 700; padding: 8px 16px; }
QPushButton[execute="dev"] { background-color: {dev}; }
QPushButton[execute="dev"]:disabled { background-color: {devDisabled}; }
QPushButton[execute="uat"] { background-color: {uat}; }
QPushButton[execute="uat"]:disabled { background-color: {uatDisabled}; }
QPushButton[tabButton="true"], QPushButton[headerButton="true"] { background: transparent; border: 1px solid transparent; border-radius: 8px; padding: 6px 6px; color: {secondary}; font-weight: 500; }
QPushButton[tabButton="true"]:hover, QPushButton[headerButton="true"]:hover { background-color: {input}; }
QPushButton[tabButton="true"]:checked { background-color: {selectedTab}; color: {text}; border-color: {accent}; }
QPushButton[headerButton="true"] { border-color: {cardBorder}; }
QPushButton[paletteRow="true"] { background: transparent; border: none; border-radius: 8px; text-align: left; }
QPushButton[paletteRow="true"]:hover { background-color: {input}; }
QPushButton:disabled { color: {secondary}; }
QLabel[mark="icon"] { background-color: {accentFill}; border-radius: 8px; }
QLabel[mark="dot"] { background-color: {accent}; border-radius: 4px; }
QLabel[mark="iconBox"] { background-color: {input}; border-radius: 8px; }
QLabel[mark="title"] { font-weight: 800; font-size: 15px; letter-spacing: 2px; }
QLabel[mark="subtitle"] { color: {secondary}; font-weight: 600; font-size: 9px; letter-spacing: 0.5px; }
QPushButton[headerButton="true"][tone="warning"] { color: {warning}; font-weight: 700; }
QFrame[badge="warning"] { background-color: {warningBadgeFill}; color: {warning}; border: 1px solid {warning}; border-radius: 9px; padding: 2px 8px; font-weight: 700; }
QFrame[badge="success"] { background-color: {badgeFill}; color: {success}; border: 1px solid {success}; border-radius: 9px; padding: 2px 8px; font-weight: 700; }
QFrame[badge="danger"] { background-color: {dangerBadgeFill}; color: {danger}; border: 1px solid {danger}; border-radius: 9px; padding: 2px 8px; font-weight: 700; }
QFrame[frame="metaItem"] { background-color: transparent; border: 1px solid {chipBorder}; border-radius: 8px; }
QListView[console="log"], QFrame[console="log"] { background-color: {logGround}; color: {accent}; border: 1px solid {textAreaBorder}; border-radius: 8px; }
QTableView[matrix="true"] { background: transparent; border: none; gridline-color: transparent; }
QTableView[matrix="true"] QHeaderView { background: transparent; border: none; }
QTableView[matrix="true"] QHeaderView::section { background-color: {toolbar}; color: {secondary}; border: none; border-bottom: 1px solid {divider}; padding: 6px 12px; font-weight: 700; }
QTableView[matrix="true"] QTableCornerButton::section { background-color: {toolbar}; border: none; }
QFrame[frame="toast"] { background-color: {toast}; border: 1px solid {accent}; border-radius: 16px; }
QLabel[mark="toast"] { color: #ffffff; font-weight: 600; }
QFrame[notice="info"] { background-color: {noticeInfo}; border: none; border-bottom: 1px solid {warning}; }
QFrame[notice="error"] { background-color: {noticeError}; border: none; border-bottom: 1px solid {danger}; }
QPushButton:focus, QPushButton[chip="true"]:focus, QPushButton[secondary="true"]:focus, QPushButton[primary="true"]:focus, QPushButton[crumb="parent"]:focus, QPushButton[crumb="current"]:focus, QPushButton[paletteRow="true"]:focus, QPushButton[transition="true"]:focus, QPushButton[execute="dev"]:focus, QPushButton[execute="uat"]:focus, QPushButton[tabButton="true"]:focus, QPushButton[headerButton="true"]:focus { border: 2px solid {focus}; }
QPushButton[chip="true"]:checked:focus, QPushButton[tabButton="true"]:checked:focus, QPushButton[chip="true"][alert="true"]:focus, QPushButton[headerButton="true"][tone="warning"]:focus { border: 2px solid {focus}; }
QPushButton[paletteRow="true"]:focus { background-color: {input}; }
)"),
                       dark);
}

// The palette and sheet are set on the dialog itself, so they apply to it and its children only.
// Because nothing here depends on the theme, refresh never needs to revisit it.
void Theme::applyDarkSheet(QWidget* dialog)
{
    // The dark theme's colours whatever the theme, so it is set once.
    dialog->setPalette(palette(true));
    dialog->setStyleSheet(withColours(QStringLiteral(R"(
QDialog { background-color: {darkBg}; }
QLabel { color: {darkText}; }
QLabel[secondary="true"] { color: {darkSecondary}; }
QLabel[tone="success"] { color: {darkSuccess}; }
QLabel[tone="sky"] { color: {sky}; }
QLabel[tone="danger"] { color: {darkDanger}; }
QFrame[frame="card"] { background-color: {darkCard}; border: 1px solid {darkCardBorder}; border-radius: 12px; }
QFrame[badge="success"] { background-color: {darkBadgeFill}; color: {darkSuccess}; border: 1px solid {darkSuccess}; border-radius: 9px; padding: 2px 8px; font-weight: 700; }
QFrame[badge="sky"] { background-color: {skyBadgeFill}; color: {sky}; border: 1px solid {sky}; border-radius: 9px; padding: 2px 8px; font-weight: 700; }
QPushButton[secondary="true"], QPushButton[chip="true"] { color: {darkText}; border-color: {darkButtonBorder}; }
QPushButton[secondary="true"]:hover { background-color: {darkInput}; }
QPushButton:disabled { color: {darkSecondary}; }
QPushButton[primary="true"]:disabled { background-color: {darkChipBorder}; color: {darkSecondary}; }
QPlainTextEdit[textArea="true"] { background-color: {darkTextArea}; color: {darkText}; border: 1px solid {darkTextAreaBorder}; }
QProgressBar { background-color: {darkInput}; border: none; border-radius: 4px; max-height: 8px; }
QProgressBar::chunk { background-color: {blue}; border-radius: 4px; }
QProgressBar[tone="success"]::chunk { background-color: {accent}; }
)"),
                                      true));
}

void Theme::setStyleProperty(QWidget* widget, const char* name, const QVariant& value)
{
    // A null widget or an unchanged value returns early, so setting the same property again costs
    // no repolish.
    if (!widget || widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    // Repolishing makes the style sheet's property selectors match the new value at once.
    repolish(widget);
}
