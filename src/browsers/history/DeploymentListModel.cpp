/*
 * Serves deployment rows in which each row is only a position into a record list kept beside the
 * rows. rowData looks the record up by that position and formats each role from it, joining fields
 * for the spoken text and the combined duration-and-date line.
 */
#include "browsers/history/DeploymentListModel.h"

#include "browsers/history/HistoryState.h"
#include "model/CommitHash.h"

DeploymentListModel::DeploymentListModel(QObject* parent)
    : RowListModel(parent)
{}

void DeploymentListModel::setRows(const QList<DeploymentRecord>& records, const QList<qsizetype>& shown)
{
    // Records and positions arrive together in one setRows call. Every position indexes these
    // records, so both must come from the same state.
    RowListModel::setRows(shown, [&] { m_records = records; });
}

QVariant DeploymentListModel::rowData(const qsizetype& position, int role) const
{
    // The position must lie within m_records, and at() relies on that; nothing here checks it.
    const DeploymentRecord& r = m_records.at(position);
    switch (role) {
    case Qt::DisplayRole:
    case ProjectRole: return r.projectName;
    case Qt::AccessibleTextRole:
        return spokenText({r.projectName, r.environment.toUpper(), r.status,
                           CommitHash::refText(r.gitRef, r.commitHash.value_or(QString())),
                           r.jiraIssueKey.value_or(QString()), QStringLiteral("by ") + r.triggeredBy,
                           HistoryState::formattedDate(r.createdAt)});
    case Qt::AccessibleDescriptionRole:
        // The accessible description pairs the repository slug with the duration, for example
        // "shop-api, 95 seconds".
        return QString(r.repositorySlug + QStringLiteral(", ") + QString::number(r.durationSeconds) +
                       QStringLiteral(" seconds"));
    case IdRole: return r.id;
    case StatusRole: return r.status;
    case EnvironmentRole: return r.environment.toUpper();
    case JiraKeyRole: return r.jiraIssueKey.value_or(QString());
    case RepositoryRole: return r.repositorySlug;
    // The ref by its name with the commit it built: "v1.0.4 (85fd35c)", never a bare long hash.
    case GitRefRole: return CommitHash::refText(r.gitRef, r.commitHash.value_or(QString()));
    case OperatorRole: return r.triggeredBy;
    case DurationDateRole:
        // For example, 95 seconds gives "95s • " followed by the formatted date, the text shown
        // under the operator's name.
        return QString(QString::number(r.durationSeconds) + QStringLiteral("s • ") +
                       HistoryState::formattedDate(r.createdAt));
    default: return {};
    }
}

QHash<int, QByteArray> DeploymentListModel::roleNames() const
{
    return withRoleNames({
        {IdRole, "id"},
        {StatusRole, "status"},
        {EnvironmentRole, "environment"},
        {ProjectRole, "projectName"},
        {JiraKeyRole, "jiraIssueKey"},
        {RepositoryRole, "repositorySlug"},
        {GitRefRole, "gitRef"},
        {OperatorRole, "triggeredBy"},
        {DurationDateRole, "durationAndDate"},
    });
}
