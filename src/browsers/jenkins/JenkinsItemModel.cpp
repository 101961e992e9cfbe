#include "browsers/jenkins/JenkinsItemModel.h"

JenkinsItemModel::JenkinsItemModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void JenkinsItemModel::setItems(const QList<JenkinsItem>& items)
{
    bool samePaths = items.size() == m_items.size();
    for (qsizetype i = 0; samePaths && i < items.size(); ++i)
        samePaths = items.at(i).path == m_items.at(i).path;
    if (!samePaths) {
        beginResetModel();
        m_items = items;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i) == m_items.at(i))
            continue;
        m_items[i] = items.at(i);
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

int JenkinsItemModel::rowOfPath(const QString& path) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).path == path)
            return int(i);
    }
    return -1;
}

int JenkinsItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant JenkinsItemModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const JenkinsItem& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return item.name;
    case PathRole: return item.path;
    case IsFolderRole: return item.isFolder;
    case StatusRole: return item.status;
    case WeatherRole: return item.weather;
    case LastSuccessRole: return item.lastSuccess ? QVariant(*item.lastSuccess) : QVariant();
    case DurationRole: return item.duration ? QVariant(*item.duration) : QVariant();
    default: return {};
    }
}

QHash<int, QByteArray> JenkinsItemModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(PathRole, "path");
    names.insert(IsFolderRole, "isFolder");
    names.insert(StatusRole, "status");
    names.insert(WeatherRole, "weather");
    names.insert(LastSuccessRole, "lastSuccess");
    names.insert(DurationRole, "duration");
    return names;
}
