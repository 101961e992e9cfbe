/*
 * Builds the main window's header bar and keeps it in step with three sources: the shared
 * ContentState for the active tab, the shared SettingsStore for theme mode and operator name, and
 * the UpdateService for the update button's face. A change to the state, the settings or the theme
 * runs refresh(), which redraws every part; an update-service change redraws only the update
 * button. Buttons write into those same sources and let their signals bring the header up to date.
 */
#include "app/HeaderView.h"

#include "app/ContentState.h"
#include "store/SettingsStore.h"
#include "ui/Accessible.h"
#include "ui/BusyIndicator.h"
#include "ui/Color.h"
#include "ui/Icons.h"
#include "ui/ShortcutHint.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"
#include "update/StatusDot.h"
#include "update/UpdateService.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Cycles Light to Dark to System and back to Light; a value outside the three falls back to Light.
ThemeMode nextMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light: return ThemeMode::Dark;
    case ThemeMode::Dark: return ThemeMode::System;
    case ThemeMode::System: return ThemeMode::Light;
    }
    return ThemeMode::Light;
}

// Indexed by the tab's underlying value, so this array must list one name per tab in NavTab's
// value order.
QString tabButtonName(NavTab tab)
{
    static const char* names[] = {"workflowTabButton", "bitbucketTabButton", "jiraTabButton",
                                  "jenkinsTabButton",  "historyTabButton",   "settingsTabButton"};
    return QString::fromLatin1(names[static_cast<int>(tab)]);
}

} // namespace

HeaderView::HeaderView(ContentState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("headerView"));
    // With 8 pixels of margin above and below, the 60-pixel height leaves 44 for the row, room for
    // the 34-pixel mark.
    setFixedHeight(60);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(2);

    // Product mark.
    m_markIcon = new QLabel(this);
    m_markIcon->setFixedSize(34, 34);
    m_markIcon->setAlignment(Qt::AlignCenter);
    m_markIcon->setProperty("mark", QStringLiteral("icon"));
    m_markIcon->setPixmap(Icons::pixmap(QStringLiteral("point.3.filled.connected.trianglepath.dotted"),
                                        Color::hex(u"#ffffff"), 20, devicePixelRatioF()));
    auto* markTexts = new QVBoxLayout();
    markTexts->setSpacing(0);
    m_markTitle = new QLabel(QStringLiteral("VELM"), this);
    m_markSubtitle = new QLabel(QStringLiteral("ORCHESTRATOR"), this);
    m_markTitle->setProperty("mark", QStringLiteral("title"));
    m_markSubtitle->setProperty("mark", QStringLiteral("subtitle"));
    markTexts->addWidget(m_markTitle);
    markTexts->addWidget(m_markSubtitle);
    layout->addWidget(m_markIcon);
    layout->addLayout(markTexts);
    layout->addSpacing(8);

    // Buttons are appended in allCases order, and refresh() looks a tab's button up at the index
    // equal to the tab's value, so the two orders must agree.
    for (NavTab tab : NavTabs::allCases()) {
        // "&" would mark a keyboard mnemonic in a button text.
        auto* button = new QPushButton(NavTabs::rawValue(tab).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        button->setObjectName(tabButtonName(tab));
        button->setCheckable(true);
        button->setProperty("tabButton", true);
        button->setCursor(Qt::PointingHandCursor);
        // Announced as the page tabs they are, not as check boxes.
        Accessible::setRole(button, QAccessible::PageTab);
        // The current tab's icon is in the accent.
        button->setIcon(Icons::icon(NavTabs::iconName(tab), IconRole::SecondaryText, IconRole::Accent));
        // A checkable button flips its own check when clicked; refresh() then sets every check
        // from the state, so clicking the tab that is already active leaves it checked.
        connect(button, &QPushButton::clicked, this, [this, tab] {
            m_state.setActiveTab(tab);
            refresh();
        });
        layout->addWidget(button);
        m_tabButtons.append(button);
    }
    layout->addStretch(1);

    // Checking: a spinner; a release on offer: an orange mark and "Update!"; else "Updates". With a
    // release on offer a click shows it; otherwise it checks.
    m_updateButton = new QPushButton(this);
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setToolTip(QStringLiteral("Check for software updates"));
    m_updateButton->setProperty("headerButton", true);
    m_updateButton->setCursor(Qt::PointingHandCursor);
    // The spinner sits in a layout inside the button, centred over it, so showing it changes
    // nothing in the header's own layout.
    auto* spinnerRow = new QHBoxLayout(m_updateButton);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    m_updateSpinner = new BusyIndicator(14, m_updateButton);
    m_updateSpinner->setObjectName(QStringLiteral("updateCheckSpinner"));
    spinnerRow->addWidget(m_updateSpinner, 0, Qt::AlignCenter);
    connect(m_updateButton, &QPushButton::clicked, this, [] { UpdateService::shared().presentUpdates(); });
    layout->addWidget(m_updateButton);
    // Only the update button depends on the service, so its changes skip the full refresh.
    connect(&UpdateService::shared(), &UpdateService::changed, this, &HeaderView::refreshUpdateButton);

    m_themeButton = new QPushButton(this);
    m_themeButton->setObjectName(QStringLiteral("themeButton"));
    m_themeButton->setToolTip(QStringLiteral("Toggle Theme (Light / Dark / System)"));
    m_themeButton->setProperty("headerButton", true);
    m_themeButton->setCursor(Qt::PointingHandCursor);
    m_themeButton->setAccessibleDescription(QStringLiteral("Switches between the light, dark and system theme"));
    // The click only writes the next mode; the button's text and icon follow through the
    // SettingsStore::changed connection below.
    connect(m_themeButton, &QPushButton::clicked, this, [this] {
        SettingsStore& settings = SettingsStore::shared();
        settings.setThemeMode(nextMode(settings.themeMode()));
        // The theme's own save: credentials being typed stay out of it. A failed save is
        // announced through StoreEvents and shown by the window.
        settings.saveConfig();
    });
    layout->addWidget(m_themeButton);

    m_searchButton = new QPushButton(QStringLiteral("Search  ") + ShortcutHint::command(QStringLiteral("K")), this);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setProperty("headerButton", true);
    m_searchButton->setCursor(Qt::PointingHandCursor);
    Accessible::name(m_searchButton, QStringLiteral("Search"),
                     QStringLiteral("Opens the command palette (") + ShortcutHint::command(QStringLiteral("K")) +
                         QLatin1Char(')'));
    m_searchButton->setIcon(Icons::icon(QStringLiteral("magnifyingglass"), IconRole::SecondaryText));
    // Only the state's flag is set here; opening the palette is left to whoever watches the state.
    connect(m_searchButton, &QPushButton::clicked, this, [this] { m_state.setCommandPaletteOpen(true); });
    layout->addWidget(m_searchButton);

    layout->addSpacing(4);
    m_operatorDot = new QLabel(this);
    m_operatorDot->setFixedSize(8, 8);
    m_operatorDot->setProperty("mark", QStringLiteral("dot"));
    m_operatorLabel = new QLabel(this);
    m_operatorLabel->setObjectName(QStringLiteral("operatorLabel"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    m_operatorLabel->setFont(mono);
    layout->addWidget(m_operatorDot);
    layout->addWidget(m_operatorLabel);

    // Tab, settings and theme changes all redraw the whole header, since checks, texts, icon
    // colours and the background depend on them.
    connect(&m_state, &ContentState::activeTabChanged, this, &HeaderView::refresh);
    connect(&SettingsStore::shared(), &SettingsStore::changed, this, &HeaderView::refresh);
    connect(&Theme::instance(), &Theme::changed, this, &HeaderView::refresh);
    // Gives every button its first face; it needs all the widgets above to exist.
    refresh();
}

void HeaderView::refresh()
{
    for (NavTab tab : NavTabs::allCases())
        m_tabButtons.at(static_cast<int>(tab))->setChecked(m_state.activeTab() == tab);

    // The theme icon takes one colour in Light mode and another in Dark and System.
    const ThemeMode mode = SettingsStore::shared().themeMode();
    m_themeButton->setText(ThemeModes::rawValue(mode));
    m_themeButton->setAccessibleName(QStringLiteral("Theme: ") + ThemeModes::rawValue(mode));
    m_themeButton->setIcon(
        Icons::icon(ThemeModes::icon(mode), Color::hex(mode == ThemeMode::Light ? u"#f59e0b" : u"#3b82f6")));
    m_operatorLabel->setText(SettingsStore::shared().operatorName());
    refreshUpdateButton();
    // Schedules a repaint so the background and bottom line from paintEvent follow a theme change.
    update();
}

// Puts the update button in one of three faces: checking (spinner only, no text or icon), offered
// (a warning dot, the release's version in the tooltip) or idle; checking wins when both hold.
void HeaderView::refreshUpdateButton()
{
    const UpdateService& updates = UpdateService::shared();
    const bool checking = updates.isChecking();
    const bool offered = updates.availableUpdate().has_value();
    // The widest face sets the width, so the header does not shift between faces.
    m_updateButton->setText(QStringLiteral("Update!"));
    m_updateButton->setIcon(Icons::icon(QStringLiteral("arrow.triangle.2.circlepath"), QColor()));
    // Measured with the text and icon just set, before the real face replaces them; each call sets
    // the minimum afresh from that measure.
    m_updateButton->setMinimumWidth(m_updateButton->sizeHint().width());
    m_updateSpinner->setColor(ThemeColors::textSecondary(Theme::isDark()));
    m_updateSpinner->setVisible(checking);
    // The spinner's face has no text: the name says what the button is on every face.
    m_updateButton->setAccessibleName(checking  ? QStringLiteral("Checking for updates")
                                      : offered ? QStringLiteral("Update available")
                                                : QStringLiteral("Check for updates"));
    if (checking) {
        m_updateButton->setText(QString());
        m_updateButton->setIcon(QIcon());
    } else if (offered) {
        m_updateButton->setText(QStringLiteral("Update!"));
        m_updateButton->setToolTip(QStringLiteral("Velm v") + updates.availableUpdate()->version +
                                   QStringLiteral(" is available: show it"));
        m_updateButton->setIcon(
            QIcon(StatusDot::pixmap(ThemeColors::warningText(Theme::isDark()), 8, devicePixelRatioF())));
    } else {
        m_updateButton->setText(QStringLiteral("Updates"));
        m_updateButton->setToolTip(QStringLiteral("Check for software updates"));
        m_updateButton->setIcon(Icons::icon(QStringLiteral("arrow.triangle.2.circlepath"), IconRole::SecondaryText));
    }
    // The warning tone is set only on the offered face and cleared with an empty value otherwise,
    // also while a check runs.
    Theme::setStyleProperty(m_updateButton, "tone", offered && !checking ? QStringLiteral("warning") : QString());
    // No second installation while one runs.
    m_updateButton->setAccessibleDescription(m_updateButton->toolTip());
    m_updateButton->setEnabled(!updates.isInstalling());
}

void HeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = Theme::isDark();
    // Painted by hand: the background fills the bar, then a one-pixel line covers the last row,
    // row 59 at the 60-pixel height.
    painter.fillRect(rect(), ThemeColors::headerBg(dark));
    painter.fillRect(QRect(0, height() - 1, width(), 1), ThemeColors::headerBorder(dark));
}
