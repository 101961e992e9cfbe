#pragma once

#include "connectors/NativeBitbucketService.h"
#include "model/JiraIssue.h"
#include "model/JiraSpace.h"

#include "ui/RowListModel.h"

#include <optional>

class JiraState;

enum class IssueRowKind { Section, Issue };

// One row of IssueListModel.
struct IssueListRow
{
    IssueRowKind kind = IssueRowKind::Issue;
    JiraIssue issue;
    JiraSpace space; // a section row
    qsizetype count = 0;
    bool starred = false;
    std::optional<NativeBitbucketService::GitTarget> gitTarget;
    bool updating = false;
};

// The rows of the Jira screen's list: in the "ALL" view a header row per space section followed
// by its issues, otherwise the issues alone. Rebuilt from the state when the issues, a filter or
// a star change; a found branch or a quick transition starting or ending changes its row only.
class IssueListModel : public RowListModel<IssueListRow>
{
    Q_OBJECT

public:
    using RowKind = IssueRowKind;
    using Row = IssueListRow;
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

    explicit IssueListModel(QObject* parent = nullptr);

    // The rows the state lists now.
    static QList<Row> rowsFor(const JiraState& state);
    // The identity of an issue's row.
    static QString issueIdentity(const QString& key);
    // The row of an issue, or -1.
    int rowOfIssue(const QString& key) const;
    // Reads an issue's match and running transition from the state again; true when its row
    // changed (a new match changes the card's height).
    bool refreshIssue(const QString& key, const JiraState& state);

    QHash<int, QByteArray> roleNames() const override;
    // A section header is a heading, not an entry: the keyboard passes over it and assistive
    // technology does not offer it for selection.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    QVariant rowData(const Row& row, int role) const override;
};
