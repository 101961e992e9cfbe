#pragma once

#include "ui/BrowserScreen.h"
#include "ui/RowListView.h"

#include <QPointer>

#include <functional>
#include <memory>

class Chip;
class InlineNotice;
class IssueCardDelegate;
class IssueDetailDialog;
class IssueListModel;
class JiraState;
class QLabel;
class QPushButton;
class QTimer;
class SearchField;
class SidebarList;
class Toast;

// The Jira tab: a sidebar of spaces and, beside it, the operator's issues as cards under six
// filter chips, with a search, a refresh button, quick transitions, the branch correlation and
// the issue detail dialog. Renders a JiraState and forwards the operator's actions to it.
class JiraView : public BrowserScreen
{
    Q_OBJECT

public:
    // Hands an issue key and its summary to the Workflow tab.
    using SendToWorkflow = std::function<void(const QString& issueKey, const QString& summary)>;
    // The same with the repository and git ref of the branch or commit matched to the issue.
    using SendToWorkflowWithGit = std::function<void(const QString& issueKey, const QString& summary,
                                                     const QString& repoSlug, const QString& gitRef)>;

    explicit JiraView(SendToWorkflow onSendToWorkflow, SendToWorkflowWithGit onSendToWorkflowWithGit = {},
                      QWidget* parent = nullptr);
    // A screen over a state of the caller's (tests, benchmarks); nothing is loaded.
    JiraView(std::shared_ptr<JiraState> state, SendToWorkflow onSendToWorkflow,
             SendToWorkflowWithGit onSendToWorkflowWithGit = {}, QWidget* parent = nullptr);
    ~JiraView() override;

    std::shared_ptr<JiraState> state() const { return m_state; }
    RowListView* issueList() const { return m_list; }
    IssueListModel* issueModel() const { return m_model; }
    IssueCardDelegate* issueDelegate() const { return m_delegate; }
    IssueDetailDialog* detailDialog() const;
    // The chip of a filter type.
    Chip* filterChip(const QString& filterType) const;

protected:
    void restyleContent() override;

private:
    void build();
    QWidget* buildChips();
    void connectState();

    void refreshAll();
    void refreshSidebar();
    void refreshHeader();
    void refreshChips();
    void refreshList(bool keepScroll);
    void refreshContent();
    void refreshDetail();
    void scanVisibleCards();
    void onIssueAction(const QModelIndex& index, const QString& action);
    void onIssueRowChanged(const QString& issueKey);
    void onQuickTransitionFinished(const QString& message, bool failed);

    std::shared_ptr<JiraState> m_state;
    SendToWorkflow m_onSendToWorkflow;
    SendToWorkflowWithGit m_onSendToWorkflowWithGit;

    QLabel* m_spaceCount = nullptr;
    SearchField* m_spaceSearch = nullptr;
    SidebarList* m_sidebar = nullptr;
    SearchField* m_search = nullptr;
    QPushButton* m_loadMore = nullptr;
    QList<Chip*> m_chips;
    InlineNotice* m_actionNotice = nullptr;
    RowListView* m_list = nullptr;
    IssueListModel* m_model = nullptr;
    IssueCardDelegate* m_delegate = nullptr;
    QTimer* m_scanTimer = nullptr;
    QTimer* m_spinnerTimer = nullptr;
    int m_spinnerAngle = 0;
    Toast* m_toast = nullptr;
    QTimer* m_toastTimer = nullptr;
    QPointer<IssueDetailDialog> m_detail;
};
