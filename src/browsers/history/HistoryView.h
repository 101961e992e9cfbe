#pragma once

#include "model/DeploymentRecord.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AuditListModel;
class DeploymentDetailDialog;
class DeploymentListModel;
class DeploymentRowDelegate;
class EnvironmentMatrixModel;
class HistoryState;
class InlineNotice;
class ListStatusView;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTableView;
class SearchField;
class SegmentedControl;

// The History & Audit tab: the deployments the ledger holds (filtered by environment and a
// search, each with its rollback and detail sheet), the audit trail, and what is deployed where.
// Renders a HistoryState and forwards the operator's actions to it.
class HistoryView : public QWidget
{
    Q_OBJECT

public:
    // Hands a past deployment to the Workflow tab.
    using OnRollback = std::function<void(const DeploymentRecord& record)>;

    explicit HistoryView(OnRollback onRollback, QWidget* parent = nullptr);
    // A screen over a state of the caller's (tests, benchmarks).
    HistoryView(std::shared_ptr<HistoryState> state, OnRollback onRollback, QWidget* parent = nullptr);
    ~HistoryView() override;

    std::shared_ptr<HistoryState> state() const { return m_state; }
    QListView* deploymentList() const { return m_deploymentList; }
    DeploymentListModel* deploymentModel() const { return m_deploymentModel; }
    DeploymentRowDelegate* deploymentDelegate() const { return m_deploymentDelegate; }
    QListView* auditList() const { return m_auditList; }
    QTableView* matrixView() const { return m_matrixView; }
    EnvironmentMatrixModel* matrixModel() const { return m_matrixModel; }
    ListStatusView* statusView() const { return m_status; }
    DeploymentDetailDialog* detailDialog() const;

private:
    void build();
    QWidget* buildToolbar();
    void connectState();

    void refreshAll();
    void refreshSegments();
    void refreshFilters();
    void refreshLists();
    void refreshContent();
    void refreshDetail();
    void restyle();
    void onDeploymentAction(const QModelIndex& index, const QString& action);
    void onMatrixClicked(const QModelIndex& index);

    std::shared_ptr<HistoryState> m_state;
    OnRollback m_onRollback;

    SegmentedControl* m_tabs = nullptr;
    QLabel* m_envLabel = nullptr;
    QComboBox* m_envFilter = nullptr;
    SearchField* m_search = nullptr;
    QPushButton* m_refresh = nullptr;
    InlineNotice* m_notice = nullptr;
    QStackedWidget* m_content = nullptr;
    ListStatusView* m_status = nullptr;
    QWidget* m_deploymentPage = nullptr;
    QListView* m_deploymentList = nullptr;
    DeploymentListModel* m_deploymentModel = nullptr;
    DeploymentRowDelegate* m_deploymentDelegate = nullptr;
    QWidget* m_auditPage = nullptr;
    QListView* m_auditList = nullptr;
    AuditListModel* m_auditModel = nullptr;
    QWidget* m_matrixPage = nullptr;
    QTableView* m_matrixView = nullptr;
    EnvironmentMatrixModel* m_matrixModel = nullptr;
    QPointer<DeploymentDetailDialog> m_detail;
};
