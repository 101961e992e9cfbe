#pragma once

#include "connectors/ServiceError.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

// The failures of a repeated poll, told once per kind instead of once per poll: the first
// failure of a kind gives a line at once; repeats are counted and summed up in one line when
// another kind follows, a poll succeeds again, or polling ends.
//
// Told once per kind, a poll that fails the same way for ten minutes would leave the console
// silent after its first line; with reportEveryMinute() a line follows at least every minute
// while the polls keep failing, saying how the wait stands.
class PollFailures
{
public:
    static constexpr std::chrono::minutes reportInterval{1};

    // `source` is the console prefix ("[Jenkins]"), `action` what failed ("read queue item 4711").
    // The wait is taken to start now.
    PollFailures(QString source, QString action);
    ~PollFailures();
    PollFailures(const PollFailures&) = delete;
    PollFailures& operator=(const PollFailures&) = delete;

    // The lines to write now for `error` (none for a repeat).
    QStringList note(const ServiceError& error);
    // The summary of repeats not told yet, if any; starts over.
    QStringList flush();

    // The last failure's text, empty when none happened.
    QString lastError() const { return m_lastError; }
    // True from a failure until a poll succeeds (or flush()).
    bool isFailing() const { return m_count > 0; }
    // Every failure since the wait started, whatever its kind.
    int failedTries() const { return m_failedTries; }

    // How the wait stands: "<source> Still waiting to <action>: 1 min 16 s so far, 4 tries failed
    // (last: <error>), 8 min 44 s left."
    QString standing(std::chrono::milliseconds waited, std::chrono::milliseconds left) const;

    // While the polls keep failing, `write` gets standing() a minute (Waits-scaled) after the
    // last line about them, and every minute after that, until `deadline`. The timer belongs to
    // this object and ends with it.
    void reportEveryMinute(QDeadlineTimer deadline, std::function<void(const QString&)> write);

    // "45 s", "1 min 16 s", "1 h 58 min".
    static QString durationText(std::chrono::milliseconds duration);

private:
    void report();
    void restartReports();

    QString m_source;
    QString m_action;
    QString m_kind;
    int m_count = 0;
    int m_failedTries = 0;
    QString m_lastError;
    QElapsedTimer m_waited;
    QDeadlineTimer m_deadline;
    std::function<void(const QString&)> m_write;
    std::unique_ptr<QTimer> m_reports;
};
