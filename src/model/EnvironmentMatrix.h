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

    // The order of environment columns: DEV and UAT lead, as the workflow offers them; the others
    // follow by name.
    static bool environmentBefore(const QString& a, const QString& b);

    // Column titles: environments upper-cased, DEV and UAT first, then the others by name.
    const QStringList& environments() const { return m_environments; }
    // Projects by name, ignoring case.
    const QList<Row>& rows() const { return m_rows; }

    // How long ago a ledger time stamp lies before `now`: "just now", "12 min ago", "5 h ago",
    // "3 d ago"; a stamp that does not parse is shown as its first 19 characters.
    static QString ageText(const QString& createdAt, const QDateTime& now);

    // What a cell says, shared by the History screen's Environments table and `velm status`.
    // "<ref> • <short commit> • #<build> • <age> • <operator>" of a successful deployment, the
    // parts it has (no commit when it is the ref itself).
    static QString successSummary(const DeploymentRecord& record, const QDateTime& now);
    // "No successful deployment"
    static QString noSuccessText();
    // The marker of a newer attempt that did not succeed: "Newer attempt FAILED (#6, 10 min ago)".
    static QString newerAttemptText(const DeploymentRecord& attempt, const QDateTime& now);
    // A cell on one line: the success (or noSuccessText()), then "; " and the marker when there is
    // a newer attempt; empty for a cell never deployed to. `records` are those the matrix was
    // built from.
    static QString cellText(const QList<DeploymentRecord>& records, const Cell& cell, const QDateTime& now);

private:
    QStringList m_environments;
    QList<Row> m_rows;
};
