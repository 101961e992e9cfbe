#pragma once

#include <QByteArray>

class QNetworkReply;

// A reply's body gathered while it streams in, never more than `cap` bytes of it: its beginning
// (what a probe shows) or its end (the last lines of a console), whatever the server sends.
class ReplyBody
{
public:
    enum class Keep { Head, Tail };

    ReplyBody(Keep keep, qint64 cap);

    // Reads what the reply has buffered.
    void take(QNetworkReply* reply);

    QByteArray bytes() const;
    qint64 totalBytes() const { return m_total; }
    bool cut() const { return m_total > bytes().size(); }

private:
    Keep m_keep;
    qint64 m_cap;
    qint64 m_total = 0;
    QByteArray m_buffer;
};
