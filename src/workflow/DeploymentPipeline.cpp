/*
 * Runs one deployment at a time as a chain of coroutines. execute walks the remote steps, finish
 * writes the outcome to Bitbucket and Jira, and recordAndClose saves the ledger entry, writes the
 * closing lines and clears the run. Each coroutine holds the run's state in a shared Run, while
 * m_run marks which run is current. After every co_await a coroutine checks that the pipeline
 * still exists and its run is still current, and returns quietly if not. stop skips straight to
 * recordAndClose, and every console line goes through appendLog into m_logs.
 */
#include "workflow/DeploymentPipeline.h"

#include "connectors/NativeBitbucketService.h"
#include "connectors/NativeJenkinsService.h"
#include "connectors/NativeJiraService.h"
#include "platform/Async.h"
#include "platform/Platform.h"
#include "store/NativeStorageService.h"
#include "ui/DesktopNotifier.h"
#include "ui/NotificationCenter.h"
#include "workflow/HealthProbe.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

using namespace std::chrono_literals;

// Per-run state. Every coroutine of the run holds it by shared_ptr, so it outlives the reset of
// m_run. isCurrent compares its address with m_run.
struct DeploymentPipeline::Run
{
    DeploymentRequest request;
    QString env; // the environment upper-cased, as the texts show it
    QElapsedTimer clock;
    // Index in m_logs of this run's first line. The ledger entry keeps m_logs from here on, and
    // the index stays valid because resetConsole refuses while a run is going.
    qsizetype firstLine = 0;
    // Empty until the queue item becomes a build. Until then finish writes "no Jenkins build" and
    // recordAndClose writes "no build".
    std::optional<qint64> buildNumber;
    // What the verification comment says about the health check.
    QString healthText = QStringLiteral("N/A");
    // Set by recordAndClose before its first await. Any later stop or recordAndClose for the same
    // run then does nothing.
    bool finished = false;

    // Whole seconds, truncated, so 2999 ms gives 2. The Jira comment and the ledger clamp it to at
    // least 1.
    qint64 elapsedSeconds() const { return clock.elapsed() / 1000; }
};

namespace {

QString joinLines(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

QString warning(const QString& source, const QString& step, const ServiceError& error)
{
    return QStringLiteral("[") + source + QStringLiteral("] WARNING: ") + step + QStringLiteral(" failed (") +
           error.text + QStringLiteral(").");
}

bool isFinalResult(const QString& result)
{
    return result == QLatin1String("SUCCESS") || result == QLatin1String("FAILURE") ||
           result == QLatin1String("UNSTABLE") || result == QLatin1String("ABORTED") ||
           result == QLatin1String("NOT_BUILT");
}

} // namespace

DeploymentPipeline& DeploymentPipeline::shared()
{
    // Created on first use with no parent and never deleted, so it lives until the process ends.
    static DeploymentPipeline* instance = new DeploymentPipeline();
    return *instance;
}

DeploymentPipeline::DeploymentPipeline(QObject* parent)
    : QObject(parent)
    , m_logs(startLines())
    , m_ticker(new QTimer(this))
{
    // Counts the seconds the screen shows, from start until recordAndClose stops it. It is
    // separate from the Run's clock, which times the record and the comment.
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, [this] {
        ++m_elapsedSeconds;
        emit elapsedSecondsChanged(m_elapsedSeconds);
    });
}

DeploymentPipeline::~DeploymentPipeline() = default;

QStringList DeploymentPipeline::startLines()
{
    return {QStringLiteral("> Workflow orchestrator engine initialized."),
            QStringLiteral("> Standalone native architecture loaded: zero external runtime dependencies."),
            QStringLiteral("> Ready for live end-to-end multi-platform dispatch.")};
}

std::optional<DeploymentRequest> DeploymentPipeline::runningRequest() const
{
    if (!m_run)
        return std::nullopt;
    // A copy, so the caller keeps it after the run ends.
    return m_run->request;
}

void DeploymentPipeline::appendLog(const QString& line)
{
    m_logs.append(line);
    emit logAppended(line);
}

void DeploymentPipeline::resetConsole()
{
    // Refused during a run, because the run's firstLine indexes into m_logs.
    if (isDeploying())
        return;
    m_logs = startLines();
    emit consoleReset();
}

bool DeploymentPipeline::start(const DeploymentRequest& request)
{
    if (isDeploying())
        return false;
    auto run = std::make_shared<Run>();
    run->request = request;
    run->env = request.environment.toUpper();
    run->clock.start();
    // Set before execute starts, because every step of execute checks isCurrent against it.
    m_run = run;
    m_elapsedSeconds = 0;
    emit elapsedSecondsChanged(0);
    m_ticker->start();
    emit deployingChanged(true);
    detach(execute(run));
    return true;
}

void DeploymentPipeline::stop()
{
    // Nothing to stop when no run is going or when its closing has already begun.
    if (!m_run || m_run->finished)
        return;
    // The copy keeps the Run alive for recordAndClose. Once that resets m_run, the suspended
    // execute sees gone() at its next resume and returns.
    std::shared_ptr<Run> run = m_run;
    appendLog(QStringLiteral("[Velm] Stopped waiting for this run; the Jenkins build is left as it is."));
    detach(recordAndClose(run, QStringLiteral("ABORTED"), QStringLiteral("Stopped by operator")));
}

QCoro::Task<> DeploymentPipeline::execute(std::shared_ptr<Run> run)
{
    // self becomes null if the pipeline is destroyed while suspended. gone() captures self and run
    // by reference, so it reads their state at each resume.
    QPointer<DeploymentPipeline> self(this);
    // After every suspension: the pipeline may be gone, or the run stopped by the operator.
    auto gone = [&] {
        return !self || !isCurrent(*run);
    };
    // Valid across every suspension, because the run parameter keeps the Run alive.
    const DeploymentRequest& r = run->request;

    // Taken before the header line is written, so the record includes the header.
    run->firstLine = m_logs.size();
    appendLog(QStringLiteral("--- [ORCHESTRATION DISPATCH STARTED AT ") +
              Platform::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
              QStringLiteral(" +0000] ---"));
    appendLog(QStringLiteral("[Velm] Target Environment: ") + run->env + QStringLiteral(" Zone"));
    appendLog(QStringLiteral("[Velm] Repository: ") + r.repositorySlug + QStringLiteral(" (Ref: ") + r.gitRef +
              QStringLiteral(")"));
    appendLog(QStringLiteral("[Velm] Jenkins Pipeline: ") + r.jenkinsJobPath);

    // Bitbucket: the commit is in progress.
    appendLog(QStringLiteral("[Bitbucket] Marking Commit ") + r.commitHash + QStringLiteral(" as INPROGRESS..."));
    // finish skips the final status for the same empty hash, so no commit status is sent at all.
    if (r.commitHash.isEmpty()) {
        appendLog(QStringLiteral("[Bitbucket] WARNING: no commit hash in the target; the commit status is not sent."));
    } else {
        const auto marked = co_await NativeBitbucketService::shared().setCommitStatusDetailed(
            r.repositorySlug, r.commitHash, QStringLiteral("INPROGRESS"));
        // Returning writes nothing more: recordAndClose has taken over a stopped run, and a
        // destroyed pipeline has no console.
        if (gone())
            co_return;
        if (!marked.ok())
            appendLog(
                warning(QStringLiteral("Bitbucket"), QStringLiteral("Marking the commit INPROGRESS"), marked.error));
    }

    // Jira: move the issue along and say the deployment started.
    if (!r.jiraIssueKey.isEmpty()) {
        const QString& key = r.jiraIssueKey;
        appendLog(QStringLiteral("[Jira] Auto-transitioning issue ") + key + QStringLiteral("..."));
        const auto transitions = co_await NativeJiraService::shared().getTransitionsDetailed(key);
        if (gone())
            co_return;
        if (!transitions.ok())
            appendLog(warning(QStringLiteral("Jira"), QStringLiteral("Reading the transitions"), transitions.error));
        if (!transitions.value.isEmpty()) {
            // Picks the first transition whose name contains "progress" in any case, else the
            // first one listed. ["To Do", "In Progress", "Done"] gives "In Progress"; ["Start",
            // "Done"] gives "Start".
            const JiraTransition* chosen = &transitions.value.first();
            for (const JiraTransition& transition : transitions.value) {
                if (transition.name.contains(QLatin1String("progress"), Qt::CaseInsensitive)) {
                    chosen = &transition;
                    break;
                }
            }
            const JiraTransition transition = *chosen;
            const auto moved = co_await NativeJiraService::shared().executeTransitionDetailed(key, transition.id);
            if (gone())
                co_return;
            // Logged as done only when the call succeeded and answered true.
            if (moved.ok() && moved.value)
                appendLog(QStringLiteral("[Jira] Transitioned to ") + transition.name + QStringLiteral("."));
            else
                appendLog(
                    warning(QStringLiteral("Jira"), QStringLiteral("Transition to ") + transition.name, moved.error));
        }
        const QString triggerComment = QStringLiteral("[Velm] Deployment triggered to ") + run->env +
                                       QStringLiteral(" by ") + r.operatorName + QStringLiteral(". Ref: ") + r.gitRef;
        const auto commented = co_await NativeJiraService::shared().addCommentDetailed(key, triggerComment);
        if (gone())
            co_return;
        if (!commented.ok())
            appendLog(warning(QStringLiteral("Jira"), QStringLiteral("Posting the trigger comment"), commented.error));
    }

    // Jenkins: trigger the job; a build that is not queued ends the run.
    appendLog(QStringLiteral("[Jenkins] Dispatching build with Ref=") + r.gitRef + QStringLiteral("..."));
    // The job gets the environment as given, not the upper-cased form the texts use.
    const QMap<QString, QString> parameters{{QStringLiteral("GIT_REF"), r.gitRef},
                                            {QStringLiteral("ENVIRONMENT"), r.environment}};
    const auto trigger = co_await NativeJenkinsService::shared().triggerBuildDetailed(r.jenkinsJobPath, parameters);
    if (gone())
        co_return;
    // Three ways to fail here: the call failed, nothing was queued, or no queue id came back. Each
    // one ends the run as FAILED.
    if (!trigger.ok() || !trigger.value.queued || !trigger.value.queueId) {
        const QString detail = trigger.ok() ? QStringLiteral("no queue item returned") : trigger.error.text;
        appendLog(QStringLiteral("[Jenkins] ERROR: the build was not queued (") + detail + QStringLiteral(")."));
        co_await finish(run, QStringLiteral("FAILED"), QStringLiteral("Jenkins trigger failed: ") + detail);
        co_return;
    }
    const QString queueId = *trigger.value.queueId;
    appendLog(QStringLiteral("[Jenkins] Queued with ID ") + queueId +
              QStringLiteral(". Polling for executor allocation..."));

    // Follow the queue item until it becomes a build, is cancelled, or the wait runs out.
    bool cancelled = false;
    QString lastQueueError;
    // The first 8 polls are 1 s apart and the other 119 are 5 s apart. That is 8 + 595 = 603 s,
    // about ten minutes.
    for (int poll = 0; poll < maxQueuePolls && !run->buildNumber && !cancelled; ++poll) {
        const std::chrono::milliseconds pause = poll < fastQueuePolls ? 1000ms : 5000ms;
        // The wait comes before each poll, so the first status check happens about a second after
        // the trigger.
        co_await sleepScaled(pause);
        if (gone())
            co_return;
        const auto status = co_await NativeJenkinsService::shared().getQueueStatusDetailed(queueId);
        if (gone())
            co_return;
        if (status.ok()) {
            // This may still be empty while the item waits. continue leaves lastQueueError from an
            // earlier failed poll in place.
            run->buildNumber = status.value.buildNumber;
            cancelled = status.value.cancelled;
            continue;
        }
        lastQueueError = status.error.text;
        // Any other failure just waits for the next poll.
        if (status.error.status == 404) {
            // Jenkins forgets a left queue item after a few minutes: find its build instead.
            const auto found =
                co_await NativeJenkinsService::shared().findBuildByQueueIdDetailed(r.jenkinsJobPath, queueId);
            if (gone())
                co_return;
            if (found.ok() && found.value)
                run->buildNumber = found.value;
        }
    }
    // Tested first, because a cancelled item ends the loop without a build number.
    if (cancelled) {
        appendLog(QStringLiteral("[Jenkins] ERROR: queue item ") + queueId + QStringLiteral(" was cancelled."));
        co_await finish(run, QStringLiteral("FAILED"), QStringLiteral("Jenkins queue item cancelled"));
        co_return;
    }
    if (!run->buildNumber) {
        QString reason = QStringLiteral("Jenkins build did not start within 10 minutes");
        if (!lastQueueError.isEmpty())
            reason += QStringLiteral(" (last answer: ") + lastQueueError + QStringLiteral(")");
        appendLog(QStringLiteral("[Jenkins] ERROR: ") + reason + QStringLiteral("."));
        co_await finish(run, QStringLiteral("FAILED"), reason);
        co_return;
    }
    const qint64 number = *run->buildNumber;
    appendLog(QStringLiteral("[Jenkins] Allocated Executor! Build #") + QString::number(number) +
              QStringLiteral(" is running."));

    // Follow the build to its result.
    appendLog(QStringLiteral("[Jenkins] Compiling artifacts and pushing container image..."));
    std::optional<QString> result;
    // The first poll has no wait; later ones come 5 s apart. 1440 polls means 1439 waits of 5 s,
    // about two hours.
    for (int poll = 0; poll < maxBuildPolls && !result; ++poll) {
        if (poll > 0) {
            co_await sleepScaled(5000ms);
            if (gone())
                co_return;
        }
        const auto status = co_await NativeJenkinsService::shared().getBuildStatusDetailed(r.jenkinsJobPath, number);
        if (gone())
            co_return;
        // Errors, missing builds, running builds and results outside the final set all wait for
        // the next poll.
        if (status.ok() && status.value && !status.value->building && status.value->result &&
            isFinalResult(*status.value->result))
            result = status.value->result;
    }
    if (!result) {
        const QString reason = QStringLiteral("Jenkins build #") + QString::number(number) +
                               QStringLiteral(" did not finish within 2 hours");
        appendLog(QStringLiteral("[Jenkins] ERROR: ") + reason + QStringLiteral("."));
        co_await finish(run, QStringLiteral("FAILED"), reason);
        co_return;
    }
    // Any final result except SUCCESS (FAILURE, UNSTABLE, ABORTED or NOT_BUILT) fails the run.
    if (*result != QLatin1String("SUCCESS")) {
        appendLog(QStringLiteral("[Jenkins] ERROR: Build #") + QString::number(number) +
                  QStringLiteral(" finished with ") + *result + QStringLiteral(". Last lines of its console:"));
        const auto console = co_await NativeJenkinsService::shared().getBuildConsoleDetailed(r.jenkinsJobPath, number);
        if (gone())
            co_return;
        if (console.ok()) {
            QStringList lines = console.value.text.split(QLatin1Char('\n'));
            // Trailing blank lines are dropped first so the tail holds content. 100 lines with 2
            // blank ones leave 98, and mid(68) shows the last 30; 10 lines give mid(0), all of
            // them.
            while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
                lines.removeLast();
            for (const QString& line : lines.mid(qMax<qsizetype>(0, lines.size() - consoleTailLines)))
                appendLog(QStringLiteral("[Jenkins] | ") + line);
        } else {
            appendLog(warning(QStringLiteral("Jenkins"), QStringLiteral("Reading the build console"), console.error));
        }
        co_await finish(run, QStringLiteral("FAILED"),
                        QStringLiteral("Jenkins build #") + QString::number(number) + QLatin1Char(' ') + *result);
        co_return;
    }
    appendLog(QStringLiteral("[Jenkins] Pod deployed successfully to ") + run->env +
              QStringLiteral(" Kubernetes namespace."));

    // Health: the first healthy answer of a few attempts wins.
    if (r.enableHealthProbe && !r.healthCheckUrl.isEmpty()) {
        appendLog(QStringLiteral("[HealthCheck] Probing Service Health at ") + r.healthCheckUrl +
                  QStringLiteral("..."));
        HealthProbeResult probe;
        // Up to 5 probes with 3 s between them, stopping at the first healthy one. That is at most
        // 12 s of waiting.
        for (int attempt = 0; attempt < healthAttempts && !probe.healthy; ++attempt) {
            if (attempt > 0) {
                co_await sleepScaled(3000ms);
                if (gone())
                    co_return;
            }
            probe = co_await HealthProbe::probe(r.healthCheckUrl);
            if (gone())
                co_return;
        }
        if (probe.healthy) {
            appendLog(QStringLiteral("[HealthCheck] 🟢 HTTP 200 OK — Service verified healthy!"));
            run->healthText = QStringLiteral("🟢 HTTP 200 OK");
        } else {
            // The HTTP status when one came back, otherwise the probe's error text.
            const QString detail = probe.statusCode
                                       ? QString(QStringLiteral("HTTP ") + QString::number(*probe.statusCode))
                                       : probe.errorText;
            appendLog(
                QStringLiteral("[HealthCheck] 🟡 Health probe returned non-200 or timeout. Check network routing."));
            appendLog(QStringLiteral("[HealthCheck] ERROR: service unhealthy after ") +
                      QString::number(healthAttempts) + QStringLiteral(" attempts (") + detail + QStringLiteral(")."));
            run->healthText = QStringLiteral("🔴 ") + detail;
            co_await finish(run, QStringLiteral("FAILED"), QStringLiteral("Health check failed: ") + detail);
            co_return;
        }
    }

    // Only a run that passed every step reaches this line; the reason is left empty.
    co_await finish(run, QStringLiteral("SUCCESS"), QString());
}

// execute calls this with "SUCCESS" or "FAILED"; stop goes straight to recordAndClose. If the run
// stops being current during an await, nothing is recorded here.
QCoro::Task<> DeploymentPipeline::finish(std::shared_ptr<Run> run, QString status, QString reason)
{
    QPointer<DeploymentPipeline> self(this);
    auto gone = [&] {
        return !self || !isCurrent(*run);
    };
    const DeploymentRequest& r = run->request;
    const bool success = status == QLatin1String("SUCCESS");

    if (!r.commitHash.isEmpty()) {
        // Any status other than "SUCCESS" is sent to Bitbucket as "FAILED".
        const QString state = success ? QStringLiteral("SUCCESSFUL") : QStringLiteral("FAILED");
        const auto marked =
            co_await NativeBitbucketService::shared().setCommitStatusDetailed(r.repositorySlug, r.commitHash, state);
        if (gone())
            co_return;
        if (!marked.ok())
            appendLog(
                warning(QStringLiteral("Bitbucket"), QStringLiteral("Marking the commit ") + state, marked.error));
    }

    if (!r.jiraIssueKey.isEmpty()) {
        const QString build = run->buildNumber
                                  ? QString(QStringLiteral("Jenkins Build #") + QString::number(*run->buildNumber))
                                  : QStringLiteral("no Jenkins build");
        const QString statusLine = success
                                       ? QString(QStringLiteral("• Status: SUCCESSFUL (") + build + QStringLiteral(")"))
                                       : QString(QStringLiteral("• Status: FAILED (") + reason + QStringLiteral("; ") +
                                                 build + QStringLiteral(")"));
        // The lines are joined with '\n' into one comment. The duration is clamped to at least 1,
        // so a run under a second reads "1s".
        const QStringList comment{success ? QStringLiteral("✅ [Velm Deployment Verification]")
                                          : QStringLiteral("❌ [Velm Deployment Verification]"),
                                  statusLine,
                                  QStringLiteral("• Environment: ") + run->env + QStringLiteral(" Cluster"),
                                  QStringLiteral("• Repository: ") + r.repositorySlug + QStringLiteral(" (Ref: ") +
                                      r.gitRef + QStringLiteral(")"),
                                  QStringLiteral("• Health Check: ") + run->healthText,
                                  QStringLiteral("• Deployed By: ") + r.operatorName + QStringLiteral(" in ") +
                                      QString::number(qMax<qint64>(1, run->elapsedSeconds())) + QStringLiteral("s")};
        const auto commented =
            co_await NativeJiraService::shared().addCommentDetailed(r.jiraIssueKey, joinLines(comment));
        if (gone())
            co_return;
        if (!commented.ok())
            appendLog(
                warning(QStringLiteral("Jira"), QStringLiteral("Posting the verification comment"), commented.error));
    }

    co_await recordAndClose(run, status, reason);
}

QCoro::Task<> DeploymentPipeline::recordAndClose(std::shared_ptr<Run> runPointer, QString status, QString reason)
{
    Run& run = *runPointer;
    // Runs once per run, and only for the current one. stop and finish can both arrive here.
    if (run.finished || !isCurrent(run))
        co_return;
    // Set before the await, so a stop or finish arriving during the save returns at the guard
    // above.
    run.finished = true;
    QPointer<DeploymentPipeline> self(this);
    const DeploymentRequest& r = run.request;
    // Taken before the save, so the saving time is not counted.
    const qint64 elapsed = run.elapsedSeconds();

    // An empty Jira key is stored as no key. The log is this run's slice of the console, and the
    // duration is at least 1.
    const LedgerWrite<DeploymentRecord> record = co_await NativeStorageService::shared().recordDeployment(
        r.environment, r.projectName, r.repositorySlug, r.gitRef, r.commitHash,
        r.jiraIssueKey.isEmpty() ? std::nullopt : std::optional<QString>(r.jiraIssueKey), r.jenkinsJobPath,
        run.buildNumber, status, joinLines(m_logs.mid(run.firstLine)), qMax<qint64>(1, elapsed), r.operatorName);
    // Only the pipeline's existence needs checking: m_run still points at this run until the reset
    // below.
    if (!self)
        co_return;
    if (record.ok())
        appendLog(QStringLiteral("[Velm] Saved deployment record #") + QString::number(record.record->id) +
                  QStringLiteral(" to local store ~/.korvane/data.json."));
    else
        appendLog(QStringLiteral("[Velm] WARNING: the deployment record could not be saved to ~/.korvane/data.json."));

    const QString build = run.buildNumber ? QString::number(*run.buildNumber) : QStringLiteral("no build");
    // SUCCESS and FAILED raise a desktop alert; ABORTED only writes its console line.
    if (status == QLatin1String("SUCCESS")) {
        appendLog(QStringLiteral("=== ORCHESTRATION COMPLETED SUCCESSFULLY (#") + build + QStringLiteral(") ==="));
        DesktopNotifier::send(QStringLiteral("Deployment Successful! (#") + build + QStringLiteral(")"),
                              r.projectName + QStringLiteral(" deployed to ") + run.env + QStringLiteral(" in ") +
                                  QString::number(elapsed) + QStringLiteral("s."));
    } else if (status == QLatin1String("ABORTED")) {
        appendLog(QStringLiteral("=== ORCHESTRATION ABORTED (") + reason + QStringLiteral(") ==="));
    } else {
        appendLog(QStringLiteral("=== ORCHESTRATION FAILED (") + reason + QStringLiteral(") ==="));
        DesktopNotifier::send(QStringLiteral("Deployment Failed"), r.projectName + QStringLiteral(": ") + reason);
    }

    // m_run is cleared before the signals, so listeners already see isDeploying() false. Any
    // coroutine of this run still suspended sees gone() at its next resume.
    m_ticker->stop();
    m_run.reset();
    emit deployingChanged(false);
    emit runFinished(status);
    NotificationCenter::instance().post(Notifications::KorvaneDeploymentTriggered);
}
