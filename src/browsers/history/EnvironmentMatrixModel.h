#pragma once

#include "model/EnvironmentMatrix.h"

#include <QAbstractTableModel>
#include <QDateTime>

// The "what is deployed where" table: column 0 names the project, each further column is an
// environment. A cell's display text is EnvironmentMatrix::cellText (what `velm status` prints);
// the delegate paints it from the records themselves.
class EnvironmentMatrixModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit EnvironmentMatrixModel(QObject* parent = nullptr);

    // The matrix over `records` (shared, not copied), listing `rows` of it; ages count to `now`.
    void setMatrix(const QList<DeploymentRecord>& records, const EnvironmentMatrix& matrix,
                   const QList<qsizetype>& rows, const QDateTime& now);

    // The cell behind an index (none for the project column).
    std::optional<EnvironmentMatrix::Cell> cellAt(const QModelIndex& index) const;
    const DeploymentRecord* record(qsizetype position) const;
    QString projectAt(int row) const;
    const QDateTime& now() const { return m_now; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<DeploymentRecord> m_records;
    EnvironmentMatrix m_matrix;
    QList<qsizetype> m_rows;
    QDateTime m_now;
};
