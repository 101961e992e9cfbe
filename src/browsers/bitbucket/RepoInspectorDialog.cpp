/*
 * Builds the repository inspector window around a shared RepoInspectorState and keeps it in step
 * with that state. The constructor lays out a header button and a segmented tab bar. Below them is
 * a stacked panel whose pages are a status view and a list with a Load more button. It then wires
 * every widget to a state method through a captured raw pointer. Each changed signal from the
 * state calls refresh. refresh re-reads the heading, the tab labels with their counts, and either
 * the loading, empty or failure status or the rebuilt rows.
 */
#include "browsers/bitbucket/RepoInspectorDialog.h"

#include "browsers/bitbucket/RepoDetailDelegate.h"
#include "browsers/bitbucket/RepoDetailModel.h"
#include "browsers/bitbucket/RepoInspectorState.h"
#include "ui/Icons.h"
#include "ui/ListStatusView.h"
#include "ui/RowListView.h"
#include "ui/RowPainter.h"
#include "ui/SegmentedControl.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Object name of a tab's segment; any string not matching the first three gets the pull requests
// name.
QString segmentName(const QString& tab)
{
    if (tab == RepoInspectorState::TagsTab)
        return QStringLiteral("inspectorTagsTab");
    if (tab == RepoInspectorState::CommitsTab)
        return QStringLiteral("inspectorCommitsTab");
    if (tab == RepoInspectorState::BranchesTab)
        return QStringLiteral("inspectorBranchesTab");
    return QStringLiteral("inspectorPullRequestsTab");
}

// Noun phrase for the failure heading, e.g. "Could not load the branches"; unknown tabs read as
// pull requests.
QString listName(const QString& tab)
{
    if (tab == RepoInspectorState::TagsTab)
        return QStringLiteral("the tags");
    if (tab == RepoInspectorState::CommitsTab)
        return QStringLiteral("the recent commits");
    if (tab == RepoInspectorState::BranchesTab)
        return QStringLiteral("the branches");
    return QStringLiteral("the pull requests");
}

} // namespace

RepoInspectorDialog::RepoInspectorDialog(std::shared_ptr<RepoInspectorState> state, QWidget* parent)
    : StyledDialog(QStringLiteral("shippingbox.fill"), QString(), QString(), QStringLiteral("Close"), parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("repoInspectorDialog"));
    setFixedSize(600, 480);

    m_sendButton = new QPushButton(QStringLiteral("Send to Workflow ➔"), this);
    m_sendButton->setObjectName(QStringLiteral("inspectorSendButton"));
    m_sendButton->setProperty("primary", true);
    m_sendButton->setCursor(Qt::PointingHandCursor);
    m_sendButton->setAutoDefault(false);
    header()->addButton(m_sendButton);
    dismissButton()->setObjectName(QStringLiteral("inspectorCloseButton"));

    m_tabs = new SegmentedControl(this);
    m_tabs->setObjectName(QStringLiteral("inspectorTabs"));
    // One segment per tab in tabs() order, so a segment index equals the tab's index in that list;
    // refresh and the click handler both rely on this.
    for (const QString& tab : RepoInspectorState::tabs())
        m_tabs->addSegment(m_state->tabLabel(tab), segmentName(tab));
    auto* tabRow = new QHBoxLayout();
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    contentLayout()->addLayout(tabRow);

    auto* panel = new QFrame(this);
    panel->setProperty("frame", QStringLiteral("panel"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(10, 10, 10, 10);
    m_stack = new QStackedWidget(panel);
    m_status = new ListStatusView(m_stack);
    m_status->setObjectName(QStringLiteral("inspectorStatus"));
    // The list page: the rows and, while the tab's list stops at a page, one row asking for more.
    m_listPage = new QWidget(m_stack);
    auto* listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new RowListView(m_listPage);
    m_list->setObjectName(QStringLiteral("inspectorList"));
    m_list->setAccessibleDescription(
        QStringLiteral("Return sends the row to the Workflow tab; the Menu key lists its action."));
    listLayout->addWidget(m_list, 1);
    m_loadMore = new QPushButton(QStringLiteral("Load more"), m_listPage);
    m_loadMore->setObjectName(QStringLiteral("inspectorLoadMoreButton"));
    m_loadMore->setCursor(Qt::PointingHandCursor);
    m_loadMore->setAutoDefault(false);
    // Stays hidden until refresh finds a non-empty list whose tab still has a next page.
    m_loadMore->hide();
    listLayout->addWidget(m_loadMore);
    m_model = new RepoDetailModel(m_list);
    m_list->setModel(m_model);
    m_delegate = new RepoDetailDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_stack->addWidget(m_status);
    m_stack->addWidget(m_listPage);
    panelLayout->addWidget(m_stack);
    contentLayout()->addWidget(panel, 1);

    // The lambdas capture the raw pointer. m_state keeps the object alive as long as the dialog,
    // and with this dialog as context object the connections end with it.
    RepoInspectorState* s = m_state.get();
    connect(s, &RepoInspectorState::changed, this, &RepoInspectorDialog::refresh);
    connect(m_tabs, &SegmentedControl::segmentClicked, this,
            [s](int index) { s->setInspectorTab(RepoInspectorState::tabs().value(index)); });
    connect(m_sendButton, &QPushButton::clicked, this, [s] { s->sendToWorkflow(); });
    connect(m_loadMore, &QPushButton::clicked, this, [s] { s->loadMore(s->inspectorTab()); });
    connect(m_status, &ListStatusView::retryRequested, this, [s] { s->reload(); });
    // Only the deploy action is acted on; the row number goes to the state, which indexes its own
    // list for the current tab.
    connect(m_delegate, &CardRowDelegate::actionTriggered, this, [s](const QModelIndex& index, const QString& action) {
        if (action == RepoDetailDelegate::DeployAction)
            s->deployRow(s->inspectorTab(), index.row());
    });
    // First fill from whatever the state already holds, before any changed signal arrives.
    refresh();
}

RepoInspectorDialog::~RepoInspectorDialog() = default;

void RepoInspectorDialog::refresh()
{
    const RepoInspectorState& s = *m_state;
    // The heading only changes while a repository is selected; after close the last repository's
    // heading stays.
    if (const auto& repo = s.selectedRepo()) {
        setHeading(RowPainter::singleLine(repo->name + QStringLiteral(" [") + repo->projectKey + QLatin1Char(']'), 120),
                   RowPainter::singleLine(s.workspace() + QLatin1Char('/') + repo->slug +
                                              QStringLiteral(" • Default: ") + repo->defaultBranch,
                                          160));
        setWindowTitle(repo->name);
    }
    const QStringList tabs = RepoInspectorState::tabs();
    // Labels are rewritten on every refresh because they carry counts that change as pages arrive.
    for (int i = 0; i < tabs.size(); ++i)
        m_tabs->segment(i)->setText(s.tabLabel(tabs.at(i)));
    // inspectorTab always names one of tabs(), since setInspectorTab rejects anything else, so
    // indexOf finds it here.
    m_tabs->setCurrentIndex(int(tabs.indexOf(s.inspectorTab())));

    const QString tab = s.inspectorTab();
    // While the four lists load, the rows are dropped and the status page shows the loading text;
    // nothing below runs.
    if (s.isDetailLoading()) {
        m_model->setRows({});
        m_status->showLoading(QStringLiteral("Fetching repository details from Bitbucket Cloud..."));
        m_stack->setCurrentWidget(m_status);
        return;
    }
    // Rows appended by "Load more" keep the place read so far; another tab starts at the top.
    const bool sameList = tab == m_shownTab && m_stack->currentWidget() == m_listPage;
    // Read before setRows, whose reset moves the scroll bar.
    const int scroll = m_list->verticalScrollBar()->value();
    m_shownTab = tab;
    m_model->setRows(RepoDetailModel::rowsFor(s));
    if (sameList) {
        // Lays the new rows out at once so the scroll bar's range covers them; otherwise setValue
        // would be clamped to the range left by the reset.
        m_list->doItemsLayout();
        m_list->verticalScrollBar()->setValue(scroll);
    }
    if (m_model->rowCount() > 0) {
        const QString moreFailure = s.loadMoreFailureText(tab);
        // Shown only while a next page exists and no full load runs; disabled during its own fetch
        // so further clicks do nothing meanwhile.
        m_loadMore->setVisible(s.canLoadMore(tab));
        m_loadMore->setEnabled(!s.isLoadingMore(tab));
        // Label priority: a fetch in progress, then no failure, then the failure text cut to one
        // line.
        m_loadMore->setText(s.isLoadingMore(tab)    ? QStringLiteral("Loading more...")
                            : moreFailure.isEmpty() ? QStringLiteral("Load more")
                                                    : QStringLiteral("Load more (the last attempt failed: ") +
                                                          RowPainter::singleLine(moreFailure, 90) + QLatin1Char(')'));
        m_stack->setCurrentWidget(m_listPage);
        return;
    }
    const QString failure = s.failureText(tab);
    // Order of checks: missing credentials win over any other failure, then this tab's own
    // failure, then a tab-specific empty text.
    if (s.isNotConnected())
        m_status->showEmpty(QStringLiteral("lock.fill"), QStringLiteral("Bitbucket is not connected"),
                            QStringLiteral("Sample repositories have no tags, commits, branches or pull requests. Add "
                                           "the workspace, user name and API token under Settings & Status to "
                                           "inspect your own."));
    else if (!failure.isEmpty())
        m_status->showFailure(QStringLiteral("Could not load ") + listName(tab), failure);
    else if (tab == RepoInspectorState::TagsTab)
        m_status->showEmpty(QString(), QString(), QStringLiteral("No release tags found for this repository."));
    else if (tab == RepoInspectorState::PullRequestsTab)
        m_status->showEmpty(QString(), QString(), QStringLiteral("No open pull requests."));
    else
        m_status->showEmpty(QString(), QString()); // an empty list, without a text
    m_stack->setCurrentWidget(m_status);
}
