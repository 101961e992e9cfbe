/*
 * Maps each NavTab to its display text and icon name, and parses text back to a tab. fromRawValue
 * searches allCases(), so a tab left out of that list can never be parsed. The switches have no
 * default case, so the compiler can flag an enumerator that is not handled.
 */
#include "model/NavTab.h"

namespace NavTabs {

QList<NavTab> allCases()
{
    return {NavTab::Workflow, NavTab::Bitbucket, NavTab::Jira, NavTab::Jenkins, NavTab::History, NavTab::Settings};
}

QString rawValue(NavTab tab)
{
    switch (tab) {
    case NavTab::Workflow: return QStringLiteral("Workflow");
    case NavTab::Bitbucket: return QStringLiteral("Bitbucket");
    case NavTab::Jira: return QStringLiteral("Jira");
    case NavTab::Jenkins: return QStringLiteral("Jenkins");
    // The raw value is the full title, so parsing needs an exact, case-sensitive match: "History"
    // alone gives nullopt.
    case NavTab::History: return QStringLiteral("History & Audit");
    case NavTab::Settings: return QStringLiteral("Settings & Status");
    }
    // This is reached only for a value outside the enumerators, and gives an empty string.
    return {};
}

QString iconName(NavTab tab)
{
    switch (tab) {
    case NavTab::Workflow: return QStringLiteral("bolt.fill");
    case NavTab::Bitbucket: return QStringLiteral("shippingbox.fill");
    case NavTab::Jira: return QStringLiteral("checklist");
    case NavTab::Jenkins: return QStringLiteral("gearshape.2.fill");
    case NavTab::History: return QStringLiteral("clock.arrow.circlepath");
    case NavTab::Settings: return QStringLiteral("slider.horizontal.3");
    }
    return {};
}

std::optional<NavTab> fromRawValue(const QString& raw)
{
    for (NavTab tab : allCases()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

} // namespace NavTabs
