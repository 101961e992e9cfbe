#pragma once

#include "model/DeploymentRecord.h"

#include <QAbstractListModel>
#include <QList>

// The rows of the deployments list: the records the filters pass, in ledger order. The view
// paints each row (DeploymentRowDelegate); nothing is built per row.
class DeploymentListModel : public QAbstractListModel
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
    const DeploymentRecord& recordAt(int row) const { return m_records.at(m_shown.at(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<DeploymentRecord> m_records;
    QList<qsizetype> m_shown;
};
