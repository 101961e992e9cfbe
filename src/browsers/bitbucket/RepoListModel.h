#pragma once

#include "model/BitbucketProjectGroup.h"
#include "model/BitbucketRepo.h"

#include "ui/RowListModel.h"

class BitbucketState;

enum class RepoRowKind { Section, Repo };

// One row of RepoListModel.
struct RepoListRow
{
    RepoRowKind kind = RepoRowKind::Repo;
    BitbucketRepo repo;          // a repository row
    BitbucketProjectGroup group; // a section row; repoCount = repositories listed under it
    bool starred = false;
};

// The rows of the Bitbucket screen's list: in the "ALL" view a header row per project section
// followed by its repositories, otherwise the repositories alone. Rebuilt from the state
// whenever a filter, a star or the repositories change; the view paints each row.
class RepoListModel : public RowListModel<RepoListRow>
{
    Q_OBJECT

public:
    using RowKind = RepoRowKind;
    using Row = RepoListRow;
    enum Role {
        KindRole = Qt::UserRole + 1,
        SlugRole,
        ProjectKeyRole,
        ProjectNameRole,
        DefaultBranchRole,
        UpdatedOnRole,
        StarredRole,
        SectionKeyRole,
        SectionCountRole,
        IdentityRole, // stays with a row when the rows are rebuilt: "repo/<slug>", "project/<key>"
    };

    explicit RepoListModel(QObject* parent = nullptr);

    // The rows the state lists now.
    static QList<Row> rowsFor(const BitbucketState& state);
    // The identity of a repository's row.
    static QString repoIdentity(const QString& slug);
    // The row of a repository, or -1.
    int rowOfRepo(const QString& slug) const;

    QHash<int, QByteArray> roleNames() const override;
    // A section header is a heading, not an entry: the keyboard passes over it and assistive
    // technology does not offer it for selection.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QVariant rowData(const Row& row, int role) const override;
};
