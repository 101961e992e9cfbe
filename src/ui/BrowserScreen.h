#pragma once

#include "ui/ListContent.h"

#include <QWidget>

#include <functional>
#include <optional>

class BrowserToolbar;
class InlineNotice;
class ListStatusView;
class QAbstractItemView;
class QHideEvent;
class QLabel;
class QMargins;
class QStackedWidget;
class QVBoxLayout;
class SearchField;
class SidebarList;

// The page every browser screen is built on: an optional sidebar on the left and, beside it, the
// toolbar, the inline notice and the list area, which shows either the status pane (a load, a
// service that is not connected, a failure, nothing to list) or one of the screen's pages of
// rows. The screen's state decides what to show (ListContent, ScreenNotice); the page shows it.
// Refresh, Retry and Ctrl+R (while the screen is shown) all call the one refresh action; a theme
// change restyles the page once and then the screen's own parts (restyleContent()). When the
// screen goes (destroyed, or hidden itself by its owner on a tab switch; not when its window is
// minimised or hidden) its state is told to stop its work through the disappear action.
class BrowserScreen : public QWidget
{
    Q_OBJECT

public:
    // The object names of the page's parts; an empty name leaves the part unnamed.
    struct Names
    {
        QString screen;  // the page itself, e.g. "bitbucketView"
        QString toolbar; // e.g. "repoToolbar"
        QString notice;  // e.g. "repoNotice"
        QString status;  // e.g. "repoStatus"
        QString content; // the stack of the status pane and the pages
    };

    ~BrowserScreen() override;

    BrowserToolbar* toolbar() const { return m_toolbar; }
    InlineNotice* notice() const { return m_notice; }
    ListStatusView* statusView() const { return m_status; }
    QStackedWidget* contentStack() const { return m_stack; }

    // Shows the status pane, or the page of rows `content.page` (in the order of addListPage()).
    void showContent(const ListContent& content);
    void showNotice(const std::optional<ScreenNotice>& notice);

protected:
    // The sidebar of a screen that has one: a header (an icon, a spaced-out title and a count), a
    // search field and the list of entries to choose from.
    struct SidebarParts
    {
        QString frameName;
        int width = 270;
        QString iconName;
        QString iconSymbol;
        QString title;
        qreal titleLetterSpacing = 1.2;
        QString countName;
        // The count on a line of its own under the title, for a title that fills the width.
        bool countUnderTitle = false;
        QString searchName;
        QString searchPlaceholder;
        QString listName;
    };
    struct Sidebar
    {
        QLabel* count = nullptr;
        SearchField* search = nullptr;
        SidebarList* list = nullptr;
    };

    BrowserScreen(const Names& names, QWidget* parent);

    Sidebar addSidebar(const SidebarParts& parts);
    // A strip between the toolbar and the notice (filter chips).
    void addUnderToolbar(QWidget* widget);
    // A line between the notice and the list area (a second notice).
    void addAboveContent(QWidget* widget);
    // A page of rows holding `rows` with the given margins; returns the page, whose vertical
    // layout may take more widgets under the rows.
    QWidget* addListPage(QWidget* rows, const QMargins& margins);
    QWidget* addListPage(QWidget* rows);

    // Runs `change` (new rows for `list`) and then either keeps the operator's place in the list
    // (a reload of what is shown) or starts at its top (another selection).
    static void changeRows(QAbstractItemView* list, bool keepScroll, const std::function<void()>& change);

    // What Refresh, Retry and Ctrl+R do.
    void setRefreshAction(std::function<void()> refresh);
    // What stops the state's work when the screen goes. It runs once, also from this destructor,
    // so it must not call back into the screen.
    void setDisappearAction(std::function<void()> disappear);

    // The screen's own restyle after the page's, once per theme change.
    virtual void restyleContent() {}

    void hideEvent(QHideEvent* event) override;

private:
    void restyle();
    void restyleSidebar();
    void refreshRequested();
    void disappear();

    QVBoxLayout* m_column = nullptr;
    QLabel* m_sidebarIcon = nullptr;
    QString m_sidebarSymbol;
    BrowserToolbar* m_toolbar = nullptr;
    InlineNotice* m_notice = nullptr;
    QStackedWidget* m_stack = nullptr;
    ListStatusView* m_status = nullptr;
    std::function<void()> m_refresh;
    std::function<void()> m_disappear;
};
