#pragma once

#include "model/DeploymentRecord.h"
#include "model/TeamDeployment.h"
#include "pipeline/TeamView.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What runs where for the whole team, as a table: one row per job of the team view, one column
// per environment its builds named (DEV and UAT first), each cell the job's last successful
// build there and the newer attempt that did not succeed, and where this machine's ledger says
// otherwise, that too. A job that could not be read, is still being read, or whose builds name
// no ENVIRONMENT says so in its row. Shared by the History screen's Environments table and
// `velm status`.
class TeamMatrix
{
public:
    struct Cell
    {
        QString text;      // "v1.0.2 (a1de387) • build #40 • 3 d ago • Marek Novak"; "-" when nobody deployed
        QString agreement; // how it compares with the ledger, when it differs ("UAT runs …; your last: …")
        bool disagrees = false;
        bool hasNewerAttempt = false;

        // What the cell shows: where the two views differ, that; else what runs there.
        QString shownText() const { return disagrees ? agreement : text; }
        // The whole of it, for a tooltip.
        QString fullText() const { return agreement.isEmpty() ? text : text + QLatin1Char('\n') + agreement; }
    };

    struct Row
    {
        QString project; // the preset's or the ledger's name, else the job path
        QString jobPath;
        // Why the row has no cells: the read failed, is going on, or no build names an ENVIRONMENT.
        QString problem;
        bool reading = false;
        QList<Cell> cells; // one per environment, in column order
    };

    // `records` newest first, as the ledger keeps them; ages count to `now`.
    static TeamMatrix build(const QList<TeamView::JobState>& team, const QList<DeploymentRecord>& records,
                            const QDateTime& now);

    // The environments the team's builds named, upper-cased, DEV and UAT first.
    static QStringList environmentsOf(const QList<TeamView::JobState>& team);
    // This machine's last successful deployment of `jobPath` to `environment`, if any.
    static std::optional<DeploymentRecord> lastLocalSuccess(const QList<DeploymentRecord>& records,
                                                            const QString& jobPath, const QString& environment);
    // A cell's own text: "v1.0.2 (a1de387) • build #40 • 3 d ago • Marek Novak", then the newer
    // attempt that did not succeed.
    static QString cellText(const TeamDeployment& deployment, const QDateTime& now);

    const QStringList& environments() const { return m_environments; }
    const QList<Row>& rows() const { return m_rows; }

private:
    QStringList m_environments;
    QList<Row> m_rows;
};
