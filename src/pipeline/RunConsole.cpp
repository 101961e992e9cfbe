/*
 * Keeps a bounded, replayable list of console lines and a seconds counter for the followed
 * pipeline's runs. follow() sends the pipeline's lines to append() and its deploying flag to the
 * ticker. The counter restarts from zero when a run begins.
 */
#include "pipeline/RunConsole.h"

#include "pipeline/DeploymentPipeline.h"

#include <QTimer>

QStringList RunConsole::startLines()
{
    return {QStringLiteral("> Workflow orchestrator engine initialized."),
            QStringLiteral("> Standalone native architecture loaded: zero external runtime dependencies."),
            QStringLiteral("> Ready for live end-to-end multi-platform dispatch.")};
}

RunConsole::RunConsole(QStringList startLines, QObject* parent)
    : QObject(parent)
    , m_startLines(std::move(startLines))
    , m_lines(m_startLines)
    , m_ticker(new QTimer(this))
{
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, [this] {
        ++m_elapsedSeconds;
        emit elapsedSecondsChanged(m_elapsedSeconds);
    });
}

RunConsole::~RunConsole() = default;

void RunConsole::follow(DeploymentPipeline& pipeline)
{
    // Only one pipeline is followed; the old one's connections go first so no line arrives twice.
    if (m_pipeline)
        disconnect(m_pipeline, nullptr, this, nullptr);
    m_pipeline = &pipeline;
    connect(&pipeline, &DeploymentPipeline::logAppended, this, &RunConsole::append);
    connect(&pipeline, &DeploymentPipeline::deployingChanged, this, &RunConsole::onDeployingChanged);
}

void RunConsole::append(const QString& line)
{
    m_lines.append(line);
    emit lineAppended(line);
    // Passing 5000 trims back to 4000 lines, so the next reset comes a thousand appends later.
    if (m_lines.size() > maxLines) {
        // Dropped in batches, so readers reload once per thousand lines, not once per line.
        m_lines.remove(0, m_lines.size() - (maxLines - dropBatch));
        emit reset();
    }
}

void RunConsole::restart()
{
    if (m_pipeline && m_pipeline->isDeploying())
        return;
    m_lines = m_startLines;
    emit reset();
}

void RunConsole::onDeployingChanged(bool deploying)
{
    // Stopping keeps the count, so elapsedSeconds shows the ended run's time until the next run
    // starts.
    if (!deploying) {
        m_ticker->stop();
        return;
    }
    m_elapsedSeconds = 0;
    emit elapsedSecondsChanged(0);
    m_ticker->start();
}
