#pragma once

#include "model/DeploymentRecord.h"
#include "model/NavTab.h"
#include "model/WorkflowTarget.h"

#include <QObject>
#include <QVariant>

#include <memory>
#include <optional>

class RunConsole;
struct ProjectPreset;

// The main window's cross-screen state: the active tab, the palette's visibility, the pending
// hand-off to the workflow screen and the deployment console. Every hand-off stores a new target,
// then shows the Workflow tab, which applies it once.
class ContentState : public QObject
{
    Q_OBJECT

public:
    explicit ContentState(QObject* parent = nullptr);
    ~ContentState() override;

    NavTab activeTab() const { return m_activeTab; }
    void setActiveTab(NavTab tab);

    bool isCommandPaletteOpen() const { return m_isCommandPaletteOpen; }
    void setCommandPaletteOpen(bool open);
    void toggleCommandPalette() { setCommandPaletteOpen(!m_isCommandPaletteOpen); }

    // The last hand-off, kept for the life of the window.
    const std::optional<WorkflowTarget>& workflowTarget() const { return m_workflowTarget; }
    // The hand-off a Workflow screen being built must apply, once: the next build starts from
    // the screen's own initial state.
    std::optional<WorkflowTarget> takePendingHandOff();

    // The window's console of the deployment runs, which its Workflow screens show: it follows
    // the process's pipeline from the window's start and keeps its lines across tab switches.
    const std::shared_ptr<RunConsole>& runConsole() const { return m_runConsole; }

    // Hand-offs from the screens.
    void bitbucketSendToWorkflow(const std::optional<QString>& repoSlug, const std::optional<QString>& gitRef);
    void jiraSendToWorkflow(const QString& issueKey, const QString& projectName);
    void jiraSendToWorkflowWithGit(const QString& issueKey, const QString& projectName, const QString& repoSlug,
                                   const QString& gitRef);
    void jenkinsSelectJobForDeploy(const QString& jobPath);
    void historyRollback(const DeploymentRecord& record);
    void paletteTriggerDeploy(const QString& jobPath);
    void presetDeploy(const ProjectPreset& preset);

signals:
    void activeTabChanged(NavTab tab);
    void commandPaletteOpenChanged(bool open);
    void workflowTargetChanged(const WorkflowTarget& target);

private:
    void onNotification(const QString& name, const QVariant& object);
    void handOff(const WorkflowTarget& target);

    NavTab m_activeTab = NavTab::Workflow;
    bool m_isCommandPaletteOpen = false;
    std::optional<WorkflowTarget> m_workflowTarget;
    bool m_handOffPending = false;
    // What the shown Workflow screen has applied; an equal hand-off to it changes nothing.
    std::optional<WorkflowTarget> m_appliedTarget;
    std::shared_ptr<RunConsole> m_runConsole;
};
