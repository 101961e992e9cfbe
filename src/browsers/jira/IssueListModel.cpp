#include "browsers/jira/IssueListModel.h"

#include "browsers/jira/JiraState.h"

IssueListModel::IssueListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

QList<IssueListModel::Row> IssueListModel::rowsFor(const JiraState& state)
{
    QList<Row> rows;
    auto addIssue = [&](const JiraIssue& issue) {
        Row row;
        row.issue = issue;
        row.starred = state.isStarred(issue.key);
        row.gitTarget = state.gitTarget(issue.key);
        row.updating = state.isUpdating(issue.key);
        rows.append(row);
    };
    if (state.selectedSpace() == JiraState::AllSpaces) {
        for (const JiraState::Section& section : state.sections()) {
            Row header;
            header.kind = RowKind::Section;
            header.space = section.space;
            header.count = section.issues.size();
            rows.append(header);
            for (const JiraIssue& issue : section.issues)
                addIssue(issue);
        }
    } else {
        for (const JiraIssue& issue : state.filteredIssues())
            addIssue(issue);
    }
    return rows;
}

void IssueListModel::setRows(const QList<Row>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

QString IssueListModel::issueIdentity(const QString& key)
{
    return QStringLiteral("issue/") + key;
}

int IssueListModel::rowOfIssue(const QString& key) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).kind == RowKind::Issue && m_rows.at(i).issue.key == key)
            return int(i);
    }
    return -1;
}

bool IssueListModel::refreshIssue(const QString& key, const JiraState& state)
{
    const int row = rowOfIssue(key);
    if (row < 0)
        return false;
    Row& entry = m_rows[row];
    const auto target = state.gitTarget(key);
    const bool updating = state.isUpdating(key);
    if (entry.gitTarget == target && entry.updating == updating)
        return false;
    entry.gitTarget = target;
    entry.updating = updating;
    emit dataChanged(index(row), index(row), {MatchedRefRole, UpdatingRole, Qt::SizeHintRole});
    return true;
}

int IssueListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant IssueListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    if (row.kind == RowKind::Section) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case SectionNameRole: return row.space.name;
        case KindRole: return int(row.kind);
        case SectionKeyRole: return row.space.key;
        case SectionCountRole: return row.count;
        case IdentityRole: return QString(QStringLiteral("space/") + row.space.key);
        default: return {};
        }
    }
    const JiraIssue& issue = row.issue;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return QString(issue.key + QLatin1Char(' ') + issue.summary);
    case KindRole: return int(row.kind);
    case KeyRole: return issue.key;
    case SummaryRole: return issue.summary;
    case StatusRole: return issue.status;
    case PriorityRole: return issue.priority;
    case IssueTypeRole: return issue.issueType;
    case AssigneeRole: return issue.assignee;
    case StarredRole: return row.starred;
    case MatchedRefRole: return row.gitTarget ? QVariant(row.gitTarget->ref) : QVariant();
    case UpdatingRole: return row.updating;
    case IdentityRole: return issueIdentity(issue.key);
    default: return {};
    }
}

QHash<int, QByteArray> IssueListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(KeyRole, "key");
    names.insert(SummaryRole, "summary");
    names.insert(StatusRole, "status");
    names.insert(PriorityRole, "priority");
    names.insert(IssueTypeRole, "issueType");
    names.insert(AssigneeRole, "assignee");
    names.insert(StarredRole, "starred");
    names.insert(MatchedRefRole, "matchedRef");
    names.insert(UpdatingRole, "updating");
    names.insert(SectionKeyRole, "sectionKey");
    names.insert(SectionNameRole, "sectionName");
    names.insert(SectionCountRole, "sectionCount");
    names.insert(IdentityRole, "identity");
    return names;
}
