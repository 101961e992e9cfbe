#pragma once

#include "model/BitbucketCommit.h"
#include "model/ProjectPreset.h"
#include "model/RecentTarget.h"
#include "model/WorkflowTarget.h"
#include "pipeline/DeploymentRequest.h"
#include "workflow/LiveProbe.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class DeploymentPipeline;
class QTimer;
class SettingsStore;

// Fields of the add-preset dialog; they keep their contents after saving or cancelling.
struct NewPresetForm
{
    QString name;
    QString repo = QStringLiteral("q7lab/");
    QString job;
    QString ref = QStringLiteral("master");
    QString jira;
    QString health;
};

// The state of the workflow screen: the target form, recent targets, the toast, the console
// filter, the add-preset dialog, the live probe and the change preview. Owned through
// std::shared_ptr so a probe or preview still in flight when the screen is rebuilt lands here
// harmlessly. The console lines and the running run belong to DeploymentPipeline, which
// outlives the screen.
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
    enum class LineTone { Success, Error, Plain };
    enum class Tone { Good, Warning, Bad, Neutral };

    struct ToneText
    {
        QString text;
        Tone tone = Tone::Neutral;
    };

    // Loads the commits of a reference for the change preview; empty on any failure.
    using CommitLoader = QCoro::Task<QList<BitbucketCommit>> (*)(QString repoSlug, QString ref);

    static std::shared_ptr<WorkflowState> create(const std::optional<WorkflowTarget>& initialTarget);
    static std::shared_ptr<WorkflowState> create(const std::optional<WorkflowTarget>& initialTarget,
                                                 SettingsStore& settings, DeploymentPipeline& pipeline);
    ~WorkflowState() override;

    // What the screen does once per build: permission request, first preset, hand-off, recent
    // targets, and a fresh console unless a run is going.
    void appear();

    // Hand-off
    const std::optional<WorkflowTarget>& initialTarget() const { return m_initialTarget; }
    void setInitialTarget(const std::optional<WorkflowTarget>& target);
    void applyInitialTarget();

    // Form
    QString environment() const { return m_environment; }
    void setEnvironment(const QString& environment);
    QString text(FormField field) const;
    void setText(FormField field, const QString& value);
    bool enableHealthProbe() const { return m_enableHealthProbe; }
    void setEnableHealthProbe(bool enabled);
    QList<ProjectPreset> presets() const;
    QString selectedPresetId() const { return m_selectedPresetId; }
    void setSelectedPresetId(const QString& id);
    // The form as one snapshot, which a run reads when it starts.
    DeploymentRequest currentRequest() const;

    // Recent targets
    const QList<RecentTarget>& recentTargets() const { return m_recentTargets; }
    void loadRecentTargets();
    void chooseRecentTarget(const RecentTarget& target);
    static QList<RecentTarget> sampleRecentTargets();

    // Clipboard and toast
    void pasteInto(FormField field);
    void copyToClipboard(const QString& text, const QString& label);
    std::optional<QString> toastMessage() const { return m_toastMessage; }
    void showToast(const QString& message);

    // Console and run
    const QStringList& logs() const;
    QStringList errorLogs() const;
    QStringList displayLogs() const;
    QString logFilter() const { return m_logFilter; }
    void setLogFilter(const QString& filter);
    void copyConsole();
    static bool matchesErrorFilter(const QString& line);
    static bool isErrorLine(const QString& line);
    static LineTone lineTone(const QString& line);
    bool isDeploying() const;
    qint64 elapsedSeconds() const;
    QString elapsedText() const;
    // Starts a run from the form; false while one is going.
    bool execute();
    void stop();

    // Add-preset dialog
    bool showAddPresetModal() const { return m_showAddPresetModal; }
    void setShowAddPresetModal(bool shown);
    const NewPresetForm& newPreset() const { return m_newPreset; }
    void setNewPresetField(QString NewPresetForm::*field, const QString& value);
    // False (and the dialog stays open) while name, repository or job path is empty.
    bool savePreset();

    // Live probe
    bool showProbeModal() const { return m_showProbeModal; }
    void setShowProbeModal(bool shown);
    void openProbe(); // the "Test Probe" button: takes the health URL
    QString probeUrl() const { return m_probeUrl; }
    void setProbeUrl(const QString& url);
    QString probeMethod() const { return m_probeMethod; }
    void setProbeMethod(const QString& method);
    bool isProbing() const { return m_isProbing; }
    std::optional<int> probeStatusCode() const { return m_probeStatusCode; }
    std::optional<qint64> probeLatencyMs() const { return m_probeLatencyMs; }
    QString probeResponseBody() const { return m_probeResponseBody; }
    qint64 probeReceivedBytes() const { return m_probeReceivedBytes; }
    bool probeTruncated() const { return m_probeTruncated; }
    std::optional<QString> probeError() const { return m_probeError; }
    ToneText probeStatus() const;
    ToneText probeLatency() const; // empty text while no latency is known
    bool canSendProbe() const { return !m_isProbing && !m_probeUrl.isEmpty(); }
    void sendProbe(); // the dialog's "Send"
    QCoro::Task<> performLiveProbe(QString urlString);
    void presentProbeResult(const LiveProbeResult& result);
    void setProbeTimeout(std::chrono::milliseconds timeout) { m_probeTimeout = timeout; }
    static QCoro::Task<bool> performHealthProbe(QString url);

    // Change preview
    bool showDiffModal() const { return m_showDiffModal; }
    void setShowDiffModal(bool shown);
    const QList<BitbucketCommit>& diffCommits() const { return m_diffCommits; }
    bool isLoadingDiff() const { return m_isLoadingDiff; }
    void previewChanges(); // the "Preview Changes" button
    QCoro::Task<> inspectChanges();
    void presentChanges(const QList<BitbucketCommit>& commits, bool loading);
    BitbucketCommit placeholderCommit() const;
    void setCommitLoader(CommitLoader loader) { m_commitLoader = loader; }

signals:
    void formChanged();
    void presetsChanged();
    void recentTargetsChanged();
    void toastChanged();
    void consoleChanged();
    void runStateChanged();
    void addPresetChanged();
    void probeChanged();
    void diffChanged();

private:
    WorkflowState(const std::optional<WorkflowTarget>& initialTarget, SettingsStore& settings,
                  DeploymentPipeline& pipeline);
    void applyPreset(const QString& id);
    QList<RecentTarget> readLedgerTargets() const;

    SettingsStore& m_settings;
    DeploymentPipeline& m_pipeline;
    std::optional<WorkflowTarget> m_initialTarget;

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

    bool m_showAddPresetModal = false;
    NewPresetForm m_newPreset;

    bool m_showProbeModal = false;
    QString m_probeUrl;
    QString m_probeMethod = QStringLiteral("GET");
    bool m_isProbing = false;
    std::optional<int> m_probeStatusCode;
    std::optional<qint64> m_probeLatencyMs;
    QString m_probeResponseBody;
    qint64 m_probeReceivedBytes = 0;
    bool m_probeTruncated = false;
    std::optional<QString> m_probeError;
    std::chrono::milliseconds m_probeTimeout = LiveProbe::DefaultTimeout;

    bool m_showDiffModal = false;
    QList<BitbucketCommit> m_diffCommits;
    bool m_isLoadingDiff = false;
    CommitLoader m_commitLoader;
};
