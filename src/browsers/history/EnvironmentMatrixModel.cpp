/*
 * A table model over a snapshot of records, the matrix built from them, the matrix rows to list,
 * and a reference time. setMatrix replaces all four at once inside a model reset. View row r shows
 * matrix row m_rows[r]; column 0 is the project and column c shows environment c − 1. data()
 * supplies text for display, tool tips and accessibility, while the delegate reads cellAt, record
 * and now directly.
 */
#include "browsers/history/EnvironmentMatrixModel.h"

EnvironmentMatrixModel::EnvironmentMatrixModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

void EnvironmentMatrixModel::setMatrix(const QList<DeploymentRecord>& records, const EnvironmentMatrix& matrix,
                                       const QList<qsizetype>& rows, const QDateTime& now)
{
    // The reset brackets the swap, so views drop their old indexes before rows and columns change
    // underneath them.
    beginResetModel();
    m_records = records;
    m_matrix = matrix;
    m_rows = rows;
    m_now = now;
    endResetModel();
}

std::optional<EnvironmentMatrix::Cell> EnvironmentMatrixModel::cellAt(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || index.column() == 0)
        return std::nullopt;
    // Both lookups are shifted. View row 2 reads matrix row m_rows[2], and column 3 reads
    // cells[2], because column 0 holds the project.
    return m_matrix.rows().at(m_rows.at(index.row())).cells.at(index.column() - 1);
}

const DeploymentRecord* EnvironmentMatrixModel::record(qsizetype position) const
{
    // A negative position, which a cell holds where it has no such deployment, gives null, and so
    // does one past the end.
    if (position < 0 || position >= m_records.size())
        return nullptr;
    return &m_records.at(position);
}

QString EnvironmentMatrixModel::projectAt(int row) const
{
    return m_matrix.rows().at(m_rows.at(row)).projectName;
}

int EnvironmentMatrixModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int EnvironmentMatrixModel::columnCount(const QModelIndex& parent) const
{
    // One column per environment plus the project column: 3 environments give 4 columns.
    return parent.isValid() ? 0 : int(m_matrix.environments().size()) + 1;
}

QVariant EnvironmentMatrixModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole)
        return {};
    if (index.column() == 0)
        return projectAt(index.row());
    // Column 0 and invalid indexes are handled above, and cellAt returns none only for those
    // cases.
    const EnvironmentMatrix::Cell cell = *cellAt(index);
    if (cell.isEmpty())
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant(QStringLiteral("Never deployed here"));
    return EnvironmentMatrix::cellText(m_records, cell, m_now);
}

QVariant EnvironmentMatrixModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return QStringLiteral("PROJECT");
    // Headers past the last environment, and vertical ones via the base class, get nothing of this
    // model's own.
    if (section > 0 && section <= m_matrix.environments().size())
        return m_matrix.environments().at(section - 1);
    return {};
}
