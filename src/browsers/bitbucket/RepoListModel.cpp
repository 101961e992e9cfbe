/*
 * Builds and serves the rows of the Bitbucket repository list from a BitbucketState. rowsFor
 * flattens the state into section header rows and repository rows. rowData answers each role from
 * a single row, and gives an invalid value where a role does not fit the row's kind. Section rows
 * carry the count of repositories listed under them, and flags keeps them from being selected. The
 * identity strings give every row a key built only from its slug or project key.
 */
#include "browsers/bitbucket/RepoListModel.h"

#include "browsers/bitbucket/BitbucketState.h"

RepoListModel::RepoListModel(QObject* parent)
    : RowListModel(parent)
{}

QList<RepoListModel::Row> RepoListModel::rowsFor(const BitbucketState& state)
{
    QList<Row> rows;
    // Each repository row copies its star flag from the state when the rows are built, so a change
    // of star shows only after the rows are rebuilt.
    auto addRepo = [&](const BitbucketRepo& repo) {
        rows.append({RowKind::Repo, repo, {}, state.isStarred(repo.slug)});
    };
    // In the all-projects view each section adds a header row and then its repositories; for
    // example, sections of 3 and 2 repositories give 3 + 1 + 2 + 1 = 7 rows.
    if (state.selectedProject() == BitbucketState::AllProjects) {
        for (const BitbucketState::Section& section : state.sections()) {
            BitbucketProjectGroup group = section.group;
            // The count is taken from the repositories actually listed in the section and
            // overwrites whatever the group held, so the spoken "N repositories" matches the rows
            // beneath the header.
            group.repoCount = section.repos.size();
            rows.append({RowKind::Section, {}, group, false});
            for (const BitbucketRepo& repo : section.repos)
                addRepo(repo);
        }
    } else {
        // A single selected project gets no header rows, only the repositories the state displays.
        for (const BitbucketRepo& repo : state.displayedRepos())
            addRepo(repo);
    }
    return rows;
}

QString RepoListModel::repoIdentity(const QString& slug)
{
    return QStringLiteral("repo/") + slug;
}

int RepoListModel::rowOfRepo(const QString& slug) const
{
    // The kind check means a section row is never returned, even when its group shares text with a
    // slug.
    return findRow([&](const Row& row) { return row.kind == RowKind::Repo && row.repo.slug == slug; });
}

Qt::ItemFlags RepoListModel::flags(const QModelIndex& index) const
{
    // The row bound check keeps rowAt away from an index past the current rows. Section headers
    // get only Enabled and NeverHasChildren, without the selectable flag the base flags may add.
    if (index.isValid() && index.row() < rowCount() && rowAt(index.row()).kind == RowKind::Section)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return RowListModel::flags(index);
}

QVariant RepoListModel::rowData(const Row& row, int role) const
{
    const bool section = row.kind == RowKind::Section;
    switch (role) {
    case Qt::DisplayRole: return section ? row.group.name : row.repo.name;
    case Qt::AccessibleTextRole:
        // Empty parts are passed as empty strings: an unstarred repository with no branch and no
        // update date sends its name, an empty entry, its project name and two more empty entries.
        if (section)
            return spokenText({row.group.name, QString::number(row.group.repoCount) + QStringLiteral(" repositories")});
        return spokenText(
            {row.repo.name, row.starred ? QStringLiteral("starred") : QString(), row.repo.projectName,
             row.repo.defaultBranch.isEmpty() ? QString() : QStringLiteral("branch ") + row.repo.defaultBranch,
             row.repo.updatedOn.isEmpty() ? QString() : QStringLiteral("updated ") + row.repo.updatedOn});
    case Qt::AccessibleDescriptionRole: return section ? QStringLiteral("project") : row.repo.slug;
    case KindRole: return int(row.kind);
    // Roles that do not belong to a row's kind return an invalid QVariant rather than an empty
    // string, so a view can tell "not applicable" from "empty".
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
    // Each custom role is given the name under which QML or a role-name lookup reads it.
    return withRoleNames({
        {KindRole, "kind"},
        {SlugRole, "slug"},
        {ProjectKeyRole, "projectKey"},
        {ProjectNameRole, "projectName"},
        {DefaultBranchRole, "defaultBranch"},
        {UpdatedOnRole, "updatedOn"},
        {StarredRole, "starred"},
        {SectionKeyRole, "sectionKey"},
        {SectionCountRole, "sectionCount"},
        {IdentityRole, "identity"},
    });
}
