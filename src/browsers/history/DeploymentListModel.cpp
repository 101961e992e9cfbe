#include "browsers/history/DeploymentListModel.h"

#include "browsers/history/HistoryState.h"
#include "model/CommitHash.h"

DeploymentListModel::DeploymentListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void DeploymentListModel::setRows(const QList<DeploymentRecord>& records, const QList<qsizetype>& shown)
{
    beginResetModel();
    m_records = records;
    m_shown = shown;
    endResetModel();
}

int DeploymentListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant DeploymentListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DeploymentRecord& r = recordAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ProjectRole: return r.projectName;
    case Qt::AccessibleTextRole:
        return QString(r.projectName + QStringLiteral(", ") + r.environment.toUpper() + QStringLiteral(", ") +
                       r.status);
    case IdRole: return r.id;
    case StatusRole: return r.status;
    case EnvironmentRole: return r.environment.toUpper();
    case JiraKeyRole: return r.jiraIssueKey.value_or(QString());
    case RepositoryRole: return r.repositorySlug;
    // The ref by its name with the commit it built: "v1.0.4 (85fd35c)", never a bare long hash.
    case GitRefRole: return CommitHash::refText(r.gitRef, r.commitHash.value_or(QString()));
    case OperatorRole: return r.triggeredBy;
    case DurationDateRole:
        return QString(QString::number(r.durationSeconds) + QStringLiteral("s • ") +
                       HistoryState::formattedDate(r.createdAt));
    default: return {};
    }
}

QHash<int, QByteArray> DeploymentListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(StatusRole, "status");
    names.insert(EnvironmentRole, "environment");
    names.insert(ProjectRole, "projectName");
    names.insert(JiraKeyRole, "jiraIssueKey");
    names.insert(RepositoryRole, "repositorySlug");
    names.insert(GitRefRole, "gitRef");
    names.insert(OperatorRole, "triggeredBy");
    names.insert(DurationDateRole, "durationAndDate");
    return names;
}
