#pragma once

#include "model/JiraIssue.h"
#include "model/JiraTransition.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The rules the Jira screen applies to one issue: its badges, the quick-transition buttons its
// status offers and which transition such a button executes, the filter chips and what each
// chip keeps, the search test, the sort order and the address of the issue on the web. Pure
// functions, so each rule is tested alone.
namespace JiraIssueRules {

// The colour families of badges and buttons; JiraPalette turns them into colours per theme.
enum class Hue { Red, Orange, Yellow, Green, Blue, Purple, Grey };

struct Badge
{
    QString text;
    QString iconSymbol; // empty: no icon
    Hue hue = Hue::Grey;

    bool operator==(const Badge&) const = default;
};

Badge typeBadge(const QString& issueType);
Badge priorityBadge(const QString& priority);
Badge statusBadge(const QString& status);

// A quick-transition button of a card: "➔ Start Progress" moves the issue into "In Progress".
struct QuickTransition
{
    QString label;
    QString targetName;
    Hue hue = Hue::Blue;

    bool operator==(const QuickTransition&) const = default;
};

// The buttons a card with this status shows, in display order.
QList<QuickTransition> quickTransitionsFor(const QString& status);
// The transition a quick button executes: the first, in Jira's order, whose name or target
// status contains the button's target name, or whose name contains the button's own words
// ("Start Progress"); case-insensitive. Nothing when Jira offers no such transition.
std::optional<JiraTransition> chooseQuickTransition(const QList<JiraTransition>& offered,
                                                    const QuickTransition& button);

// Filter chips: identifiers (passed to the connector), labels and icons, in display order.
extern const QString StarredFilter;     // "STARRED"
extern const QString AllFilter;         // "ALL"
extern const QString InProgressFilter;  // "IN_PROGRESS"
extern const QString ReadyDeployFilter; // "READY_DEPLOY"
extern const QString BugsFilter;        // "BUGS"
extern const QString ReportedFilter;    // "REPORTED"

struct FilterChip
{
    QString type;
    QString label;
    QString iconSymbol;
};
QList<FilterChip> filterChips(qsizetype starredCount);

// What the issues of a list are known to be: assigned to the operator (any chip but
// "Reported by Me" loaded them), reported by the operator, or the built-in samples (both).
enum class Provenance { Assigned, Reported, Samples };
Provenance provenanceOf(const QString& filterType);
// Whether an issue held from an earlier load belongs under a chip, decided the way Jira's own
// query for that chip decides it. `statusCategoryKey` is Jira's key of the issue's status
// category ("new", "indeterminate", "done").
bool matchesFilter(const JiraIssue& issue, const QString& statusCategoryKey, const QString& filterType,
                   Provenance provenance);
// A status category for a status Jira named none for (the samples): done, new or in progress.
QString categoryForStatus(const QString& status);

// The part of a key before its first "-": the whole key without one, empty for an empty key.
QString keyPrefix(const QString& key);
// Only spaces and tabs (or nothing).
bool isBlank(const QString& text);
// The search of the issue list: `lowerQuery` (already lower-cased, untrimmed) in the key,
// summary, status or type, ignoring case.
bool matchesSearch(const JiraIssue& issue, const QString& lowerQuery);
// The list order: starred before not starred, then the greater key first (plain text order).
bool sortsBefore(const JiraIssue& a, bool aStarred, const JiraIssue& b, bool bStarred);

// The issue's page on the Jira site: <base>/browse/<key>, only for an http or https base with a
// host, the key as one path segment.
std::optional<QUrl> webUrl(const QString& jiraBaseUrl, const QString& issueKey);

} // namespace JiraIssueRules
