/*
 * Serves the Jenkins list's rows to views. setItems hands each new list to the RowListModel base,
 * with the item path as the row identity. rowOfPath searches the current rows by path. rowData
 * answers each role from one JenkinsItem's fields, and for screen readers it builds a spoken line
 * whose content differs for folders and jobs.
 */
#include "browsers/jenkins/JenkinsItemModel.h"

JenkinsItemModel::JenkinsItemModel(QObject* parent)
    : RowListModel(parent)
{}

void JenkinsItemModel::setItems(const QList<JenkinsItem>& items)
{
    // Path equality is the only identity test, so an item whose name, status or timings changed
    // but whose path did not counts as the same row.
    updateRows(items, [](const JenkinsItem& a, const JenkinsItem& b) { return a.path == b.path; });
}

int JenkinsItemModel::rowOfPath(const QString& path) const
{
    return findRow([&](const JenkinsItem& item) { return item.path == path; });
}

QVariant JenkinsItemModel::rowData(const JenkinsItem& item, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return item.name;
    case Qt::AccessibleTextRole:
        if (item.isFolder)
            return spokenText({item.name, QStringLiteral("folder")});
        // A job's spoken line is its name and status, plus "last success …" and "took …" only when
        // those optionals are set. An unset one contributes an empty string.
        return spokenText({item.name, item.status,
                           item.lastSuccess ? QStringLiteral("last success ") + *item.lastSuccess : QString(),
                           item.duration ? QStringLiteral("took ") + *item.duration : QString()});
    case Qt::AccessibleDescriptionRole: return item.path;
    case PathRole: return item.path;
    case IsFolderRole: return item.isFolder;
    case StatusRole: return item.status;
    case WeatherRole: return item.weather;
    // An unset optional comes back as an invalid QVariant, not an empty string, so a reader can
    // tell "none" apart from a blank value.
    case LastSuccessRole: return item.lastSuccess ? QVariant(*item.lastSuccess) : QVariant();
    case DurationRole: return item.duration ? QVariant(*item.duration) : QVariant();
    default: return {};
    }
}

QHash<int, QByteArray> JenkinsItemModel::roleNames() const
{
    return withRoleNames({
        {PathRole, "path"},
        {IsFolderRole, "isFolder"},
        {StatusRole, "status"},
        {WeatherRole, "weather"},
        {LastSuccessRole, "lastSuccess"},
        {DurationRole, "duration"},
    });
}
