#include "ui/SidebarListModel.h"

QString ListCount::text() const
{
    if (failed)
        return {};
    if (!more)
        return QString::number(loaded);
    // A total at or under what is already loaded is an estimate gone stale: not shown.
    if (total && *total > loaded)
        return QString::number(loaded) + QStringLiteral(" of ") + QString::number(*total);
    return QStringLiteral("first ") + QString::number(loaded);
}

SidebarListModel::SidebarListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void SidebarListModel::setEntries(const QList<SidebarEntry>& entries)
{
    bool sameValues = entries.size() == m_entries.size();
    for (qsizetype i = 0; sameValues && i < entries.size(); ++i)
        sameValues = entries.at(i).value == m_entries.at(i).value;
    if (!sameValues) {
        beginResetModel();
        m_entries = entries;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i) == m_entries.at(i))
            continue;
        m_entries[i] = entries.at(i);
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

void SidebarListModel::setSelectedValue(const QString& value)
{
    if (value == m_selected)
        return;
    const int before = rowOf(m_selected);
    m_selected = value;
    const int after = rowOf(m_selected);
    for (int row : {before, after}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {SelectedRole});
    }
}

int SidebarListModel::rowOf(const QString& value) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).value == value)
            return int(i);
    }
    return -1;
}

int SidebarListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SidebarEntry& entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return entry.title;
    case Qt::ToolTipRole:
        return entry.subtitle.isEmpty() ? entry.title : entry.title + QLatin1Char('\n') + entry.subtitle;
    case ValueRole: return entry.value;
    case SubtitleRole: return entry.subtitle;
    case IconRole: return entry.iconSymbol;
    case IconColorRole: return entry.iconColor;
    case BadgeRole: return entry.badge;
    case CountRole:
        if (!entry.countShown)
            return {};
        return entry.countText.isEmpty() ? QVariant(entry.count) : QVariant(entry.countText);
    case SelectedRole: return entry.value == m_selected;
    default: return {};
    }
}

QHash<int, QByteArray> SidebarListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ValueRole, "value");
    names.insert(SubtitleRole, "subtitle");
    names.insert(IconRole, "iconSymbol");
    names.insert(IconColorRole, "iconColor");
    names.insert(BadgeRole, "badge");
    names.insert(CountRole, "count");
    names.insert(SelectedRole, "selected");
    return names;
}
