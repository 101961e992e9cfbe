/*
 * Builds the History screen's widgets and keeps them in step with a HistoryState. The toolbar
 * holds the tab segments, the environment picker, the Team/This machine switch and the search
 * field; the pages are the deployments list, the audit list, and a stack holding the team table
 * and this machine's matrix. Operator input goes only to the state's setters. The state answers
 * with a signal, and the refresh methods then read it back into the widgets and models. The
 * constructor must run build, then connectState, then refreshAll, because the connections need the
 * widgets to exist.
 */
#include "browsers/history/HistoryView.h"

#include "browsers/history/AuditListModel.h"
#include "browsers/history/AuditRowDelegate.h"
#include "browsers/history/DeploymentDetailDialog.h"
#include "browsers/history/DeploymentDetailState.h"
#include "browsers/history/DeploymentListModel.h"
#include "browsers/history/DeploymentRowDelegate.h"
#include "browsers/history/EnvironmentCellDelegate.h"
#include "browsers/history/EnvironmentMatrixModel.h"
#include "browsers/history/HistoryState.h"
#include "browsers/history/TeamMatrixModel.h"
#include "platform/Platform.h"
#include "ui/Accessible.h"
#include "ui/BrowserToolbar.h"
#include "ui/RowListView.h"
#include "ui/SearchField.h"
#include "ui/SegmentedControl.h"
#include "ui/SheetFollower.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

namespace {

// Matrix column widths: column 0 (project) gets 230 px and each environment column 250;
// refreshLists also stretches the last column into any width left over.
constexpr int ProjectColumnWidth = 230;
constexpr int EnvironmentColumnWidth = 250;

} // namespace

// A screen over its own state, from HistoryState::create() with no arguments.
HistoryView::HistoryView(OnRollback onRollback, QWidget* parent)
    : HistoryView(HistoryState::create(), std::move(onRollback), parent)
{}

HistoryView::HistoryView(std::shared_ptr<HistoryState> state, OnRollback onRollback, QWidget* parent)
    : BrowserScreen({QStringLiteral("historyView"), QStringLiteral("historyToolbar"), QStringLiteral("historyNotice"),
                     QStringLiteral("historyStatus"), QStringLiteral("historyContent")},
                    parent)
    , m_state(std::move(state))
    , m_onRollback(std::move(onRollback))
{
    // build creates every widget that connectState connects to, and refreshAll then fills them
    // from the state's current values, so this order cannot change.
    build();
    connectState();
    refreshAll();
}

HistoryView::~HistoryView()
{
    // m_detail is a QPointer, so if the dialog is already gone it is handed over as null.
    SheetFollower::release(this, m_detail);
}

DeploymentDetailDialog* HistoryView::detailDialog() const
{
    // Null once the dialog has been destroyed, because m_detail is a QPointer.
    return m_detail.data();
}

// ---- construction ----

void HistoryView::build()
{
    buildToolbar();

    // Kept as a RowListView here because setIdentityRole below belongs to that class, while the
    // member is only a QListView.
    auto* deployments = new RowListView(this);
    m_deploymentList = deployments;
    m_deploymentList->setObjectName(QStringLiteral("deploymentList"));
    // All rows have one height, so the list can skip measuring each row.
    m_deploymentList->setUniformItemSizes(true);
    m_deploymentModel = new DeploymentListModel(m_deploymentList);
    m_deploymentList->setModel(m_deploymentModel);
    deployments->setIdentityRole(DeploymentListModel::IdRole);
    Accessible::name(m_deploymentList, QStringLiteral("Deployments"),
                     QStringLiteral("Return shows the deployment's details, R rolls its environment back to it; the "
                                    "Menu key lists every action."));
    m_deploymentDelegate = new DeploymentRowDelegate(m_deploymentList);
    m_deploymentList->setItemDelegate(m_deploymentDelegate);
    // Pages are added in the order of HistoryState::Tab (deployments, audit trail, environments),
    // which is also the order of listContent's pages.
    addListPage(m_deploymentList);

    m_auditList = new RowListView(this);
    m_auditList->setObjectName(QStringLiteral("auditList"));
    m_auditList->setAccessibleName(QStringLiteral("Audit trail"));
    m_auditList->setUniformItemSizes(true);
    m_auditModel = new AuditListModel(m_auditList);
    m_auditList->setModel(m_auditModel);
    m_auditList->setItemDelegate(new AuditRowDelegate(m_auditList));
    addListPage(m_auditList);

    m_matrixView = new QTableView(this);
    m_matrixView->setObjectName(QStringLiteral("environmentMatrix"));
    Accessible::name(m_matrixView, QStringLiteral("Deployed environments"),
                     QStringLiteral("Return on a cell shows the deployment it holds."));
    m_matrixView->setProperty("matrix", true);
    m_matrixView->setFrameShape(QFrame::NoFrame);
    m_matrixView->setShowGrid(false);
    // No selection and no editing: clicks and activation reach onMatrixClicked through the clicked
    // and activated signals instead.
    m_matrixView->setSelectionMode(QAbstractItemView::NoSelection);
    m_matrixView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_matrixView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_matrixView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Mouse tracking and WA_Hover let the viewport receive hover events, so its cells can be drawn
    // as hovered under the pointer.
    m_matrixView->setMouseTracking(true);
    m_matrixView->viewport()->setAttribute(Qt::WA_Hover);
    m_matrixView->viewport()->setCursor(Qt::PointingHandCursor);
    m_matrixView->verticalHeader()->hide();
    m_matrixView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The team table uses the same fixed row height, so switching the source keeps rows the same
    // size.
    m_matrixView->verticalHeader()->setDefaultSectionSize(EnvironmentCellDelegate::RowHeight);
    m_matrixView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_matrixView->horizontalHeader()->setHighlightSections(false);
    // The resizeSection calls in refreshLists set 230 and 250 px; a column dragged narrower stops
    // at 180.
    m_matrixView->horizontalHeader()->setMinimumSectionSize(180);
    m_matrixModel = new EnvironmentMatrixModel(m_matrixView);
    m_matrixView->setModel(m_matrixModel);
    m_matrixView->setItemDelegate(new EnvironmentCellDelegate(m_matrixView));

    // The team's deployments read from Jenkins: the columns share the width, a long text is
    // elided and whole in its tooltip.
    m_teamView = new QTableView(this);
    m_teamView->setObjectName(QStringLiteral("teamMatrix"));
    Accessible::name(m_teamView, QStringLiteral("What the team deployed where"),
                     QStringLiteral("Read from the recent builds of each preset's Jenkins job."));
    m_teamView->setProperty("matrix", true);
    m_teamView->setFrameShape(QFrame::NoFrame);
    m_teamView->setShowGrid(false);
    m_teamView->setSelectionMode(QAbstractItemView::NoSelection);
    m_teamView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Long texts stay on one line and end in an ellipsis; the model's tooltip role carries the
    // whole text.
    m_teamView->setWordWrap(false);
    m_teamView->setTextElideMode(Qt::ElideRight);
    m_teamView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_teamView->verticalHeader()->hide();
    m_teamView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_teamView->verticalHeader()->setDefaultSectionSize(EnvironmentCellDelegate::RowHeight);
    m_teamView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_teamView->horizontalHeader()->setHighlightSections(false);
    // Every column gets an equal share of the width and cannot be resized by hand.
    m_teamView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_teamModel = new TeamMatrixModel(m_teamView);
    m_teamView->setModel(m_teamModel);

    // refreshFilters chooses between these two pages by widget, following environmentsSource().
    m_environments = new QStackedWidget(this);
    m_environments->setObjectName(QStringLiteral("environmentsSources"));
    m_environments->addWidget(m_teamView);
    m_environments->addWidget(m_matrixView);
    addListPage(m_environments, QMargins(14, 10, 14, 0));
}

void HistoryView::buildToolbar()
{
    m_tabs = new SegmentedControl(this);
    m_tabs->setObjectName(QStringLiteral("historyTabs"));
    // Added with no text; refreshSegments writes the titles with their counts from the state.
    m_tabs->addSegment(QString(), QStringLiteral("deploymentsSegment"));
    m_tabs->addSegment(QString(), QStringLiteral("auditSegment"));
    m_tabs->addSegment(QString(), QStringLiteral("environmentsSegment"));
    toolbar()->setLeading(m_tabs, 0);

    m_envLabel = new QLabel(QStringLiteral("Env:"), this);
    m_envLabel->setProperty("secondary", true);
    m_envFilter = new QComboBox(this);
    m_envFilter->setObjectName(QStringLiteral("envFilterPicker"));
    // The item data is what is handed to setEnvFilter, and refreshFilters looks the state's filter
    // up by this same data.
    m_envFilter->addItem(QStringLiteral("All Envs"), HistoryState::AllEnvironments);
    m_envFilter->addItem(QStringLiteral("DEV"), QStringLiteral("DEV"));
    m_envFilter->addItem(QStringLiteral("UAT"), QStringLiteral("UAT"));
    m_envLabel->setBuddy(m_envFilter);
    m_envFilter->setAccessibleName(QStringLiteral("Environment"));
    toolbar()->addControl(m_envLabel);
    toolbar()->addControl(m_envFilter);
    m_source = new SegmentedControl(this);
    m_source->setObjectName(QStringLiteral("environmentsSourceSwitch"));
    m_source->addSegment(QStringLiteral("Team (Jenkins)"), QStringLiteral("teamSourceSegment"));
    m_source->addSegment(QStringLiteral("This machine"), QStringLiteral("thisMachineSourceSegment"));
    m_source->setAccessibleName(QStringLiteral("Whose deployments"));
    toolbar()->addControl(m_source);
    m_search =
        toolbar()->addSearchField(QStringLiteral("historySearchField"), QStringLiteral("Search history..."), 260);
    m_search->setName(QStringLiteral("Search history"));
    toolbar()->setRefreshName(QStringLiteral("Refresh history"));
}

void HistoryView::connectState()
{
    // A plain pointer for the lambdas; the shared_ptr in m_state keeps the state alive for as long
    // as this view lives.
    HistoryState* s = m_state.get();
    connect(s, &HistoryState::listsChanged, this, &HistoryView::refreshAll);
    // Filters change what is listed but not the segment titles, which count the unfiltered lists,
    // so the segments are not refreshed.
    connect(s, &HistoryState::filtersChanged, this, [this] {
        refreshFilters();
        refreshLists();
        refreshContent();
    });
    // A new tab needs no new rows: only the current segment, the toolbar controls shown for that
    // tab and the visible page change.
    connect(s, &HistoryState::tabChanged, this, [this] {
        refreshSegments();
        refreshFilters();
        refreshContent();
    });
    connect(s, &HistoryState::rollbackRequested, this, [this](const DeploymentRecord& record) {
        // OnRollback is a std::function and may be empty; in that case the request is dropped.
        if (m_onRollback)
            m_onRollback(record);
    });
    connect(&s->detail(), &DeploymentDetailState::changed, this, &HistoryView::refreshDetail);
    connect(s, &HistoryState::teamChanged, this, [this] {
        refreshFilters();
        refreshTeam();
        refreshContent();
    });
    // Segment 0 is the team and 1 is this machine, the same mapping refreshFilters uses when it
    // sets the current index back.
    connect(m_source, &SegmentedControl::segmentClicked, this, [s](int index) {
        s->setEnvironmentsSource(index == 0 ? HistoryState::EnvironmentsSource::Team
                                            : HistoryState::EnvironmentsSource::ThisMachine);
    });

    // The cast relies on the segments having been added in the order of the Tab enum.
    connect(m_tabs, &SegmentedControl::segmentClicked, this,
            [s](int index) { s->setSelectedTab(static_cast<HistoryState::Tab>(index)); });
    // activated is emitted only by the operator's choice, so refreshFilters' own setCurrentIndex
    // does not call back into the state.
    connect(m_envFilter, &QComboBox::activated, this,
            [this, s](int index) { s->setEnvFilter(m_envFilter->itemData(index).toString()); });
    connect(m_search, &QLineEdit::textChanged, this, [s](const QString& text) { s->setSearchQuery(text); });
    // Clicks, keys and the row menu alike (Return or a double click opens the detail sheet).
    connect(m_deploymentDelegate, &CardRowDelegate::actionTriggered, this, &HistoryView::onDeploymentAction);
    // Both the mouse click and keyboard activation lead to the same handler.
    connect(m_matrixView, &QTableView::clicked, this, &HistoryView::onMatrixClicked);
    connect(m_matrixView, &QTableView::activated, this, &HistoryView::onMatrixClicked);
    setRefreshAction([s] { s->refresh(); });
}

// ---- rendering ----

void HistoryView::refreshAll()
{
    // Content comes last so the notice and page are shown after the models hold the new rows.
    refreshSegments();
    refreshFilters();
    refreshLists();
    refreshContent();
}

void HistoryView::refreshSegments()
{
    const HistoryState& s = *m_state;
    m_tabs->segment(0)->setText(s.deploymentsTitle());
    m_tabs->segment(1)->setText(s.auditTitle());
    m_tabs->segment(2)->setText(s.environmentsTitle());
    // The segment index equals the Tab value because of the order used in buildToolbar.
    m_tabs->setCurrentIndex(int(s.selectedTab()));
}

void HistoryView::refreshFilters()
{
    const HistoryState& s = *m_state;
    // The environment picker applies only to the deployments list, and the source switch only to
    // the Environments tab.
    const bool deployments = s.selectedTab() == HistoryState::Tab::Deployments;
    m_envLabel->setVisible(deployments);
    m_envFilter->setVisible(deployments);
    const bool team = s.environmentsSource() == HistoryState::EnvironmentsSource::Team;
    m_source->setVisible(s.selectedTab() == HistoryState::Tab::Environments);
    m_source->setCurrentIndex(team ? 0 : 1);
    // The page is switched even while another tab is showing, so the Environments tab opens on the
    // right table.
    m_environments->setCurrentWidget(team ? static_cast<QWidget*>(m_teamView) : m_matrixView);
    // "ALL" finds item 0, "All Envs"; a filter that matches none of the three items gives -1,
    // which leaves the combo with no current item.
    const int envIndex = m_envFilter->findData(s.envFilter());
    if (m_envFilter->currentIndex() != envIndex)
        m_envFilter->setCurrentIndex(envIndex);
    // setText emits textChanged, which calls setSearchQuery again, and it also moves the cursor;
    // comparing first leaves the field alone while the operator is typing.
    if (m_search->text() != s.searchQuery())
        m_search->setText(s.searchQuery());
}

void HistoryView::refreshLists()
{
    const HistoryState& s = *m_state;
    // The model receives every deployment plus the positions that pass the filters, so its rows
    // refer back into deployments().
    m_deploymentModel->setRows(s.deployments(), s.filteredIndexes());
    m_auditModel->setEvents(s.auditLogs());
    // The current UTC time is taken here, so whatever the matrix model derives from it is as of
    // this refresh.
    m_matrixModel->setMatrix(s.deployments(), s.matrix(), s.matrixRows(), Platform::currentDateTimeUtc());
    QHeaderView* header = m_matrixView->horizontalHeader();
    // Widths are set again on every load. With three columns the widths are 230, 250 and 250, and
    // the last one stretches.
    header->setStretchLastSection(true);
    for (int column = 0; column < m_matrixModel->columnCount(); ++column)
        header->resizeSection(column, column == 0 ? ProjectColumnWidth : EnvironmentColumnWidth);
    // Also rebuilds the team table whenever this machine's lists are reloaded.
    refreshTeam();
}

void HistoryView::refreshTeam()
{
    // While this machine is the source the team matrix is not read, and the team table keeps its
    // last rows; teamChanged runs this again when the source changes.
    if (m_state->environmentsSource() != HistoryState::EnvironmentsSource::Team)
        return;
    m_teamModel->setMatrix(m_state->teamMatrix());
    // Old spans are dropped first, or they would stay on rows that now hold cells.
    m_teamView->clearSpans();
    for (int row = 0; row < m_teamModel->rowCount(); ++row) {
        // A problem row's text in column 1 is spanned over the other environment columns. With 4
        // columns that is setSpan(row, 1, 1, 3); with 2 there is only one environment column, so
        // no span is needed.
        if (m_teamModel->spansRow(row) && m_teamModel->columnCount() > 2)
            m_teamView->setSpan(row, 1, 1, m_teamModel->columnCount() - 1);
    }
}

void HistoryView::refreshContent()
{
    showNotice(m_state->notice());
    showContent(m_state->listContent());
}

void HistoryView::refreshDetail()
{
    DeploymentDetailState& detail = m_state->detail();
    // Keeps m_detail in step with detail.isOpen(), building a DeploymentDetailDialog over the same
    // detail state through the factory when one is needed.
    SheetFollower::follow<DeploymentDetailDialog>(
        this, m_detail, detail.isOpen(), [this, &detail] { return new DeploymentDetailDialog(detail, this); },
        // Closed by "Close" or Escape: the sheet goes, and so does the selection.
        [this] { m_state->detail().close(); },
        // Back to the lists when the row (or matrix cell) it was opened from is gone.
        [stack = QPointer<QWidget>(contentStack())] { return stack.data(); });
}

void HistoryView::restyleContent()
{
    // Only the matrix needs a repaint here, because its cells are drawn by
    // EnvironmentCellDelegate.
    m_matrixView->viewport()->update();
}

void HistoryView::onDeploymentAction(const QModelIndex& index, const QString& action)
{
    // An index from before a reset may point past the current rows, so it is ignored.
    if (!index.isValid() || index.row() >= m_deploymentModel->rowCount())
        return;
    const DeploymentRecord record = m_deploymentModel->recordAt(index.row());
    // Any action other than these two does nothing here.
    if (action == DeploymentRowDelegate::RollbackAction)
        m_state->rollback(record);
    else if (action == DeploymentRowDelegate::DetailsAction)
        m_state->selectDeployment(record);
}

void HistoryView::onMatrixClicked(const QModelIndex& index)
{
    const std::optional<EnvironmentMatrix::Cell> cell = m_matrixModel->cellAt(index);
    // A missing or empty cell opens nothing.
    if (cell && !cell->isEmpty())
        m_state->selectDeployment(cell->shownRecord());
}
