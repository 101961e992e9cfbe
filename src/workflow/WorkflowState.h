#pragma once

#include "model/ProjectPreset.h"
#include "model/RecentTarget.h"
#include "model/WorkflowTarget.h"
#include "pipeline/DeploymentRequest.h"
#include "workflow/AddPresetState.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class ChangePreviewState;
class DeploymentPipeline;
class ProbeState;
class QTimer;
class RunConsole;
class SettingsStore;

// The state of the workflow screen: the target form, recent targets, the toast, the console
// filter; the add-preset, probe and change-preview dialogs have states of their own that live
// as long as this one. Owned through std::shared_ptr so a probe or preview still in flight
// when the screen is rebuilt lands here harmlessly. The running run belongs to DeploymentPipeline
// and its console to a RunConsole (the window's), both of which outlive the screen.
class WorkflowState : public QObject, public std::enable_shared_from_this<WorkflowState>
{
    Q_OBJECT

public:
    enum class FormField {
        ProjectName,
        RepositorySlug,
        JenkinsJobPath,
        GitRef,
        CommitHash,
        JiraIssueKey,
        HealthCheckUrl
    };
    Q_ENUM(FormField)

    // `console` follows `pipeline`; without one the state makes a console of its own.
    static std::shared_ptr<WorkflowState> create(const std::optional<WorkflowTarget>& initialTarget,
                                                 std::shared_ptr<RunConsole> console = nullptr);
    static std::shared_ptr<WorkflowState> create(const std::optional<WorkflowTarget>& initialTarget,
                                                 SettingsStore& settings, DeploymentPipeline& pipeline,
                                                 std::shared_ptr<RunConsole> console = nullptr);
    ~WorkflowState() override;

    // What each screen built on this state does: the first time the permission request, the
    // first preset and a fresh console unless a run is going; every time a pending hand-off and
    // the recent targets. The window keeps one state for all its Workflow screens, so the draft
    // and the console survive a tab switch.
    void appear();

    // Hand-off: replaces the draft once (at the next appear() when none has happened yet).
    const std::optional<WorkflowTarget>& initialTarget() const { return m_initialTarget; }
    void setInitialTarget(const std::optional<WorkflowTarget>& target);
    void applyInitialTarget();
    // The preset that deploys a target: the one with its job, else the only one with its
    // repository; none when several or none match.
    std::optional<ProjectPreset> presetFor(const std::optional<QString>& jobPath,
                                           const std::optional<QString>& repoSlug) const;
    // The past deployment the form holds after a rollback, until the target is edited or
    // deployed; its description is the form's banner and goes into the run's logs.
    const std::optional<RollbackOrigin>& rollback() const { return m_rollback; }
    // The rolled-back run's zone is one the form does not offer (a record another tool wrote):
    // nothing runs until the operator chooses DEV or UAT, which makes it an ordinary target.
    bool rollbackNeedsEnvironment() const;
    // The form's fields belong to no preset (a hand-off of a target no preset deploys, or edits):
    // the picker shows "Custom target".
    bool isCustomTarget() const;
    // Why Execute would not run the form as it is (no job, no reference, no zone), or nothing.
    std::optional<QString> executeRefusal() const;

    // Form
    QString environment() const { return m_environment; }
    void setEnvironment(const QString& environment);
    QString text(FormField field) const;
    void setText(FormField field, const QString& value);
    bool enableHealthProbe() const { return m_enableHealthProbe; }
    void setEnableHealthProbe(bool enabled);
    QList<ProjectPreset> presets() const;
    QString selectedPresetId() const { return m_selectedPresetId; }
    // Selects a preset and fills the form from it, also when it is the selected one already.
    void setSelectedPresetId(const QString& id);
    // The form as one snapshot, which a run reads when it starts.
    DeploymentRequest currentRequest() const;
    // What the summary card and the execute button show: the running run's own target while a
    // run is going (whatever the form says meanwhile), otherwise the form.
    DeploymentRequest summaryRequest() const;

    // Recent targets
    const QList<RecentTarget>& recentTargets() const { return m_recentTargets; }
    void loadRecentTargets();
    void chooseRecentTarget(const RecentTarget& target);
    static QList<RecentTarget> sampleRecentTargets();

    // Clipboard and toast
    void pasteInto(FormField field);
    // Copies `text` and confirms it in the toast; a long or multi-line text is confirmed by its
    // size instead of being repeated.
    void copyToClipboard(const QString& text, const QString& label);
    static QString copiedMessage(const QString& text, const QString& label);
    std::optional<QString> toastMessage() const { return m_toastMessage; }
    void showToast(const QString& message);

    // Console and run
    RunConsole& console() const { return *m_console; }
    const QStringList& logs() const;
    // How many lines the errors filter lists; kept up to date line by line.
    qsizetype errorCount() const { return m_errorCount; }
    QStringList errorLogs() const;
    QStringList displayLogs() const;
    QString logFilter() const { return m_logFilter; }
    bool isErrorFilterOn() const { return m_logFilter == QLatin1String("ERRORS"); }
    void setLogFilter(const QString& filter);
    void copyConsole();
    bool isDeploying() const;
    // Seconds of the run this screen has seen; 0 on a fresh screen while no run is going.
    qint64 elapsedSeconds() const;
    QString elapsedText() const;
    // "Deploying to UAT..." while a run is going (of the running run), empty otherwise.
    QString deployingText() const;
    // Starts a run from the form; false while one is going.
    bool execute();
    void stop();

    // Add-preset dialog
    AddPresetState& addPreset() { return *m_addPreset; }
    bool showAddPresetModal() const { return m_addPreset->isShown(); }
    void setShowAddPresetModal(bool shown) { m_addPreset->setShown(shown); }
    // Saves the dialog's preset and selects it; false (the dialog stays open, saying why) when
    // the form is incomplete.
    bool savePreset();

    // Live probe dialog
    std::shared_ptr<ProbeState> probe() const { return m_probe; }
    void openProbe(); // the "Test Probe" button: takes the health URL
    void setShowProbeModal(bool shown);
    static QCoro::Task<bool> performHealthProbe(QString url);

    // Change preview
    std::shared_ptr<ChangePreviewState> preview() const { return m_preview; }
    void previewChanges(); // the "Preview Changes" button
    // Opens the preview of the form's reference and loads its commits.
    QCoro::Task<> inspectChanges();

signals:
    void formChanged();
    void presetsChanged();
    void recentTargetsChanged();
    void toastChanged();
    // The console: one line more, or all lines anew, or another filter.
    void consoleLineAppended(const QString& line);
    void consoleReset();
    void logFilterChanged();
    void runStateChanged();
    void addPresetChanged();
    void probeChanged();
    void previewChanged();

private:
    WorkflowState(const std::optional<WorkflowTarget>& initialTarget, SettingsStore& settings,
                  DeploymentPipeline& pipeline, std::shared_ptr<RunConsole> console);
    void applyPreset(const QString& id);
    // The operator changed what is deployed where: the form no longer holds the rolled-back run.
    void forgetRollback() { m_rollback.reset(); }
    QList<RecentTarget> readLedgerTargets() const;
    void onLineAppended(const QString& line);
    void onConsoleReset();
    void onDeployingChanged(bool deploying);

    SettingsStore& m_settings;
    DeploymentPipeline& m_pipeline;
    std::shared_ptr<RunConsole> m_console;
    std::optional<WorkflowTarget> m_initialTarget;
    bool m_handOffPending = false;
    bool m_appeared = false;
    std::optional<RollbackOrigin> m_rollback;

    QString m_environment = QStringLiteral("dev");
    QString m_selectedPresetId;
    QString m_projectName = QStringLiteral("Tavro Bank (HR System API)");
    QString m_repositorySlug = QStringLiteral("q7lab/tavrobank-api-hr-app");
    QString m_jenkinsJobPath = QStringLiteral("tavro/tavrobank-api-hr-app");
    QString m_gitRef = QStringLiteral("85fd35c");
    QString m_commitHash = QStringLiteral("85fd35c");
    QString m_jiraIssueKey = QStringLiteral("TBHS-340");
    bool m_enableHealthProbe = true;
    // The built-in Jenkins address, which is empty until the operator configures one.
    QString m_healthCheckUrl;

    QList<RecentTarget> m_recentTargets;
    std::optional<QString> m_toastMessage;
    QTimer* m_toastTimer = nullptr;
    QString m_logFilter = QStringLiteral("ALL");
    qsizetype m_errorCount = 0;
    // Whether this screen has seen a run (going now, or finished while it was shown): only then
    // does it show the run's elapsed time.
    bool m_seenRun = false;

    AddPresetState* m_addPreset = nullptr;
    std::shared_ptr<ProbeState> m_probe;
    std::shared_ptr<ChangePreviewState> m_preview;
};
