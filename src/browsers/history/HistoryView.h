#pragma once

#include "model/DeploymentRecord.h"
#include "ui/BrowserScreen.h"

#include <QPointer>

#include <functional>
#include <memory>

class AuditListModel;
class DeploymentDetailDialog;
class DeploymentListModel;
class DeploymentRowDelegate;
class EnvironmentMatrixModel;
class HistoryState;
class QComboBox;
class QLabel;
class QListView;
class QStackedWidget;
class QTableView;
class SearchField;
class SegmentedControl;
class TeamMatrixModel;

// The History & Audit tab: the deployments the ledger holds (filtered by environment and a
// search, each with its rollback and detail sheet), the audit trail, and what is deployed where.
// Renders a HistoryState and forwards the operator's actions to it.
class HistoryView : public BrowserScreen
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
    QTableView* teamMatrixView() const { return m_teamView; }
    TeamMatrixModel* teamMatrixModel() const { return m_teamModel; }
    SegmentedControl* sourceSwitch() const { return m_source; }
    DeploymentDetailDialog* detailDialog() const;

protected:
    void restyleContent() override;

private:
    void build();
    void buildToolbar();
    void connectState();

    void refreshAll();
    void refreshSegments();
    void refreshFilters();
    void refreshLists();
    void refreshContent();
    void refreshTeam();
    void refreshDetail();
    void onDeploymentAction(const QModelIndex& index, const QString& action);
    void onMatrixClicked(const QModelIndex& index);

    std::shared_ptr<HistoryState> m_state;
    OnRollback m_onRollback;

    SegmentedControl* m_tabs = nullptr;
    QLabel* m_envLabel = nullptr;
    QComboBox* m_envFilter = nullptr;
    SearchField* m_search = nullptr;
    QListView* m_deploymentList = nullptr;
    DeploymentListModel* m_deploymentModel = nullptr;
    DeploymentRowDelegate* m_deploymentDelegate = nullptr;
    QListView* m_auditList = nullptr;
    AuditListModel* m_auditModel = nullptr;
    QTableView* m_matrixView = nullptr;
    EnvironmentMatrixModel* m_matrixModel = nullptr;
    SegmentedControl* m_source = nullptr; // "Team (Jenkins)" / "This machine"
    QStackedWidget* m_environments = nullptr;
    QTableView* m_teamView = nullptr;
    TeamMatrixModel* m_teamModel = nullptr;
    QPointer<DeploymentDetailDialog> m_detail;
};
