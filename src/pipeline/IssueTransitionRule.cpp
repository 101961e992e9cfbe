/*
 * Picks a deployment's Jira transition in two passes over the same list, so a category match
 * anywhere beats an earlier name match.
 */
#include "pipeline/IssueTransitionRule.h"

std::optional<JiraTransition> IssueTransitionRule::choose(const QList<NativeJiraService::TransitionTarget>& transitions)
{
    for (const NativeJiraService::TransitionTarget& target : transitions) {
        if (isInProgress(target.categoryKey))
            return target.transition;
    }
    // Name fallback: "Start Progress" qualifies, "Stop Progress" does not.
    for (const NativeJiraService::TransitionTarget& target : transitions) {
        const QString& name = target.transition.name;
        if (name.contains(QLatin1String("progress"), Qt::CaseInsensitive) &&
            !name.startsWith(QLatin1String("stop"), Qt::CaseInsensitive))
            return target.transition;
    }
    return std::nullopt;
}
