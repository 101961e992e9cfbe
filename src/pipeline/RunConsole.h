#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class DeploymentPipeline;
class QTimer;

// A reader's console of deployment runs: the lines a pipeline emits, kept to a bounded number so
// a reader that comes late (a rebuilt screen) replays them, and the running run's seconds. The
// window keeps one for all its Workflow screens; the command line has one of its own.
class RunConsole : public QObject
{
    Q_OBJECT

public:
    // The console keeps at most this many lines; older ones are dropped in batches.
    static constexpr qsizetype maxLines = 5000;
    static constexpr qsizetype dropBatch = 1000;

    // The lines the window's console starts with.
    static QStringList startLines();

    // A console that starts with `startLines` and follows no pipeline yet.
    explicit RunConsole(QStringList startLines = {}, QObject* parent = nullptr);
    ~RunConsole() override;

    // Takes `pipeline`'s lines from now on and counts the seconds of each of its runs.
    void follow(DeploymentPipeline& pipeline);

    const QStringList& lines() const { return m_lines; }
    // Keeps `line` and tells lineAppended(); when that passes maxLines, the oldest lines go and
    // reset() follows.
    void append(const QString& line);
    // Back to the start lines, unless the followed pipeline is deploying: a running run keeps
    // its console.
    void restart();

    // Seconds of the followed pipeline's running run, or of its last one once it ended.
    qint64 elapsedSeconds() const { return m_elapsedSeconds; }

signals:
    // Every line, as it arrives.
    void lineAppended(const QString& line);
    // The lines changed otherwise (the oldest dropped, or the start lines again): read lines() anew.
    void reset();
    void elapsedSecondsChanged(qint64 seconds);

private:
    void onDeployingChanged(bool deploying);

    QStringList m_startLines;
    QStringList m_lines;
    QPointer<DeploymentPipeline> m_pipeline;
    qint64 m_elapsedSeconds = 0;
    QTimer* m_ticker = nullptr;
};
