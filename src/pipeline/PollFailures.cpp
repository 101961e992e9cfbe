/*
 * Collapses a poll's repeated failures into console lines. note() speaks the first failure of each
 * kind and counts its repeats, and flush() sums those repeats up. An optional QTimer writes how
 * the wait stands while failures go on. A kind is the error text alone; m_failedTries and
 * m_lastError keep counting across kinds and flushes for the object's whole life.
 */
#include "pipeline/PollFailures.h"

#include "platform/Waits.h"

#include <QTimer>

#include <algorithm>

PollFailures::PollFailures(QString source, QString action)
    : m_source(std::move(source))
    , m_action(std::move(action))
{
    // standing() reports the time waited as counted from construction.
    m_waited.start();
}

PollFailures::~PollFailures() = default;

QStringList PollFailures::note(const ServiceError& error)
{
    m_lastError = error.text;
    ++m_failedTries;
    // A repeat of the running kind is only counted. After flush() m_count is 0, so the next
    // failure is spoken again even if its text matches.
    if (m_count > 0 && error.text == m_kind) {
        ++m_count;
        return {};
    }
    // A new kind first closes the old one, so its summary line comes before the new warning.
    QStringList lines = flush();
    m_kind = error.text;
    m_count = 1;
    lines << m_source + QStringLiteral(" WARNING: could not ") + m_action + QStringLiteral(" (") + error.text +
                 QStringLiteral("); trying again.");
    restartReports();
    return lines;
}

QStringList PollFailures::flush()
{
    const int repeats = m_count;
    const QString kind = m_kind;
    m_count = 0;
    m_kind.clear();
    // A kind seen once already had its line from note(), so only two or more give a summary, such
    // as "... 3 times in a row.".
    if (repeats < 2)
        return {};
    return {m_source + QStringLiteral(" WARNING: could not ") + m_action + QStringLiteral(" (") + kind +
            QStringLiteral(") %1 times in a row.").arg(repeats)};
}

QString PollFailures::standing(std::chrono::milliseconds waited, std::chrono::milliseconds left) const
{
    const QString tries =
        m_failedTries == 1 ? QStringLiteral("1 try failed") : QStringLiteral("%1 tries failed").arg(m_failedTries);
    return m_source + QStringLiteral(" Still waiting to ") + m_action + QStringLiteral(": ") + durationText(waited) +
           QStringLiteral(" so far, ") + tries + QStringLiteral(" (last: ") + m_lastError + QStringLiteral("), ") +
           durationText(left) + QStringLiteral(" left.");
}

void PollFailures::reportEveryMinute(QDeadlineTimer deadline, std::function<void(const QString&)> write)
{
    m_deadline = deadline;
    m_write = std::move(write);
    m_reports = std::make_unique<QTimer>();
    m_reports->setInterval(Waits::scaled(reportInterval));
    QObject::connect(m_reports.get(), &QTimer::timeout, m_reports.get(), [this] { report(); });
}

void PollFailures::restartReports()
{
    // The minute counts from the newest line about the failures.
    if (m_reports)
        m_reports->start();
}

void PollFailures::report()
{
    // Once polls succeed (flush clears the kind) or the deadline passes, the timer stops. The next
    // new-kind failure restarts it through note().
    if (!isFailing() || m_deadline.hasExpired()) {
        m_reports->stop();
        return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline.remainingTimeAsDuration());
    m_write(standing(std::chrono::milliseconds(m_waited.elapsed()), left));
}

QString PollFailures::durationText(std::chrono::milliseconds duration)
{
    // Whole seconds, floored and never negative: 76000 ms gives "1 min 16 s", and 7080000 ms gives
    // "1 h 58 min".
    const qint64 seconds = std::max<qint64>(0, duration.count() / 1000);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    if (hours > 0)
        return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes);
    if (minutes > 0)
        return QStringLiteral("%1 min %2 s").arg(minutes).arg(seconds % 60);
    return QStringLiteral("%1 s").arg(seconds);
}
