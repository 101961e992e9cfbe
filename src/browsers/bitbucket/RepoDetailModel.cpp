/*
 * Turns the inspector state's selected tab into flat display rows and serves them to a list view.
 * rowsFor builds a fresh list of Row texts from RepoInspectorState. setRows swaps them in with a
 * full model reset, and data hands each Row field out under its own role.
 */
#include "browsers/bitbucket/RepoDetailModel.h"

#include "browsers/bitbucket/RepoInspectorState.h"

RepoDetailModel::RepoDetailModel(QObject* parent)
    : QAbstractListModel(parent)
{}

// Static: builds rows only for the state's current tab, and any other tab string gives an empty
// list. Example for pull request 42 titled "Fix login" from feature into main: title "#42 Fix
// login", second line "feature ➔ main • Author: " followed by the author.
QList<RepoDetailModel::Row> RepoDetailModel::rowsFor(const RepoInspectorState& state)
{
    const QString tab = state.inspectorTab();
    QList<Row> rows;
    if (tab == RepoInspectorState::TagsTab) {
        for (const BitbucketTag& tag : state.tags()) {
            // Annotated tags often end their message with a line break; the row shows its first line.
            const QString message = tag.message.value_or(QString()).trimmed().section(QLatin1Char('\n'), 0, 0);
            rows.append({tab, tag.name, tag.hash, message, QStringLiteral("Deploy Tag ➔")});
        }
    } else if (tab == RepoInspectorState::CommitsTab) {
        // Commits put their message in the title and the short hash with the author in the second
        // line; their hash field stays empty.
        for (const BitbucketCommit& commit : state.commits())
            rows.append({tab, commit.message, QString(), commit.shortHash + QStringLiteral(" • ") + commit.author,
                         QStringLiteral("Deploy Commit ➔")});
    } else if (tab == RepoInspectorState::BranchesTab) {
        for (const BitbucketBranch& branch : state.branches())
            rows.append({tab, branch.name, QString(), QString(), QStringLiteral("Deploy Branch ➔")});
    } else if (tab == RepoInspectorState::PullRequestsTab) {
        for (const BitbucketPullRequest& pr : state.pullRequests())
            rows.append(
                {tab, QLatin1Char('#') + QString::number(pr.id) + QLatin1Char(' ') + pr.title, QString(),
                 pr.sourceBranch + QStringLiteral(" ➔ ") + pr.targetBranch + QStringLiteral(" • Author: ") + pr.author,
                 QString()});
    }
    return rows;
}

void RepoDetailModel::setRows(const QList<Row>& rows)
{
    // A full reset rather than row inserts: each refresh rebuilds every row, even when Load more
    // only appended some.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int RepoDetailModel::rowCount(const QModelIndex& parent) const
{
    // Flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RepoDetailModel::data(const QModelIndex& index, int role) const
{
    // Out-of-range or child indexes yield an empty QVariant instead of reading m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return row.title;
    case TabRole: return row.tab;
    case HashRole: return row.hash;
    case SecondLineRole: return row.secondLine;
    case DeployTextRole: return row.deployText;
    default: return {};
    }
}
