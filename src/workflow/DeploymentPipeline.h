#pragma once

#include "workflow/DeploymentRequest.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class QTimer;

// The process-wide deployment pipeline. It owns the workflow console and the running run, so
// a run outlives the workflow screen that started it (the screen is rebuilt on every tab
// switch) and a rebuilt screen shows the running run's console, timer and state.
//
// A run: mark the commit in progress, move and comment the Jira issue, trigger the Jenkins job,
// follow its queue item to a build, follow the build to its result, probe the service's
// health, then record the outcome (SUCCESS, FAILED or ABORTED) everywhere: commit status, Jira
// comment, ledger, console and a desktop alert.
class DeploymentPipeline : public QObject
{
    Q_OBJECT

public:
    // Follow-up pacing. The waits go through Waits (tests scale them down); the bounds are
    // counted in polls so they scale with them.
    static constexpr int fastQueuePolls = 8;      // one second apart
    static constexpr int maxQueuePolls = 8 + 119; // then every 5 s: about ten minutes in all
    static constexpr int maxBuildPolls = 2 * 720; // every 5 s: two hours
    static constexpr int healthAttempts = 5;      // 3 s apart
    static constexpr int consoleTailLines = 30;

    static DeploymentPipeline& shared();

    explicit DeploymentPipeline(QObject* parent = nullptr);
    ~DeploymentPipeline() override;

    // The console: every line written by a run, the probes and the workflow screen.
    const QStringList& logs() const { return m_logs; }
    void appendLog(const QString& line);
    // Back to the three start lines (a freshly built screen does this when no run is going).
    void resetConsole();
    static QStringList startLines();

    bool isDeploying() const { return m_run != nullptr; }
    // The target of the running run, as it was when the run started.
    std::optional<DeploymentRequest> runningRequest() const;
    qint64 elapsedSeconds() const { return m_elapsedSeconds; }

    // Starts a run for `request`; false (and nothing happens) while another run is going.
    bool start(const DeploymentRequest& request);
    // Stops waiting for the running run: it ends at once as "ABORTED". The Jenkins build and
    // the remote statuses are left as they are.
    void stop();

signals:
    void logAppended(const QString& line);
    void consoleReset();
    void deployingChanged(bool deploying);
    void elapsedSecondsChanged(qint64 seconds);
    // A run ended and was recorded; `status` is "SUCCESS", "FAILED" or "ABORTED".
    void runFinished(const QString& status);

private:
    struct Run;

    QCoro::Task<> execute(std::shared_ptr<Run> run);
    // Ends `run` (once): records it and writes its outcome everywhere.
    QCoro::Task<> finish(std::shared_ptr<Run> run, QString status, QString reason);
    QCoro::Task<> recordAndClose(std::shared_ptr<Run> run, QString status, QString reason);
    bool isCurrent(const Run& run) const { return m_run.get() == &run; }

    QStringList m_logs;
    qint64 m_elapsedSeconds = 0;
    QTimer* m_ticker = nullptr;
    std::shared_ptr<Run> m_run;
};
