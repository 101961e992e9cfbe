/*
 * Keeps at most cap bytes of a streaming body while counting all of it. In Head mode, take stops
 * appending once cap is reached; in Tail mode, it appends and drops older bytes.
 */
#include "connectors/ReplyBody.h"

#include <QNetworkReply>

ReplyBody::ReplyBody(Keep keep, qint64 cap)
    : m_keep(keep)
    , m_cap(cap)
{}

void ReplyBody::take(QNetworkReply* reply)
{
    while (reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        m_total += chunk.size();
        if (m_keep == Keep::Head) {
            const qint64 room = m_cap - m_buffer.size();
            if (room > 0)
                m_buffer.append(chunk.left(room));
            continue;
        }
        m_buffer.append(chunk);
        // Trimmed in batches, so the buffer stays under twice the cap at a linear cost.
        if (m_buffer.size() > 2 * m_cap)
            m_buffer.remove(0, m_buffer.size() - m_cap);
    }
}

QByteArray ReplyBody::bytes() const
{
    // A Tail buffer can hold up to twice the cap between trims; only its last cap bytes are
    // returned.
    return m_buffer.size() > m_cap ? m_buffer.right(m_cap) : m_buffer;
}
