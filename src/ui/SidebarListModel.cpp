/*
 * Keeps the sidebar's entries and the selected value and answers each view role from a single
 * entry. ListCount turns load progress into the count text that an entry can carry. When entries
 * are replaced, rows are matched by value. A change of selection signals only the old and new
 * rows.
 */
#include "ui/SidebarListModel.h"

QString ListCount::text() const
{
    // A failed load shows no count at all, not even zero.
    if (failed)
        return {};
    // When everything is loaded, the text is the plain number: loaded 254 gives "254".
    if (!more)
        return QString::number(loaded);
    // A total at or under what is already loaded is an estimate gone stale: not shown.
    if (total && *total > loaded)
        return QString::number(loaded) + QStringLiteral(" of ") + QString::number(*total);
    // More pages remain but the total is unknown or stale: loaded 50 with no total, or with a
    // total of 40, gives "first 50".
    return QStringLiteral("first ") + QString::number(loaded);
}

SidebarListModel::SidebarListModel(QObject* parent)
    : RowListModel(parent)
{}

void SidebarListModel::setEntries(const QList<SidebarEntry>& entries)
{
    // Two entries count as the same row when their values match, whatever their titles or counts.
    updateRows(entries, [](const SidebarEntry& a, const SidebarEntry& b) { return a.value == b.value; });
}

void SidebarListModel::setSelectedValue(const QString& value)
{
    if (value == m_selected)
        return;
    // Rows are looked up both before and after the switch. A value that is not listed gives -1 and
    // is skipped, but it is still stored, so a row that later appears with that value shows as
    // selected.
    const int before = rowOf(m_selected);
    m_selected = value;
    const int after = rowOf(m_selected);
    for (int row : {before, after}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {SelectedRole, Qt::AccessibleTextRole});
    }
}

int SidebarListModel::rowOf(const QString& value) const
{
    return findRow([&](const SidebarEntry& entry) { return entry.value == value; });
}

QVariant SidebarListModel::rowData(const SidebarEntry& entry, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return entry.title;
    case Qt::AccessibleTextRole: {
        // The count goes through CountRole so that the spoken text honours countShown and
        // countText exactly as the painted pill does.
        const QVariant count = rowData(entry, CountRole);
        return spokenText({entry.title, entry.subtitle, count.toString(), entry.badge,
                           entry.value == m_selected ? QStringLiteral("selected") : QString()});
    }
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
        // countText, when set, replaces the number. For example, "50 of 254" is shown instead of
        // 50.
        return entry.countText.isEmpty() ? QVariant(entry.count) : QVariant(entry.countText);
    case SelectedRole: return entry.value == m_selected;
    default: return {};
    }
}

QHash<int, QByteArray> SidebarListModel::roleNames() const
{
    return withRoleNames({
        {ValueRole, "value"},
        {SubtitleRole, "subtitle"},
        {IconRole, "iconSymbol"},
        {IconColorRole, "iconColor"},
        {BadgeRole, "badge"},
        {CountRole, "count"},
        {SelectedRole, "selected"},
    });
}
