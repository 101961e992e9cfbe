/*
 * Turns a JiraState into the flat row list of the Jira screen's list view and answers data roles
 * for each row. rowsFor builds the whole list. In the all-spaces view it writes a section header
 * row with its issue count ahead of that section's issues; otherwise it lists the state's filtered
 * issues. refreshIssue updates one issue row's git target and updating flag in place and signals
 * only that row. rowData answers per row kind, and identity strings come from the keys alone.
 */
#include "browsers/jira/IssueListModel.h"

#include "browsers/jira/JiraState.h"

IssueListModel::IssueListModel(QObject* parent)
    : RowListModel(parent)
{}

// Each issue row is a snapshot: star, git target and updating flag are copied from the state at
// build time, and refreshIssue later updates only the last two.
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
            // A section with three issues yields a header with count 3 followed by three issue
            // rows.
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

QString IssueListModel::issueIdentity(const QString& key)
{
    return QStringLiteral("issue/") + key;
}

int IssueListModel::rowOfIssue(const QString& key) const
{
    // Only issue rows are matched, so a section whose space key equals the key is skipped.
    return findRow([&](const Row& row) { return row.kind == RowKind::Issue && row.issue.key == key; });
}

bool IssueListModel::refreshIssue(const QString& key, const JiraState& state)
{
    const int row = rowOfIssue(key);
    if (row < 0)
        return false;
    Row& entry = editableRow(row);
    const auto target = state.gitTarget(key);
    const bool updating = state.isUpdating(key);
    // An unchanged row emits nothing and reports false.
    if (entry.gitTarget == target && entry.updating == updating)
        return false;
    entry.gitTarget = target;
    entry.updating = updating;
    // SizeHintRole is included because a new or removed match changes the row's height, and views
    // must lay it out again.
    emit dataChanged(index(row), index(row), {MatchedRefRole, UpdatingRole, Qt::SizeHintRole});
    return true;
}

Qt::ItemFlags IssueListModel::flags(const QModelIndex& index) const
{
    // The row bound is checked before rowAt. Section rows are enabled but not selectable.
    if (index.isValid() && index.row() < rowCount() && rowAt(index.row()).kind == RowKind::Section)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return RowListModel::flags(index);
}

QVariant IssueListModel::rowData(const Row& row, int role) const
{
    if (row.kind == RowKind::Section) {
        switch (role) {
        case Qt::DisplayRole:
        case SectionNameRole: return row.space.name;
        case Qt::AccessibleTextRole:
            // For example, the space name followed by "3 issues".
            return spokenText({row.space.name, QString::number(row.count) + QStringLiteral(" issues")});
        case KindRole: return int(row.kind);
        case SectionKeyRole: return row.space.key;
        case SectionCountRole: return row.count;
        // The "space/" prefix keeps a space's identity apart from an issue's "issue/" identity
        // even when the keys are equal.
        case IdentityRole: return QString(QStringLiteral("space/") + row.space.key);
        default: return {};
        }
    }
    const JiraIssue& issue = row.issue;
    switch (role) {
    case Qt::DisplayRole: return QString(issue.key + QLatin1Char(' ') + issue.summary);
    case Qt::AccessibleTextRole:
        // An absent assignee, star or ref contributes an empty string.
        return spokenText({issue.key, issue.summary, issue.status, issue.priority, issue.issueType,
                           issue.assignee.isEmpty() ? QString() : QStringLiteral("assigned to ") + issue.assignee,
                           row.starred ? QStringLiteral("starred") : QString(),
                           row.gitTarget ? QStringLiteral("ref ") + row.gitTarget->ref : QString()});
    case KindRole: return int(row.kind);
    case KeyRole: return issue.key;
    case SummaryRole: return issue.summary;
    case StatusRole: return issue.status;
    case PriorityRole: return issue.priority;
    case IssueTypeRole: return issue.issueType;
    case AssigneeRole: return issue.assignee;
    case StarredRole: return row.starred;
    // An invalid QVariant stands for "no matched ref".
    case MatchedRefRole: return row.gitTarget ? QVariant(row.gitTarget->ref) : QVariant();
    case UpdatingRole: return row.updating;
    case IdentityRole: return issueIdentity(issue.key);
    default: return {};
    }
}

QHash<int, QByteArray> IssueListModel::roleNames() const
{
    return withRoleNames({
        {KindRole, "kind"},
        {KeyRole, "key"},
        {SummaryRole, "summary"},
        {StatusRole, "status"},
        {PriorityRole, "priority"},
        {IssueTypeRole, "issueType"},
        {AssigneeRole, "assignee"},
        {StarredRole, "starred"},
        {MatchedRefRole, "matchedRef"},
        {UpdatingRole, "updating"},
        {SectionKeyRole, "sectionKey"},
        {SectionNameRole, "sectionName"},
        {SectionCountRole, "sectionCount"},
        {IdentityRole, "identity"},
    });
}
