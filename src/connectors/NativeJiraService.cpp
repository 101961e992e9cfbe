/*
 * Jira REST client: each call builds a request from the settings store's address and credentials,
 * sends it through HttpClient::fetch with an Expect describing the acceptable answer, and lets a
 * parser lambda turn the JSON object into a result struct. Each plain method awaits its
 * ...Detailed counterpart and keeps only the value, so its caller gets whatever that value holds
 * when the request fails. Issue and space listings read one page, with a token or offset for the
 * next. Issue-keyed requests get their address from issueUrl, and comment text is wrapped in a
 * one-paragraph document by commentDocument.
 */
#include "connectors/NativeJiraService.h"

#include "connectors/HttpClient.h"
#include "store/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

using Request = HttpClient::Request;
using Response = HttpClient::Response;
using Expect = HttpClient::Expect;
using namespace std::chrono_literals;

// Email and API token are read from the settings store at every call, so changed credentials apply
// to the next request; callers add the method, headers and body themselves.
Request makeRequest(const QString& url, std::chrono::seconds timeout)
{
    const SettingsStore& settings = SettingsStore::shared();
    Request request;
    request.url = url;
    request.user = settings.jiraEmail();
    request.secret = settings.jiraApiToken();
    request.timeout = timeout;
    return request;
}

// Read afresh on every request, like the credentials in makeRequest.
QString baseUrl()
{
    return SettingsStore::shared().jiraBaseUrl();
}

// One value shared by the Accept and Content-Type headers.
const QByteArray kJson = QByteArrayLiteral("application/json");

void acceptJson(Request& request)
{
    request.headers.append({QByteArrayLiteral("Accept"), kJson});
}

// Sets only the body and its Content-Type; the caller still has to set the method to POST.
void sendsJson(Request& request, const QJsonObject& body)
{
    request.headers.append({QByteArrayLiteral("Content-Type"), kJson});
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// base + "/rest/api/3/issue/" + key + suffix, with the key as one path segment; empty (so the
// request is refused without being sent) when the key cannot be one.
QString issueUrl(const QString& issueKey, const QString& suffix)
{
    // The suffix is appended unencoded, so it may carry a query string, as "?fields=status" does
    // in getIssueStatusDetailed.
    const auto segment = HttpClient::pathSegment(issueKey);
    if (!segment)
        return {};
    return baseUrl() + QStringLiteral("/rest/api/3/issue/") + *segment + suffix;
}

// Reads fields[member][key]; the fallback is used whenever stringField finds no string under key
// in that nested object.
QString nestedString(const QJsonObject& fields, const QString& member, const QString& key, const QString& fallback)
{
    return HttpClient::stringField(HttpClient::objectField(fields, member), key).value_or(fallback);
}

// Takes the Result by value and moves its value out, discarding the error.
template <typename T> T valueOf(Result<T> result)
{
    return std::move(result.value);
}

} // namespace

// Function-local static: created on the first call and shared afterwards.
NativeJiraService& NativeJiraService::shared()
{
    static NativeJiraService instance;
    return instance;
}

QString NativeJiraService::quoteJql(const QString& value)
{
    QString escaped = value;
    // Backslashes are doubled before quotes are escaped; in the other order the backslashes added
    // for quotes would be doubled too. Example: O'Br\x becomes 'O\'Br\\x'.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString NativeJiraService::buildJql(const std::optional<QString>& spaceKey, const QString& filterType)
{
    // The ordering clause is kept out of buildCountJql, whose text
    // getApproximateIssueCountDetailed sends as is.
    return buildCountJql(spaceKey, filterType) + QStringLiteral(" ORDER BY updated DESC");
}

QString NativeJiraService::buildCountJql(const std::optional<QString>& spaceKey, const QString& filterType)
{
    const QString assigned = QStringLiteral("assignee = currentUser()");
    QString jql;
    // Any other filter type, including an empty one, gives just the assignee condition; REPORTED
    // replaces the assignee condition with the reporter one.
    if (filterType == QLatin1String("IN_PROGRESS"))
        jql = assigned + QStringLiteral(" AND statusCategory in ('In Progress')");
    else if (filterType == QLatin1String("BUGS"))
        jql = assigned + QStringLiteral(" AND issuetype in ('Bug', 'Defect')");
    else if (filterType == QLatin1String("READY_DEPLOY"))
        jql = assigned +
              QStringLiteral(" AND status in ('Ready for Test', 'Ready for UAT', 'Resolved', 'Ready for Deploy')");
    else if (filterType == QLatin1String("REPORTED"))
        jql = QStringLiteral("reporter = currentUser()");
    else
        jql = assigned;
    // A space key narrows the query unless it is absent, empty or "ALL". Example: "ABC" with BUGS
    // gives "assignee = currentUser() AND issuetype in ('Bug', 'Defect') AND project = 'ABC'".
    if (spaceKey && !spaceKey->isEmpty() && *spaceKey != QLatin1String("ALL"))
        jql += QStringLiteral(" AND project = ") + quoteJql(*spaceKey);
    return jql;
}

QJsonObject NativeJiraService::commentDocument(const QString& text)
{
    // A text node may not hold a line break nor be empty: lines become text nodes separated
    // by hardBreak nodes inside the one paragraph.
    QJsonArray inline_;
    // CRLF is turned into LF before splitting so no carriage return is left inside a text node.
    const QStringList lines =
        QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    // Example: "a\r\n\r\nb" splits into "a", "" and "b", giving text a, hardBreak, hardBreak, text
    // b; the empty line adds a break but no text node.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            inline_.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("hardBreak")}});
        if (!lines.at(i).isEmpty())
            inline_.append(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), lines.at(i)}});
    }
    // Empty input still yields a doc with one paragraph whose content array is empty.
    const QJsonObject paragraph{{QStringLiteral("type"), QStringLiteral("paragraph")},
                                {QStringLiteral("content"), inline_}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")},
                       {QStringLiteral("version"), 1},
                       {QStringLiteral("content"), QJsonArray{paragraph}}};
}

QCoro::Task<NativeJiraService::PingResult> NativeJiraService::ping()
{
    co_return valueOf(co_await pingDetailed());
}

QCoro::Task<Result<NativeJiraService::PingResult>> NativeJiraService::pingDetailed()
{
    // A short 10 s timeout; the reply is the account the credentials belong to.
    Request request = makeRequest(baseUrl() + QStringLiteral("/rest/api/3/myself"), 10s);
    acceptJson(request);
    // Any 2xx counts; a reply that is not an object just carries no name.
    Expect expect;
    expect.body = Expect::Body::OptionalJson;
    // This parser overload also receives the Response, whose latencyMs goes into the result
    // alongside the optional display name.
    return HttpClient::fetch<PingResult>(
        std::move(request), expect, [](const QJsonObject& object, const Response& response) {
            return PingResult{true, response.latencyMs, HttpClient::stringField(object, QStringLiteral("displayName"))};
        });
}

QCoro::Task<QList<JiraSpace>> NativeJiraService::getSpaces()
{
    co_return valueOf(co_await getSpacesDetailed());
}

QCoro::Task<Result<QList<JiraSpace>>> NativeJiraService::getSpacesDetailed()
{
    // Called without a start, so only one page of spaces is read; the error is passed on with
    // whatever spaces that page held.
    Result<SpacePage> page = co_await getSpacePageDetailed();
    co_return Result<QList<JiraSpace>>{std::move(page.value.spaces), page.error};
}

QCoro::Task<Result<NativeJiraService::SpacePage>> NativeJiraService::getSpacePageDetailed(int startAt)
{
    QString url = baseUrl() + QStringLiteral("/rest/api/3/project/search?maxResults=") + QString::number(SpacePageSize);
    // startAt is sent only when positive; the first page relies on the server's default.
    if (startAt > 0)
        url += QStringLiteral("&startAt=") + QString::number(startAt);
    Request request = makeRequest(url, 15s);
    acceptJson(request);
    return HttpClient::fetch<SpacePage>(std::move(request), Expect::json(), [startAt](const QJsonObject& object) {
        SpacePage page;
        const QJsonArray values = HttpClient::arrayField(object, QStringLiteral("values"));
        for (const QJsonValue& value : values) {
            const QJsonObject project = value.toObject();
            const auto id = HttpClient::stringField(project, QStringLiteral("id"));
            const auto key = HttpClient::stringField(project, QStringLiteral("key"));
            const auto name = HttpClient::stringField(project, QStringLiteral("name"));
            // A project without id, key or name is skipped and does not count toward the page size
            // cap.
            if (!id || !key || !name)
                continue;
            page.spaces.append(
                JiraSpace{*id, *key, *name, HttpClient::stringField(project, QStringLiteral("projectTypeKey"))});
            if (page.spaces.size() == SpacePageSize)
                break;
        }
        page.total = HttpClient::integerField(object, QStringLiteral("total"));
        // A page that says it is not the last, and brought something, has a next one.
        const int read = int(std::min<qsizetype>(values.size(), SpacePageSize));
        if (read > 0 && HttpClient::boolField(object, QStringLiteral("isLast")) == false)
            page.nextStartAt = startAt + read;
        return page;
    });
}

QCoro::Task<QList<JiraIssue>> NativeJiraService::getAssignedIssues(std::optional<QString> spaceKey, QString filterType)
{
    co_return valueOf(co_await getAssignedIssuesDetailed(std::move(spaceKey), std::move(filterType)));
}

QCoro::Task<Result<QList<JiraIssue>>> NativeJiraService::getAssignedIssuesDetailed(std::optional<QString> spaceKey,
                                                                                   QString filterType)
{
    const Result<QList<AssignedIssue>> entries =
        co_await getAssignedIssueEntriesDetailed(std::move(spaceKey), std::move(filterType));
    Result<QList<JiraIssue>> result;
    result.error = entries.error;
    for (const AssignedIssue& entry : entries.value)
        result.value.append(entry.issue);
    co_return result;
}

QCoro::Task<Result<QList<NativeJiraService::AssignedIssue>>>
NativeJiraService::getAssignedIssueEntriesDetailed(std::optional<QString> spaceKey, QString filterType)
{
    // No page token is passed, so this reads only the first page.
    Result<IssuePage> page = co_await getAssignedIssuePageDetailed(std::move(spaceKey), std::move(filterType));
    co_return Result<QList<AssignedIssue>>{std::move(page.value.issues), page.error};
}

QCoro::Task<Result<NativeJiraService::IssuePage>>
NativeJiraService::getAssignedIssuePageDetailed(std::optional<QString> spaceKey, QString filterType, QString pageToken)
{
    Request request = makeRequest(baseUrl() + QStringLiteral("/rest/api/3/search/jql"), 15s);
    request.method = QByteArrayLiteral("POST");
    acceptJson(request);
    // The answer is limited to these fields to keep each issue small.
    const QJsonArray fields{QStringLiteral("summary"),  QStringLiteral("status"),   QStringLiteral("priority"),
                            QStringLiteral("assignee"), QStringLiteral("reporter"), QStringLiteral("description"),
                            QStringLiteral("issuetype")};
    QJsonObject body{{QStringLiteral("jql"), buildJql(spaceKey, filterType)},
                     {QStringLiteral("maxResults"), IssuePageSize},
                     {QStringLiteral("fields"), fields}};
    // The first page sends no token; later pages send the one the previous answer returned.
    if (!pageToken.isEmpty())
        body.insert(QStringLiteral("nextPageToken"), pageToken);
    sendsJson(request, body);
    return HttpClient::fetch<IssuePage>(std::move(request), Expect::json(), [](const QJsonObject& object) {
        IssuePage page;
        // A missing token becomes an empty string, which the next call treats as no token at all.
        page.nextPageToken = HttpClient::stringField(object, QStringLiteral("nextPageToken")).value_or(QString());
        QList<AssignedIssue>& list = page.issues;
        const QJsonArray issues = HttpClient::arrayField(object, QStringLiteral("issues"));
        for (const QJsonValue& value : issues) {
            const QJsonObject issue = value.toObject();
            const auto id = HttpClient::stringField(issue, QStringLiteral("id"));
            const auto key = HttpClient::stringField(issue, QStringLiteral("key"));
            const QJsonValue fieldsValue = issue.value(QStringLiteral("fields"));
            // Entries without id, key or a fields object are skipped rather than failing the whole
            // page.
            if (!id || !key || !fieldsValue.isObject())
                continue;
            const QJsonObject f = fieldsValue.toObject();
            JiraIssue item;
            item.id = *id;
            item.key = *key;
            item.summary = HttpClient::stringField(f, QStringLiteral("summary")).value_or(QString());
            // Missing nested values fall back to display defaults: Unknown status, empty priority,
            // Reporter, Unassigned and Task.
            item.status = nestedString(f, QStringLiteral("status"), QStringLiteral("name"), QStringLiteral("Unknown"));
            item.priority = nestedString(f, QStringLiteral("priority"), QStringLiteral("name"), QString());
            item.reporter =
                nestedString(f, QStringLiteral("reporter"), QStringLiteral("displayName"), QStringLiteral("Reporter"));
            item.assignee = nestedString(f, QStringLiteral("assignee"), QStringLiteral("displayName"),
                                         QStringLiteral("Unassigned"));
            item.description = item.summary;
            item.issueType =
                nestedString(f, QStringLiteral("issuetype"), QStringLiteral("name"), QStringLiteral("Task"));
            // The status category key is read separately and kept next to the issue in
            // AssignedIssue.
            const QJsonObject status = HttpClient::objectField(f, QStringLiteral("status"));
            list.append(AssignedIssue{
                item, nestedString(status, QStringLiteral("statusCategory"), QStringLiteral("key"), QString())});
            // The list is capped at IssuePageSize even if the server returns more.
            if (list.size() == IssuePageSize)
                break;
        }
        return page;
    });
}

QCoro::Task<Result<qint64>> NativeJiraService::getApproximateIssueCountDetailed(std::optional<QString> spaceKey,
                                                                                QString filterType)
{
    // Uses the count JQL without ORDER BY; Expect requires a numeric count before the parser runs.
    Request request = makeRequest(baseUrl() + QStringLiteral("/rest/api/3/search/approximate-count"), 15s);
    request.method = QByteArrayLiteral("POST");
    acceptJson(request);
    sendsJson(request, QJsonObject{{QStringLiteral("jql"), buildCountJql(spaceKey, filterType)}});
    return HttpClient::fetch<qint64>(std::move(request), Expect::jsonWith(QStringLiteral("count"), QJsonValue::Double),
                                     [](const QJsonObject& object) {
                                         return HttpClient::integerField(object, QStringLiteral("count")).value_or(0);
                                     });
}

QCoro::Task<QList<JiraTransition>> NativeJiraService::getTransitions(QString issueKey)
{
    co_return valueOf(co_await getTransitionsDetailed(std::move(issueKey)));
}

QCoro::Task<Result<QList<JiraTransition>>> NativeJiraService::getTransitionsDetailed(QString issueKey)
{
    const Result<QList<TransitionTarget>> targets = co_await getTransitionTargetsDetailed(std::move(issueKey));
    Result<QList<JiraTransition>> result;
    result.error = targets.error;
    for (const TransitionTarget& target : targets.value)
        result.value.append(target.transition);
    co_return result;
}

QCoro::Task<Result<QList<NativeJiraService::TransitionTarget>>>
NativeJiraService::getTransitionTargetsDetailed(QString issueKey)
{
    // issueUrl gives an empty address for a key that cannot be one path segment, and such a
    // request is refused unsent.
    Request request = makeRequest(issueUrl(issueKey, QStringLiteral("/transitions")), 60s);
    acceptJson(request);
    return HttpClient::fetch<QList<TransitionTarget>>(
        std::move(request), Expect::json(), [](const QJsonObject& object) {
            QList<TransitionTarget> targets;
            const QJsonArray transitions = HttpClient::arrayField(object, QStringLiteral("transitions"));
            for (const QJsonValue& value : transitions) {
                const QJsonObject transition = value.toObject();
                const auto id = HttpClient::stringField(transition, QStringLiteral("id"));
                const auto name = HttpClient::stringField(transition, QStringLiteral("name"));
                if (!id || !name)
                    continue;
                const QJsonObject to = HttpClient::objectField(transition, QStringLiteral("to"));
                // The target status name falls back to the transition's own name when `to` has
                // none; the category key is empty when absent.
                targets.append(TransitionTarget{
                    JiraTransition{*id, *name, HttpClient::stringField(to, QStringLiteral("name")).value_or(*name)},
                    nestedString(to, QStringLiteral("statusCategory"), QStringLiteral("key"), QString())});
            }
            return targets;
        });
}

QCoro::Task<Result<NativeJiraService::IssueStatus>> NativeJiraService::getIssueStatusDetailed(QString issueKey)
{
    // The fields=status query keeps the answer to the status alone; Expect rejects a reply without
    // a fields object.
    Request request = makeRequest(issueUrl(issueKey, QStringLiteral("?fields=status")), 60s);
    acceptJson(request);
    return HttpClient::fetch<IssueStatus>(
        std::move(request), Expect::jsonWith(QStringLiteral("fields"), QJsonValue::Object),
        [](const QJsonObject& object) {
            const QJsonObject status = HttpClient::objectField(
                HttpClient::objectField(object, QStringLiteral("fields")), QStringLiteral("status"));
            // A missing status name reads as Unknown, matching the fallback in the issue list.
            return IssueStatus{
                HttpClient::stringField(status, QStringLiteral("name")).value_or(QStringLiteral("Unknown")),
                nestedString(status, QStringLiteral("statusCategory"), QStringLiteral("key"), QString())};
        });
}

QCoro::Task<bool> NativeJiraService::executeTransition(QString issueKey, QString transitionId)
{
    co_return valueOf(co_await executeTransitionDetailed(std::move(issueKey), std::move(transitionId)));
}

QCoro::Task<Result<bool>> NativeJiraService::executeTransitionDetailed(QString issueKey, QString transitionId)
{
    // Only the transition id is sent; no Accept header is set, and success requires 204, which
    // carries no body.
    Request request = makeRequest(issueUrl(issueKey, QStringLiteral("/transitions")), 60s);
    request.method = QByteArrayLiteral("POST");
    sendsJson(request, QJsonObject{{QStringLiteral("transition"), QJsonObject{{QStringLiteral("id"), transitionId}}}});
    return HttpClient::fetch<bool>(std::move(request), Expect::any({204}), [](const QJsonObject&) { return true; });
}

QCoro::Task<bool> NativeJiraService::addComment(QString issueKey, QString commentText)
{
    co_return valueOf(co_await addCommentDetailed(std::move(issueKey), std::move(commentText)));
}

QCoro::Task<Result<bool>> NativeJiraService::addCommentDetailed(QString issueKey, QString commentText)
{
    // The comment text is wrapped by commentDocument, and success requires 201 with a string id in
    // the reply.
    Request request = makeRequest(issueUrl(issueKey, QStringLiteral("/comment")), 60s);
    request.method = QByteArrayLiteral("POST");
    sendsJson(request, QJsonObject{{QStringLiteral("body"), commentDocument(commentText)}});
    return HttpClient::fetch<bool>(std::move(request),
                                   Expect::jsonWith(QStringLiteral("id"), QJsonValue::String, {201}),
                                   [](const QJsonObject&) { return true; });
}
