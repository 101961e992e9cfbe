#include "workflow/WorkflowState.h"

#include "model/CommitHash.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/HealthProbe.h"
#include "pipeline/ProbeTransport.h"
#include "pipeline/RunConsole.h"
#include "platform/Async.h"
#include "platform/Waits.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "ui/Clipboard.h"
#include "ui/DesktopNotifier.h"
#include "workflow/ChangePreviewState.h"
#include "workflow/ConsoleLineRules.h"
#include "workflow/ProbeState.h"

#include <QTimer>

using namespace std::chrono_literals;

namespace {

constexpr auto ToastDuration = 1800ms;
constexpr int RecentTargetLimit = 5;
// A copied text longer than this is confirmed by a shortened text.
constexpr qsizetype ToastTextLength = 80;

QString lineCount(qsizetype lines)
{
    return QString::number(lines) + (lines == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

} // namespace

std::shared_ptr<WorkflowState> WorkflowState::create(const std::optional<WorkflowTarget>& initialTarget,
                                                     std::shared_ptr<RunConsole> console)
{
    return create(initialTarget, SettingsStore::shared(), DeploymentPipeline::shared(), std::move(console));
}

std::shared_ptr<WorkflowState> WorkflowState::create(const std::optional<WorkflowTarget>& initialTarget,
                                                     SettingsStore& settings, DeploymentPipeline& pipeline,
                                                     std::shared_ptr<RunConsole> console)
{
    if (!console) {
        console = std::make_shared<RunConsole>(RunConsole::startLines());
        console->follow(pipeline);
    }
    return std::shared_ptr<WorkflowState>(new WorkflowState(initialTarget, settings, pipeline, std::move(console)));
}

WorkflowState::WorkflowState(const std::optional<WorkflowTarget>& initialTarget, SettingsStore& settings,
                             DeploymentPipeline& pipeline, std::shared_ptr<RunConsole> console)
    : m_settings(settings)
    , m_pipeline(pipeline)
    , m_console(std::move(console))
    , m_initialTarget(initialTarget)
    , m_handOffPending(initialTarget.has_value())
    , m_toastTimer(new QTimer(this))
    , m_seenRun(pipeline.isDeploying())
    , m_addPreset(new AddPresetState(settings, this))
    , m_probe(ProbeState::create())
    , m_preview(ChangePreviewState::create())
{
    m_toastTimer->setSingleShot(true);
    connect(m_toastTimer, &QTimer::timeout, this, [this] {
        m_toastMessage.reset();
        emit toastChanged();
    });
    connect(&m_settings, &SettingsStore::changed, this, [this](SettingsStore::Field field) {
        if (field == SettingsStore::Field::Presets)
            emit presetsChanged();
    });
    connect(m_addPreset, &AddPresetState::changed, this, &WorkflowState::addPresetChanged);
    connect(m_probe.get(), &ProbeState::changed, this, &WorkflowState::probeChanged);
    connect(m_preview.get(), &ChangePreviewState::changed, this, &WorkflowState::previewChanged);
    connect(m_console.get(), &RunConsole::lineAppended, this, &WorkflowState::onLineAppended);
    connect(m_console.get(), &RunConsole::reset, this, &WorkflowState::onConsoleReset);
    connect(m_console.get(), &RunConsole::elapsedSecondsChanged, this, &WorkflowState::runStateChanged);
    connect(&m_pipeline, &DeploymentPipeline::deployingChanged, this, &WorkflowState::onDeployingChanged);
    // A finished run has a new ledger record; the ledger also finishes loading after the screen
    // is built, and may be written by another instance.
    connect(&m_pipeline, &DeploymentPipeline::runFinished, this, &WorkflowState::loadRecentTargets);
    connect(&NativeStorageService::shared(), &NativeStorageService::changed, this, &WorkflowState::loadRecentTargets);
    m_errorCount = errorLogs().size();
}

WorkflowState::~WorkflowState() = default;

void WorkflowState::appear()
{
    // The state outlives its screens: what the user set up and the last run's console stay
    // across tab switches. Only the first showing starts the form and the console afresh.
    if (!m_appeared) {
        m_appeared = true;
        DesktopNotifier::requestPermission();
        const QList<ProjectPreset> all = presets();
        if (m_selectedPresetId.isEmpty() && !m_initialTarget && !all.isEmpty())
            setSelectedPresetId(all.first().id);
        // A running run keeps its console; otherwise the first screen starts from the start lines.
        if (!m_pipeline.isDeploying())
            m_console->restart();
    }
    if (m_handOffPending) {
        m_handOffPending = false;
        applyInitialTarget();
    }
    loadRecentTargets();
}

// ---- hand-off ----

void WorkflowState::setInitialTarget(const std::optional<WorkflowTarget>& target)
{
    // Every hand-off replaces the draft once, also one equal to an earlier hand-off: the user
    // may have edited the form since.
    m_initialTarget = target;
    m_handOffPending = target.has_value();
    if (m_appeared && m_handOffPending) {
        m_handOffPending = false;
        applyInitialTarget();
    }
}

std::optional<ProjectPreset> WorkflowState::presetFor(const std::optional<QString>& jobPath,
                                                      const std::optional<QString>& repoSlug) const
{
    const QList<ProjectPreset> all = presets();
    if (jobPath && !jobPath->trimmed().isEmpty()) {
        const auto owner = std::find_if(all.cbegin(), all.cend(),
                                        [&](const ProjectPreset& p) { return p.jobPath == jobPath->trimmed(); });
        if (owner != all.cend())
            return *owner;
    }
    if (repoSlug && !repoSlug->trimmed().isEmpty()) {
        std::optional<ProjectPreset> only;
        for (const ProjectPreset& preset : all) {
            if (preset.repo.compare(repoSlug->trimmed(), Qt::CaseInsensitive) != 0)
                continue;
            if (only)
                return std::nullopt; // several presets deploy this repository: none is chosen
            only = preset;
        }
        return only;
    }
    return std::nullopt;
}

void WorkflowState::applyInitialTarget()
{
    if (!m_initialTarget)
        return;
    const WorkflowTarget& target = *m_initialTarget;
    auto present = [](const std::optional<QString>& value) {
        return value && !value->isEmpty();
    };
    // The preset that deploys the target (its job's, else its repository's when only one preset
    // has it) gives the fields first; the hand-off's own fields follow. Without one, what the
    // hand-off does not carry is cleared, so the form never pairs one project's fields with
    // another's. A rollback is the whole target of a past run and takes its preset by job only.
    const std::optional<ProjectPreset> owner =
        presetFor(target.jobPath, target.rollback ? std::nullopt : target.repoSlug);
    const bool whole = target.rollback.has_value() || !owner;
    m_selectedPresetId = owner ? owner->id : QString();
    if (owner && !target.rollback)
        applyPreset(owner->id);
    // A hand-off names no health address: its preset's, else none rather than another service's.
    m_healthCheckUrl = owner ? owner->healthCheckUrl.value_or(QString()) : QString();
    auto take = [&](const std::optional<QString>& value, QString& member) {
        if (present(value))
            member = *value;
        else if (whole)
            member.clear();
    };
    take(target.issueKey, m_jiraIssueKey);
    take(target.repoSlug, m_repositorySlug);
    take(target.gitRef, m_gitRef);
    take(present(target.commitHash) ? target.commitHash : target.gitRef, m_commitHash);
    take(target.jobPath, m_jenkinsJobPath);
    take(target.projectName, m_projectName);
    if (target.environment) {
        const QString environment = target.environment->toLower();
        if (environment == QLatin1String("dev") || environment == QLatin1String("uat"))
            m_environment = environment;
    }
    m_rollback = target.rollback;
    emit formChanged();
}

bool WorkflowState::rollbackNeedsEnvironment() const
{
    return m_rollback && m_rollback->environment.toLower() != m_environment;
}

bool WorkflowState::isCustomTarget() const
{
    return m_selectedPresetId.isEmpty();
}

std::optional<QString> WorkflowState::executeRefusal() const
{
    if (rollbackNeedsEnvironment())
        return QStringLiteral("Choose DEV or UAT to deploy this target");
    if (m_jenkinsJobPath.trimmed().isEmpty()) {
        const QString repository = m_repositorySlug.trimmed();
        return repository.isEmpty() ? QStringLiteral("Choose the Jenkins job to deploy")
                                    : QStringLiteral("Choose the Jenkins job that deploys ") + repository;
    }
    if (m_gitRef.trimmed().isEmpty())
        return QStringLiteral("Type the Git reference to deploy");
    return std::nullopt;
}

// ---- form ----

void WorkflowState::setEnvironment(const QString& environment)
{
    if (environment != QLatin1String("dev") && environment != QLatin1String("uat"))
        return;
    // Choosing a zone, even the one shown, settles a rollback whose own zone the form lacks.
    if (environment == m_environment && !rollbackNeedsEnvironment())
        return;
    m_environment = environment;
    forgetRollback();
    emit formChanged();
}

QString WorkflowState::text(FormField field) const
{
    switch (field) {
    case FormField::ProjectName: return m_projectName;
    case FormField::RepositorySlug: return m_repositorySlug;
    case FormField::JenkinsJobPath: return m_jenkinsJobPath;
    case FormField::GitRef: return m_gitRef;
    case FormField::CommitHash: return m_commitHash;
    case FormField::JiraIssueKey: return m_jiraIssueKey;
    case FormField::HealthCheckUrl: return m_healthCheckUrl;
    }
    return {};
}

void WorkflowState::setText(FormField field, const QString& value)
{
    QString* member = nullptr;
    switch (field) {
    case FormField::ProjectName: member = &m_projectName; break;
    case FormField::RepositorySlug: member = &m_repositorySlug; break;
    case FormField::JenkinsJobPath: member = &m_jenkinsJobPath; break;
    case FormField::GitRef: member = &m_gitRef; break;
    case FormField::CommitHash: member = &m_commitHash; break;
    case FormField::JiraIssueKey: member = &m_jiraIssueKey; break;
    case FormField::HealthCheckUrl: member = &m_healthCheckUrl; break;
    }
    if (!member || *member == value)
        return;
    // A commit that came with the ref (the same text, or a rollback's pinned commit) follows a new
    // ref, so the statuses are never set on one commit while Jenkins builds another.
    if (field == FormField::GitRef && (m_commitHash == *member || m_rollback))
        m_commitHash = value;
    *member = value;
    if (field != FormField::HealthCheckUrl)
        forgetRollback();
    // The picker names the preset the repository and job still belong to, else none.
    if (field == FormField::RepositorySlug || field == FormField::JenkinsJobPath) {
        const QList<ProjectPreset> all = presets();
        const auto owner = std::find_if(all.cbegin(), all.cend(), [this](const ProjectPreset& p) {
            return p.jobPath == m_jenkinsJobPath.trimmed() && p.repo == m_repositorySlug.trimmed();
        });
        m_selectedPresetId = owner != all.cend() ? owner->id : QString();
    }
    emit formChanged();
}

void WorkflowState::setEnableHealthProbe(bool enabled)
{
    if (enabled == m_enableHealthProbe)
        return;
    m_enableHealthProbe = enabled;
    emit formChanged();
}

QList<ProjectPreset> WorkflowState::presets() const
{
    return m_settings.presets();
}

void WorkflowState::setSelectedPresetId(const QString& id)
{
    // Choosing the selected preset again restores its values over the edits made since.
    m_selectedPresetId = id;
    applyPreset(id);
    forgetRollback();
    emit formChanged();
}

void WorkflowState::applyPreset(const QString& id)
{
    const QList<ProjectPreset> all = presets();
    const auto it = std::find_if(all.cbegin(), all.cend(), [&id](const ProjectPreset& p) { return p.id == id; });
    if (it == all.cend())
        return;
    m_projectName = it->name;
    m_repositorySlug = it->repo;
    m_jenkinsJobPath = it->jobPath;
    m_gitRef = it->defaultRef;
    m_commitHash = it->defaultRef;
    m_jiraIssueKey = it->defaultJira;
    if (it->healthCheckUrl)
        m_healthCheckUrl = *it->healthCheckUrl;
}

DeploymentRequest WorkflowState::currentRequest() const
{
    DeploymentRequest request;
    request.environment = m_environment;
    request.projectName = m_projectName;
    request.repositorySlug = m_repositorySlug;
    request.jenkinsJobPath = m_jenkinsJobPath;
    request.gitRef = m_gitRef;
    request.commitHash = m_commitHash;
    request.jiraIssueKey = m_jiraIssueKey;
    request.enableHealthProbe = m_enableHealthProbe;
    request.healthCheckUrl = m_healthCheckUrl;
    request.operatorName = m_settings.operatorName();
    if (m_rollback) {
        request.rollbackNote = m_rollback->description();
        // The rolled-back run's own commit is built again, whatever its ref names now.
        request.deployCommit = CommitHash::isCommitHash(m_commitHash);
    }
    return request;
}

DeploymentRequest WorkflowState::summaryRequest() const
{
    if (const std::optional<DeploymentRequest> running = m_pipeline.runningRequest())
        return *running;
    return currentRequest();
}

// ---- recent targets ----

QList<RecentTarget> WorkflowState::readLedgerTargets() const
{
    return NativeStorageService::shared().getRecentTargets(RecentTargetLimit);
}

void WorkflowState::loadRecentTargets()
{
    // Until the ledger is read, neither its targets nor the samples are known to be right.
    if (!NativeStorageService::shared().isLoaded())
        return;
    const QList<RecentTarget> fromLedger = readLedgerTargets();
    m_recentTargets = fromLedger.isEmpty() ? sampleRecentTargets() : fromLedger;
    emit recentTargetsChanged();
}

QList<RecentTarget> WorkflowState::sampleRecentTargets()
{
    const QString recent = QStringLiteral("Recent");
    return {
        {QStringLiteral("Tavro Bank (HR System)"), QStringLiteral("q7lab/tavrobank-api-hr-app"),
         QStringLiteral("85fd35c"), QStringLiteral("85fd35c"), QStringLiteral("TBHS-340"),
         QStringLiteral("tavro/tavrobank-api-hr-app"), recent},
        {QStringLiteral("Norvik Labor API"), QStringLiteral("q7lab/norvik-labor-api"), QStringLiteral("v1.0.4"),
         QStringLiteral("e4a1b02"), QStringLiteral("NL-102"),
         QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-api"), recent},
        {QStringLiteral("Mobile Payment Gateway"), QStringLiteral("q7lab/payment-gateway"),
         QStringLiteral("feature/qr-pay"), QStringLiteral("9a2f1c8"), QStringLiteral("PAY-204"),
         QStringLiteral("payment/uat/payment-gateway"), recent},
    };
}

void WorkflowState::chooseRecentTarget(const RecentTarget& target)
{
    // A recent target is a whole target: its preset, if any, names its health address.
    const std::optional<ProjectPreset> owner = presetFor(target.jobPath, std::nullopt);
    m_selectedPresetId = owner ? owner->id : QString();
    m_healthCheckUrl = owner ? owner->healthCheckUrl.value_or(QString()) : QString();
    m_projectName = target.projectName;
    m_repositorySlug = target.repoSlug;
    m_jenkinsJobPath = target.jobPath;
    m_gitRef = target.gitRef;
    m_commitHash = target.commitHash;
    m_jiraIssueKey = target.jiraKey;
    forgetRollback();
    emit formChanged();
    showToast(QStringLiteral("Loaded: ") + m_projectName + QStringLiteral(" (") + m_gitRef + QStringLiteral(")"));
}

// ---- clipboard and toast ----

void WorkflowState::pasteInto(FormField field)
{
    const QString pasted = Clipboard::text().value_or(QString()).trimmed();
    if (pasted.isEmpty())
        return;
    setText(field, pasted);
}

void WorkflowState::copyToClipboard(const QString& text, const QString& label)
{
    Clipboard::copy(text);
    showToast(copiedMessage(text, label));
}

QString WorkflowState::copiedMessage(const QString& text, const QString& label)
{
    const QString prefix = QStringLiteral("✓ Copied ") + label + QStringLiteral(": ");
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    if (lines > 1)
        return prefix + lineCount(lines);
    if (text.size() > ToastTextLength)
        return prefix + text.left(ToastTextLength) + QStringLiteral("…");
    return prefix + text;
}

void WorkflowState::showToast(const QString& message)
{
    m_toastMessage = message;
    // A newer toast replaces the older one and gets the full time again.
    m_toastTimer->start(Waits::scaled(ToastDuration));
    emit toastChanged();
}

// ---- console and run ----

const QStringList& WorkflowState::logs() const
{
    return m_console->lines();
}

QStringList WorkflowState::errorLogs() const
{
    QStringList result;
    for (const QString& line : logs()) {
        if (ConsoleLineRules::matchesErrorFilter(line))
            result.append(line);
    }
    return result;
}

QStringList WorkflowState::displayLogs() const
{
    return isErrorFilterOn() ? errorLogs() : logs();
}

void WorkflowState::setLogFilter(const QString& filter)
{
    if (filter == m_logFilter)
        return;
    m_logFilter = filter;
    emit logFilterChanged();
}

void WorkflowState::copyConsole()
{
    const QStringList lines = displayLogs();
    Clipboard::copy(lines.join(QLatin1Char('\n')));
    showToast(QStringLiteral("✓ Copied Console Logs: ") + lineCount(lines.size()));
}

void WorkflowState::onLineAppended(const QString& line)
{
    // Only the new line is read: the console may hold many.
    if (ConsoleLineRules::matchesErrorFilter(line))
        ++m_errorCount;
    emit consoleLineAppended(line);
}

void WorkflowState::onConsoleReset()
{
    m_errorCount = errorLogs().size();
    emit consoleReset();
}

void WorkflowState::onDeployingChanged(bool deploying)
{
    if (deploying)
        m_seenRun = true;
    emit runStateChanged();
}

bool WorkflowState::isDeploying() const
{
    return m_pipeline.isDeploying();
}

qint64 WorkflowState::elapsedSeconds() const
{
    return m_seenRun ? m_console->elapsedSeconds() : 0;
}

QString WorkflowState::elapsedText() const
{
    const qint64 seconds = elapsedSeconds();
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString WorkflowState::deployingText() const
{
    if (!isDeploying())
        return {};
    return QStringLiteral("Deploying to ") + summaryRequest().environment.toUpper() + QStringLiteral("...");
}

bool WorkflowState::execute()
{
    if (m_pipeline.isDeploying() || executeRefusal() || !m_pipeline.start(currentRequest()))
        return false;
    // Deployed: the banner's work is done, and the next run is an ordinary one.
    if (m_rollback) {
        forgetRollback();
        emit formChanged();
    }
    return true;
}

void WorkflowState::stop()
{
    m_pipeline.stop();
}

// ---- add preset ----

bool WorkflowState::savePreset()
{
    const std::optional<ProjectPreset> saved = m_addPreset->save();
    if (!saved)
        return false;
    setSelectedPresetId(saved->id);
    return true;
}

// ---- live probe ----

void WorkflowState::openProbe()
{
    m_probe->open(m_healthCheckUrl);
}

void WorkflowState::setShowProbeModal(bool shown)
{
    m_probe->setShowProbeModal(shown);
}

QCoro::Task<bool> WorkflowState::performHealthProbe(QString url)
{
    const HealthProbeResult result = co_await HealthProbe::probe(url);
    co_return result.healthy;
}

// ---- change preview ----

void WorkflowState::previewChanges()
{
    detach(inspectChanges());
}

QCoro::Task<> WorkflowState::inspectChanges()
{
    return m_preview->inspect(
        {m_repositorySlug, m_gitRef, m_commitHash, m_settings.operatorName(), m_environment, m_jenkinsJobPath});
}
