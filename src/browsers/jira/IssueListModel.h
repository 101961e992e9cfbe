#pragma once

#include "connectors/NativeBitbucketService.h"
#include "model/JiraIssue.h"
#include "model/JiraSpace.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

class JiraState;

// The rows of the Jira screen's list: in the "ALL" view a header row per space section followed
// by its issues, otherwise the issues alone. Rebuilt from the state when the issues, a filter or
// a star change; a found branch or a quick transition starting or ending changes its row only.
class IssueListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowKind { Section, Issue };
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        SummaryRole,
        StatusRole,
        PriorityRole,
        IssueTypeRole,
        AssigneeRole,
        StarredRole,
        MatchedRefRole, // the matched branch or commit, or nothing
        UpdatingRole,   // a quick transition of the issue is running
        SectionKeyRole,
        SectionNameRole,
        SectionCountRole,
        IdentityRole, // stays with a row when the rows are rebuilt: "issue/<key>", "space/<key>"
    };

    struct Row
    {
        RowKind kind = RowKind::Issue;
        JiraIssue issue;
        JiraSpace space; // a section row
        qsizetype count = 0;
        bool starred = false;
        std::optional<NativeBitbucketService::GitTarget> gitTarget;
        bool updating = false;
    };

    explicit IssueListModel(QObject* parent = nullptr);

    // The rows the state lists now.
    static QList<Row> rowsFor(const JiraState& state);
    void setRows(const QList<Row>& rows);
    const QList<Row>& rows() const { return m_rows; }
    const Row& rowAt(int row) const { return m_rows.at(row); }
    // The identity of an issue's row.
    static QString issueIdentity(const QString& key);
    // The row of an issue, or -1.
    int rowOfIssue(const QString& key) const;
    // Reads an issue's match and running transition from the state again; true when its row
    // changed (a new match changes the card's height).
    bool refreshIssue(const QString& key, const JiraState& state);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};
