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
#include "platform/Platform.h"
#include "ui/Icons.h"
#include "ui/InlineNotice.h"
#include "ui/ListStatusView.h"
#include "ui/NotificationCenter.h"
#include "ui/RowListView.h"
#include "ui/SearchField.h"
#include "ui/SegmentedControl.h"
#include "ui/ShortcutHint.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int ProjectColumnWidth = 230;
constexpr int EnvironmentColumnWidth = 250;

QWidget* listPage(QWidget* parent, QWidget* list)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 6, 0);
    layout->addWidget(list);
    return page;
}

} // namespace

HistoryView::HistoryView(OnRollback onRollback, QWidget* parent)
    : HistoryView(HistoryState::create(), std::move(onRollback), parent)
{}

HistoryView::HistoryView(std::shared_ptr<HistoryState> state, OnRollback onRollback, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(state))
    , m_onRollback(std::move(onRollback))
{
    setObjectName(QStringLiteral("historyView"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    build();
    connectState();
    restyle();
    refreshAll();
}

HistoryView::~HistoryView()
{
    if (m_detail)
        m_detail->disconnect(this);
}

DeploymentDetailDialog* HistoryView::detailDialog() const
{
    return m_detail.data();
}

// ---- construction ----

void HistoryView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    m_notice = new InlineNotice(this);
    m_notice->setObjectName(QStringLiteral("historyNotice"));
    // Its only notice short of an error: records of the ledger that could not be read.
    m_notice->setIconSymbol(QStringLiteral("exclamationmark.triangle.fill"));
    column->addWidget(m_notice);

    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("historyContent"));
    m_status = new ListStatusView(m_content);
    m_status->setObjectName(QStringLiteral("historyStatus"));
    m_content->addWidget(m_status);

    m_deploymentList = new RowListView(m_content);
    m_deploymentList->setObjectName(QStringLiteral("deploymentList"));
    m_deploymentList->setUniformItemSizes(true);
    m_deploymentModel = new DeploymentListModel(m_deploymentList);
    m_deploymentList->setModel(m_deploymentModel);
    m_deploymentDelegate = new DeploymentRowDelegate(m_deploymentList);
    m_deploymentList->setItemDelegate(m_deploymentDelegate);
    m_deploymentPage = listPage(m_content, m_deploymentList);
    m_content->addWidget(m_deploymentPage);

    m_auditList = new RowListView(m_content);
    m_auditList->setObjectName(QStringLiteral("auditList"));
    m_auditList->setUniformItemSizes(true);
    m_auditModel = new AuditListModel(m_auditList);
    m_auditList->setModel(m_auditModel);
    m_auditList->setItemDelegate(new AuditRowDelegate(m_auditList));
    m_auditPage = listPage(m_content, m_auditList);
    m_content->addWidget(m_auditPage);

    m_matrixView = new QTableView(m_content);
    m_matrixView->setObjectName(QStringLiteral("environmentMatrix"));
    m_matrixView->setProperty("matrix", true);
    m_matrixView->setFrameShape(QFrame::NoFrame);
    m_matrixView->setShowGrid(false);
    m_matrixView->setSelectionMode(QAbstractItemView::NoSelection);
    m_matrixView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_matrixView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_matrixView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_matrixView->setMouseTracking(true);
    m_matrixView->viewport()->setAttribute(Qt::WA_Hover);
    m_matrixView->viewport()->setCursor(Qt::PointingHandCursor);
    m_matrixView->verticalHeader()->hide();
    m_matrixView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_matrixView->verticalHeader()->setDefaultSectionSize(EnvironmentCellDelegate::RowHeight);
    m_matrixView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_matrixView->horizontalHeader()->setHighlightSections(false);
    m_matrixView->horizontalHeader()->setMinimumSectionSize(180);
    m_matrixModel = new EnvironmentMatrixModel(m_matrixView);
    m_matrixView->setModel(m_matrixModel);
    m_matrixView->setItemDelegate(new EnvironmentCellDelegate(m_matrixView));
    m_matrixPage = listPage(m_content, m_matrixView);
    m_matrixPage->layout()->setContentsMargins(14, 10, 14, 0);
    m_content->addWidget(m_matrixPage);
    column->addWidget(m_content, 1);
}

QWidget* HistoryView::buildToolbar()
{
    auto* toolbar = new QFrame(this);
    toolbar->setObjectName(QStringLiteral("historyToolbar"));
    toolbar->setProperty("frame", QStringLiteral("toolbar"));
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);

    m_tabs = new SegmentedControl(toolbar);
    m_tabs->setObjectName(QStringLiteral("historyTabs"));
    m_tabs->addSegment(QString(), QStringLiteral("deploymentsSegment"));
    m_tabs->addSegment(QString(), QStringLiteral("auditSegment"));
    m_tabs->addSegment(QString(), QStringLiteral("environmentsSegment"));
    row->addWidget(m_tabs);
    row->addStretch(1);

    m_envLabel = new QLabel(QStringLiteral("Env:"), toolbar);
    m_envLabel->setProperty("secondary", true);
    m_envFilter = new QComboBox(toolbar);
    m_envFilter->setObjectName(QStringLiteral("envFilterPicker"));
    m_envFilter->addItem(QStringLiteral("All Envs"), HistoryState::AllEnvironments);
    m_envFilter->addItem(QStringLiteral("DEV"), QStringLiteral("DEV"));
    m_envFilter->addItem(QStringLiteral("UAT"), QStringLiteral("UAT"));
    m_envLabel->setBuddy(m_envFilter);
    row->addWidget(m_envLabel);
    row->addWidget(m_envFilter);

    m_search = new SearchField(QStringLiteral("Search history..."), toolbar);
    m_search->setObjectName(QStringLiteral("historySearchField"));
    m_search->setFixedWidth(260);
    row->addWidget(m_search);

    m_refresh = new QPushButton(toolbar);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setProperty("secondary", true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setToolTip(QStringLiteral("Refresh (") + ShortcutHint::command(QStringLiteral("R")) + QLatin1Char(')'));
    m_refresh->setIconSize(QSize(16, 16));
    row->addWidget(m_refresh);
    return toolbar;
}

void HistoryView::connectState()
{
    HistoryState* s = m_state.get();
    connect(s, &HistoryState::listsChanged, this, &HistoryView::refreshAll);
    connect(s, &HistoryState::filtersChanged, this, [this] {
        refreshFilters();
        refreshLists();
        refreshContent();
    });
    connect(s, &HistoryState::tabChanged, this, [this] {
        refreshSegments();
        refreshFilters();
        refreshContent();
    });
    connect(s, &HistoryState::rollbackRequested, this, [this](const DeploymentRecord& record) {
        if (m_onRollback)
            m_onRollback(record);
    });
    connect(&s->detail(), &DeploymentDetailState::changed, this, &HistoryView::refreshDetail);

    connect(m_tabs, &SegmentedControl::segmentClicked, this,
            [s](int index) { s->setSelectedTab(static_cast<HistoryState::Tab>(index)); });
    connect(m_envFilter, &QComboBox::activated, this,
            [this, s](int index) { s->setEnvFilter(m_envFilter->itemData(index).toString()); });
    connect(m_search, &QLineEdit::textChanged, this, [s](const QString& text) { s->setSearchQuery(text); });
    connect(m_refresh, &QPushButton::clicked, this, [s] { s->refresh(); });
    connect(m_deploymentDelegate, &CardRowDelegate::actionTriggered, this, &HistoryView::onDeploymentAction);
    // Return (or a double click) on a row opens its detail sheet.
    connect(m_deploymentList, &QListView::activated, this,
            [this](const QModelIndex& index) { onDeploymentAction(index, DeploymentRowDelegate::DetailsAction); });
    connect(m_matrixView, &QTableView::clicked, this, &HistoryView::onMatrixClicked);
    connect(m_matrixView, &QTableView::activated, this, &HistoryView::onMatrixClicked);
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [s](const QString& name, const QVariant&) {
                if (name == Notifications::RefreshActiveView)
                    s->refresh();
            });
    connect(&Theme::instance(), &Theme::changed, this, &HistoryView::restyle);
}

// ---- rendering ----

void HistoryView::refreshAll()
{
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
    m_tabs->setCurrentIndex(int(s.selectedTab()));
}

void HistoryView::refreshFilters()
{
    const HistoryState& s = *m_state;
    const bool deployments = s.selectedTab() == HistoryState::Tab::Deployments;
    m_envLabel->setVisible(deployments);
    m_envFilter->setVisible(deployments);
    const int envIndex = m_envFilter->findData(s.envFilter());
    if (m_envFilter->currentIndex() != envIndex)
        m_envFilter->setCurrentIndex(envIndex);
    if (m_search->text() != s.searchQuery())
        m_search->setText(s.searchQuery());
}

void HistoryView::refreshLists()
{
    const HistoryState& s = *m_state;
    m_deploymentModel->setRows(s.deployments(), s.filteredIndexes());
    m_auditModel->setEvents(s.auditLogs());
    m_matrixModel->setMatrix(s.deployments(), s.matrix(), s.matrixRows(), Platform::currentDateTimeUtc());
    QHeaderView* header = m_matrixView->horizontalHeader();
    header->setStretchLastSection(true);
    for (int column = 0; column < m_matrixModel->columnCount(); ++column)
        header->resizeSection(column, column == 0 ? ProjectColumnWidth : EnvironmentColumnWidth);
}

void HistoryView::refreshContent()
{
    const HistoryState& s = *m_state;
    const HistoryState::LedgerNotice notice = s.ledgerNotice();
    m_notice->showNotice(notice.text, notice.error);

    if (!s.isLoaded()) {
        m_status->showLoading(QStringLiteral("Reading the local deployment ledger..."));
        m_content->setCurrentWidget(m_status);
        return;
    }
    switch (s.selectedTab()) {
    case HistoryState::Tab::Deployments:
        if (m_deploymentModel->rowCount() > 0) {
            m_content->setCurrentWidget(m_deploymentPage);
            return;
        }
        m_status->showEmpty(QStringLiteral("clock.arrow.circlepath"), s.deploymentsEmptyText());
        break;
    case HistoryState::Tab::AuditTrail:
        if (m_auditModel->rowCount() > 0) {
            m_content->setCurrentWidget(m_auditPage);
            return;
        }
        m_status->showEmpty(QStringLiteral("shield.slash"), s.auditEmptyText());
        break;
    case HistoryState::Tab::Environments:
        if (m_matrixModel->rowCount() > 0) {
            m_content->setCurrentWidget(m_matrixPage);
            return;
        }
        m_status->showEmpty(QStringLiteral("clock.arrow.circlepath"), s.deploymentsEmptyText());
        break;
    }
    m_content->setCurrentWidget(m_status);
}

void HistoryView::refreshDetail()
{
    DeploymentDetailState& detail = m_state->detail();
    if (detail.isOpen() && !m_detail) {
        m_detail = new DeploymentDetailDialog(detail, this);
        m_detail->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_detail, &QDialog::finished, this, [this] {
            // Closed by "Close" or Escape: the sheet goes, and so does the selection.
            m_detail = nullptr;
            m_state->detail().close();
        });
        m_detail->open();
    } else if (!detail.isOpen() && m_detail) {
        DeploymentDetailDialog* dialog = m_detail;
        m_detail = nullptr;
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
    }
}

void HistoryView::restyle()
{
    m_refresh->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), ThemeColors::textPrimary(Theme::isDark())));
    m_matrixView->viewport()->update();
}

void HistoryView::onDeploymentAction(const QModelIndex& index, const QString& action)
{
    if (!index.isValid() || index.row() >= m_deploymentModel->rowCount())
        return;
    const DeploymentRecord record = m_deploymentModel->recordAt(index.row());
    if (action == DeploymentRowDelegate::RollbackAction)
        m_state->rollback(record);
    else if (action == DeploymentRowDelegate::DetailsAction)
        m_state->selectDeployment(record);
}

void HistoryView::onMatrixClicked(const QModelIndex& index)
{
    const std::optional<EnvironmentMatrix::Cell> cell = m_matrixModel->cellAt(index);
    if (cell && !cell->isEmpty())
        m_state->selectDeployment(cell->shownRecord());
}
