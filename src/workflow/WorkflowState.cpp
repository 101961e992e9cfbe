#include "workflow/WorkflowState.h"

#include "connectors/NativeBitbucketService.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/HealthProbe.h"
#include "pipeline/ProbeTransport.h"
#include "platform/Async.h"
#include "platform/Waits.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "ui/DesktopNotifier.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

constexpr auto ToastDuration = 1800ms;
constexpr int RecentTargetLimit = 5;

QCoro::Task<QList<BitbucketCommit>> bitbucketCommits(QString repoSlug, QString ref)
{
    co_return co_await NativeBitbucketService::shared().getCommitsForRef(std::move(repoSlug), std::move(ref));
}

} // namespace

std::shared_ptr<WorkflowState> WorkflowState::create(const std::optional<WorkflowTarget>& initialTarget)
{
    return create(initialTarget, SettingsStore::shared(), DeploymentPipeline::shared());
}

std::shared_ptr<WorkflowState> WorkflowState::create(const std::optional<WorkflowTarget>& initialTarget,
                                                     SettingsStore& settings, DeploymentPipeline& pipeline)
{
    return std::shared_ptr<WorkflowState>(new WorkflowState(initialTarget, settings, pipeline));
}

WorkflowState::WorkflowState(const std::optional<WorkflowTarget>& initialTarget, SettingsStore& settings,
                             DeploymentPipeline& pipeline)
    : m_settings(settings)
    , m_pipeline(pipeline)
    , m_initialTarget(initialTarget)
    , m_toastTimer(new QTimer(this))
    , m_commitLoader(&bitbucketCommits)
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
    connect(&m_pipeline, &DeploymentPipeline::logAppended, this, &WorkflowState::consoleChanged);
    connect(&m_pipeline, &DeploymentPipeline::consoleReset, this, &WorkflowState::consoleChanged);
    connect(&m_pipeline, &DeploymentPipeline::deployingChanged, this, &WorkflowState::runStateChanged);
    connect(&m_pipeline, &DeploymentPipeline::elapsedSecondsChanged, this, &WorkflowState::runStateChanged);
    // A finished run has a new ledger record.
    connect(&m_pipeline, &DeploymentPipeline::runFinished, this, &WorkflowState::loadRecentTargets);
}

WorkflowState::~WorkflowState() = default;

void WorkflowState::appear()
{
    DesktopNotifier::requestPermission();
    const QList<ProjectPreset> all = presets();
    if (m_selectedPresetId.isEmpty() && !all.isEmpty())
        setSelectedPresetId(all.first().id);
    applyInitialTarget();
    loadRecentTargets();
    // A running run keeps its console; otherwise each fresh screen starts from the start lines.
    if (!m_pipeline.isDeploying())
        m_pipeline.resetConsole();
}

// ---- hand-off ----

void WorkflowState::setInitialTarget(const std::optional<WorkflowTarget>& target)
{
    if (target == m_initialTarget)
        return;
    m_initialTarget = target;
    applyInitialTarget();
}

void WorkflowState::applyInitialTarget()
{
    if (!m_initialTarget)
        return;
    const WorkflowTarget& target = *m_initialTarget;
    auto present = [](const std::optional<QString>& value) {
        return value && !value->isEmpty();
    };
    if (present(target.issueKey))
        m_jiraIssueKey = *target.issueKey;
    if (present(target.repoSlug))
        m_repositorySlug = *target.repoSlug;
    if (present(target.gitRef)) {
        m_gitRef = *target.gitRef;
        m_commitHash = *target.gitRef;
    }
    if (present(target.jobPath))
        m_jenkinsJobPath = *target.jobPath;
    if (present(target.projectName))
        m_projectName = *target.projectName;
    emit formChanged();
}

// ---- form ----

void WorkflowState::setEnvironment(const QString& environment)
{
    if (environment != QLatin1String("dev") && environment != QLatin1String("uat"))
        return;
    if (environment == m_environment)
        return;
    m_environment = environment;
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
    *member = value;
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
    // Choosing the selected preset again keeps the edits made since.
    if (id == m_selectedPresetId)
        return;
    m_selectedPresetId = id;
    applyPreset(id);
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
    return request;
}

// ---- recent targets ----

QList<RecentTarget> WorkflowState::readLedgerTargets() const
{
    return NativeStorageService::shared().getRecentTargets(RecentTargetLimit);
}

void WorkflowState::loadRecentTargets()
{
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
    m_projectName = target.projectName;
    m_repositorySlug = target.repoSlug;
    m_jenkinsJobPath = target.jobPath;
    m_gitRef = target.gitRef;
    m_commitHash = target.commitHash;
    m_jiraIssueKey = target.jiraKey;
    emit formChanged();
    showToast(QStringLiteral("Loaded: ") + m_projectName + QStringLiteral(" (") + m_gitRef + QStringLiteral(")"));
}

// ---- clipboard and toast ----

void WorkflowState::pasteInto(FormField field)
{
    const QString pasted = QGuiApplication::clipboard()->text().trimmed();
    if (pasted.isEmpty())
        return;
    setText(field, pasted);
}

void WorkflowState::copyToClipboard(const QString& text, const QString& label)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    showToast(QStringLiteral("✓ Copied ") + label + QStringLiteral(": ") + text);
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
    return m_pipeline.logs();
}

bool WorkflowState::matchesErrorFilter(const QString& line)
{
    static const QStringList needles = {
        QStringLiteral("ERROR"),     QStringLiteral("FAILED"), QStringLiteral("FAILURE"),
        QStringLiteral("Exception"), QStringLiteral("FATAL"),  QStringLiteral("timeout"),
        QStringLiteral("401"),       QStringLiteral("403"),    QStringLiteral("500")};
    return std::any_of(needles.cbegin(), needles.cend(),
                       [&line](const QString& needle) { return line.contains(needle, Qt::CaseInsensitive); });
}

bool WorkflowState::isErrorLine(const QString& line)
{
    static const QStringList needles = {QStringLiteral("ERROR"), QStringLiteral("FAILED"), QStringLiteral("FAILURE"),
                                        QStringLiteral("Exception"), QStringLiteral("FATAL")};
    return std::any_of(needles.cbegin(), needles.cend(),
                       [&line](const QString& needle) { return line.contains(needle, Qt::CaseSensitive); });
}

WorkflowState::LineTone WorkflowState::lineTone(const QString& line)
{
    if (line.contains(QLatin1String("COMPLETE")) || line.contains(QLatin1String("SUCCESS")) ||
        line.contains(QLatin1String("OK")))
        return LineTone::Success;
    return isErrorLine(line) ? LineTone::Error : LineTone::Plain;
}

QStringList WorkflowState::errorLogs() const
{
    QStringList result;
    for (const QString& line : logs()) {
        if (matchesErrorFilter(line))
            result.append(line);
    }
    return result;
}

QStringList WorkflowState::displayLogs() const
{
    return m_logFilter == QLatin1String("ERRORS") ? errorLogs() : logs();
}

void WorkflowState::setLogFilter(const QString& filter)
{
    if (filter == m_logFilter)
        return;
    m_logFilter = filter;
    emit consoleChanged();
}

void WorkflowState::copyConsole()
{
    copyToClipboard(displayLogs().join(QLatin1Char('\n')), QStringLiteral("Console Logs"));
}

bool WorkflowState::isDeploying() const
{
    return m_pipeline.isDeploying();
}

qint64 WorkflowState::elapsedSeconds() const
{
    return m_pipeline.elapsedSeconds();
}

QString WorkflowState::elapsedText() const
{
    const qint64 seconds = elapsedSeconds();
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool WorkflowState::execute()
{
    if (m_pipeline.isDeploying())
        return false;
    return m_pipeline.start(currentRequest());
}

void WorkflowState::stop()
{
    m_pipeline.stop();
}

// ---- add preset ----

void WorkflowState::setShowAddPresetModal(bool shown)
{
    if (shown == m_showAddPresetModal)
        return;
    m_showAddPresetModal = shown;
    emit addPresetChanged();
}

void WorkflowState::setNewPresetField(QString NewPresetForm::*field, const QString& value)
{
    if (m_newPreset.*field == value)
        return;
    m_newPreset.*field = value;
    emit addPresetChanged();
}

bool WorkflowState::savePreset()
{
    const NewPresetForm& form = m_newPreset;
    if (form.name.isEmpty() || form.repo.isEmpty() || form.job.isEmpty())
        return false;
    const ProjectPreset preset(form.name, form.repo, form.job, form.ref.isEmpty() ? QStringLiteral("master") : form.ref,
                               form.jira, form.health.isEmpty() ? std::nullopt : std::optional<QString>(form.health));
    m_settings.addPreset(preset);
    setSelectedPresetId(preset.id);
    setShowAddPresetModal(false);
    return true;
}

// ---- live probe ----

void WorkflowState::setShowProbeModal(bool shown)
{
    if (shown == m_showProbeModal)
        return;
    m_showProbeModal = shown;
    emit probeChanged();
}

void WorkflowState::openProbe()
{
    m_probeUrl = m_healthCheckUrl;
    m_showProbeModal = true;
    emit probeChanged();
}

void WorkflowState::setProbeUrl(const QString& url)
{
    if (url == m_probeUrl)
        return;
    m_probeUrl = url;
    emit probeChanged();
}

void WorkflowState::setProbeMethod(const QString& method)
{
    if (method == m_probeMethod || !LiveProbe::methods().contains(method))
        return;
    m_probeMethod = method;
    emit probeChanged();
}

WorkflowState::ToneText WorkflowState::probeStatus() const
{
    if (m_probeStatusCode) {
        const int code = *m_probeStatusCode;
        const QString number = QString::number(code);
        if (code >= 200 && code <= 299)
            return {number + QStringLiteral(" OK"), Tone::Good};
        if (code >= 400 && code <= 499)
            return {number + QStringLiteral(" Client Error"), Tone::Bad};
        return {number + QStringLiteral(" Server Error"), Tone::Bad};
    }
    if (m_probeError)
        return {QStringLiteral("ERROR"), Tone::Bad};
    return {QStringLiteral("Ready"), Tone::Neutral};
}

WorkflowState::ToneText WorkflowState::probeLatency() const
{
    if (!m_probeLatencyMs)
        return {};
    return {QString::number(*m_probeLatencyMs) + QStringLiteral(" ms"),
            *m_probeLatencyMs > 299 ? Tone::Warning : Tone::Good};
}

void WorkflowState::sendProbe()
{
    if (!canSendProbe())
        return;
    detach(performLiveProbe(m_probeUrl));
}

QCoro::Task<> WorkflowState::performLiveProbe(QString urlString)
{
    auto self = shared_from_this();
    if (!ProbeTransport::parseUrl(urlString.trimmed())) {
        m_probeError = QStringLiteral("Invalid URL format");
        m_probeStatusCode.reset();
        m_isProbing = false;
        emit probeChanged();
        co_return;
    }
    m_isProbing = true;
    m_probeError.reset();
    m_probeStatusCode.reset();
    m_probeLatencyMs.reset();
    m_probeResponseBody.clear();
    m_probeReceivedBytes = 0;
    m_probeTruncated = false;
    emit probeChanged();

    const LiveProbeResult result = co_await LiveProbe::send(urlString, m_probeMethod, m_probeTimeout);
    presentProbeResult(result);
}

void WorkflowState::presentProbeResult(const LiveProbeResult& result)
{
    m_isProbing = false;
    m_probeStatusCode = result.statusCode;
    m_probeError = result.error;
    if (!result.invalidUrl) {
        m_probeLatencyMs = result.latencyMs;
        m_probeResponseBody = result.body;
        m_probeReceivedBytes = result.receivedBytes;
        m_probeTruncated = result.truncated;
    }
    emit probeChanged();
}

QCoro::Task<bool> WorkflowState::performHealthProbe(QString url)
{
    const HealthProbeResult result = co_await HealthProbe::probe(url);
    co_return result.healthy;
}

// ---- change preview ----

void WorkflowState::setShowDiffModal(bool shown)
{
    if (shown == m_showDiffModal)
        return;
    m_showDiffModal = shown;
    emit diffChanged();
}

void WorkflowState::previewChanges()
{
    detach(inspectChanges());
}

QCoro::Task<> WorkflowState::inspectChanges()
{
    auto self = shared_from_this();
    m_showDiffModal = true;
    presentChanges(m_diffCommits, true);
    const QList<BitbucketCommit> commits = co_await m_commitLoader(m_repositorySlug, m_gitRef);
    presentChanges(commits.isEmpty() ? QList<BitbucketCommit>{placeholderCommit()} : commits, false);
}

void WorkflowState::presentChanges(const QList<BitbucketCommit>& commits, bool loading)
{
    m_diffCommits = commits;
    m_isLoadingDiff = loading;
    emit diffChanged();
}

BitbucketCommit WorkflowState::placeholderCommit() const
{
    BitbucketCommit commit;
    commit.hash = m_commitHash;
    commit.shortHash = m_commitHash.left(7);
    commit.message = QStringLiteral("Direct Git Reference: ") + m_gitRef;
    commit.author = m_settings.operatorName();
    commit.date = QStringLiteral("Ready for deployment");
    return commit;
}
