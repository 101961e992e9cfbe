#include "pipeline/PollFailures.h"

PollFailures::PollFailures(QString source, QString action)
    : m_source(std::move(source))
    , m_action(std::move(action))
{}

QStringList PollFailures::note(const ServiceError& error)
{
    m_lastError = error.text;
    if (m_count > 0 && error.text == m_kind) {
        ++m_count;
        return {};
    }
    QStringList lines = flush();
    m_kind = error.text;
    m_count = 1;
    lines << m_source + QStringLiteral(" WARNING: could not ") + m_action + QStringLiteral(" (") + error.text +
                 QStringLiteral("); trying again.");
    return lines;
}

QStringList PollFailures::flush()
{
    const int repeats = m_count;
    const QString kind = m_kind;
    m_count = 0;
    m_kind.clear();
    if (repeats < 2)
        return {};
    return {m_source + QStringLiteral(" WARNING: could not ") + m_action + QStringLiteral(" (") + kind +
            QStringLiteral(") %1 times in a row.").arg(repeats)};
}
