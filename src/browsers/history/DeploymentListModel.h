#pragma once

#include "model/DeploymentRecord.h"

#include "ui/RowListModel.h"

// The rows of the deployments list: the records the filters pass, in ledger order, each row the
// position of its record. The view paints each row (DeploymentRowDelegate); nothing is built per
// row.
class DeploymentListModel : public RowListModel<qsizetype>
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        StatusRole,
        EnvironmentRole,
        ProjectRole,
        JiraKeyRole,
        RepositoryRole,
        GitRefRole,
        OperatorRole,
        DurationDateRole, // "<seconds>s • <formatted date>"
    };

    explicit DeploymentListModel(QObject* parent = nullptr);

    // `records` as the state holds them (shared, not copied) and the positions listed.
    void setRows(const QList<DeploymentRecord>& records, const QList<qsizetype>& shown);
    const DeploymentRecord& recordAt(int row) const { return m_records.at(rowAt(row)); }

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant rowData(const qsizetype& position, int role) const override;

private:
    QList<DeploymentRecord> m_records;
};
