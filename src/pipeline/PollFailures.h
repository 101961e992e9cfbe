#pragma once

#include "connectors/ServiceError.h"

#include <QString>
#include <QStringList>

// The failures of a repeated poll, told once per kind instead of once per poll: the first
// failure of a kind gives a line at once; repeats are counted and summed up in one line when
// another kind follows, a poll succeeds again, or polling ends.
class PollFailures
{
public:
    // `source` is the console prefix ("[Jenkins]"), `action` what failed ("read queue item 4711").
    PollFailures(QString source, QString action);

    // The lines to write now for `error` (none for a repeat).
    QStringList note(const ServiceError& error);
    // The summary of repeats not told yet, if any; starts over.
    QStringList flush();

    // The last failure's text, empty when none happened.
    QString lastError() const { return m_lastError; }

private:
    QString m_source;
    QString m_action;
    QString m_kind;
    int m_count = 0;
    QString m_lastError;
};
