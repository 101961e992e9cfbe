#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

#include <initializer_list>
#include <utility>

// A flat list model over a list of values, one row each. It holds the rows, counts them, checks
// the index a view asks about and replaces the rows; a model says what one row answers for a
// role (`rowData`) and which names its roles have.
template <typename Row> class RowListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    const QList<Row>& rows() const { return m_rows; }
    const Row& rowAt(int row) const { return m_rows.at(row); }

    // Replaces every row: the views start over (a model reset).
    void setRows(const QList<Row>& rows)
    {
        setRows(rows, [] {});
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        return rowData(m_rows.at(index.row()), role);
    }

protected:
    virtual QVariant rowData(const Row& row, int role) const = 0;

    // As above, running `alongside` inside the reset, for state the rows depend on.
    template <typename Alongside> void setRows(const QList<Row>& rows, Alongside&& alongside)
    {
        beginResetModel();
        m_rows = rows;
        alongside();
        endResetModel();
    }

    // Replaces the rows. When `sameRow` pairs every new row with the old one at its place (the
    // same entries, reloaded), only the rows that differ are announced as changed, so a view keeps
    // its scroll position and the row under the pointer; otherwise the views start over.
    template <typename SameRow> void updateRows(const QList<Row>& rows, SameRow&& sameRow)
    {
        bool same = rows.size() == m_rows.size();
        for (qsizetype i = 0; same && i < rows.size(); ++i)
            same = sameRow(rows.at(i), m_rows.at(i));
        if (!same) {
            setRows(rows);
            return;
        }
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i) == m_rows.at(i))
                continue;
            m_rows[i] = rows.at(i);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }

    // A row to change in place; the caller announces the change.
    Row& editableRow(int row) { return m_rows[row]; }

    // The first row `matches` accepts, or -1.
    template <typename Matches> int findRow(Matches&& matches) const
    {
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            if (matches(m_rows.at(i)))
                return int(i);
        }
        return -1;
    }

    // A row's whole text for a screen reader (Qt::AccessibleTextRole): the parts that are there,
    // in reading order, separated by commas.
    static QString spokenText(std::initializer_list<QString> parts)
    {
        QStringList present;
        for (const QString& part : parts) {
            if (!part.isEmpty())
                present.append(part);
        }
        return present.join(QStringLiteral(", "));
    }

    // The standard role names with the model's own added.
    QHash<int, QByteArray> withRoleNames(std::initializer_list<std::pair<int, QByteArray>> names) const
    {
        QHash<int, QByteArray> all = QAbstractListModel::roleNames();
        for (const auto& [role, name] : names)
            all.insert(role, name);
        return all;
    }

private:
    QList<Row> m_rows;
};
