#pragma once

#include "pipeline/DeploymentRequest.h"
#include "pipeline/DeploymentResult.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DeploymentAlerts;

// The process-wide deployment pipeline. It owns the running run, so a run outlives the workflow
// screen that started it (the screen is rebuilt on every tab switch). It keeps no console: it
// emits each line of a run, and its readers (the window's and the command line's RunConsole)
// keep what they show. It needs no widgets: desktop alerts go through the DeploymentAlerts the
// window installs.
//
// A run, one step after the other: mark the commit in progress (resolving a ref to its commit
// first; a ref Bitbucket does not know ends the run at once), move the Jira issue into progress
// and comment on it, trigger the Jenkins job, follow its queue item to a build, follow the build
// to its result, probe the service's health, verify (final commit status and Jira comment), and
// record the outcome (SUCCESS, FAILED or ABORTED) in the ledger, the console and a desktop alert.
class DeploymentPipeline : public QObject
{
    Q_OBJECT

public:
    // Pacing. Waits and deadlines go through Waits (tests scale them down); the deadlines are
    // wall-clock bounds, and every poll has a short timeout of its own.
    static constexpr int fastQueuePolls = 8; // one second apart, then every five seconds
    static constexpr std::chrono::minutes queueDeadline{10};
    static constexpr std::chrono::hours buildDeadline{2};
    static constexpr std::chrono::seconds pollTimeout{15};
    static constexpr std::chrono::seconds stopTimeout{5}; // the STOPPED commit status on Stop
    static constexpr int healthAttempts = 5;
    // Between health attempts; a 429 or 503 with Retry-After gets what it asks, up to the longest.
    static constexpr std::chrono::milliseconds healthPause{3000};
    static constexpr std::chrono::seconds longestHealthPause{60};
    static constexpr int consoleTailLines = 30;
    // The most a run waits, before its first step, to say what its target runs now.
    static constexpr std::chrono::seconds preflightTimeout{3};

    static DeploymentPipeline& shared();

    explicit DeploymentPipeline(QObject* parent = nullptr);
    ~DeploymentPipeline() override;

    // Where desktop alerts go; none by default.
    void setAlerts(std::shared_ptr<DeploymentAlerts> alerts);

    // True from start() until runFinished() (a stopping run is still deploying).
    bool isDeploying() const { return m_run != nullptr; }
    bool isStopping() const;
    // The running run's target, as taken when it started.
    std::optional<DeploymentRequest> runningRequest() const;
    // How the last finished run ended; set before runFinished() is emitted.
    std::optional<DeploymentResult> lastResult() const { return m_lastResult; }

    // Starts a run for `request`; false (and nothing happens) while another run is going.
    bool start(const DeploymentRequest& request);
    // Ends the running run (the Stop button, quitting, SIGTERM): it stops waiting, sets the
    // commit status to STOPPED (bounded by stopTimeout), records the run as ABORTED and emits
    // runFinished("ABORTED"). The Jenkins build itself is left alone.
    void stop();

signals:
    // A line of the running run, cut to a readable length.
    void logAppended(const QString& line);
    void deployingChanged(bool deploying);
    void stoppingChanged(bool stopping);
    // A run ended and its record was attempted; `status` is "SUCCESS", "FAILED" or "ABORTED".
    void runFinished(const QString& status);

private:
    struct Run;
    struct Outcome
    {
        QString status;
        QString reason;
        DeploymentResult::Ending ending = DeploymentResult::Ending::Succeeded;
    };
    // What the trigger leaves to follow: a queue item, or (when the trigger timed out and the
    // job's newest build started since) the build itself.
    struct Dispatch
    {
        std::optional<QString> queueId;
        std::optional<qint64> buildNumber;
    };

    QCoro::Task<> execute(std::shared_ptr<Run> run);
    // What the target environment runs now per the team's Jenkins builds (TeamView), one line.
    QCoro::Task<> preflight(std::shared_ptr<Run> run);
    // The steps of a run. Each hands on what the next needs; a step that ends the run sets its
    // failure and hands on nothing.
    QCoro::Task<QString> markCommit(std::shared_ptr<Run> run);
    QCoro::Task<> moveIssue(std::shared_ptr<Run> run);
    QCoro::Task<std::optional<Dispatch>> trigger(std::shared_ptr<Run> run);
    QCoro::Task<std::optional<Dispatch>> recoverTimedOutTrigger(std::shared_ptr<Run> run);
    QCoro::Task<std::optional<qint64>> followQueue(std::shared_ptr<Run> run, Dispatch dispatch);
    QCoro::Task<bool> followBuild(std::shared_ptr<Run> run, qint64 buildNumber);
    QCoro::Task<> showConsoleTail(std::shared_ptr<Run> run, qint64 buildNumber);
    QCoro::Task<bool> probeHealth(std::shared_ptr<Run> run);
    QCoro::Task<> verify(std::shared_ptr<Run> run, Outcome outcome);
    QCoro::Task<> record(std::shared_ptr<Run> run, Outcome outcome);
    // Stop's own ending: the STOPPED commit status, then the ABORTED record.
    QCoro::Task<> finishStopped(std::shared_ptr<Run> run);

    // True while `run` is the running run and nobody stopped it.
    bool isLive(const Run& run) const;
    void fail(Run& run, const QString& line, const QString& reason, DeploymentResult::Ending ending);
    // Where a wait's timed reports go: the console, while `run` is live.
    std::function<void(const QString&)> reportTo(const std::shared_ptr<Run>& run);
    void alert(const QString& title, const QString& body);
    // Emits a line, which also goes into the run's record until its outcome is final.
    void appendLog(const QString& line);
    void appendLines(const QStringList& lines);

    std::shared_ptr<Run> m_run;
    std::shared_ptr<DeploymentAlerts> m_alerts;
    std::optional<DeploymentResult> m_lastResult;
};
