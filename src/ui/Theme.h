#pragma once

#include "model/ThemeMode.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

class QApplication;
class QDBusMessage;
class QPalette;
class QWidget;

// The application's appearance: turns `SettingsStore::themeMode()` into dark or light, installs
// the matching palette and style sheet, and follows both the setting and the desktop's own
// appearance while the application runs.
//
// One style sheet, set on the application, styles every screen: screens never set a style sheet
// of their own (each such call re-polishes a whole subtree). The one exception is the dark
// dialog (applyDarkSheet), whose look would otherwise need descendant rules tried for every
// widget of the window. They style their controls by dynamic
// properties instead, set before the widget is shown or through `Theme::setStyleProperty()`.
// Every property name in the sheet costs a look-up per widget it could apply to, so kinds that
// exclude each other share one name ("frame", "mark"):
//
//   QWidget      page="true"       page background of a screen; page="clear": none at all (the
//                content of a transparent scroll area)
//   QFrame       frame="card"      card: card fill, card outline, rounded corners
//   QFrame       frame="panel"     inspector / change-preview panel fill
//   QFrame       frame="toolbar"   toolbar strip at the top of a screen, rule underneath
//   QFrame       frame="header"    header bar, rule underneath
//   QFrame       frame="divider"   one-pixel rule in the divider colour
//   QPushButton  chip="true"       chip / filter button with an outline; checked = selected (blue)
//   QPushButton  primary="true"    emerald filled button for the main action
//   QPushButton  secondary="true"  outlined button for secondary actions
//   QLabel       secondary="true"  caption text in the secondary text colour
//   QLineEdit                      every text field gets the input fill and a rounded outline
//   QPlainTextEdit / QTextEdit textArea="true"  dialog text area fill and border; tone as below
//   QLabel       tone="success|danger|warning|neutral|dev|uat"  meaning-carrying text colour
//   QPushButton  chip + alert="true"  the errors filter while there are errors
//   QPushButton  execute="dev|uat" the zone-tinted execute button
//   QPushButton  tabButton / headerButton / paletteRow  header tabs and buttons, palette rows
//   QLineEdit    bare="true"       a field without fill or frame (the palette's search field)
//   QListView    console="true"    the console's text-area fill
//   QListView / QLabel console="terminal"  a build console: emerald on near-black in both themes
//   QPushButton  crumb="parent|current"  a breadcrumb: secondary text, the current one primary
//   QScrollArea  transparent="true" a scroll area that shows what lies behind it (its content
//                widget: page="clear")
//   QLabel       mark="icon|title|subtitle|dot|iconBox"  header and palette marks
//   QFrame       frame="toast"     the toast pill (its text: QLabel mark="toast");
//                notice="info|error" the notice banner
//   QFrame       badge="success|warning|danger"  a small framed tag in that colour (QLabel or a box)
//   QFrame       frame="metaItem"  a framed label/value pair (the History detail items)
//   QListView    console="log"     a recorded log: emerald text on a near-black ground, both themes
//   QTableView   matrix="true"     a table of painted cells over the page, its header on the toolbar fill
//   QFrame       frame="sidebar"   a screen's sidebar column: card fill, rule on its right
//   QListView    rowList="true"    a list of painted rows over whatever lies behind it
//   QPushButton  headerButton + tone="warning"  a header button that calls for attention
//   QDialog      applyDarkSheet()  a dialog in the dark theme's colours whatever the theme; inside
//                it QLabel secondary/tone="success|sky|danger", QFrame card, badge="success|sky",
//                secondary, chip and (disabled) primary buttons, textArea, and QProgressBar
//                (tone="success")
//   QPushButton  transition="true" a workflow transition of an issue: white on blue
//
// Painted code reads `Theme::isDark()` and the `ThemeColors` roles when it draws and connects to
// `Theme::changed` to redraw.
class Theme : public QObject
{
    Q_OBJECT

public:
    static Theme& instance();

    // The theme test every themed screen runs when it draws.
    static bool isDark();
    // `mode` resolved against a given system appearance.
    static bool resolve(ThemeMode mode, bool systemIsDark);

    // Whether the desktop currently prefers a dark appearance (cached, never blocks).
    bool systemIsDark() const;

    // Installs Fusion, the palette and the style sheet of the current theme, and keeps them in
    // step with the setting and the desktop from now on.
    static void apply(QApplication& app);

    static QPalette palette(bool isDark);
    static QString styleSheet(bool isDark);
    // A dialog drawn in the dark theme's colours whatever the theme (its own sheet, so that its
    // rules are tried only for its own widgets).
    static void applyDarkSheet(QWidget* dialog);

    // Re-evaluates the style of a widget whose styling property changed after it was shown.
    static void repolish(QWidget* widget);
    // Sets a styling property and re-evaluates that widget alone, only when the value changes.
    static void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

    // The desktop appearance from names and colours alone, for when the portal has no answer:
    // a GTK or Qt theme name mentioning "dark", else a dark window colour.
    static bool fallbackIsDark(const QString& gtkTheme, const QString& styleName, const QPalette& palette);

    // Starts reading the desktop's colour scheme (the xdg-desktop-portal on Linux) and listening
    // for its changes. Asynchronous; a missing portal is not an error. Called by apply().
    void watchSystemAppearance();

    // Test seam: pins the system appearance (nullopt returns to the real one).
    static void setSystemAppearanceForTests(std::optional<bool> isDark);

signals:
    void changed(bool isDark);

private slots:
    void onPortalSettingChanged(const QDBusMessage& message);

private:
    Theme();

    QCoro::Task<> readPortalColorScheme();
    void setPortalColorScheme(std::optional<uint> scheme);
    void setSystemOverride(std::optional<bool> isDark);
    void refresh();
    void install(QApplication& app);
    void applyTo(QApplication& app, bool dark);

    QPointer<QApplication> m_app;
    bool m_lastDark = false;
    bool m_watching = false;
    bool m_fallbackDark = false;
    std::optional<uint> m_portalScheme;
    std::optional<bool> m_systemOverride;
};
