/*
 * Classifies Jira issues from their free-text fields using substring and case-insensitive matches.
 * It gives the type, priority and status badges, with their hue and icon, and picks the
 * quick-transition buttons that fit a status. It matches those buttons against the transitions
 * Jira offers. It also defines the filter chips and which issues each chip admits, plus search,
 * ordering, key prefixes and browse URLs. Within each classifier the first matching rule wins, so
 * the order of the checks decides ambiguous texts.
 */
#include "browsers/jira/JiraIssueRules.h"

#include "connectors/HttpClient.h"

namespace JiraIssueRules {

// Filter identifiers, compared by matchesFilter and provenanceOf.
const QString StarredFilter = QStringLiteral("STARRED");
const QString AllFilter = QStringLiteral("ALL");
const QString InProgressFilter = QStringLiteral("IN_PROGRESS");
const QString ReadyDeployFilter = QStringLiteral("READY_DEPLOY");
const QString BugsFilter = QStringLiteral("BUGS");
const QString ReportedFilter = QStringLiteral("REPORTED");

namespace {

// Substring test; the caller must pass lowercased text, since the words are lowercase.
bool containsAny(const QString& lowerText, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (lowerText.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// Whole-string comparison ignoring case, unlike the substring test above.
bool equalsAny(const QString& text, std::initializer_list<const char*> values)
{
    for (const char* value : values) {
        if (text.compare(QLatin1String(value), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// Rules are tried in order: "Bug Story" is red because the bug check comes first, and "Story"
// shows as "STORY" in green. Anything unmatched is blue.
Badge typeBadge(const QString& issueType)
{
    const QString lower = issueType.toLower();
    const QString text = issueType.toUpper();
    if (containsAny(lower, {"bug", "defect"}))
        return {text, QStringLiteral("ant.fill"), Hue::Red};
    if (lower.contains(QLatin1String("story")))
        return {text, QStringLiteral("bookmark.fill"), Hue::Green};
    if (lower.contains(QLatin1String("epic")))
        return {text, QStringLiteral("bolt.shield.fill"), Hue::Purple};
    return {text, QStringLiteral("checklist"), Hue::Blue};
}

Badge priorityBadge(const QString& priority)
{
    const QString lower = priority.toLower();
    // "highest" is tried before "high" because it contains it. "Highest" is red, "High" orange,
    // "Lowest" grey and "Medium" yellow.
    if (containsAny(lower, {"highest", "blocker"}))
        return {priority, QStringLiteral("exclamationmark.3"), Hue::Red};
    if (lower.contains(QLatin1String("high")))
        return {priority, QStringLiteral("arrow.up"), Hue::Orange};
    if (lower.contains(QLatin1String("low")))
        return {priority, QStringLiteral("arrow.down"), Hue::Grey};
    return {priority, QStringLiteral("equal"), Hue::Yellow};
}

Badge statusBadge(const QString& status)
{
    const QString lower = status.toLower();
    if (containsAny(lower, {"done", "resolved"}))
        return {status, QString(), Hue::Green};
    if (lower.contains(QLatin1String("progress")))
        return {status, QString(), Hue::Blue};
    return {status, QString(), Hue::Grey};
}

// Each button is offered on its own. "To Do" gets all three, "In Progress" gets Ready for Test and
// Done, "Closed" gets Start Progress and Ready for Test, and "Done" gets none.
QList<QuickTransition> quickTransitionsFor(const QString& status)
{
    const QString lower = status.toLower();
    QList<QuickTransition> buttons;
    if (!containsAny(lower, {"progress", "done"}))
        buttons.append({QStringLiteral("➔ Start Progress"), QStringLiteral("In Progress"), Hue::Blue});
    if (!containsAny(lower, {"ready", "done"}))
        buttons.append({QStringLiteral("➔ Ready for Test"), QStringLiteral("Ready for Test"), Hue::Purple});
    if (!containsAny(lower, {"done", "closed"}))
        buttons.append({QStringLiteral("➔ Done"), QStringLiteral("Done"), Hue::Green});
    return buttons;
}

// The label loses its arrow and is trimmed, so "➔ Start Progress" becomes "Start Progress". That
// matches a transition named "Start Progress" even if its name and target status lack "In
// Progress". The first transition in offered order wins.
std::optional<JiraTransition> chooseQuickTransition(const QList<JiraTransition>& offered, const QuickTransition& button)
{
    QString words = button.label;
    words.remove(QStringLiteral("➔"));
    words = words.trimmed();
    for (const JiraTransition& transition : offered) {
        if (transition.name.contains(button.targetName, Qt::CaseInsensitive) ||
            transition.toStatus.contains(button.targetName, Qt::CaseInsensitive) ||
            (!words.isEmpty() && transition.name.contains(words, Qt::CaseInsensitive)))
            return transition;
    }
    return std::nullopt;
}

// Only the Starred chip's label changes; with 4 stars it reads "Starred (4)".
QList<FilterChip> filterChips(qsizetype starredCount)
{
    return {
        {StarredFilter, QStringLiteral("⭐️ Starred (") + QString::number(starredCount) + QLatin1Char(')'),
         QStringLiteral("star.fill")},
        {AllFilter, QStringLiteral("All Assigned"), QStringLiteral("tray.fill")},
        {InProgressFilter, QStringLiteral("In Progress"), QStringLiteral("hourglass")},
        {ReadyDeployFilter, QStringLiteral("Ready for UAT / Deploy"), QStringLiteral("shippingbox.fill")},
        {BugsFilter, QStringLiteral("Bugs Only"), QStringLiteral("ant.fill")},
        {ReportedFilter, QStringLiteral("Reported by Me"), QStringLiteral("person.crop.circle.badge.checkmark")},
    };
}

Provenance provenanceOf(const QString& filterType)
{
    return filterType == ReportedFilter ? Provenance::Reported : Provenance::Assigned;
}

bool matchesFilter(const JiraIssue& issue, const QString& statusCategoryKey, const QString& filterType,
                   Provenance provenance)
{
    // Reported accepts every provenance except Assigned.
    if (filterType == ReportedFilter)
        return provenance != Provenance::Assigned;
    // Every other chip asks for issues assigned to the operator.
    if (provenance == Provenance::Reported)
        return false;
    // Jira's category key is used when present. An empty key falls back to the status name, so
    // "Code Review" counts as indeterminate and matches.
    if (filterType == InProgressFilter)
        return (statusCategoryKey.isEmpty() ? categoryForStatus(issue.status) : statusCategoryKey) ==
               QLatin1String("indeterminate");
    if (filterType == BugsFilter)
        return equalsAny(issue.issueType, {"Bug", "Defect"});
    // Only these exact status names match, ignoring case.
    if (filterType == ReadyDeployFilter)
        return equalsAny(issue.status, {"Ready for Test", "Ready for UAT", "Resolved", "Ready for Deploy"});
    return true;
}

// Done is found by substring, so "Not Done" counts as done. New needs an exact name, and
// everything else is indeterminate.
QString categoryForStatus(const QString& status)
{
    const QString lower = status.toLower();
    if (containsAny(lower, {"done", "resolved", "closed"}))
        return QStringLiteral("done");
    if (equalsAny(status, {"Open", "To Do", "Backlog", "New", "Reopened"}))
        return QStringLiteral("new");
    return QStringLiteral("indeterminate");
}

QString keyPrefix(const QString& key)
{
    // "ABC-123" gives "ABC"; a key without a dash is returned whole.
    const qsizetype dash = key.indexOf(QLatin1Char('-'));
    return dash < 0 ? key : key.left(dash);
}

// Only spaces and tabs count as blank, so an empty string is blank but a newline is not.
bool isBlank(const QString& text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

// The caller lowercases the query. Assignee and priority are not searched.
bool matchesSearch(const JiraIssue& issue, const QString& lowerQuery)
{
    return issue.key.toLower().contains(lowerQuery) || issue.summary.toLower().contains(lowerQuery) ||
           issue.status.toLower().contains(lowerQuery) || issue.issueType.toLower().contains(lowerQuery);
}

// Starred issues come first, then keys in descending string order. "PROJ-9" sorts before "PROJ-10"
// because '9' compares above '1'.
bool sortsBefore(const JiraIssue& a, bool aStarred, const JiraIssue& b, bool bStarred)
{
    if (aStarred != bStarred)
        return aStarred;
    return a.key > b.key;
}

// The base URL is used exactly as stored. A key that pathSegment rejects yields no URL.
std::optional<QUrl> webUrl(const QString& jiraBaseUrl, const QString& issueKey)
{
    const auto segment = HttpClient::pathSegment(issueKey);
    if (!segment)
        return std::nullopt;
    return HttpClient::parseUrl(jiraBaseUrl + QStringLiteral("/browse/") + *segment);
}

} // namespace JiraIssueRules
