#include "pipeline/RecordStep.h"

#include "model/CommitHash.h"
#include "store/AuditTrail.h"
#include "store/NativeStorageService.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The ledger file as the operator finds it: "~/.korvane/data.json" under the real home, the
// full path elsewhere (demo mode keeps its data in a temporary directory).
QString displayPath(const QString& path)
{
    const QString home = QDir::homePath();
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// What an audit event of a run says about its target, for tools that read the ledger.
QString auditMetadata(const DeploymentRequest& request, const QString& commit, const std::optional<qint64>& build,
                      const std::optional<qint64>& deploymentId)
{
    QJsonObject metadata{{QStringLiteral("environment"), request.environment},
                         {QStringLiteral("project_name"), request.projectName},
                         {QStringLiteral("repository_slug"), request.repositorySlug},
                         {QStringLiteral("git_ref"), request.gitRef},
                         {QStringLiteral("jenkins_job_path"), request.jenkinsJobPath}};
    if (!commit.isEmpty())
        metadata.insert(QStringLiteral("commit_hash"), commit);
    if (build)
        metadata.insert(QStringLiteral("jenkins_build_number"), *build);
    if (deploymentId)
        metadata.insert(QStringLiteral("deployment_id"), *deploymentId);
    return QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact));
}

// The audit event that ends a run, made from copies only: it is made on the ledger's worker
// thread, once the run's record has its number (or without one, saying why).
struct ClosingEvent
{
    QString eventType;
    QString ended;
    DeploymentRequest request;
    QString commit;
    std::optional<qint64> build;
    qint64 durationSeconds = 0;

    AuditLogRecord make(std::optional<qint64> savedId, const QString& saveError) const
    {
        QString summary = QStringLiteral("Deployment ");
        if (savedId)
            summary += QLatin1Char('#') + QString::number(*savedId) + QLatin1Char(' ');
        summary += QStringLiteral("of ") + request.projectName + QStringLiteral(" to ") +
                   request.environment.toUpper() + QLatin1Char(' ') + ended + QStringLiteral(" after ") +
                   QString::number(durationSeconds) + QStringLiteral("s.");
        if (!savedId)
            summary += QStringLiteral(" Its record could not be saved (") + saveError + QStringLiteral(").");
        return AuditTrail::event(eventType, AuditTrail::PipelineSource, summary,
                                 auditMetadata(request, commit, build, savedId));
    }
};

} // namespace

RecordStep::RecordStep(const DeploymentRequest& request)
    : m_request(request)
{}

QString RecordStep::buildText(const std::optional<qint64>& number)
{
    return number ? QStringLiteral("Jenkins Build #") + QString::number(*number) : QStringLiteral("no Jenkins build");
}

void RecordStep::recordStart() const
{
    const DeploymentRequest& r = m_request;
    QString started = QStringLiteral("Deployment of ") + r.projectName + QStringLiteral(" to ") +
                      r.environment.toUpper() + QStringLiteral(" started by ") + r.operatorName +
                      QStringLiteral(" (ref ") + r.gitRef + QStringLiteral(").");
    if (!r.rollbackNote.isEmpty())
        started += QLatin1Char(' ') + r.rollbackNote + QLatin1Char('.');
    // A ref name in the commit field is no commit: the closing event names the resolved one.
    const QString commit = CommitHash::isCommitHash(r.commitHash) ? r.commitHash : QString();
    AuditTrail::record(AuditTrail::DeploymentStarted, AuditTrail::PipelineSource, started,
                       auditMetadata(r, commit, std::nullopt, std::nullopt));
}

// Everything this step needs is copied into its frame before the first suspension: nothing
// after it reads the step itself.
QCoro::Task<RecordStep::Written> RecordStep::write(Ending ending) const
{
    const DeploymentRequest& r = m_request;
    // The closing event names the record's number, known only once the record is saved.
    QString event = AuditTrail::DeploymentFailed;
    QString ended = QStringLiteral("failed: ") + ending.reason;
    if (ending.status == QLatin1String("SUCCESS")) {
        event = AuditTrail::DeploymentSucceeded;
        ended = QStringLiteral("succeeded (") + buildText(ending.buildNumber) + QLatin1Char(')');
    } else if (ending.status == QLatin1String("ABORTED")) {
        event = AuditTrail::DeploymentStopped;
        ended = QStringLiteral("was stopped by the operator");
    }
    const ClosingEvent closingEvent{event, ended, r, ending.commit, ending.buildNumber, ending.durationSeconds};

    DeploymentRecord record;
    record.environment = r.environment;
    record.projectName = r.projectName;
    record.repositorySlug = r.repositorySlug;
    record.gitRef = r.gitRef;
    record.commitHash = ending.commit;
    if (!r.jiraIssueKey.isEmpty())
        record.jiraIssueKey = r.jiraIssueKey;
    record.jenkinsJobPath = r.jenkinsJobPath;
    record.jenkinsBuildNumber = ending.buildNumber;
    record.status = ending.status;
    record.logs = m_lines.lines().join(QLatin1Char('\n'));
    record.durationSeconds = ending.durationSeconds;
    record.triggeredBy = r.operatorName;
    // Named, not a temporary of the co_await expression: GCC 12 mishandles those.
    const LedgerFile::FollowUp<DeploymentRecord> closeSaved = [closingEvent](const DeploymentRecord& saved) {
        return closingEvent.make(saved.id, QString());
    };
    NativeStorageService& ledger = NativeStorageService::shared();
    const NativeStorageService::DeploymentWrite saved = co_await ledger.recordDeployment(std::move(record), closeSaved);

    Written written;
    written.ledgerFile = displayPath(ledger.storageFile());
    if (saved.record.ok() && saved.record.record) {
        written.recordId = saved.record.record->id;
        co_return written;
    }
    written.error = saved.record.error.isEmpty() ? QStringLiteral("the ledger refused the write") : saved.record.error;
    // Without its record the run still leaves its event, saying why the record is missing.
    const AuditLogRecord unsavedEvent = closingEvent.make(std::nullopt, written.error);
    co_await AuditTrail::write(unsavedEvent.eventType, unsavedEvent.sourceSystem, unsavedEvent.message,
                               unsavedEvent.metadata);
    co_return written;
}
