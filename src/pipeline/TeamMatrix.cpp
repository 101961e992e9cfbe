/*
 * Turns the per-job states of the team view and this machine's ledger records into a table value.
 * environmentsOf fixes the columns first. build then walks the job states in their given order, so
 * rows match that order. Each job yields either a row with only a problem text or a row with one
 * cell per column. cellText writes a cell's own text, while lastLocalSuccess and
 * TeamDeploymentText::compare decide whether the ledger's last success differs from what the
 * server reports. Nothing is kept between calls; every build starts from an empty matrix.
 */
#include "pipeline/TeamMatrix.h"

#include "model/CommitHash.h"
#include "model/EnvironmentMatrix.h"
#include "model/TeamDeploymentText.h"

#include <algorithm>

QStringList TeamMatrix::environmentsOf(const QList<TeamView::JobState>& team)
{
    // Jobs not yet read, or whose read failed, add no columns.
    QStringList names;
    for (const TeamView::JobState& state : team) {
        if (!state.job)
            continue;
        for (const TeamDeployment& deployment : state.job->environments) {
            // Upper-casing happens before the duplicate check, so "uat" and "UAT" from two jobs
            // make one column.
            const QString name = deployment.environment.toUpper();
            if (!names.contains(name))
                names.append(name);
        }
    }
    // The column order comes entirely from EnvironmentMatrix::environmentBefore.
    std::sort(names.begin(), names.end(), EnvironmentMatrix::environmentBefore);
    return names;
}

std::optional<DeploymentRecord> TeamMatrix::lastLocalSuccess(const QList<DeploymentRecord>& records,
                                                             const QString& jobPath, const QString& environment)
{
    // The first match wins, so this is the latest success only when `records` are newest first.
    // The job path must match exactly, the environment in any case, and the status must be exactly
    // "SUCCESS". An empty list gives nothing.
    for (const DeploymentRecord& record : records) {
        if (record.jenkinsJobPath == jobPath && record.environment.compare(environment, Qt::CaseInsensitive) == 0 &&
            record.status == QLatin1String("SUCCESS"))
            return record;
    }
    return std::nullopt;
}

QString TeamMatrix::cellText(const TeamDeployment& deployment, const QDateTime& now)
{
    QString text;
    if (const auto& run = deployment.deployed) {
        // Optional parts are left out rather than shown empty. For example, a run with ref text
        // "v1", build 7, no valid start time and no starter gives "v1 • build #7".
        QStringList parts;
        if (const QString target = CommitHash::refText(run->ref, run->commit); !target.isEmpty())
            parts << target;
        parts << QStringLiteral("build #") + QString::number(run->buildNumber);
        if (run->startedAt.isValid())
            parts << EnvironmentMatrix::ageText(run->startedAt.toString(Qt::ISODateWithMs), now);
        if (!run->startedBy.isEmpty())
            parts << run->startedBy;
        text = parts.join(QStringLiteral(" • "));
    } else {
        text = EnvironmentMatrix::noSuccessText();
    }
    // The newer attempt is added even when nothing succeeded. With state "FAILURE", build 41 and
    // no start time, this appends "; Newer attempt FAILURE (build #41)".
    if (const auto& attempt = deployment.newerAttempt) {
        text += QStringLiteral("; Newer attempt ") + attempt->state + QStringLiteral(" (build #") +
                QString::number(attempt->buildNumber);
        if (attempt->startedAt.isValid())
            text +=
                QStringLiteral(", ") + EnvironmentMatrix::ageText(attempt->startedAt.toString(Qt::ISODateWithMs), now);
        text += QLatin1Char(')');
    }
    return text;
}

TeamMatrix TeamMatrix::build(const QList<TeamView::JobState>& team, const QList<DeploymentRecord>& records,
                             const QDateTime& now)
{
    TeamMatrix matrix;
    matrix.m_environments = environmentsOf(team);
    for (const TeamView::JobState& state : team) {
        Row row;
        // An empty project name falls back to the job path, so the first column is never blank for
        // a job with a path.
        row.project = state.key.projectName.isEmpty() ? state.key.jobPath : state.key.projectName;
        row.jobPath = state.key.jobPath;
        // Rows without a read job get a problem text and no cells. A row's cells are therefore
        // either empty or exactly one per column.
        if (!state.job) {
            // A job that could not be read says why in its own row, never as environments
            // nobody deployed to.
            if (state.failed())
                row.problem = QStringLiteral("Could not read ") + state.key.jobPath + QStringLiteral(" (") +
                              state.error.text + QLatin1Char(')');
            else {
                row.reading = true;
                row.problem = QStringLiteral("Reading ") + state.key.jobPath + QStringLiteral(" from Jenkins…");
            }
        } else if (!state.job->hasEnvironment) {
            row.problem =
                QStringLiteral("No recent build of ") + state.key.jobPath + QStringLiteral(" names an ENVIRONMENT");
        } else {
            for (const QString& environment : matrix.m_environments) {
                const std::optional<TeamDeployment> here = state.environment(environment);
                Cell cell;
                // A column this job never deployed to still gets a "-" cell, keeping the cells
                // aligned with the columns.
                cell.text = here ? cellText(*here, now) : QStringLiteral("-");
                cell.hasNewerAttempt = here && here->newerAttempt.has_value();
                const std::optional<DeploymentRecord> local = lastLocalSuccess(records, state.key.jobPath, environment);
                // The comparison still runs when the server shows nothing here, so a ledger
                // success with no server deployment can come back as LocalOnly and mark the cell.
                const std::optional<TeamDeployment::Run> deployed = here ? here->deployed : std::nullopt;
                const auto agreement = TeamDeploymentText::compare(state.key.jobPath, deployed, local);
                // Only these two outcomes fill `agreement`. In every other case it stays empty,
                // and fullText() then shows the plain text alone.
                if (agreement == TeamDeploymentText::Agreement::Disagree ||
                    agreement == TeamDeploymentText::Agreement::LocalOnly) {
                    cell.disagrees = true;
                    cell.agreement =
                        TeamDeploymentText::agreementText(environment, state.key.jobPath, deployed, local, now);
                }
                row.cells << cell;
            }
        }
        matrix.m_rows << row;
    }
    return matrix;
}
