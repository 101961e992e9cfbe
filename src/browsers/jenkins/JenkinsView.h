#pragma once

#include "model/NavTab.h"
#include "ui/BrowserScreen.h"

#include <QPointer>

#include <functional>
#include <memory>

class JenkinsBuildDialog;
class JenkinsConsoleDialog;
class JenkinsItemDelegate;
class JenkinsItemModel;
class JenkinsState;
class QHBoxLayout;
class QListView;
class QPushButton;
class SearchField;
struct JenkinsItem;

// The Jenkins tab: the breadcrumbs of the folder shown, a name filter and Refresh over the
// folder's folders and jobs, with the build dialog and the live console opened from a job.
// Renders a JenkinsState and forwards the operator's actions to it.
class JenkinsView : public BrowserScreen
{
    Q_OBJECT

public:
    // Sets the main window's tab: the screen switches to Workflow itself after a deploy hand-off.
    using SetActiveTab = std::function<void(NavTab tab)>;
    // Hands a job path to the Workflow tab.
    using SelectJobForDeploy = std::function<void(const QString& jobPath)>;

    JenkinsView(SetActiveTab setActiveTab, SelectJobForDeploy onSelectJobForDeploy, QWidget* parent = nullptr);
    // A screen over a state of the caller's (tests, benchmarks); nothing is loaded.
    JenkinsView(std::shared_ptr<JenkinsState> state, SetActiveTab setActiveTab, SelectJobForDeploy onSelectJobForDeploy,
                QWidget* parent = nullptr);
    ~JenkinsView() override;

    std::shared_ptr<JenkinsState> state() const { return m_state; }
    QListView* itemList() const { return m_list; }
    JenkinsItemModel* itemModel() const { return m_model; }
    JenkinsItemDelegate* itemDelegate() const { return m_delegate; }
    JenkinsBuildDialog* buildDialog() const;
    JenkinsConsoleDialog* consoleDialog() const;
    // The breadcrumb buttons, "Root" first.
    QList<QPushButton*> breadcrumbButtons() const { return m_crumbs; }

    // The row's "Deploy": the hand-off, then the Workflow tab.
    void deployJob(const JenkinsItem& item);

protected:
    void restyleContent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void connectState();
    void refreshBreadcrumbs();
    void refreshList(bool keepScroll);
    void refreshContent();
    void refreshDialogs();
    void onItemAction(const QModelIndex& index, const QString& action);

    std::shared_ptr<JenkinsState> m_state;
    SetActiveTab m_setActiveTab;
    SelectJobForDeploy m_onSelectJobForDeploy;

    QWidget* m_crumbBar = nullptr;
    QHBoxLayout* m_crumbLayout = nullptr;
    QList<QPushButton*> m_crumbs;
    SearchField* m_search = nullptr;
    QListView* m_list = nullptr;
    JenkinsItemModel* m_model = nullptr;
    JenkinsItemDelegate* m_delegate = nullptr;
    QPointer<JenkinsBuildDialog> m_buildDialog;
    QPointer<JenkinsConsoleDialog> m_consoleDialog;
};
