#pragma once

#include "workflow/DeploymentRequest.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QTimer;

// The process-wide deployment pipeline. It owns the workflow console and the running run, so
// a run outlives the workflow screen that started it (the screen is rebuilt on every tab
// switch) and a rebuilt screen shows the running run's console, timer and state.
class DeploymentPipeline : public QObject
{
    Q_OBJECT

public:
    static DeploymentPipeline& shared();

    explicit DeploymentPipeline(QObject* parent = nullptr);
    ~DeploymentPipeline() override;

    // The console: every line written by a run, the probes and the workflow screen.
    const QStringList& logs() const { return m_logs; }
    void appendLog(const QString& line);
    // Back to the three start lines (a freshly built screen does this when no run is going).
    void resetConsole();
    static QStringList startLines();

    bool isDeploying() const { return m_isDeploying; }
    qint64 elapsedSeconds() const { return m_elapsedSeconds; }

    // Starts a run for `request`; false (and nothing happens) while another run is going.
    bool start(const DeploymentRequest& request);
    // Stops waiting for the running run: it ends as "ABORTED". The Jenkins build is not touched.
    void stop();

signals:
    void logAppended(const QString& line);
    void consoleReset();
    void deployingChanged(bool deploying);
    void elapsedSecondsChanged(qint64 seconds);
    // A run ended and was recorded; `status` is "SUCCESS", "FAILED" or "ABORTED".
    void runFinished(const QString& status);

private:
    void setDeploying(bool deploying);

    QStringList m_logs;
    bool m_isDeploying = false;
    qint64 m_elapsedSeconds = 0;
    QTimer* m_ticker = nullptr;
};
