/*
 * Builds the page shared by browser screens and passes its events to actions the subclass sets.
 * The constructor makes a horizontal row holding one main column of toolbar, notice and a stacked
 * widget whose index 0 is the status pane. addSidebar puts a frame at index 0 of that row, and
 * addListPage appends pages from stack index 1 on. Refresh clicks, Retry and the RefreshActiveView
 * notification all go through refreshRequested, which calls m_refresh when one is set. disappear
 * takes m_disappear out before calling it, so the stop action runs at most once, whether the hide
 * or the destructor comes first.
 */
#include "ui/BrowserScreen.h"

#include "ui/BrowserToolbar.h"
#include "ui/Icons.h"
#include "ui/InlineNotice.h"
#include "ui/ListStatusView.h"
#include "ui/NotificationCenter.h"
#include "ui/SearchField.h"
#include "ui/SidebarList.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

BrowserScreen::BrowserScreen(const Names& names, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(names.screen);
    // Without WA_StyledBackground a plain QWidget does not paint a style-sheet background, so the
    // "page" property would not colour the page.
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* main = new QWidget(this);
    m_column = new QVBoxLayout(main);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_toolbar = new BrowserToolbar(names.toolbar, main);
    m_column->addWidget(m_toolbar);
    m_notice = new InlineNotice(main);
    m_notice->setObjectName(names.notice);
    m_column->addWidget(m_notice);
    m_stack = new QStackedWidget(main);
    m_stack->setObjectName(names.content);
    // The status pane is added first so it sits at stack index 0, which the `1 + content.page` in
    // showContent depends on.
    m_status = new ListStatusView(m_stack);
    m_status->setObjectName(names.status);
    m_stack->addWidget(m_status);
    // Stretch 1 gives the list area all spare height; the toolbar and notice keep their natural
    // heights.
    m_column->addWidget(m_stack, 1);
    layout->addWidget(main, 1);

    connect(m_toolbar->refreshButton(), &QPushButton::clicked, this, &BrowserScreen::refreshRequested);
    connect(m_status, &ListStatusView::retryRequested, this, &BrowserScreen::refreshRequested);
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [this](const QString& name, const QVariant&) {
                // Only the screen in front reloads; one that is built but not shown stays quiet.
                if (name == Notifications::RefreshActiveView && isVisible())
                    refreshRequested();
            });
    connect(&Theme::instance(), &Theme::changed, this, &BrowserScreen::restyle);
}

BrowserScreen::~BrowserScreen()
{
    // A screen destroyed while still shown gets no owner-driven hide, so the stop action runs
    // here; after a hide has run it, m_disappear is already empty.
    disappear();
}

BrowserScreen::Sidebar BrowserScreen::addSidebar(const SidebarParts& parts)
{
    auto* frame = new QFrame(this);
    frame->setObjectName(parts.frameName);
    frame->setProperty("frame", QStringLiteral("sidebar"));
    frame->setFixedWidth(parts.width);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 16, 10, 10);
    column->setSpacing(12);

    Sidebar sidebar;
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    // Until this is set, restyleSidebar paints nothing, so a screen without a sidebar skips the
    // icon on theme changes.
    m_sidebarIcon = new QLabel(frame);
    m_sidebarIcon->setObjectName(parts.iconName);
    m_sidebarIcon->setFixedSize(20, 20);
    m_sidebarSymbol = parts.iconSymbol;
    auto* title = new QLabel(parts.title, frame);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, parts.titleLetterSpacing);
    title->setFont(titleFont);
    sidebar.count = new QLabel(frame);
    sidebar.count->setObjectName(parts.countName);
    sidebar.count->setProperty("secondary", true);
    if (parts.countUnderTitle) {
        // A minimum width of 1 lets the layout squeeze the title below its text's width, so it
        // cannot push past the frame's fixed width.
        title->setMinimumWidth(1);
        auto* titles = new QVBoxLayout();
        titles->setSpacing(2);
        titles->addWidget(title);
        titles->addWidget(sidebar.count);
        header->addWidget(m_sidebarIcon, 0, Qt::AlignTop);
        header->addLayout(titles, 1);
    } else {
        header->addWidget(m_sidebarIcon);
        header->addWidget(title);
        header->addStretch(1);
        header->addWidget(sidebar.count);
    }
    column->addLayout(header);

    sidebar.search = new SearchField(parts.searchPlaceholder, frame);
    sidebar.search->setObjectName(parts.searchName);
    column->addWidget(sidebar.search);
    sidebar.list = new SidebarList(frame);
    sidebar.list->setObjectName(parts.listName);
    column->addWidget(sidebar.list, 1);

    // layout() is the QHBoxLayout made in the constructor, so the cast holds; index 0 puts the
    // sidebar left of the main column.
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, frame);
    // The theme connection fires only on later changes, so the icon is painted here for the first
    // time.
    restyleSidebar();
    return sidebar;
}

void BrowserScreen::changeRows(QAbstractItemView* list, bool keepScroll, const std::function<void()>& change)
{
    // Read before `change`, which may reset the rows and with them the scroll range and value.
    const int scroll = list->verticalScrollBar()->value();
    change();
    if (keepScroll) {
        // Lay the rows out now, so the old position is still within the scroll range.
        list->doItemsLayout();
        list->verticalScrollBar()->setValue(scroll);
    } else {
        list->scrollToTop();
    }
}

void BrowserScreen::addUnderToolbar(QWidget* widget)
{
    // Inserting at the notice's current index puts each new widget just above the notice, after
    // any added earlier, so they keep the order of the calls.
    m_column->insertWidget(m_column->indexOf(m_notice), widget);
}

void BrowserScreen::addAboveContent(QWidget* widget)
{
    // Same scheme as addUnderToolbar, but above the list area: widgets stack in call order between
    // the notice and the stack.
    m_column->insertWidget(m_column->indexOf(m_stack), widget);
}

QWidget* BrowserScreen::addListPage(QWidget* rows, const QMargins& margins)
{
    auto* page = new QWidget(m_stack);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(margins);
    // The page takes ownership of `rows`, so the page and everything on it go with the stack.
    rows->setParent(page);
    pageLayout->addWidget(rows);
    m_stack->addWidget(page);
    return page;
}

QWidget* BrowserScreen::addListPage(QWidget* rows)
{
    return addListPage(rows, QMargins(20, 16, 6, 0));
}

void BrowserScreen::setRefreshAction(std::function<void()> refresh)
{
    m_refresh = std::move(refresh);
}

void BrowserScreen::setDisappearAction(std::function<void()> disappear)
{
    m_disappear = std::move(disappear);
}

void BrowserScreen::showContent(const ListContent& content)
{
    switch (content.kind) {
    // Rows return early and skip the switch to the status pane; e.g. page 0 shows stack index 1,
    // the first page added. The other kinds fill the pane first, and NotConnected and Empty share
    // its empty view.
    case ListContent::Kind::Rows: m_stack->setCurrentIndex(1 + content.page); return;
    case ListContent::Kind::Loading: m_status->showLoading(content.title); break;
    case ListContent::Kind::NotConnected:
    case ListContent::Kind::Empty: m_status->showEmpty(content.iconSymbol, content.title, content.detail); break;
    case ListContent::Kind::Failure: m_status->showFailure(content.title, content.detail); break;
    }
    m_stack->setCurrentWidget(m_status);
}

void BrowserScreen::showNotice(const std::optional<ScreenNotice>& notice)
{
    m_notice->showNotice(notice);
}

void BrowserScreen::hideEvent(QHideEvent* event)
{
    // The base handler runs first; the check below relies on isHidden(), which is true only for a
    // widget hidden itself, not one hidden with an ancestor.
    QWidget::hideEvent(event);
    // Only the owner hiding this screen itself (a tab switch) means it goes. A minimised window
    // hides it spontaneously, and a window hidden to the tray hides it with the window: either
    // way it is still the screen in front when the window comes back.
    if (!event->spontaneous() && isHidden())
        disappear();
}

void BrowserScreen::restyle()
{
    m_toolbar->restyle();
    restyleSidebar();
    restyleContent();
}

void BrowserScreen::restyleSidebar()
{
    // Null for a screen without a sidebar; the icon is drawn at 18 px in the theme's secondary
    // text colour.
    if (m_sidebarIcon)
        m_sidebarIcon->setPixmap(
            Icons::pixmap(m_sidebarSymbol, ThemeColors::textSecondary(Theme::isDark()), 18, devicePixelRatioF()));
}

void BrowserScreen::refreshRequested()
{
    // With no action set, Refresh, Retry and the notification do nothing.
    if (m_refresh)
        m_refresh();
}

void BrowserScreen::disappear()
{
    // std::exchange empties m_disappear before the call, so a second hide or the destructor finds
    // nothing left to run.
    if (const std::function<void()> stop = std::exchange(m_disappear, nullptr))
        stop();
}
