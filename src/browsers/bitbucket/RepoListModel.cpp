#include "browsers/bitbucket/RepoListModel.h"

#include "browsers/bitbucket/BitbucketState.h"

RepoListModel::RepoListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

QList<RepoListModel::Row> RepoListModel::rowsFor(const BitbucketState& state)
{
    QList<Row> rows;
    auto addRepo = [&](const BitbucketRepo& repo) {
        rows.append({RowKind::Repo, repo, {}, state.isStarred(repo.slug)});
    };
    if (state.selectedProject() == BitbucketState::AllProjects) {
        for (const BitbucketState::Section& section : state.sections()) {
            BitbucketProjectGroup group = section.group;
            group.repoCount = section.repos.size();
            rows.append({RowKind::Section, {}, group, false});
            for (const BitbucketRepo& repo : section.repos)
                addRepo(repo);
        }
    } else {
        for (const BitbucketRepo& repo : state.displayedRepos())
            addRepo(repo);
    }
    return rows;
}

void RepoListModel::setRows(const QList<Row>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

QString RepoListModel::repoIdentity(const QString& slug)
{
    return QStringLiteral("repo/") + slug;
}

int RepoListModel::rowOfRepo(const QString& slug) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).kind == RowKind::Repo && m_rows.at(i).repo.slug == slug)
            return int(i);
    }
    return -1;
}

int RepoListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RepoListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    const bool section = row.kind == RowKind::Section;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return section ? row.group.name : row.repo.name;
    case KindRole: return int(row.kind);
    case SlugRole: return section ? QVariant() : row.repo.slug;
    case ProjectKeyRole: return section ? row.group.key : row.repo.projectKey;
    case ProjectNameRole: return section ? row.group.name : row.repo.projectName;
    case DefaultBranchRole: return section ? QVariant() : row.repo.defaultBranch;
    case UpdatedOnRole: return section ? QVariant() : row.repo.updatedOn;
    case StarredRole: return row.starred;
    case SectionKeyRole: return section ? row.group.key : QVariant();
    case SectionCountRole: return section ? row.group.repoCount : QVariant();
    case IdentityRole: return section ? QStringLiteral("project/") + row.group.key : repoIdentity(row.repo.slug);
    default: return {};
    }
}

QHash<int, QByteArray> RepoListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(SlugRole, "slug");
    names.insert(ProjectKeyRole, "projectKey");
    names.insert(ProjectNameRole, "projectName");
    names.insert(DefaultBranchRole, "defaultBranch");
    names.insert(UpdatedOnRole, "updatedOn");
    names.insert(StarredRole, "starred");
    names.insert(SectionKeyRole, "sectionKey");
    names.insert(SectionCountRole, "sectionCount");
    names.insert(IdentityRole, "identity");
    return names;
}
