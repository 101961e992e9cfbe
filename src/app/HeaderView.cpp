#include "app/HeaderView.h"

#include "app/ContentState.h"
#include "store/SettingsStore.h"
#include "ui/Color.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

ThemeMode nextMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light: return ThemeMode::Dark;
    case ThemeMode::Dark: return ThemeMode::System;
    case ThemeMode::System: return ThemeMode::Light;
    }
    return ThemeMode::Light;
}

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
    setFixedHeight(60);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(6);

    // Product mark.
    m_markIcon = new QLabel(this);
    m_markIcon->setFixedSize(34, 34);
    m_markIcon->setAlignment(Qt::AlignCenter);
    auto* markTexts = new QVBoxLayout();
    markTexts->setSpacing(0);
    m_markTitle = new QLabel(QStringLiteral("VELM"), this);
    m_markSubtitle = new QLabel(QStringLiteral("ORCHESTRATOR"), this);
    markTexts->addWidget(m_markTitle);
    markTexts->addWidget(m_markSubtitle);
    layout->addWidget(m_markIcon);
    layout->addLayout(markTexts);
    layout->addSpacing(18);

    for (NavTab tab : NavTabs::allCases()) {
        // "&" would mark a keyboard mnemonic in a button text.
        auto* button = new QPushButton(NavTabs::rawValue(tab).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        button->setObjectName(tabButtonName(tab));
        button->setCheckable(true);
        button->setProperty("tabButton", true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, tab] {
            m_state.setActiveTab(tab);
            refresh();
        });
        layout->addWidget(button);
        m_tabButtons.append(button);
    }
    layout->addStretch(1);

    m_themeButton = new QPushButton(this);
    m_themeButton->setObjectName(QStringLiteral("themeButton"));
    m_themeButton->setToolTip(QStringLiteral("Toggle Theme (Light / Dark / System)"));
    m_themeButton->setProperty("headerButton", true);
    m_themeButton->setCursor(Qt::PointingHandCursor);
    m_themeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_themeButton, &QPushButton::clicked, this, [] {
        SettingsStore& settings = SettingsStore::shared();
        settings.setThemeMode(nextMode(settings.themeMode()));
        settings.save();
    });
    layout->addWidget(m_themeButton);

    m_searchButton = new QPushButton(QStringLiteral("Search   ⌘K"), this);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setProperty("headerButton", true);
    m_searchButton->setCursor(Qt::PointingHandCursor);
    m_searchButton->setFocusPolicy(Qt::NoFocus);
    connect(m_searchButton, &QPushButton::clicked, this, [this] { m_state.setCommandPaletteOpen(true); });
    layout->addWidget(m_searchButton);

    layout->addSpacing(8);
    m_operatorDot = new QLabel(this);
    m_operatorDot->setFixedSize(8, 8);
    m_operatorLabel = new QLabel(this);
    m_operatorLabel->setObjectName(QStringLiteral("operatorLabel"));
    layout->addWidget(m_operatorDot);
    layout->addWidget(m_operatorLabel);

    connect(&m_state, &ContentState::activeTabChanged, this, &HeaderView::refresh);
    connect(&SettingsStore::shared(), &SettingsStore::changed, this, &HeaderView::refresh);
    connect(&Theme::instance(), &Theme::changed, this, &HeaderView::refresh);
    refresh();
}

void HeaderView::refresh()
{
    const bool dark = Theme::isDark();
    const QColor primary = ThemeColors::textPrimary(dark);
    const QColor secondary = ThemeColors::textSecondary(dark);
    const QColor accent = ThemeColors::accent();

    m_markIcon->setPixmap(
        Icons::pixmap(QStringLiteral("point.3.filled.connected.trianglepath.dotted"), Color::hex(u"#ffffff"), 20));
    m_markIcon->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(accent.name()));
    m_markTitle->setStyleSheet(
        QStringLiteral("font-weight: 800; font-size: 15px; letter-spacing: 2px; color: %1;").arg(primary.name()));
    m_markSubtitle->setStyleSheet(
        QStringLiteral("font-weight: 600; font-size: 9px; letter-spacing: 1px; color: %1;").arg(secondary.name()));

    for (NavTab tab : NavTabs::allCases()) {
        QPushButton* button = m_tabButtons.at(static_cast<int>(tab));
        const bool active = m_state.activeTab() == tab;
        button->setChecked(active);
        button->setIcon(Icons::icon(NavTabs::iconName(tab), active ? accent : secondary));
    }

    const ThemeMode mode = SettingsStore::shared().themeMode();
    m_themeButton->setText(ThemeModes::rawValue(mode));
    m_themeButton->setIcon(
        Icons::icon(ThemeModes::icon(mode), Color::hex(mode == ThemeMode::Light ? u"#f59e0b" : u"#3b82f6")));
    m_searchButton->setIcon(Icons::icon(QStringLiteral("magnifyingglass"), secondary));

    QColor selectedFill = accent;
    selectedFill.setAlphaF(dark ? 0.18 : 0.12);
    setStyleSheet(
        QStringLiteral(
            "QPushButton[tabButton=\"true\"], QPushButton[headerButton=\"true\"] {"
            " background: transparent; border: 1px solid transparent; border-radius: 8px;"
            " padding: 6px 10px; color: %1; font-weight: 500; }"
            "QPushButton[tabButton=\"true\"]:hover, QPushButton[headerButton=\"true\"]:hover { background: %2; }"
            "QPushButton[tabButton=\"true\"]:checked { background: %3; color: %4; border-color: %5; }"
            "QPushButton[headerButton=\"true\"] { border-color: %6; }")
            .arg(secondary.name(), ThemeColors::inputBg(dark).name(), selectedFill.name(QColor::HexArgb),
                 primary.name(), accent.name(), ThemeColors::cardBorder(dark).name()));

    m_operatorDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(accent.name()));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    m_operatorLabel->setFont(mono);
    m_operatorLabel->setText(SettingsStore::shared().operatorName());
    m_operatorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(primary.name()));
    update();
}

void HeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = Theme::isDark();
    painter.fillRect(rect(), ThemeColors::headerBg(dark));
    painter.fillRect(QRect(0, height() - 1, width(), 1), ThemeColors::headerBorder(dark));
}
