#include "ui/BrowserToolbar.h"

#include "ui/Icons.h"
#include "ui/SearchField.h"
#include "ui/ShortcutHint.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BrowserToolbar::BrowserToolbar(const QString& name, const QString& searchPlaceholder, int searchWidth, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(name + QStringLiteral("Toolbar"));
    setProperty("frame", QStringLiteral("toolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);

    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    m_titleIcon = new QLabel(this);
    m_titleIcon->setObjectName(name + QStringLiteral("TitleIcon"));
    m_titleIcon->setFixedSize(20, 20);
    m_title = new QLabel(this);
    m_title->setObjectName(name + QStringLiteral("TitleLabel"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_title->setFont(titleFont);
    m_title->setMinimumWidth(1);
    m_titleKey = new QLabel(this);
    m_titleKey->setObjectName(name + QStringLiteral("TitleKeyLabel"));
    m_titleKey->setProperty("secondary", true);
    QFont keyFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    keyFont.setPointSizeF(m_title->font().pointSizeF() * 0.8);
    m_titleKey->setFont(keyFont);
    titleRow->addWidget(m_titleIcon);
    titleRow->addWidget(m_title, 0);
    titleRow->addWidget(m_titleKey);
    titleRow->addStretch(1);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(name + QStringLiteral("SubtitleLabel"));
    m_subtitle->setProperty("secondary", true);
    m_subtitle->setMinimumWidth(1);
    titles->addLayout(titleRow);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);

    m_search = new SearchField(searchPlaceholder, this);
    m_search->setObjectName(name + QStringLiteral("SearchField"));
    m_search->setFixedWidth(searchWidth);
    row->addWidget(m_search, 0, Qt::AlignVCenter);

    m_refresh = new QPushButton(this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setProperty("secondary", true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setToolTip(QStringLiteral("Refresh (") + ShortcutHint::command(QStringLiteral("R")) + QLatin1Char(')'));
    m_refresh->setIconSize(QSize(16, 16));
    row->addWidget(m_refresh, 0, Qt::AlignVCenter);

    connect(&Theme::instance(), &Theme::changed, this, &BrowserToolbar::restyle);
    setTitle(QString(), QString(), QString());
    restyle();
}

void BrowserToolbar::setTitle(const QString& iconSymbol, const QString& title, const QString& key)
{
    m_titleSymbol = iconSymbol;
    m_title->setText(title);
    m_titleKey->setText(key);
    m_title->setVisible(!title.isEmpty());
    m_titleKey->setVisible(!key.isEmpty());
    m_titleIcon->setVisible(!iconSymbol.isEmpty());
    if (!iconSymbol.isEmpty())
        m_titleIcon->setPixmap(Icons::pixmap(iconSymbol, ThemeColors::selection(), 20, devicePixelRatioF()));
}

void BrowserToolbar::setSubtitle(const QString& text)
{
    m_subtitle->setText(text);
}

void BrowserToolbar::restyle()
{
    m_refresh->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), ThemeColors::textPrimary(Theme::isDark())));
    if (!m_titleSymbol.isEmpty())
        m_titleIcon->setPixmap(Icons::pixmap(m_titleSymbol, ThemeColors::selection(), 20, devicePixelRatioF()));
}
