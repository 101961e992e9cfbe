#include "app/QuitController.h"

#include "pipeline/DeploymentPipeline.h"

#include <QTimer>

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
    if (m_quitting)
        return;
    m_quitting = true;
    if (!m_pipeline.isDeploying()) {
        finish();
        return;
    }
    // Listen before stopping: the run may finish while stop() still runs.
    connect(&m_pipeline, &DeploymentPipeline::runFinished, this, &QuitController::finish);
    m_deadline->start(StopDeadline);
    m_pipeline.stop();
}

void QuitController::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline->stop();
    emit quitRequested();
}
