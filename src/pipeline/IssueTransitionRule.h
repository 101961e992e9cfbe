#pragma once

#include "connectors/NativeJiraService.h"

#include <QList>

#include <optional>

// Which transition a deployment moves its Jira issue with. A deployment starts work on the
// issue, so the rule moves it into the "in progress" status category and never backwards:
//   - an issue already in progress is not moved;
//   - otherwise the first transition into the "indeterminate" (in progress) category;
//   - else the first whose name mentions "progress", except names starting with "Stop";
//   - else none.
class IssueTransitionRule
{
public:
    static inline const QString inProgressCategory = QStringLiteral("indeterminate");

    static bool isInProgress(const QString& categoryKey) { return categoryKey == inProgressCategory; }

    static std::optional<JiraTransition> choose(const QList<NativeJiraService::TransitionTarget>& transitions);
};
