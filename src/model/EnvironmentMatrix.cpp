/*
 * Builds a project-by-environment grid from deployment records given newest first, each cell
 * holding indices of its newest record and newest success, and formats cell text from them.
 * cellText must get the same list build() was given, since cells store only indices.
 */
#include "model/EnvironmentMatrix.h"

#include "model/CommitHash.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace {

// Only this exact uppercase status counts as a success; other spellings do not.
const QString Success = QStringLiteral("SUCCESS");

} // namespace

bool EnvironmentMatrix::environmentBefore(const QString& a, const QString& b)
{
    // Ranks put DEV before UAT before all others; ties fall back to plain string order, e.g. PROD
    // before QA.
    auto rank = [](const QString& name) {
        if (name == QLatin1String("DEV"))
            return 0;
        if (name == QLatin1String("UAT"))
            return 1;
        return 2;
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    return a < b;
}

EnvironmentMatrix EnvironmentMatrix::build(const QList<DeploymentRecord>& records)
{
    EnvironmentMatrix matrix;
    // First pass only collects distinct uppercased environment names; their column values stay 0
    // until after sorting.
    QHash<QString, int> columns;
    for (const DeploymentRecord& record : records) {
        const QString environment = record.environment.toUpper();
        if (!columns.contains(environment)) {
            columns.insert(environment, 0);
            matrix.m_environments.append(environment);
        }
    }
    std::sort(matrix.m_environments.begin(), matrix.m_environments.end(), EnvironmentMatrix::environmentBefore);
    for (int i = 0; i < matrix.m_environments.size(); ++i)
        columns.insert(matrix.m_environments.at(i), i);

    QHash<QString, qsizetype> rowOf;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const DeploymentRecord& record = records.at(i);
        auto found = rowOf.constFind(record.projectName);
        if (found == rowOf.cend()) {
            found = rowOf.insert(record.projectName, matrix.m_rows.size());
            // A new row gets one empty cell per environment, so every row has the same width.
            matrix.m_rows.append({record.projectName, QList<Cell>(matrix.m_environments.size())});
        }
        // Environment is uppercased again to match the column keys, so "dev" and "DEV" share a
        // column.
        Cell& cell = matrix.m_rows[*found].cells[columns.value(record.environment.toUpper())];
        // Newest first: the first record seen is the newest attempt, the first success the last one.
        if (cell.latest < 0)
            cell.latest = i;
        if (cell.lastSuccess < 0 && record.status == Success)
            cell.lastSuccess = i;
    }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(matrix.m_rows.begin(), matrix.m_rows.end(), [&collator](const Row& a, const Row& b) {
        return collator.compare(a.projectName, b.projectName) < 0;
    });
    return matrix;
}

QString EnvironmentMatrix::ageText(const QString& createdAt, const QDateTime& now)
{
    // Unparseable timestamps are shown raw, cut to 19 characters.
    const QDateTime when = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!when.isValid())
        return createdAt.left(19);
    // Future times clamp to 0 seconds; units truncate, e.g. 7199 seconds gives "1 h ago" and 90000
    // gives "1 d ago".
    const qint64 seconds = std::max<qint64>(0, when.secsTo(now));
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" min ago");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral(" h ago");
    return QString::number(seconds / 86400) + QStringLiteral(" d ago");
}

QString EnvironmentMatrix::successSummary(const DeploymentRecord& record, const QDateTime& now)
{
    // Parts are ref with commit, optional build number, age, and who triggered it, joined by
    // bullets.
    QStringList parts{CommitHash::refText(record.gitRef, record.commitHash.value_or(QString()))};
    if (record.jenkinsBuildNumber)
        parts.append(QLatin1Char('#') + QString::number(*record.jenkinsBuildNumber));
    parts.append(ageText(record.createdAt, now));
    parts.append(record.triggeredBy);
    return parts.join(QStringLiteral(" • "));
}

QString EnvironmentMatrix::noSuccessText()
{
    return QStringLiteral("No successful deployment");
}

QString EnvironmentMatrix::newerAttemptText(const DeploymentRecord& attempt, const QDateTime& now)
{
    return QStringLiteral("Newer attempt ") + attempt.status + QStringLiteral(" (#") + QString::number(attempt.id) +
           QStringLiteral(", ") + ageText(attempt.createdAt, now) + QLatin1Char(')');
}

QString EnvironmentMatrix::cellText(const QList<DeploymentRecord>& records, const Cell& cell, const QDateTime& now)
{
    // Empty cells and indices beyond records give no text rather than reading out of range.
    if (cell.isEmpty() || cell.latest >= records.size() || cell.lastSuccess >= records.size())
        return {};
    QString text = cell.lastSuccess >= 0 ? successSummary(records.at(cell.lastSuccess), now) : noSuccessText();
    // When hasNewerAttempt holds, the newest record is appended after a semicolon, e.g. "...;
    // Newer attempt FAILED (#42, 5 min ago)".
    if (cell.hasNewerAttempt())
        text += QStringLiteral("; ") + newerAttemptText(records.at(cell.latest), now);
    return text;
}
