/*
 * Holds the window-wide navigation state and routes each screen's request to deploy something onto
 * the Workflow tab. Each request builds a WorkflowTarget and passes it to handOff. If Workflow is
 * showing, handOff emits the change at once; otherwise it marks the target pending and switches
 * tabs. The newly built workflow screen then collects the pending target exactly once through
 * takePendingHandOff. It also owns the run console, which follows the shared pipeline, and listens
 * for preset deploy notifications.
 */
#include "app/ContentState.h"

#include "model/ProjectPreset.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/RunConsole.h"
#include "ui/NotificationCenter.h"

ContentState::ContentState(QObject* parent)
    : QObject(parent)
    , m_runConsole(std::make_shared<RunConsole>(RunConsole::startLines()))
{
    m_runConsole->follow(DeploymentPipeline::shared());
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this, &ContentState::onNotification);
}

ContentState::~ContentState() = default;

void ContentState::setActiveTab(NavTab tab)
{
    // Equal values emit nothing, so listeners that rebuild the screen on every activeTabChanged do
    // not rebuild it for nothing.
    if (m_activeTab == tab)
        return;
    m_activeTab = tab;
    emit activeTabChanged(tab);
}

void ContentState::setCommandPaletteOpen(bool open)
{
    if (m_isCommandPaletteOpen == open)
        return;
    m_isCommandPaletteOpen = open;
    emit commandPaletteOpenChanged(open);
}

void ContentState::handOff(const WorkflowTarget& target)
{
    m_workflowTarget = target;
    if (m_activeTab == NavTab::Workflow) {
        // The shown screen applies it now, unless it shows this very target already.
        if (m_appliedTarget != target) {
            m_appliedTarget = target;
            emit workflowTargetChanged(target);
        }
        return;
    }
    // The flag must be set before the tab changes, because the screen built in response to
    // activeTabChanged reads it through takePendingHandOff.
    m_handOffPending = true;
    setActiveTab(NavTab::Workflow);
}

std::optional<WorkflowTarget> ContentState::takePendingHandOff()
{
    // The applied target is cleared first, so a rebuild with nothing pending returns nullopt and
    // the screen starts from its own state. Only the build that follows a hand-off gets the
    // target.
    m_appliedTarget.reset();
    if (m_handOffPending && m_activeTab == NavTab::Workflow) {
        m_handOffPending = false;
        m_appliedTarget = m_workflowTarget;
    }
    return m_appliedTarget;
}

void ContentState::bitbucketSendToWorkflow(const std::optional<QString>& repoSlug, const std::optional<QString>& gitRef)
{
    WorkflowTarget target;
    target.repoSlug = repoSlug;
    target.gitRef = gitRef;
    handOff(target);
}

void ContentState::jiraSendToWorkflow(const QString& issueKey, const QString& projectName)
{
    WorkflowTarget target;
    target.issueKey = issueKey;
    target.projectName = projectName;
    handOff(target);
}

void ContentState::jiraSendToWorkflowWithGit(const QString& issueKey, const QString& projectName,
                                             const QString& repoSlug, const QString& gitRef)
{
    // The fourth field, the job path, is left empty.
    handOff(WorkflowTarget{issueKey, repoSlug, gitRef, std::nullopt, projectName});
}

void ContentState::jenkinsSelectJobForDeploy(const QString& jobPath)
{
    WorkflowTarget target;
    target.jobPath = jobPath;
    handOff(target);
}

void ContentState::historyRollback(const DeploymentRecord& record)
{
    handOff(WorkflowTarget::forRollback(record));
}

void ContentState::paletteTriggerDeploy(const QString& jobPath)
{
    // A palette deploy is the same hand-off as picking a job on the Jenkins screen.
    jenkinsSelectJobForDeploy(jobPath);
}

void ContentState::presetDeploy(const ProjectPreset& preset)
{
    handOff(WorkflowTarget{preset.defaultJira, preset.repo, preset.defaultRef, preset.jobPath, preset.name});
}

void ContentState::onNotification(const QString& name, const QVariant& object)
{
    if (name != Notifications::TriggerPresetDeploy)
        return;
    // Only a preset is handed off; any other object (or none) is ignored.
    if (object.metaType() == QMetaType::fromType<ProjectPreset>())
        presetDeploy(object.value<ProjectPreset>());
}
