/*
 * Runs one deployment at a time as a chain of coroutines over a shared Run: start creates it and
 * detaches execute, which goes through preflight, markCommit, moveIssue, trigger, followQueue,
 * followBuild, probeHealth, verify and record. Each step writes through appendLog to the console
 * and the run's record. After each await it returns unless the pipeline still exists and the run
 * is still the current, unstopped one. A failing step sets the run's failure, later steps are
 * skipped and the outcome still reaches record. stop marks the run stopping and detaches
 * finishStopped; record alone ends a run and clears m_run.
 */
#include "pipeline/DeploymentPipeline.h"

#include "connectors/NativeBitbucketService.h"
#include "connectors/NativeJenkinsService.h"
#include "connectors/NativeJiraService.h"
#include "model/CommitHash.h"
#include "model/TeamDeploymentText.h"
#include "pipeline/ConsoleText.h"
#include "pipeline/DeploymentAlerts.h"
#include "pipeline/HealthProbe.h"
#include "pipeline/IssueTransitionRule.h"
#include "pipeline/PollBackoff.h"
#include "pipeline/PollFailures.h"
#include "pipeline/ProbeTransport.h"
#include "pipeline/RecordStep.h"
#include "pipeline/TeamView.h"
#include "platform/Async.h"
#include "platform/Platform.h"
#include "platform/Waits.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

using namespace std::chrono_literals;

// Per-run state that every step takes by shared_ptr, so it outlives m_run while a stopped or
// finished chain still holds it.
struct DeploymentPipeline::Run
{
    explicit Run(const DeploymentRequest& r)
        : request(r)
        , env(r.environment.toUpper())
        , record(r)
    {}

    DeploymentRequest request;
    QString env; // the environment upper-cased, as the texts show it
    QElapsedTimer clock;
    RecordStep record;                       // this run's record, with its lines
    QString commit;                          // where the commit statuses go; empty: nowhere
    std::optional<qint64> newestBuildBefore; // the job's newest build before the trigger
    std::optional<qint64> buildNumber;
    std::optional<QString> failure; // why the run failed, once a step failed it
    // Read only once failure is set; it stays Succeeded otherwise.
    DeploymentResult::Ending failedAt = DeploymentResult::Ending::Succeeded;
    // What the verification comment says about the health check.
    QString healthText = QStringLiteral("N/A");
    // Set by stop(): it makes isLive false, so each pending step returns at its next check.
    bool stopping = false;
    bool recording = false; // the outcome is final; Stop no longer applies

    // Whole seconds since start(); the record and the Jira comment raise it to at least 1.
    qint64 elapsedSeconds() const { return clock.elapsed() / 1000; }
};

namespace {

const QString kSuccess = QStringLiteral("SUCCESS");
const QString kFailed = QStringLiteral("FAILED");
const QString kAborted = QStringLiteral("ABORTED");

// Source "Jira" and action "post the trigger comment" give "[Jira] WARNING: could not post the
// trigger comment (" plus the error text and ")". Warnings never fail a run.
QString warning(const QString& source, const QString& action, const ServiceError& error)
{
    return QStringLiteral("[") + source + QStringLiteral("] WARNING: could not ") + action + QStringLiteral(" (") +
           error.text + QLatin1Char(')');
}

// Only these five results end polling; any other or missing result keeps followBuild waiting.
bool isFinalResult(const QString& result)
{
    return result == QLatin1String("SUCCESS") || result == QLatin1String("FAILURE") ||
           result == QLatin1String("UNSTABLE") || result == QLatin1String("ABORTED") ||
           result == QLatin1String("NOT_BUILT");
}

// The bound is passed through Waits::scaled before the deadline is set, the same scaling the
// pauses get through sleepScaled.
template <typename Duration> QDeadlineTimer scaledDeadline(Duration bound)
{
    return QDeadlineTimer(Waits::scaled(std::chrono::duration_cast<std::chrono::milliseconds>(bound)));
}

// Why a wait ended at its deadline, naming the last failed answer when polls failed.
QString deadlineReason(const QString& reason, const PollFailures& failures)
{
    // When no poll failed, the reason is returned unchanged.
    if (failures.lastError().isEmpty())
        return reason;
    return reason + QStringLiteral(" (last answer: ") + failures.lastError() + QLatin1Char(')');
}

// A failure's reason with the build it concerns, named once: a reason about the build
// ("Jenkins build #19 FAILURE") names it already.
QString failureText(const QString& reason, const std::optional<qint64>& build)
{
    // The lookahead keeps "build #1" from matching inside "build #19". With build 19, "Jenkins
    // build #19 FAILURE" is returned as it is, while "Health check failed: HTTP 503" gets "; " and
    // RecordStep::buildText(19).
    const QRegularExpression named(QStringLiteral("build #%1(?!\\d)").arg(build.value_or(0)),
                                   QRegularExpression::CaseInsensitiveOption);
    if (build && reason.contains(named))
        return reason;
    return reason + QStringLiteral("; ") + RecordStep::buildText(build);
}

// The queue items runs of this process are following, so a run whose trigger Jenkins answered
// with an item another run follows (as Jenkins before 2.308 did for a merged trigger) says so.
// Each item with the number of runs following it.
QHash<QString, int>& followedQueueItems()
{
    // A function-local static shared by every run in the process; only FollowedQueueItem changes
    // its counts.
    static QHash<QString, int> items;
    return items;
}

// Counts a run in followedQueueItems() while it follows a queue item. Lives in the following
// coroutine's frame.
class FollowedQueueItem
{
public:
    // An absent or empty queue id is never counted, so a dispatch that carries only a build number
    // leaves the map as it is.
    explicit FollowedQueueItem(const std::optional<QString>& queueId)
        : m_queueId(queueId.value_or(QString()))
    {
        if (!m_queueId.isEmpty())
            ++followedQueueItems()[m_queueId];
    }
    ~FollowedQueueItem()
    {
        // The entry goes when its count reaches zero, so trigger's contains() sees only items that
        // some run still follows.
        if (!m_queueId.isEmpty() && --followedQueueItems()[m_queueId] <= 0)
            followedQueueItems().remove(m_queueId);
    }
    // Not copyable: each copy would decrement the count again when destroyed.
    FollowedQueueItem(const FollowedQueueItem&) = delete;
    FollowedQueueItem& operator=(const FollowedQueueItem&) = delete;

private:
    QString m_queueId;
};

} // namespace

DeploymentPipeline& DeploymentPipeline::shared()
{
    // Created on first use and never deleted, so it lasts as long as the process.
    static DeploymentPipeline* instance = new DeploymentPipeline();
    return *instance;
}

DeploymentPipeline::DeploymentPipeline(QObject* parent)
    : QObject(parent)
{}

DeploymentPipeline::~DeploymentPipeline() = default;

void DeploymentPipeline::setAlerts(std::shared_ptr<DeploymentAlerts> alerts)
{
    m_alerts = std::move(alerts);
}

void DeploymentPipeline::appendLog(const QString& line)
{
    // Every line is clipped to ConsoleText::maxLineLength first. Once record has begun, lines
    // still reach the console through logAppended but no longer join the record being written.
    const QString clipped = ConsoleText::clipLine(line);
    if (m_run && !m_run->recording)
        m_run->record.addLine(clipped);
    emit logAppended(clipped);
}

void DeploymentPipeline::appendLines(const QStringList& lines)
{
    for (const QString& line : lines)
        appendLog(line);
}

bool DeploymentPipeline::isStopping() const
{
    return m_run && m_run->stopping;
}

std::optional<DeploymentRequest> DeploymentPipeline::runningRequest() const
{
    if (!m_run)
        return std::nullopt;
    return m_run->request;
}

bool DeploymentPipeline::isLive(const Run& run) const
{
    // A run is live only while it is m_run and not stopping. After record resets m_run, the old
    // chain stops at its next check.
    return m_run.get() == &run && !run.stopping;
}

// Writes the console line, then keeps the reason and ending for the outcome; a later call
// overwrites both.
void DeploymentPipeline::fail(Run& run, const QString& line, const QString& reason, DeploymentResult::Ending ending)
{
    appendLog(line);
    run.failure = reason;
    run.failedAt = ending;
}

std::function<void(const QString&)> DeploymentPipeline::reportTo(const std::shared_ptr<Run>& run)
{
    // Called from a timer while the run's coroutine waits: the run may have been stopped, or the
    // pipeline destroyed, since. The caller's frame holds the run.
    return [self = QPointer<DeploymentPipeline>(this), live = run.get()](const QString& line) {
        // isLive compares the address with m_run before reading the run, so a run that is no
        // longer current is never dereferenced here.
        if (self && self->isLive(*live))
            self->appendLog(line);
    };
}

void DeploymentPipeline::alert(const QString& title, const QString& body)
{
    if (m_alerts)
        m_alerts->deploymentAlert(title, body);
}

bool DeploymentPipeline::start(const DeploymentRequest& request)
{
    // Only one run at a time: while one runs, start refuses with false and changes nothing.
    if (isDeploying())
        return false;
    auto run = std::make_shared<Run>(request);
    run->clock.start();
    m_run = run;
    run->record.recordStart();
    emit deployingChanged(true);
    detach(execute(run));
    return true;
}

void DeploymentPipeline::stop()
{
    // Does nothing without a run, when already stopping, or once record has begun, because the
    // outcome is then final.
    if (!m_run || m_run->stopping || m_run->recording)
        return;
    m_run->stopping = true;
    emit stoppingChanged(true);
    appendLog(QStringLiteral("[Velm] Stopping: no longer waiting for this run; the Jenkins build is left as it is."));
    // The Jenkins build is not aborted: finishStopped only sets the commit status to STOPPED and
    // records the run as ABORTED.
    detach(finishStopped(m_run));
}

// ---- the run ----

QCoro::Task<> DeploymentPipeline::execute(std::shared_ptr<Run> run)
{
    // The QPointer lets each step see, after an await, whether the pipeline was destroyed
    // meanwhile.
    QPointer<DeploymentPipeline> self(this);
    // The reference points into the Run, which the shared_ptr argument keeps alive for the whole
    // coroutine.
    const DeploymentRequest& r = run->request;
    appendLog(QStringLiteral("--- [ORCHESTRATION DISPATCH STARTED AT ") +
              Platform::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
              QStringLiteral(" +0000] ---"));
    appendLog(QStringLiteral("[Velm] Target Environment: ") + run->env + QStringLiteral(" Zone"));
    appendLog(QStringLiteral("[Velm] Repository: ") + r.repositorySlug + QStringLiteral(" (Ref: ") + r.gitRef +
              QStringLiteral(")"));
    appendLog(QStringLiteral("[Velm] Jenkins Pipeline: ") + r.jenkinsJobPath);
    if (!r.rollbackNote.isEmpty())
        appendLog(QStringLiteral("[Velm] ") + r.rollbackNote);
    // Preflight only reports what Jenkins shows; it never fails the run.
    co_await preflight(run);
    if (!self || !isLive(*run))
        co_return;

    run->commit = co_await markCommit(run);
    if (!self || !isLive(*run))
        co_return;
    // Only markCommit's unknown ref (RefNotFound) can fail the run this early, so verify is
    // skipped.
    if (run->failure) {
        // Nothing was marked, moved or triggered, so there is nothing to tell Bitbucket or Jira.
        // Named, not a temporary of the co_await expression: GCC 12 mishandles those.
        const Outcome refused{kFailed, *run->failure, run->failedAt};
        co_await record(run, refused);
        co_return;
    }
    co_await moveIssue(run);
    if (!self || !isLive(*run))
        co_return;

    const std::optional<Dispatch> dispatch = co_await trigger(run);
    if (!self || !isLive(*run))
        co_return;
    // Without a dispatch (the trigger failed) or a build (the queue item ended), the following
    // steps do nothing, but verify and record still report the failure.
    std::optional<qint64> build;
    if (dispatch)
        build = co_await followQueue(run, *dispatch);
    if (!self || !isLive(*run))
        co_return;
    bool built = false;
    if (build)
        built = co_await followBuild(run, *build);
    if (!self || !isLive(*run))
        co_return;
    // The health probe runs only after a SUCCESS build.
    if (built)
        co_await probeHealth(run);
    if (!self || !isLive(*run))
        co_return;

    // Any step's failure gives FAILED with that step's reason and ending; otherwise SUCCESS with
    // an empty reason.
    const Outcome outcome =
        run->failure ? Outcome{kFailed, *run->failure, run->failedAt} : Outcome{kSuccess, QString()};
    co_await verify(run, outcome);
    if (!self || !isLive(*run))
        co_return;
    co_await record(run, outcome);
}

// An answer up to a minute old serves; else one read, waited for at most preflightTimeout. A
// failed or late read is said in one line and the run goes on.
QCoro::Task<> DeploymentPipeline::preflight(std::shared_ptr<Run> run)
{
    QPointer<DeploymentPipeline> self(this);
    const DeploymentRequest& r = run->request;
    // A request without a job path has nothing to read, so no line is written.
    if (r.jenkinsJobPath.isEmpty())
        co_return;
    // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
    const TeamView::JobKey key{r.jenkinsJobPath, r.repositorySlug, r.projectName};
    // The answer's job is absent when the read failed, and preflightLine then quotes
    // state.error.text.
    const TeamView::JobState state = co_await TeamView::shared().job(key, std::chrono::milliseconds(preflightTimeout));
    if (!self || !isLive(*run))
        co_return;
    appendLog(TeamDeploymentText::preflightLine(run->env, r.jenkinsJobPath, state.job, state.error.text,
                                                Platform::currentDateTimeUtc()));
}

// The commit the statuses go to, marked in progress. A ref in the commit field (a preset's
// "master" or "v1.0.4") is resolved to the commit it names now, so statuses and record hold a
// commit, not a name whose head moves. A ref Bitbucket does not know ends the run before
// anything is marked, moved or triggered; a ref that could not be resolved otherwise (a timeout,
// a server error) is still deployed, without commit statuses: a ref name is never sent as a
// commit. The result is empty when no commit is known.
QCoro::Task<QString> DeploymentPipeline::markCommit(std::shared_ptr<Run> run)
{
    QPointer<DeploymentPipeline> self(this);
    const DeploymentRequest& r = run->request;
    QString commit = r.commitHash;
    // A commit field such as "master" is not a hash, so it is cleared and a ref is resolved; the
    // first commit Bitbucket lists for that ref is taken.
    if (!CommitHash::isCommitHash(commit)) {
        commit.clear();
        // gitRef is preferred; the commit field serves as the ref only when gitRef is empty.
        const QString ref = r.gitRef.isEmpty() ? r.commitHash : r.gitRef;
        if (!ref.isEmpty()) {
            const auto commits =
                co_await NativeBitbucketService::shared().getCommitsForRefDetailed(r.repositorySlug, ref);
            if (!self || !isLive(*run))
                co_return commit;
            if (commits.ok() && !commits.value.isEmpty()) {
                commit = commits.value.first().hash;
                appendLog(QStringLiteral("[Bitbucket] Resolved ") + ref + QStringLiteral(" to ") +
                          commits.value.first().shortHash + QLatin1Char('.'));
            } else if (commits.error.kind == ServiceError::Kind::HttpStatus && commits.error.status == 404) {
                // Only HTTP 404 means Bitbucket does not know the ref; the run then ends with
                // RefNotFound before any status, transition or trigger.
                fail(*run,
                     QStringLiteral("[Bitbucket] ERROR: could not resolve ") + ref + QStringLiteral(" to a commit (") +
                         commits.error.text + QStringLiteral("): ") + r.repositorySlug +
                         QStringLiteral(" has no branch, tag or commit of that name. Nothing was deployed."),
                     QStringLiteral("Ref ") + ref + QStringLiteral(" does not exist in ") + r.repositorySlug +
                         QStringLiteral(" (HTTP 404)"),
                     DeploymentResult::Ending::RefNotFound);
                co_return commit;
            } else {
                // An OK answer with no commits counts as malformed. Like any other error, it
                // leaves the commit empty, so no status is sent later.
                const ServiceError error =
                    commits.ok() ? ServiceError::malformed(QStringLiteral("no commits")) : commits.error;
                appendLog(warning(QStringLiteral("Bitbucket"),
                                  QStringLiteral("resolve ") + ref + QStringLiteral(" to a commit"), error));
                appendLog(QStringLiteral("[Bitbucket] WARNING: the commit statuses are not sent; Jenkins builds ") +
                          ref + QStringLiteral(" as it stands."));
                co_return commit;
            }
        }
    }
    // Stored here as well as by execute's assignment, so a stop during the INPROGRESS call still
    // finds the commit for finishStopped's STOPPED status.
    run->commit = commit;

    appendLog(QStringLiteral("[Bitbucket] Marking Commit ") + commit + QStringLiteral(" as INPROGRESS..."));
    // The commit is empty here only when the request names neither a commit hash nor a ref.
    if (commit.isEmpty()) {
        appendLog(QStringLiteral("[Bitbucket] WARNING: no commit hash in the target; the commit status is not sent."));
        co_return commit;
    }
    const auto marked = co_await NativeBitbucketService::shared().setCommitStatusDetailed(r.repositorySlug, commit,
                                                                                          QStringLiteral("INPROGRESS"));
    if (!self || !isLive(*run))
        co_return commit;
    // A failed status call only warns; the run goes on.
    if (!marked.ok())
        appendLog(
            warning(QStringLiteral("Bitbucket"), QStringLiteral("set the commit status to INPROGRESS"), marked.error));
    co_return commit;
}

// Moves the issue into progress (never backwards, never when it is there already) and says
// that the deployment started.
QCoro::Task<> DeploymentPipeline::moveIssue(std::shared_ptr<Run> run)
{
    QPointer<DeploymentPipeline> self(this);
    const DeploymentRequest& r = run->request;
    // Without an issue key, no Jira call is made and no comment is posted.
    if (r.jiraIssueKey.isEmpty())
        co_return;
    const QString& key = r.jiraIssueKey;
    NativeJiraService& jira = NativeJiraService::shared();
    appendLog(QStringLiteral("[Jira] Auto-transitioning issue ") + key + QStringLiteral("..."));

    const auto status = co_await jira.getIssueStatusDetailed(key);
    if (!self || !isLive(*run))
        co_return;
    // Only a successful status read can skip the transition; when the read fails, a transition is
    // still tried.
    if (status.ok() && IssueTransitionRule::isInProgress(status.value.categoryKey)) {
        appendLog(QStringLiteral("[Jira] Issue already in progress (") + status.value.name + QStringLiteral(")."));
    } else {
        if (!status.ok())
            appendLog(warning(QStringLiteral("Jira"), QStringLiteral("read the status of ") + key, status.error));
        const auto transitions = co_await jira.getTransitionTargetsDetailed(key);
        if (!self || !isLive(*run))
            co_return;
        if (!transitions.ok()) {
            appendLog(
                warning(QStringLiteral("Jira"), QStringLiteral("read the transitions of ") + key, transitions.error));
        } else if (const std::optional<JiraTransition> chosen = IssueTransitionRule::choose(transitions.value)) {
            // IssueTransitionRule::choose gave a transition, so it is applied; when it gives none,
            // the else branch below only says where the issue stays.
            const auto moved = co_await jira.executeTransitionDetailed(key, chosen->id);
            if (!self || !isLive(*run))
                co_return;
            if (moved.ok())
                appendLog(QStringLiteral("[Jira] Transitioned to ") + chosen->name + QStringLiteral("."));
            else
                appendLog(warning(QStringLiteral("Jira"), QStringLiteral("apply the transition ") + chosen->name,
                                  moved.error));
        } else {
            // When the status could not be read, the line says "its status" instead of a name.
            const QString where = status.ok() ? status.value.name : QStringLiteral("its status");
            appendLog(QStringLiteral("[Jira] No transition leads into progress; the issue stays in ") + where +
                      QStringLiteral("."));
        }
    }

    // The trigger comment is posted whatever became of the transition.
    const QString comment = QStringLiteral("[Velm] Deployment triggered to ") + run->env + QStringLiteral(" by ") +
                            r.operatorName + QStringLiteral(". Ref: ") + r.gitRef;
    const auto commented = co_await jira.addCommentDetailed(key, comment);
    if (!self || !isLive(*run))
        co_return;
    // Jira failures only warn; they never fail the run.
    if (!commented.ok())
        appendLog(warning(QStringLiteral("Jira"), QStringLiteral("post the trigger comment"), commented.error));
}

// Checks that the job takes the ref and environment (Jenkins silently ignores parameters a job
// does not define), then queues the build.
QCoro::Task<std::optional<DeploymentPipeline::Dispatch>> DeploymentPipeline::trigger(std::shared_ptr<Run> run)
{
    QPointer<DeploymentPipeline> self(this);
    const DeploymentRequest& r = run->request;
    NativeJenkinsService& jenkins = NativeJenkinsService::shared();

    const auto job = co_await jenkins.getJobDetailsDetailed(r.jenkinsJobPath);
    if (!self || !isLive(*run))
        co_return std::nullopt;
    if (job.ok() && job.value) {
        // The two parameters are checked separately, so a job that defines neither gets two
        // warnings.
        for (const QString& name : {QStringLiteral("ENVIRONMENT"), QStringLiteral("GIT_REF")}) {
            const auto& parameters = job.value->parameters;
            const bool defined = std::any_of(parameters.cbegin(), parameters.cend(),
                                             [&name](const JenkinsParameterDef& p) { return p.name == name; });
            if (!defined)
                appendLog(QStringLiteral("[Jenkins] WARNING: the job defines no ") + name +
                          QStringLiteral(" parameter; Jenkins ignores the value sent and builds with its own."));
        }
        // The newest build before the trigger, 0 for a job with no builds; recoverTimedOutTrigger
        // accepts only a newer build. When the job read fails it stays absent, and a timed-out
        // trigger then cannot be matched to a build.
        run->newestBuildBefore = job.value->recentBuilds.isEmpty() ? 0 : job.value->recentBuilds.first();
    } else {
        appendLog(warning(QStringLiteral("Jenkins"), QStringLiteral("read the job's parameters"), job.error));
    }

    // With deployCommit set and a commit hash in the commit field, the hash is sent as GIT_REF;
    // otherwise gitRef is sent. ENVIRONMENT gets the environment as the request spells it, not
    // upper-cased.
    const QString jenkinsRef = r.deployCommit && CommitHash::isCommitHash(r.commitHash) ? r.commitHash : r.gitRef;
    appendLog(QStringLiteral("[Jenkins] Dispatching build with Ref=") + jenkinsRef + QStringLiteral("..."));
    const QMap<QString, QString> parameters{{QStringLiteral("GIT_REF"), jenkinsRef},
                                            {QStringLiteral("ENVIRONMENT"), r.environment}};
    const auto triggered = co_await jenkins.triggerBuildDetailed(r.jenkinsJobPath, parameters);
    if (!self || !isLive(*run))
        co_return std::nullopt;
    if (triggered.ok() && triggered.value.queueId) {
        // A queue id that another run of this process still follows is reported as merged even
        // when the answer did not say so.
        const QString& queueId = *triggered.value.queueId;
        // Jenkins folds a trigger into an identical one still queued: both runs then follow the
        // same item to the same build, which only this line explains.
        if (triggered.value.merged || followedQueueItems().contains(queueId))
            appendLog(QStringLiteral("[Jenkins] Jenkins merged this trigger into queued item ") + queueId +
                      QStringLiteral(", already requested with the same parameters"));
        else
            appendLog(QStringLiteral("[Jenkins] Queued with ID ") + queueId +
                      QStringLiteral(". Polling for executor allocation..."));
        // Only the queue item is known; followQueue finds the build number.
        co_return Dispatch{triggered.value.queueId, std::nullopt};
    }
    // Only a timeout is looked into further; any other failure ends the run as NotQueued.
    if (triggered.error.kind == ServiceError::Kind::Timeout)
        co_return co_await recoverTimedOutTrigger(run);
    // An OK answer without a queue id is a failure too.
    QString detail = triggered.ok() ? QStringLiteral("no queue item returned") : triggered.error.text;
    // Jenkins answers a trigger with 409 ("... is not buildable") when the job is disabled.
    if (triggered.error.kind == ServiceError::Kind::HttpStatus && triggered.error.status == 409)
        detail += QStringLiteral(": the job is disabled in Jenkins");
    fail(*run, QStringLiteral("[Jenkins] ERROR: the build was not queued (") + detail + QStringLiteral(")."),
         QStringLiteral("Jenkins trigger failed: ") + detail, DeploymentResult::Ending::NotQueued);
    co_return std::nullopt;
}

// A trigger whose answer never came may still have queued the build: look once at the job's
// queue item and newest build before deciding.
QCoro::Task<std::optional<DeploymentPipeline::Dispatch>>
DeploymentPipeline::recoverTimedOutTrigger(std::shared_ptr<Run> run)
{
    QPointer<DeploymentPipeline> self(this);
    appendLog(QStringLiteral("[Jenkins] WARNING: the trigger got no answer in time; looking for the build it may "
                             "have queued..."));
    const auto activity =
        co_await NativeJenkinsService::shared().getJobActivityDetailed(run->request.jenkinsJobPath, pollTimeout);
    if (!self || !isLive(*run))
        co_return std::nullopt;
    // A queue item waiting on the job is taken to be this trigger's and followed.
    if (activity.ok() && activity.value.queueId) {
        appendLog(QStringLiteral("[Jenkins] The job has queue item ") + *activity.value.queueId +
                  QStringLiteral(" waiting; following it."));
        co_return Dispatch{activity.value.queueId, std::nullopt};
    }
    const std::optional<qint64> newest = activity.value.lastBuildNumber;
    // With newestBuildBefore 41, a newest build of 42 is followed; 41 again, or no earlier number
    // known, finds nothing.
    if (activity.ok() && newest && run->newestBuildBefore && *newest > *run->newestBuildBefore) {
        appendLog(QStringLiteral("[Jenkins] Build #") + QString::number(*newest) +
                  QStringLiteral(" started after the trigger; following it."));
        co_return Dispatch{std::nullopt, newest};
    }
    if (!activity.ok())
        appendLog(warning(QStringLiteral("Jenkins"), QStringLiteral("look at the job's queue"), activity.error));
    // Ending Unknown: whether Jenkins queued a build cannot be told from here.
    fail(*run,
         QStringLiteral("[Jenkins] ERROR: the trigger timed out and no queued build was found; whether Jenkins "
                        "queued one is unknown."),
         QStringLiteral("Jenkins trigger timed out; whether a build was queued is unknown"),
         DeploymentResult::Ending::Unknown);
    co_return std::nullopt;
}

// Polls the queue item until it becomes a build, is cancelled, or the queue deadline passes.
QCoro::Task<std::optional<qint64>> DeploymentPipeline::followQueue(std::shared_ptr<Run> run, Dispatch dispatch)
{
    QPointer<DeploymentPipeline> self(this);
    const DeploymentRequest& r = run->request;
    NativeJenkinsService& jenkins = NativeJenkinsService::shared();
    // A dispatch recovered from a timeout may already carry the build number, and then the loop
    // below never runs.
    std::optional<qint64> number = dispatch.buildNumber;
    const QString queueId = dispatch.queueId.value_or(QString());
    // Counted while this frame lives, so trigger in another run sees the item as followed.
    const FollowedQueueItem followed(dispatch.queueId);
    PollFailures failures(QStringLiteral("[Jenkins]"), QStringLiteral("read queue item ") + queueId);
    const QDeadlineTimer deadline = scaledDeadline(queueDeadline);
    // The reports go through reportTo, which drops lines once this run is no longer live.
    failures.reportEveryMinute(deadline, reportTo(run));
    PollBackoff backoff;
    bool cancelled = false;

    // Ends on a build number, a cancellation or the deadline; a dispatch without a queue id never
    // enters.
    for (int poll = 0; !number && !cancelled && dispatch.queueId; ++poll) {
        // The first fastQueuePolls polls ask for a one-second pause, later ones for five seconds;
        // PollBackoff, told each answer's error, gives the actual pause.
        co_await sleepScaled(backoff.pause(poll < fastQueuePolls ? 1000ms : 5000ms));
        if (!self || !isLive(*run))
            co_return std::nullopt;
        // Checked after the pause, so no poll starts past the deadline.
        if (deadline.hasExpired())
            break;
        const auto status = co_await jenkins.getQueueStatusDetailed(queueId, pollTimeout);
        if (!self || !isLive(*run))
            co_return std::nullopt;
        backoff.record(status.error);
        if (status.ok()) {
            // A good answer first writes out any summary of earlier failed polls.
            appendLines(failures.flush());
            number = status.value.buildNumber;
            // An item still waiting leaves number empty, so polling goes on.
            cancelled = status.value.cancelled;
            continue;
        }
        // When the build lookup also finds nothing, the 404 is noted below like any other failed
        // poll.
        if (status.error.status == 404) {
            // Jenkins forgets a left queue item after a few minutes: find its build instead.
            const auto found = co_await jenkins.findBuildByQueueIdDetailed(r.jenkinsJobPath, queueId, pollTimeout);
            if (!self || !isLive(*run))
                co_return std::nullopt;
            if (found.ok() && found.value) {
                number = found.value;
                continue;
            }
        }
        appendLines(failures.note(status.error));
    }
    // Flushed once more so failures still pending at the deadline are reported.
    appendLines(failures.flush());

    if (cancelled) {
        fail(*run, QStringLiteral("[Jenkins] ERROR: queue item ") + queueId + QStringLiteral(" was cancelled."),
             QStringLiteral("Jenkins queue item cancelled"), DeploymentResult::Ending::QueueEnded);
        co_return std::nullopt;
    }
    if (!number) {
        // The reason names the last failed answer when polls failed.
        const QString reason =
            deadlineReason(QStringLiteral("Jenkins build did not start within 10 minutes"), failures);
        fail(*run, QStringLiteral("[Jenkins] ERROR: ") + reason + QStringLiteral("."), reason,
             DeploymentResult::Ending::QueueEnded);
        co_return std::nullopt;
    }
    // Kept on the run so verify, record and failureText name the build.
    run->buildNumber = number;
    appendLog(QStringLiteral("[Jenkins] Allocated Executor! Build #") + QString::number(*number) +
              QStringLiteral(" is running."));
    co_return number;
}

// Polls the build until it has a result or the build deadline passes; true for SUCCESS.
QCoro::Task<bool> DeploymentPipeline::followBuild(std::shared_ptr<Run> run, qint64 buildNumber)
{
    QPointer<DeploymentPipeline> self(this);
    const DeploymentRequest& r = run->request;
    const QString number = QString::number(buildNumber);
    appendLog(QStringLiteral("[Jenkins] Compiling artifacts and pushing container image..."));
    PollFailures failures(QStringLiteral("[Jenkins]"), QStringLiteral("read the state of build #") + number);
    const QDeadlineTimer deadline = scaledDeadline(buildDeadline);
    failures.reportEveryMinute(deadline, reportTo(run));
    PollBackoff backoff;

    std::optional<QString> result;
    for (int poll = 0; !result; ++poll) {
        // The first poll is immediate; later ones wait five seconds or more through the backoff.
        if (poll > 0) {
            co_await sleepScaled(backoff.pause(5000ms));
            if (!self || !isLive(*run))
                co_return false;
        }
        if (deadline.hasExpired())
            break;
        const auto status =
            co_await NativeJenkinsService::shared().getBuildStatusDetailed(r.jenkinsJobPath, buildNumber, pollTimeout);
        if (!self || !isLive(*run))
            co_return false;
        backoff.record(status.error);
        if (!status.ok()) {
            appendLines(failures.note(status.error));
            // A failed read is noted, and the next round pauses before trying again.
            continue;
        }
        appendLines(failures.flush());
        // A result counts only when the build has stopped building and the result is one of the
        // five final ones; a result reported while still building keeps polling.
        if (status.value && !status.value->building && status.value->result && isFinalResult(*status.value->result))
            result = status.value->result;
    }
    appendLines(failures.flush());

    // The deadline passed without a result: the build may still be running, and the run fails as
    // BuildFailed.
    if (!result) {
        const QString reason = deadlineReason(
            QStringLiteral("Jenkins build #") + number + QStringLiteral(" did not finish within 2 hours"), failures);
        fail(*run, QStringLiteral("[Jenkins] ERROR: ") + reason + QStringLiteral("."), reason,
             DeploymentResult::Ending::BuildFailed);
        co_return false;
    }
    if (*result != QLatin1String("SUCCESS")) {
        appendLog(QStringLiteral("[Jenkins] ERROR: Build #") + number + QStringLiteral(" finished with ") + *result +
                  QStringLiteral(". Last lines of its console:"));
        // The console tail is read before the failure is set, so its lines join the record while
        // the run is still live.
        co_await showConsoleTail(run, buildNumber);
        if (!self || !isLive(*run))
            co_return false;
        // Set directly rather than through fail, because the ERROR line is already written above.
        run->failure = QStringLiteral("Jenkins build #") + number + QLatin1Char(' ') + *result;
        run->failedAt = DeploymentResult::Ending::BuildFailed;
        co_return false;
    }
    appendLog(QStringLiteral("[Jenkins] Pod deployed successfully to ") + run->env +
              QStringLiteral(" Kubernetes namespace."));
    co_return true;
}

// The last lines of a failed build's console, read with bounded memory whatever its size.
QCoro::Task<> DeploymentPipeline::showConsoleTail(std::shared_ptr<Run> run, qint64 buildNumber)
{
    QPointer<DeploymentPipeline> self(this);
    const auto tail = co_await NativeJenkinsService::shared().getBuildConsoleTail(run->request.jenkinsJobPath,
                                                                                  buildNumber, consoleTailLines);
    if (!self || !isLive(*run))
        co_return;
    if (!tail.ok()) {
        appendLog(warning(QStringLiteral("Jenkins"), QStringLiteral("read the build console"), tail.error));
        co_return;
    }
    for (qsizetype i = 0; i < tail.value.lines.size(); ++i) {
        // When the tail was cut, its first line gets a leading ellipsis to show that earlier text
        // is missing.
        const QString start = (i == 0 && tail.value.cut) ? QString(QChar(0x2026)) : QString();
        appendLog(QStringLiteral("[Jenkins] | ") + start + tail.value.lines.at(i));
    }
}

// The first healthy answer of a few attempts wins; an address that is not one fails at once.
QCoro::Task<bool> DeploymentPipeline::probeHealth(std::shared_ptr<Run> run)
{
    QPointer<DeploymentPipeline> self(this);
    const DeploymentRequest& r = run->request;
    // No probe asked for, or no URL given: counts as healthy, and healthText stays N/A.
    if (!r.enableHealthProbe || r.healthCheckUrl.isEmpty())
        co_return true;
    // Checked before any request, so an address that is not http(s) fails at once without
    // attempts.
    if (!ProbeTransport::parseUrl(r.healthCheckUrl)) {
        run->healthText = QStringLiteral("🔴 invalid health URL");
        fail(*run, QStringLiteral("[HealthCheck] ERROR: the health URL is not an http(s) address: ") + r.healthCheckUrl,
             QStringLiteral("Health check failed: invalid health URL"), DeploymentResult::Ending::Unhealthy);
        co_return false;
    }
    appendLog(QStringLiteral("[HealthCheck] Probing Service Health at ") + r.healthCheckUrl + QStringLiteral("..."));
    HealthProbeResult probe;
    for (int attempt = 1; attempt <= healthAttempts; ++attempt) {
        probe = co_await HealthProbe::probe(r.healthCheckUrl);
        if (!self || !isLive(*run))
            co_return false;
        // The last attempt breaks before any pause, so no wait follows it.
        if (probe.healthy || attempt == healthAttempts)
            break;
        // A service that says how long to rest gets that rest (within reason) before the next
        // attempt; retrying earlier only prolongs a rate limit.
        std::chrono::milliseconds pause = healthPause;
        if (probe.retryAfter) {
            // A Retry-After shorter than healthPause is raised to it and a longer one than
            // longestHealthPause is cut to it; only that case adds "(the longest wait)" to the
            // line.
            pause = std::clamp<std::chrono::milliseconds>(*probe.retryAfter, healthPause, longestHealthPause);
            appendLog(
                QStringLiteral("[HealthCheck] Attempt %1 of %2: HTTP %3, Retry-After %4; waiting %5%6.")
                    .arg(attempt)
                    .arg(healthAttempts)
                    .arg(probe.statusCode.value_or(0))
                    .arg(PollFailures::durationText(*probe.retryAfter), PollFailures::durationText(pause),
                         *probe.retryAfter > longestHealthPause ? QStringLiteral(" (the longest wait)") : QString()));
        }
        co_await sleepScaled(pause);
        if (!self || !isLive(*run))
            co_return false;
    }
    if (probe.healthy) {
        appendLog(QStringLiteral("[HealthCheck] 🟢 HTTP 200 OK — Service verified healthy!"));
        run->healthText = QStringLiteral("🟢 HTTP 200 OK");
        co_return true;
    }
    // The detail is the HTTP status when an answer came, else the probe's error text.
    const QString detail =
        probe.statusCode ? QString(QStringLiteral("HTTP ") + QString::number(*probe.statusCode)) : probe.errorText;
    appendLog(QStringLiteral("[HealthCheck] 🟡 Health probe returned non-200 or timeout. Check network routing."));
    run->healthText = QStringLiteral("🔴 ") + detail;
    fail(*run,
         QStringLiteral("[HealthCheck] ERROR: service unhealthy after ") + QString::number(healthAttempts) +
             QStringLiteral(" attempts (") + detail + QStringLiteral(")."),
         QStringLiteral("Health check failed: ") + detail, DeploymentResult::Ending::Unhealthy);
    co_return false;
}

// The outcome told where the work is tracked: the final commit status and the Jira comment.
QCoro::Task<> DeploymentPipeline::verify(std::shared_ptr<Run> run, Outcome outcome)
{
    QPointer<DeploymentPipeline> self(this);
    const DeploymentRequest& r = run->request;
    // Only SUCCESS counts as success; every other status marks the commit FAILED.
    const bool success = outcome.status == kSuccess;

    // Without a known commit no final status is sent, matching markCommit, which sent none either.
    if (!run->commit.isEmpty()) {
        const QString state = success ? QStringLiteral("SUCCESSFUL") : QStringLiteral("FAILED");
        const auto marked =
            co_await NativeBitbucketService::shared().setCommitStatusDetailed(r.repositorySlug, run->commit, state);
        if (!self || !isLive(*run))
            co_return;
        if (!marked.ok())
            appendLog(warning(QStringLiteral("Bitbucket"), QStringLiteral("set the commit status to ") + state,
                              marked.error));
    }

    if (r.jiraIssueKey.isEmpty())
        co_return;
    // A failure line goes through failureText, so the build is named once.
    const QString statusLine = success ? QString(QStringLiteral("• Status: SUCCESSFUL (") +
                                                 RecordStep::buildText(run->buildNumber) + QStringLiteral(")"))
                                       : QString(QStringLiteral("• Status: FAILED (") +
                                                 failureText(outcome.reason, run->buildNumber) + QStringLiteral(")"));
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
        co_await NativeJiraService::shared().addCommentDetailed(r.jiraIssueKey, comment.join(QLatin1Char('\n')));
    if (!self || !isLive(*run))
        co_return;
    if (!commented.ok())
        appendLog(warning(QStringLiteral("Jira"), QStringLiteral("post the verification comment"), commented.error));
}

QCoro::Task<> DeploymentPipeline::finishStopped(std::shared_ptr<Run> run)
{
    QPointer<DeploymentPipeline> self(this);
    const DeploymentRequest& r = run->request;
    if (!run->commit.isEmpty()) {
        const auto marked = co_await NativeBitbucketService::shared().setCommitStatusDetailed(
            r.repositorySlug, run->commit, QStringLiteral("STOPPED"), stopTimeout);
        // Only the pipeline's existence is checked: the run is stopping, so isLive would always be
        // false here.
        if (!self)
            co_return;
        if (!marked.ok())
            appendLog(
                warning(QStringLiteral("Bitbucket"), QStringLiteral("set the commit status to STOPPED"), marked.error));
    }
    // Named, not a temporary in the co_await: g++ 12 may destroy such a temporary too early.
    const Outcome stopped{kAborted, QStringLiteral("Stopped by operator"), DeploymentResult::Ending::Stopped};
    // record's own guard returns at once if the run already ended or is being recorded.
    co_await record(run, stopped);
}

// Writes the run's record and ends the run: the saved-record line (or why it was not saved),
// the final line, the alert, and the signals. The outcome stays what the services said.
QCoro::Task<> DeploymentPipeline::record(std::shared_ptr<Run> run, Outcome outcome)
{
    QPointer<DeploymentPipeline> self(this);
    // Runs once per run: a second call, or one for a run that is no longer current, returns at
    // once.
    if (run->recording || m_run != run)
        co_return;
    // From here stop() is refused and appendLog stops adding lines to the record being written.
    run->recording = true;
    const DeploymentRequest& r = run->request;
    const qint64 elapsed = run->elapsedSeconds();
    const RecordStep::Ending ending{outcome.status, outcome.reason, run->commit, run->buildNumber,
                                    qMax<qint64>(1, elapsed)};
    const RecordStep::Written written = co_await run->record.write(ending);
    // Only the pipeline's existence matters after the write; the run must still be ended even
    // though it is recording.
    if (!self)
        co_return;
    const bool saved = written.recordId.has_value();
    const QString& saveError = written.error;

    QString unsaved;
    if (saved) {
        appendLog(QStringLiteral("[Velm] Saved deployment record #") + QString::number(*written.recordId) +
                  QStringLiteral(" to local store ") + written.ledgerFile + QLatin1Char('.'));
    } else {
        appendLog(QStringLiteral("[Velm] ERROR: the deployment record could not be saved (") + saveError +
                  QStringLiteral(")"));
        unsaved = QStringLiteral(" The deployment record could not be saved (") + saveError + QStringLiteral(").");
    }

    // "no build" when the run never got a build number.
    const QString build = run->buildNumber ? QString::number(*run->buildNumber) : QStringLiteral("no build");
    if (outcome.status == kSuccess) {
        appendLog(QStringLiteral("=== ORCHESTRATION COMPLETED SUCCESSFULLY (#") + build + QStringLiteral(") ==="));
        alert(QStringLiteral("Deployment Successful! (#") + build + QStringLiteral(")"),
              r.projectName + QStringLiteral(" deployed to ") + run->env + QStringLiteral(" in ") +
                  QString::number(elapsed) + QStringLiteral("s.") + unsaved);
    } else if (outcome.status == kAborted) {
        appendLog(QStringLiteral("=== ORCHESTRATION ABORTED (") + outcome.reason + QStringLiteral(") ==="));
        // A stopped run alerts only when its record could not be saved.
        if (!saved)
            alert(QStringLiteral("Deployment Stopped"), r.projectName + QLatin1Char(':') + unsaved);
    } else {
        appendLog(QStringLiteral("=== ORCHESTRATION FAILED (") + outcome.reason + QStringLiteral(") ==="));
        alert(QStringLiteral("Deployment Failed"), r.projectName + QStringLiteral(": ") + outcome.reason + unsaved);
    }

    DeploymentResult result;
    result.ending = outcome.ending;
    result.status = outcome.status;
    result.reason = outcome.reason;
    result.buildNumber = run->buildNumber;
    // The result keeps the recorded duration, at least 1 second, while the success alert shows the
    // raw elapsed seconds, which can be 0.
    result.durationSeconds = ending.durationSeconds;
    result.recordId = written.recordId;
    result.recordError = saveError;
    m_lastResult = result;

    // What the team view knows of this job is out of date now.
    TeamView::shared().runEnded(r.jenkinsJobPath);

    const bool stopping = run->stopping;
    // m_run is cleared before the signals, so their slots see no run and may start another.
    m_run.reset();
    // stoppingChanged(false) is emitted only for a run that had been stopping.
    if (stopping)
        emit stoppingChanged(false);
    emit deployingChanged(false);
    emit runFinished(outcome.status);
}
