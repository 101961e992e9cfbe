#pragma once

#include "model/DeploymentRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What is deployed where, from the ledger alone: one row per project, one column per
// environment the ledger has seen (DEV and UAT first), each cell the last successful deployment
// of that project there and, when the newest attempt since did not succeed, that attempt too.
// Cells name records by their position in the list the matrix was built from.
class EnvironmentMatrix
{
public:
    struct Cell
    {
        qsizetype lastSuccess = -1; // newest SUCCESS record here; -1: none ever succeeded
        qsizetype latest = -1;      // newest record of any status here; -1: never deployed here

        bool isEmpty() const { return latest < 0; }
        // The newest attempt is not the last success: it failed or was stopped since.
        bool hasNewerAttempt() const { return latest >= 0 && latest != lastSuccess; }
        // The record a click opens: the success shown, else the attempt.
        qsizetype shownRecord() const { return lastSuccess >= 0 ? lastSuccess : latest; }
    };

    struct Row
    {
        QString projectName;
        QList<Cell> cells; // one per environment, in column order
    };

    // `records` newest first, as the ledger keeps them.
    static EnvironmentMatrix build(const QList<DeploymentRecord>& records);

    // Column titles: environments upper-cased, DEV and UAT first, then the others by name.
    const QStringList& environments() const { return m_environments; }
    // Projects by name, ignoring case.
    const QList<Row>& rows() const { return m_rows; }

    // How long ago a ledger time stamp lies before `now`: "just now", "12 min ago", "5 h ago",
    // "3 d ago"; a stamp that does not parse is shown as its first 19 characters.
    static QString ageText(const QString& createdAt, const QDateTime& now);

private:
    QStringList m_environments;
    QList<Row> m_rows;
};
