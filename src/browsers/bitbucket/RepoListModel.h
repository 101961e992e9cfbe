#pragma once

#include "model/BitbucketProjectGroup.h"
#include "model/BitbucketRepo.h"

#include <QAbstractListModel>
#include <QList>

class BitbucketState;

// The rows of the Bitbucket screen's list: in the "ALL" view a header row per project section
// followed by its repositories, otherwise the repositories alone. Rebuilt from the state
// whenever a filter, a star or the repositories change; the view paints each row.
class RepoListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowKind { Section, Repo };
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

    struct Row
    {
        RowKind kind = RowKind::Repo;
        BitbucketRepo repo;          // a repository row
        BitbucketProjectGroup group; // a section row; repoCount = repositories listed under it
        bool starred = false;
    };

    explicit RepoListModel(QObject* parent = nullptr);

    // The rows the state lists now.
    static QList<Row> rowsFor(const BitbucketState& state);
    void setRows(const QList<Row>& rows);
    const QList<Row>& rows() const { return m_rows; }
    const Row& rowAt(int row) const { return m_rows.at(row); }
    // The identity of a repository's row.
    static QString repoIdentity(const QString& slug);
    // The row of a repository, or -1.
    int rowOfRepo(const QString& slug) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};
