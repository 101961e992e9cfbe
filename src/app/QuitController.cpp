/*
 * Stops a deployment run once and holds every caller's continuation until the run reports it has
 * finished or the deadline timer fires, whichever comes first. Both triggers lead to finish(),
 * which cancels the other and runs the queued continuations in order. stopRunAndQuit is one such
 * caller, and the quitRequested it queues is emitted only once.
 */
#include "app/QuitController.h"

#include "pipeline/DeploymentPipeline.h"

#include <QTimer>

#include <utility>

QuitController::QuitController(DeploymentPipeline& pipeline, QObject* parent)
    : QObject(parent)
    , m_pipeline(pipeline)
    , m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    m_deadline->setTimerType(Qt::PreciseTimer);
    connect(m_deadline, &QTimer::timeout, this, &QuitController::finish);
}

void QuitController::stopRunAndQuit()
{
    // A second request while quitting would queue a second quitRequested.
    if (m_quitting)
        return;
    m_quitting = true;
    stopRunThen([this] { emit quitRequested(); });
}

void QuitController::stopRunThen(std::function<void()> next)
{
    // The queue is checked as well, so a caller that comes while a stop is still settling waits
    // with the rest, even if the pipeline has already stopped deploying.
    if (m_waiting.empty() && !m_pipeline.isDeploying()) {
        next();
        return;
    }
    m_waiting.push_back(std::move(next));
    if (m_waiting.size() > 1)
        return; // the run is being stopped already
    // Listen before stopping: the run may finish while stop() still runs.
    connect(&m_pipeline, &DeploymentPipeline::runFinished, this, &QuitController::finish, Qt::UniqueConnection);
    m_deadline->start(StopDeadline);
    m_pipeline.stop();
}

void QuitController::finish()
{
    // Cancelling the timer and dropping the connection keeps whichever trigger comes second from
    // running finish again.
    m_deadline->stop();
    disconnect(&m_pipeline, &DeploymentPipeline::runFinished, this, &QuitController::finish);
    // The queue is emptied before anything runs, so a continuation that calls stopRunThen starts a
    // new queue instead of being run twice.
    const std::vector<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void()>& next : waiting)
        next();
}
