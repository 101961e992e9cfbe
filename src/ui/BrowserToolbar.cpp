/*
 * Builds the toolbar row, which at first holds only the refresh button, and lets a screen insert
 * its parts before that button. setLeading puts a widget at index 0, addSearchField inserts just
 * before the refresh button, and addControl inserts before the search field when there is one,
 * else before refresh. The title labels exist only after addTitleBlock; setTitle and setSubtitle
 * do nothing before it. restyle repaints the refresh icon and, from the stored symbol, the title
 * icon.
 */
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

BrowserToolbar::BrowserToolbar(const QString& objectName, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(objectName);
    setProperty("frame", QStringLiteral("toolbar"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(20, 14, 20, 14);
    m_row->setSpacing(12);

    m_refresh = new QPushButton(this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setProperty("secondary", true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    // Gives the button a default name and tool tip, the name followed by the command-R shortcut in
    // brackets.
    setRefreshName(QStringLiteral("Refresh"));
    m_refresh->setIconSize(QSize(16, 16));
    m_row->addWidget(m_refresh, 0, Qt::AlignVCenter);
    // Paints the icons once; later theme changes reach this through the owning screen's restyle.
    restyle();
}

void BrowserToolbar::setRefreshName(const QString& name)
{
    m_refresh->setAccessibleName(name);
    m_refresh->setToolTip(name + QStringLiteral(" (") + ShortcutHint::command(QStringLiteral("R")) + QLatin1Char(')'));
}

void BrowserToolbar::setLeading(QWidget* widget, int stretch)
{
    m_row->insertWidget(0, widget, stretch);
    // The stretch at index 1, right after the widget, takes the spare width and pushes the
    // controls and refresh button to the right end.
    if (stretch == 0)
        m_row->insertStretch(1, 1);
}

void BrowserToolbar::addTitleBlock(const QString& name)
{
    auto* block = new QWidget(this);
    auto* titles = new QVBoxLayout(block);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(4);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    m_titleIcon = new QLabel(block);
    m_titleIcon->setObjectName(name + QStringLiteral("TitleIcon"));
    m_titleIcon->setFixedSize(20, 20);
    m_title = new QLabel(block);
    m_title->setObjectName(name + QStringLiteral("TitleLabel"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    // Title at 1.3 times the base size; the key below gets 0.8 of that, e.g. base 10 pt gives a 13
    // pt title and a 10.4 pt key.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_title->setFont(titleFont);
    // Lets the title shrink below its text width rather than widening the whole bar.
    m_title->setMinimumWidth(1);
    m_titleKey = new QLabel(block);
    m_titleKey->setObjectName(name + QStringLiteral("TitleKeyLabel"));
    m_titleKey->setProperty("secondary", true);
    QFont keyFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    keyFont.setPointSizeF(m_title->font().pointSizeF() * 0.8);
    m_titleKey->setFont(keyFont);
    titleRow->addWidget(m_titleIcon);
    titleRow->addWidget(m_title, 0);
    titleRow->addWidget(m_titleKey);
    titleRow->addStretch(1);
    m_subtitle = new QLabel(block);
    m_subtitle->setObjectName(name + QStringLiteral("SubtitleLabel"));
    m_subtitle->setProperty("secondary", true);
    m_subtitle->setMinimumWidth(1);
    titles->addLayout(titleRow);
    titles->addWidget(m_subtitle);
    // Stretch 1: the block itself takes the spare width, so no extra stretch is inserted.
    setLeading(block, 1);
    // Empty texts hide every title part until the screen sets a real title.
    setTitle(QString(), QString(), QString());
}

void BrowserToolbar::addControl(QWidget* widget)
{
    // The cast gives both branches the common type QWidget*; without a search field, controls go
    // right before the refresh button.
    m_row->insertWidget(m_row->indexOf(m_search ? static_cast<QWidget*>(m_search) : m_refresh), widget, 0,
                        Qt::AlignVCenter);
}

SearchField* BrowserToolbar::addSearchField(const QString& objectName, const QString& placeholder, int width)
{
    m_search = new SearchField(placeholder, this);
    m_search->setObjectName(objectName);
    m_search->setFixedWidth(width);
    // Inserted before refresh, and after any controls added earlier.
    m_row->insertWidget(m_row->indexOf(m_refresh), m_search, 0, Qt::AlignVCenter);
    return m_search;
}

void BrowserToolbar::setTitle(const QString& iconSymbol, const QString& title, const QString& key)
{
    // Without addTitleBlock the labels do not exist and the call is ignored.
    if (!m_title)
        return;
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
    if (m_subtitle)
        m_subtitle->setText(text);
}

void BrowserToolbar::restyle()
{
    m_refresh->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), ThemeColors::textPrimary(Theme::isDark())));
    // Skipped until setTitle has given a symbol, since an empty symbol leaves the icon hidden.
    if (m_titleIcon && !m_titleSymbol.isEmpty())
        m_titleIcon->setPixmap(Icons::pixmap(m_titleSymbol, ThemeColors::selection(), 20, devicePixelRatioF()));
}
