#pragma once

#include <QList>
#include <QString>

#include <optional>

// The six main tabs, in tab-bar order. The raw value doubles as id and title.
enum class NavTab { Workflow, Bitbucket, Jira, Jenkins, History, Settings };

namespace NavTabs {
QList<NavTab> allCases();
QString rawValue(NavTab tab);
inline QString id(NavTab tab)
{
    return rawValue(tab);
}
QString iconName(NavTab tab);
std::optional<NavTab> fromRawValue(const QString& raw);
} // namespace NavTabs
