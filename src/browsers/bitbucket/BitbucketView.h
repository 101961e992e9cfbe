#pragma once

#include "ui/BrowserScreen.h"
#include "ui/RowListView.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class BitbucketState;
class QLabel;
class RepoCardDelegate;
class RepoInspectorDialog;
class RepoListModel;
class SearchField;
class SidebarList;

// The Bitbucket tab: a sidebar of projects and, beside it, the workspace's repositories as
// cards, with a repository search, a refresh button and the repository inspector. Renders a
// BitbucketState and forwards the operator's actions to it.
class BitbucketView : public BrowserScreen
{
    Q_OBJECT

public:
    // Hands a repository slug and a git ref to the Workflow tab.
    using SendToWorkflow =
        std::function<void(const std::optional<QString>& repoSlug, const std::optional<QString>& gitRef)>;

    explicit BitbucketView(SendToWorkflow onSendToWorkflow, QWidget* parent = nullptr);
    // A screen over a state of the caller's (tests, benchmarks); nothing is loaded.
    BitbucketView(std::shared_ptr<BitbucketState> state, SendToWorkflow onSendToWorkflow, QWidget* parent = nullptr);
    ~BitbucketView() override;

    std::shared_ptr<BitbucketState> state() const { return m_state; }
    RowListView* repoList() const { return m_list; }
    RepoListModel* repoModel() const { return m_model; }
    RepoCardDelegate* repoDelegate() const { return m_delegate; }
    RepoInspectorDialog* inspectorDialog() const;

private:
    void build();
    void connectState();

    void refreshAll();
    void refreshSidebar();
    void refreshHeader();
    void refreshList(bool keepScroll);
    void refreshContent();
    void refreshInspector();
    void onRepoAction(const QModelIndex& index, const QString& action);

    std::shared_ptr<BitbucketState> m_state;
    SendToWorkflow m_onSendToWorkflow;

    QLabel* m_projectCount = nullptr;
    SearchField* m_projectSearch = nullptr;
    SidebarList* m_sidebar = nullptr;
    SearchField* m_repoSearch = nullptr;
    RowListView* m_list = nullptr;
    RepoListModel* m_model = nullptr;
    RepoCardDelegate* m_delegate = nullptr;
    QPointer<RepoInspectorDialog> m_inspector;
};
