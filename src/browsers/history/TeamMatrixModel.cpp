/*
 * Serves a TeamMatrix to a QTableView: column 0 holds the project and each further column holds an
 * environment. setMatrix replaces the whole matrix with one model reset. data and textAt read
 * rows, cells and problems from it, and headerData reads the environment names. The view asks
 * spansRow which rows show a single problem text across the environment columns.
 */
#include "browsers/history/TeamMatrixModel.h"

#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <algorithm>

TeamMatrixModel::TeamMatrixModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

void TeamMatrixModel::setMatrix(const TeamMatrix& matrix)
{
    // Rows and columns can both change, so the whole model is reset rather than updated row by
    // row.
    beginResetModel();
    m_matrix = matrix;
    endResetModel();
}

bool TeamMatrixModel::spansRow(int row) const
{
    // Out-of-range rows answer false, so callers can ask about any row.
    return row >= 0 && row < m_matrix.rows().size() && !m_matrix.rows().at(row).problem.isEmpty();
}

int TeamMatrixModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_matrix.rows().size());
}

int TeamMatrixModel::columnCount(const QModelIndex& parent) const
{
    // One environment column at least, for the rows that say why they have none.
    return parent.isValid() ? 0 : 1 + std::max(1, int(m_matrix.environments().size()));
}

QString TeamMatrixModel::textAt(const QModelIndex& index, bool whole) const
{
    const TeamMatrix::Row& row = m_matrix.rows().at(index.row());
    if (index.column() == 0)
        return row.project;
    // A problem row puts its text in column 1 and leaves the other environment columns empty; the
    // view spans column 1 over them.
    if (!row.problem.isEmpty())
        return index.column() == 1 ? row.problem : QString();
    const qsizetype cell = index.column() - 1;
    // A row with fewer cells than there are environments shows blanks for the rest.
    if (cell >= row.cells.size())
        return {};
    return whole ? row.cells.at(cell).fullText() : row.cells.at(cell).shownText();
}

QVariant TeamMatrixModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_matrix.rows().size())
        return {};
    const TeamMatrix::Row& row = m_matrix.rows().at(index.row());
    switch (role) {
    case Qt::DisplayRole: return textAt(index, false);
    case Qt::ToolTipRole: return textAt(index, true);
    case Qt::AccessibleTextRole:
        if (index.column() == 0)
            return row.project;
        // Reads as the header plus the whole text, e.g. "UAT: " followed by the cell's full text.
        return QString(headerData(index.column(), Qt::Horizontal).toString() + QStringLiteral(": ") +
                       textAt(index, true));
    case Qt::ForegroundRole: {
        const bool dark = Theme::isDark();
        if (index.column() == 0)
            return ThemeColors::textPrimary(dark);
        // Rows still being read use the secondary colour, and other problem rows use the danger
        // colour.
        if (!row.problem.isEmpty())
            return row.reading ? ThemeColors::textSecondary(dark) : ThemeColors::dangerText(dark);
        const qsizetype cell = index.column() - 1;
        if (cell < row.cells.size() && row.cells.at(cell).disagrees)
            return ThemeColors::warningText(dark);
        return ThemeColors::textPrimary(dark);
    }
    default: return {};
    }
}

QVariant TeamMatrixModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("PROJECT");
    // With no environments, the single environment column is headed "ENVIRONMENTS".
    return m_matrix.environments().value(section - 1, QStringLiteral("ENVIRONMENTS"));
}
