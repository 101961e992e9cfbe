#pragma once

#include "pipeline/TeamMatrix.h"

#include <QAbstractTableModel>

// The Environments table for the whole team: column 0 names the project, each further column is
// an environment the team's builds named. A cell shows what runs there, or where this machine's
// ledger says otherwise, that; its tooltip holds the whole text. A row that has no cells (being
// read, failed, no ENVIRONMENT) says why in its first environment column, which the view spans
// over the others.
class TeamMatrixModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TeamMatrixModel(QObject* parent = nullptr);

    void setMatrix(const TeamMatrix& matrix);
    const TeamMatrix& matrix() const { return m_matrix; }
    // Whether row `row` shows its problem across the environment columns.
    bool spansRow(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString textAt(const QModelIndex& index, bool whole) const;

    TeamMatrix m_matrix;
};
