#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

class DeploymentPipeline;
class QTimer;

// Leaves the application without abandoning a deployment run half-way: with a run going, it
// stops the run the way the Stop button does and asks to quit once the run has finished
// recording its outcome, or when a short wall-clock deadline has passed, whichever comes first.
class QuitController : public QObject
{
    Q_OBJECT

public:
    // How long a stopped run may take to record its outcome before the application leaves anyway:
    // the STOPPED commit status has its own bound, the ledger write a few seconds more. A safety
    // bound, not a product wait, so the test hook does not shorten it.
    static constexpr std::chrono::milliseconds StopDeadline{10000};

    explicit QuitController(DeploymentPipeline& pipeline, QObject* parent = nullptr);

    // True once quitting has begun (a stopped run is still finishing).
    bool isQuitting() const { return m_quitting; }
    // Stops a running run and quits when it has finished; quits at once without a run.
    void stopRunAndQuit();
    // Stops a running run the same way and calls `next` once it has finished (or the deadline
    // passed); calls it at once without a run. What a relaunch for an update goes through.
    void stopRunThen(std::function<void()> next);

signals:
    // Time to leave the event loop; emitted once.
    void quitRequested();

private:
    void finish();

    DeploymentPipeline& m_pipeline;
    QTimer* m_deadline = nullptr;
    bool m_quitting = false;
    std::vector<std::function<void()>> m_waiting;
};
