#pragma once

#include "model/JenkinsItem.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class CancellableWait;
class ConsoleModel;

// The live console of the Jenkins screen: the log of a job's newest build. Only the end of the log
// is read where Jenkins can send it (its last few megabytes), else the whole log streams in and
// only its end is kept, whatever its size; while the build runs, its new lines are read on from
// where the last read ended (Jenkins' X-Text-Size) until Jenkins says the log is complete, so no
// byte is shown twice or lost. Splitting, cutting and classifying the lines happen on a worker
// thread: the lines model receives them ready, already kept to KeptCharacters. Owned through
// std::shared_ptr; each opening (and Refresh) is numbered and ends the reading of the one before.
class JenkinsConsoleState : public QObject, public std::enable_shared_from_this<JenkinsConsoleState>
{
    Q_OBJECT

public:
    enum class Phase {
        Closed,
        Loading,   // finding the newest build
        Reading,   // the log streams in
        Following, // the build runs: its new lines are read as they come
        Finished,  // the log is complete and its end has been read
        NoBuilds,  // the job has no build, or its log is empty
        Failed,    // the log could not be read (failureText() says why)
    };

    static const QString LoadingText;  // "Loading console output from Jenkins..."
    static const QString NoOutputText; // "No logs available or build has not produced output yet."

    // The most text kept (and the most bytes of a log's end read): older lines go once the log
    // passes this, so a huge log costs no more.
    static constexpr qsizetype KeptCharacters = 4 * 1024 * 1024;
    // How often a running build's log is read again, and how long it is followed at most.
    static constexpr std::chrono::milliseconds FollowInterval{2000};
    static constexpr std::chrono::minutes FollowLimit{120};

    // One answer's lines, made on a worker thread for the lines model.
    struct Piece;

    static std::shared_ptr<JenkinsConsoleState> create();
    ~JenkinsConsoleState() override;

    const std::optional<JenkinsItem>& selectedJobForConsole() const { return m_job; }
    bool isOpen() const { return m_job.has_value(); }
    Phase phase() const { return m_phase; }
    bool isLive() const { return m_phase == Phase::Following; }
    // The lines kept, in order (at most KeptCharacters of them).
    ConsoleModel* lines() const { return m_lines.get(); }
    // The text shown where there are no lines yet: loading or no output; nothing after a failure.
    QString placeholderText() const;
    // Why the log could not be read (or read on), with what helps; empty otherwise. Shown once,
    // apart from the log: placeholderText() never repeats it.
    QString failureText() const { return m_failureText; }
    std::optional<qint64> buildNumber() const { return m_buildNumber; }
    // The log's size as Jenkins last reported it, and the bytes received by the read now streaming.
    qint64 logBytes() const { return m_logBytes; }
    qint64 streamedBytes() const { return m_streamedBytes; }
    // Whether the start of the log is not shown (only its end is kept).
    bool isCut() const { return m_cut; }
    // The whole log in the browser; empty before a build is known.
    QString fullLogUrl() const;

    void openConsole(const JenkinsItem& job);
    // Reads the newest build's log again from its start.
    void refresh();
    void close();

signals:
    // The phase, the texts or the counts changed (the lines report their own changes).
    void changed();

private:
    JenkinsConsoleState();
    void start();
    QCoro::Task<> follow(JenkinsItem job, quint64 reading, std::shared_ptr<CancellableWait> wait);
    void show(Piece piece);
    void fail(const QString& text);
    void setProgress(quint64 reading, qint64 bytes);

    std::optional<JenkinsItem> m_job;
    std::unique_ptr<ConsoleModel> m_lines;
    Phase m_phase = Phase::Closed;
    QString m_failureText;
    std::optional<qint64> m_buildNumber;
    qint64 m_logBytes = 0;
    qint64 m_streamedBytes = 0;
    bool m_cut = false;
    quint64 m_reading = 0;
    std::shared_ptr<CancellableWait> m_wait; // the reading's wait between reads
};
