#include "workflow/DeploymentPipeline.h"

#include <QTimer>

DeploymentPipeline& DeploymentPipeline::shared()
{
    static DeploymentPipeline* instance = new DeploymentPipeline();
    return *instance;
}

DeploymentPipeline::DeploymentPipeline(QObject* parent)
    : QObject(parent)
    , m_logs(startLines())
    , m_ticker(new QTimer(this))
{
}

DeploymentPipeline::~DeploymentPipeline() = default;

QStringList DeploymentPipeline::startLines()
{
    return {QStringLiteral("> Workflow orchestrator engine initialized."),
            QStringLiteral("> Standalone native architecture loaded: zero external runtime dependencies."),
            QStringLiteral("> Ready for live end-to-end multi-platform dispatch.")};
}

void DeploymentPipeline::appendLog(const QString& line)
{
    m_logs.append(line);
    emit logAppended(line);
}

void DeploymentPipeline::resetConsole()
{
    if (m_isDeploying)
        return;
    m_logs = startLines();
    emit consoleReset();
}

void DeploymentPipeline::setDeploying(bool deploying)
{
    if (m_isDeploying == deploying)
        return;
    m_isDeploying = deploying;
    emit deployingChanged(deploying);
}

// The run itself is being written; until it lands a start only writes the run's first line.
bool DeploymentPipeline::start(const DeploymentRequest& request)
{
    if (m_isDeploying)
        return false;
    appendLog(QStringLiteral("[Velm] Target Environment: ") + request.environment.toUpper() + QStringLiteral(" Zone"));
    return true;
}

void DeploymentPipeline::stop() {}
