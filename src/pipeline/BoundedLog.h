#pragma once

#include <QString>
#include <QStringList>

// A log of bounded size: its first `headLines` lines, its last `tailLines` lines, and a count of
// the lines that fell between them. A run's record keeps its logs this way, so a run that
// writes without end still records how it began and how it ended.
class BoundedLog
{
public:
    BoundedLog(qsizetype headLines, qsizetype tailLines);

    void append(const QString& line);
    qsizetype omitted() const { return m_omitted; }
    // The kept lines, with one "… N lines omitted …" line where lines were dropped.
    QStringList lines() const;

private:
    qsizetype m_headLines;
    qsizetype m_tailLines;
    QStringList m_head;
    QStringList m_tail;
    qsizetype m_omitted = 0;
};
