/*
 * Keeps a log's first and last lines: append fills the head, then slides a window over the tail,
 * counting each line it pushes out.
 */
#include "pipeline/BoundedLog.h"

BoundedLog::BoundedLog(qsizetype headLines, qsizetype tailLines)
    : m_headLines(headLines)
    , m_tailLines(tailLines)
{}

void BoundedLog::append(const QString& line)
{
    // With head 2 and tail 2, lines a to e keep a and b, then d and e, with c counted as omitted.
    if (m_head.size() < m_headLines) {
        m_head.append(line);
        return;
    }
    m_tail.append(line);
    if (m_tail.size() > m_tailLines) {
        m_tail.removeFirst();
        ++m_omitted;
    }
}

QStringList BoundedLog::lines() const
{
    QStringList all = m_head;
    if (m_omitted > 0)
        all.append(QStringLiteral("… %1 lines omitted …").arg(m_omitted));
    all.append(m_tail);
    return all;
}
