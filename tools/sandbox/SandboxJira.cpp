/*
 * Emulates part of the Jira REST API v3 over the sandbox server's own issues and projects lists.
 * jira() checks the caller's credentials, strips the rest/api/3 prefix, and dispatches on the
 * remaining path segments and HTTP method. Search endpoints pass the body's JQL to evaluateJql,
 * which tokenizes it, parses AND-joined field clauses, and returns matching issues newest-updated
 * first. issueJson then renders each match with only the requested fields. The transition and
 * comment endpoints change the SbIssue returned by findIssue, so later searches see the new
 * status, updated time and comments.
 */
#include "SandboxServer.h"

#include <algorithm>

namespace {

// Builds the error envelope: messages become the errorMessages array, and per-field errors go
// under errors, which is an empty object when none are given.
SandboxReply jiraError(int status, const QStringList& messages, const QJsonObject& errors = {})
{
    return SandboxReply::json(status, {{QStringLiteral("errorMessages"), QJsonArray::fromStringList(messages)},
                                       {QStringLiteral("errors"), errors}});
}

// One workflow step: id is the string that clients POST to take it, name is shown to them, and to
// is the status the issue ends up in.
struct Transition
{
    QString id;
    QString name;
    QString to;
};

const QList<Transition>& workflow()
{
    // The workflow is flat: every transition is offered from any status except the one it leads
    // to. This list's order is also the order GET transitions returns.
    static const QList<Transition> transitions{
        {QStringLiteral("11"), QStringLiteral("To Do"), QStringLiteral("To Do")},
        {QStringLiteral("21"), QStringLiteral("Start Progress"), QStringLiteral("In Progress")},
        {QStringLiteral("41"), QStringLiteral("Ready for Deploy"), QStringLiteral("Ready for Deploy")},
        {QStringLiteral("31"), QStringLiteral("Done"), QStringLiteral("Done")}};
    return transitions;
}

// Only the exact, case-sensitive "Done" and "To Do" keep their own category; every other status,
// including "Ready for Deploy" and unknown names, counts as In Progress.
QString categoryOf(const QString& status)
{
    if (status == QLatin1String("Done"))
        return QStringLiteral("Done");
    if (status == QLatin1String("To Do"))
        return QStringLiteral("To Do");
    return QStringLiteral("In Progress");
}

QString categoryKey(const QString& category)
{
    if (category == QLatin1String("Done"))
        return QStringLiteral("done");
    if (category == QLatin1String("To Do"))
        return QStringLiteral("new");
    return QStringLiteral("indeterminate");
}

// A status's category as Jira nests it in statuses ("statusCategory").
QJsonObject statusCategory(const QString& status)
{
    const QString category = categoryOf(status);
    const QString key = categoryKey(category);
    // id and colorName both follow from the key. For example, "Ready for Deploy" maps to In
    // Progress, then to indeterminate, giving id 4 and yellow.
    const int id = key == QLatin1String("new") ? 2 : key == QLatin1String("done") ? 3 : 4;
    const QString color = key == QLatin1String("new")    ? QStringLiteral("blue-gray")
                          : key == QLatin1String("done") ? QStringLiteral("green")
                                                         : QStringLiteral("yellow");
    return {{QStringLiteral("id"), id},
            {QStringLiteral("key"), key},
            {QStringLiteral("colorName"), color},
            {QStringLiteral("name"), category}};
}

// Block nodes with content of their own, and the inline nodes text may sit between.
bool isBlockNode(const QString& type)
{
    // Only these block types may carry a content array; validNode rejects any type on neither
    // list.
    static const QStringList blocks{
        QStringLiteral("paragraph"),   QStringLiteral("heading"),  QStringLiteral("bulletList"),
        QStringLiteral("orderedList"), QStringLiteral("listItem"), QStringLiteral("codeBlock"),
        QStringLiteral("blockquote"),  QStringLiteral("panel"),    QStringLiteral("rule")};
    return blocks.contains(type);
}

bool isInlineNode(const QString& type)
{
    static const QStringList inlines{QStringLiteral("text"), QStringLiteral("hardBreak"), QStringLiteral("mention"),
                                     QStringLiteral("emoji"), QStringLiteral("inlineCard")};
    return inlines.contains(type);
}

// Walks an ADF node: false for a node Jira would refuse; counts the characters of text.
bool validNode(const QJsonObject& node, bool topLevel, qsizetype* text)
{
    // Text adds its trimmed length to *text, so "  hi " counts 2 and whitespace-only text counts 0
    // but stays valid. Text and other inline nodes are refused at top level. A block without
    // content is valid. Children are walked with topLevel false, so blocks may nest inside blocks.
    const QString type = node.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("text")) {
        const QString value = node.value(QStringLiteral("text")).toString();
        *text += value.trimmed().size();
        return !topLevel && !value.isEmpty();
    }
    if (isInlineNode(type))
        return !topLevel;
    if (!isBlockNode(type))
        return false;
    const QJsonValue content = node.value(QStringLiteral("content"));
    if (content.isUndefined())
        return true;
    if (!content.isArray())
        return false;
    for (const QJsonValue& child : content.toArray()) {
        if (!child.isObject() || !validNode(child.toObject(), false, text))
            return false;
    }
    return true;
}

// The display name that stands for the caller: currentUser() clauses compare against it, myself
// returns it, and new comments carry it as author.
const QString kMe = QStringLiteral("Velm Operator");

// JQL tokens: words, quoted strings (with backslash escapes) and punctuation.
struct Token
{
    enum Kind { Word, String, Punct } kind;
    QString text;
};

// Returns nullopt for an unterminated quoted string or for a character that starts no token, such
// as "<" or a lone "!".
std::optional<QList<Token>> tokenize(const QString& jql)
{
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < jql.size()) {
        const QChar c = jql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            ++i;
            bool closed = false;
            while (i < jql.size()) {
                const QChar d = jql.at(i++);
                // A backslash takes the next character literally, so "a\"b" yields a"b. A
                // backslash at the very end is kept as text, and the string is then unclosed.
                if (d == QLatin1Char('\\') && i < jql.size()) {
                    text += jql.at(i++);
                } else if (d == c) {
                    closed = true;
                    break;
                } else {
                    text += d;
                }
            }
            if (!closed)
                return std::nullopt;
            tokens.append({Token::String, text});
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',') || c == QLatin1Char('=')) {
            tokens.append({Token::Punct, QString(c)});
            ++i;
        } else if (c == QLatin1Char('!') && i + 1 < jql.size() && jql.at(i + 1) == QLatin1Char('=')) {
            // "!=" becomes a token, but evaluateJql accepts only "=" and "in", so a clause using
            // it ends in the "Expecting an operator" error.
            tokens.append({Token::Punct, QStringLiteral("!=")});
            i += 2;
        } else {
            QString word;
            // Letters, digits, '_', '-' and '.' join into one word, so an issue key like ABC-12 or
            // a dotted name is a single Word token.
            while (i < jql.size() && (jql.at(i).isLetterOrNumber() || jql.at(i) == QLatin1Char('_') ||
                                      jql.at(i) == QLatin1Char('-') || jql.at(i) == QLatin1Char('.')))
                word += jql.at(i++);
            if (word.isEmpty())
                return std::nullopt;
            tokens.append({Token::Word, word});
        }
    }
    return tokens;
}

} // namespace

// On any failure this writes a message into *error and returns nullopt, so error must be non-null.
// Every tokenizer failure is reported as an incomplete quoted string.
std::optional<QList<const SbIssue*>> SandboxServer::evaluateJql(const QString& jql, QString* error) const
{
    const auto tokens = tokenize(jql);
    if (!tokens) {
        *error = QStringLiteral("Error in the JQL Query: The quoted string has not been completed.");
        return std::nullopt;
    }
    const QList<Token>& t = *tokens;
    qsizetype i = 0;
    // Both lookahead helpers return false past the end, so the parser can peek at i + 1 or i + 2
    // without bounds checks. Keywords match case-insensitively.
    const auto isWord = [&t](qsizetype at, const char* word) {
        return at < t.size() && t.at(at).kind == Token::Word &&
               t.at(at).text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    const auto isPunct = [&t](qsizetype at, const char* p) {
        return at < t.size() && t.at(at).kind == Token::Punct && t.at(at).text == QLatin1String(p);
    };
    struct Clause
    {
        QString field;
        QStringList values;
        bool currentUser = false;
    };
    QList<Clause> clauses;
    // Grammar: clause (AND clause)* followed by an optional ORDER BY. There is no OR, NOT or
    // grouping, and the clause loop ends at the first ORDER word.
    while (i < t.size() && !isWord(i, "ORDER")) {
        if (!clauses.isEmpty()) {
            if (!isWord(i, "AND")) {
                *error = QStringLiteral("Error in the JQL Query: Expecting 'AND' but got '%1'.").arg(t.at(i).text);
                return std::nullopt;
            }
            ++i;
        }
        if (i >= t.size() || t.at(i).kind != Token::Word) {
            *error = QStringLiteral("Error in the JQL Query: Expecting a field name.");
            return std::nullopt;
        }
        // The field must be a Word token; a quoted field name is rejected. Lowercasing lets Status
        // and STATUS both match the known list below.
        Clause clause{t.at(i++).text.toLower(), {}, false};
        if (isPunct(i, "=")) {
            ++i;
            // currentUser() is recognised only right after "="; inside an in-list, currentUser is
            // an ordinary value.
            if (isWord(i, "currentUser") && isPunct(i + 1, "(") && isPunct(i + 2, ")")) {
                clause.currentUser = true;
                i += 3;
            } else if (i < t.size() && t.at(i).kind != Token::Punct) {
                clause.values << t.at(i++).text;
            } else {
                *error = QStringLiteral("Error in the JQL Query: Expecting a value.");
                return std::nullopt;
            }
        } else if (isWord(i, "in") && isPunct(i + 1, "(")) {
            i += 2;
            // Commas are optional: "in (a b)" parses like "in (a, b)", and a trailing comma is
            // allowed. "in ()" leaves no values, so the clause matches nothing. "(a,,b)" stops at
            // the second comma and fails with the missing ')' error.
            while (i < t.size() && t.at(i).kind != Token::Punct) {
                clause.values << t.at(i++).text;
                if (isPunct(i, ","))
                    ++i;
            }
            if (!isPunct(i, ")")) {
                *error = QStringLiteral("Error in the JQL Query: Expecting ')'.");
                return std::nullopt;
            }
            ++i;
        } else {
            *error = QStringLiteral("Error in the JQL Query: Expecting an operator after '%1'.").arg(clause.field);
            return std::nullopt;
        }
        // The field is checked only after its operator parses, so "foo bar" reports a missing
        // operator rather than an unknown field.
        static const QStringList known{QStringLiteral("assignee"),       QStringLiteral("reporter"),
                                       QStringLiteral("statuscategory"), QStringLiteral("issuetype"),
                                       QStringLiteral("status"),         QStringLiteral("project")};
        if (!known.contains(clause.field)) {
            *error = QStringLiteral("Error in the JQL Query: Field '%1' does not exist.").arg(clause.field);
            return std::nullopt;
        }
        clauses.append(clause);
    }
    if (i < t.size()) {
        // ORDER BY must be followed by exactly one token of any kind, plus an optional ASC or
        // DESC. The requested order is accepted but ignored, since results are always sorted by
        // updated.
        if (!(isWord(i, "ORDER") && isWord(i + 1, "BY") && i + 2 < t.size() &&
              (i + 3 == t.size() || (i + 4 == t.size() && (isWord(i + 3, "DESC") || isWord(i + 3, "ASC")))))) {
            *error = QStringLiteral("Error in the JQL Query: Unsupported ORDER BY clause.");
            return std::nullopt;
        }
    }
    // A query with no clauses, such as an empty string or only an ORDER BY, is refused.
    if (clauses.isEmpty()) {
        *error = QStringLiteral(
            "Unbounded JQL queries are not allowed here. Please add a search restriction to your query.");
        return std::nullopt;
    }

    QList<const SbIssue*> matches;
    // Clauses are ANDed, and each clause's values are ORed case-insensitively. statuscategory
    // compares the category name, so "statusCategory = done" matches Done but "new" never matches
    // To Do.
    for (const SbIssue& issue : issues) {
        bool ok = true;
        for (const Clause& clause : clauses) {
            QString value;
            if (clause.field == QLatin1String("assignee"))
                value = issue.assignee;
            else if (clause.field == QLatin1String("reporter"))
                value = issue.reporter;
            else if (clause.field == QLatin1String("statuscategory"))
                value = categoryOf(issue.status);
            else if (clause.field == QLatin1String("issuetype"))
                value = issue.issueType;
            else if (clause.field == QLatin1String("status"))
                value = issue.status;
            else
                value = issue.project;
            if (clause.currentUser) {
                // currentUser compares exactly against kMe, without the case folding used for
                // listed values.
                ok = ok && value == kMe;
            } else {
                bool any = false;
                for (const QString& candidate : clause.values)
                    any = any || candidate.compare(value, Qt::CaseInsensitive) == 0;
                ok = ok && any;
            }
        }
        if (ok)
            matches.append(&issue);
    }
    // Sorts newest updated first; stable_sort keeps the issues list order among equal timestamps.
    // The returned pointers point into issues.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const SbIssue* a, const SbIssue* b) { return a->updated > b->updated; });
    return matches;
}

// id, key and self are always present; fields is added only when the fields array is non-empty.
// Unknown or non-string names are skipped. Matching is case-sensitive, and description is always
// null.
QJsonObject SandboxServer::issueJson(const SbIssue& issue, const QJsonArray& fields) const
{
    QJsonObject object{
        {QStringLiteral("id"), issue.id},
        {QStringLiteral("key"), issue.key},
        {QStringLiteral("self"), QString(m_origin + QStringLiteral("/jira/rest/api/3/issue/") + issue.id)}};
    if (fields.isEmpty())
        return object;
    // An empty name becomes JSON null, meaning unassigned. Otherwise the accountId is derived from
    // the name, so "Ab Cd" becomes acc-ab-cd.
    const auto user = [](const QString& name) -> QJsonValue {
        if (name.isEmpty())
            return QJsonValue::Null;
        return QJsonObject{
            {QStringLiteral("displayName"), name},
            {QStringLiteral("accountId"),
             QString(QStringLiteral("acc-") + QString(name).toLower().replace(QLatin1Char(' '), QLatin1Char('-')))},
            {QStringLiteral("active"), true}};
    };
    // f starts empty, so requesting only unknown names still yields an empty fields object.
    QJsonObject f;
    for (const QJsonValue& field : fields) {
        const QString name = field.toString();
        if (name == QLatin1String("summary"))
            f.insert(name, issue.summary);
        else if (name == QLatin1String("status"))
            f.insert(name, QJsonObject{{QStringLiteral("name"), issue.status},
                                       {QStringLiteral("statusCategory"), statusCategory(issue.status)}});
        else if (name == QLatin1String("priority"))
            f.insert(name, issue.priority.isEmpty()
                               ? QJsonValue(QJsonValue::Null)
                               : QJsonValue(QJsonObject{{QStringLiteral("name"), issue.priority}}));
        else if (name == QLatin1String("assignee"))
            f.insert(name, user(issue.assignee));
        else if (name == QLatin1String("reporter"))
            f.insert(name, user(issue.reporter));
        else if (name == QLatin1String("issuetype"))
            f.insert(name, QJsonObject{{QStringLiteral("name"), issue.issueType}, {QStringLiteral("subtask"), false}});
        else if (name == QLatin1String("description"))
            f.insert(name, QJsonValue::Null);
    }
    object.insert(QStringLiteral("fields"), f);
    return object;
}

SandboxReply SandboxServer::jira(SandboxCall& call)
{
    // Credentials are checked before any routing, so every path answers 401 unless both the user
    // and the secret match exactly.
    if (call.user != ServiceSandbox::jiraEmail() || call.secret != ServiceSandbox::jiraApiToken()) {
        SandboxReply reply = SandboxReply::text(401, "Client must be authenticated to access this resource.");
        reply.addHeader("WWW-Authenticate", "OAuth realm=\"https%3A%2F%2Fsandbox.atlassian.net\"");
        reply.addHeader("X-Seraph-LoginReason", "AUTHENTICATED_FAILED");
        return reply;
    }
    // The remaining segments must start with rest, api, 3; after they are removed, s holds the
    // resource path, such as issue, KEY, transitions.
    QStringList s = call.segments;
    if (s.size() < 3 || s.at(0) != QLatin1String("rest") || s.at(1) != QLatin1String("api") ||
        s.at(2) != QLatin1String("3"))
        return jiraError(404, {QStringLiteral("Not found")});
    s.remove(0, 3);
    const QByteArray method = call.logged.method;

    // myself answers for any method.
    if (s == QStringList{QStringLiteral("myself")})
        return SandboxReply::json(200, {{QStringLiteral("accountId"), QStringLiteral("acc-velm-operator")},
                                        {QStringLiteral("accountType"), QStringLiteral("atlassian")},
                                        {QStringLiteral("active"), true},
                                        {QStringLiteral("displayName"), kMe},
                                        {QStringLiteral("emailAddress"), ServiceSandbox::jiraEmail()},
                                        {QStringLiteral("timeZone"), QStringLiteral("Europe/Prague")}});

    if (s == QStringList{QStringLiteral("project"), QStringLiteral("search")}) {
        // A negative or non-numeric startAt becomes 0. maxResults defaults to 50 and is clamped to
        // 1..100, so 0 or garbage becomes 1 and 500 becomes 100.
        const int startAt = std::max(0, call.param(QStringLiteral("startAt")).toInt());
        int maxResults = call.query.hasQueryItem(QStringLiteral("maxResults"))
                             ? call.param(QStringLiteral("maxResults")).toInt()
                             : 50;
        maxResults = std::clamp(maxResults, 1, 100);
        QJsonArray values;
        for (qsizetype i = startAt; i < projects.size() && i < startAt + maxResults; ++i) {
            const SbProject& p = projects.at(i);
            values.append(QJsonObject{{QStringLiteral("id"), p.id},
                                      {QStringLiteral("key"), p.key},
                                      {QStringLiteral("name"), p.name},
                                      {QStringLiteral("projectTypeKey"), p.type},
                                      {QStringLiteral("simplified"), false},
                                      {QStringLiteral("style"), QStringLiteral("classic")}});
        }
        // With 120 projects, startAt 50 and maxResults 50, 100 < 120, so the page is not last and
        // nextPage points to startAt=100.
        const bool last = startAt + maxResults >= projects.size();
        QJsonObject object{{QStringLiteral("startAt"), startAt},
                           {QStringLiteral("maxResults"), maxResults},
                           {QStringLiteral("total"), projects.size()},
                           {QStringLiteral("isLast"), last},
                           {QStringLiteral("values"), values}};
        if (!last)
            object.insert(QStringLiteral("nextPage"),
                          QString(m_origin + QStringLiteral("/jira/rest/api/3/project/search?startAt=%1&maxResults=%2")
                                                 .arg(startAt + maxResults)
                                                 .arg(maxResults)));
        return SandboxReply::json(200, object);
    }

    // The old search path is answered with 410 for any method.
    if (s == QStringList{QStringLiteral("search")})
        return jiraError(
            410,
            {QStringLiteral(
                "The requested API has been removed. Please migrate to the /rest/api/3/search/jql API. "
                "A full migration guideline is available at https://developer.atlassian.com/changelog/#CHANGE-2046")});

    if (s == QStringList{QStringLiteral("search"), QStringLiteral("jql")} && method == "POST") {
        const QJsonObject body = call.logged.json();
        // Any body key outside this list fails the whole request with 400.
        static const QStringList allowed{QStringLiteral("jql"),          QStringLiteral("maxResults"),
                                         QStringLiteral("fields"),       QStringLiteral("nextPageToken"),
                                         QStringLiteral("expand"),       QStringLiteral("properties"),
                                         QStringLiteral("fieldsByKeys"), QStringLiteral("reconcileIssues")};
        for (const QString& key : body.keys()) {
            if (!allowed.contains(key))
                return jiraError(400, {QStringLiteral("Unrecognized field \"%1\"").arg(key)});
        }
        // toInt(-1) turns a missing-type or non-integer value, such as the string "10", into -1,
        // which the range check then rejects.
        const int maxResults =
            body.contains(QStringLiteral("maxResults")) ? body.value(QStringLiteral("maxResults")).toInt(-1) : 50;
        if (maxResults < 1 || maxResults > 5000)
            return jiraError(400, {QStringLiteral("The maxResults parameter must be between 1 and 5000.")});
        QString error;
        const auto matches = evaluateJql(body.value(QStringLiteral("jql")).toString(), &error);
        if (!matches)
            return jiraError(400, {error});
        // The page token is just the decimal offset; a non-numeric token gives 0 and restarts at
        // the first page. Each page re-runs the query, so an issue whose updated time changes
        // between pages can shift across them.
        const int offset = std::max(0, body.value(QStringLiteral("nextPageToken")).toString().toInt());
        QJsonArray list;
        // Without a fields array in the body, each issue carries only id, key and self.
        for (qsizetype i = offset; i < matches->size() && i < offset + maxResults; ++i)
            list.append(issueJson(*matches->at(i), body.value(QStringLiteral("fields")).toArray()));
        // With 7 matches and maxResults 5, the first page returns 5 with token "5"; the second
        // returns 2 and isLast is true.
        const bool last = offset + maxResults >= matches->size();
        QJsonObject object{{QStringLiteral("issues"), list}, {QStringLiteral("isLast"), last}};
        if (!last)
            object.insert(QStringLiteral("nextPageToken"), QString::number(offset + maxResults));
        return SandboxReply::json(200, object);
    }

    // jql is the only accepted key, and the count is the exact number of matches.
    if (s == QStringList{QStringLiteral("search"), QStringLiteral("approximate-count")} && method == "POST") {
        const QJsonObject body = call.logged.json();
        for (const QString& key : body.keys()) {
            if (key != QLatin1String("jql"))
                return jiraError(400, {QStringLiteral("Unrecognized field \"%1\"").arg(key)});
        }
        QString error;
        const auto matches = evaluateJql(body.value(QStringLiteral("jql")).toString(), &error);
        if (!matches)
            return jiraError(400, {error});
        return SandboxReply::json(200, {{QStringLiteral("count"), matches->size()}});
    }

    if (s.size() == 2 && s.at(0) == QLatin1String("issue") && method == "GET") {
        const SbIssue* issue = findIssue(s.at(1));
        if (!issue)
            return jiraError(404, {QStringLiteral("Issue does not exist or you do not have permission to see it.")});
        QJsonArray fields;
        const QString requested = call.param(QStringLiteral("fields"));
        // fields is comma-split and trimmed. An absent or empty parameter gives the six defaults,
        // which exclude description, while "fields=,," is non-empty but yields no names, so only
        // id, key and self come back.
        for (const QString& field : requested.split(QLatin1Char(','), Qt::SkipEmptyParts))
            fields.append(field.trimmed());
        if (requested.isEmpty())
            fields = {QStringLiteral("summary"),  QStringLiteral("status"),   QStringLiteral("priority"),
                      QStringLiteral("assignee"), QStringLiteral("reporter"), QStringLiteral("issuetype")};
        return SandboxReply::json(200, issueJson(*issue, fields));
    }

    if (s.size() == 3 && s.at(0) == QLatin1String("issue")) {
        SbIssue* issue = findIssue(s.at(1));
        // The issue lookup comes before the subresource check, so any three-segment path on a
        // missing issue gets this message, while an unknown subresource on an existing issue falls
        // through to Not found.
        if (!issue)
            return jiraError(404, {QStringLiteral("Issue does not exist or you do not have permission to see it.")});
        if (s.at(2) == QLatin1String("transitions") && method == "GET") {
            QJsonArray list;
            // The transition to the current status is skipped; for In Progress the list is 11, 41,
            // 31.
            for (const Transition& transition : workflow()) {
                if (transition.to == issue->status)
                    continue;
                list.append(QJsonObject{{QStringLiteral("id"), transition.id},
                                        {QStringLiteral("name"), transition.name},
                                        {QStringLiteral("hasScreen"), false},
                                        {QStringLiteral("isAvailable"), true},
                                        {QStringLiteral("to"), QJsonObject{{QStringLiteral("name"), transition.to},
                                                                           {QStringLiteral("statusCategory"),
                                                                            statusCategory(transition.to)}}}});
            }
            return SandboxReply::json(200, {{QStringLiteral("expand"), QStringLiteral("transitions")},
                                            {QStringLiteral("transitions"), list}});
        }
        if (s.at(2) == QLatin1String("transitions") && method == "POST") {
            // The id must be a JSON string. A numeric JSON id reads as an empty string and fails
            // the integer check, while an integer string not in the workflow, or one leading to
            // the current status, gets the not-valid error.
            const QString id = call.logged.json()
                                   .value(QStringLiteral("transition"))
                                   .toObject()
                                   .value(QStringLiteral("id"))
                                   .toString();
            bool numeric = false;
            id.toInt(&numeric);
            if (!numeric)
                return jiraError(400, {QStringLiteral("'transition' identifier must be an integer.")});
            for (const Transition& transition : workflow()) {
                if (transition.id == id && transition.to != issue->status) {
                    issue->status = transition.to;
                    // Setting updated beyond the current nowMs() value sorts this issue ahead, in
                    // evaluateJql's descending order, of every issue with a smaller updated value.
                    issue->updated = nowMs() + 1000000;
                    return SandboxReply::text(204, QByteArray());
                }
            }
            return jiraError(400, {QStringLiteral("Transition id '%1' is not valid for this issue.").arg(id)});
        }
        if (s.at(2) == QLatin1String("comment") && method == "POST") {
            const QJsonValue doc = call.logged.json().value(QStringLiteral("body"));
            const QJsonObject document = doc.toObject();
            // A body that is not an object, or whose type is not doc, fails as a field error under
            // comment rather than INVALID_INPUT.
            if (!doc.isObject() || document.value(QStringLiteral("type")).toString() != QLatin1String("doc"))
                return jiraError(400, {}, {{QStringLiteral("comment"), QStringLiteral("Comment body is not valid!")}});
            bool valid = document.value(QStringLiteral("version")).toInt() == 1 &&
                         document.value(QStringLiteral("content")).isArray();
            qsizetype text = 0;
            for (const QJsonValue& block : document.value(QStringLiteral("content")).toArray())
                valid = valid && block.isObject() && validNode(block.toObject(), true, &text);
            if (!valid)
                return jiraError(400, {QStringLiteral("INVALID_INPUT")});
            // Structurally valid documents with no visible text are refused, for example a
            // paragraph holding only a hardBreak or only spaces.
            if (text == 0)
                return jiraError(400, {},
                                 {{QStringLiteral("comment"), QStringLiteral("Comment body can not be empty!")}});
            const QString now =
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz+0000"));
            // Ids count from 10000 by the number of stored comments: the first is 10000 and the
            // second 10001. created and updated share one UTC timestamp with a literal +0000
            // offset.
            const QJsonObject comment{{QStringLiteral("id"), QString::number(10000 + issue->comments.size())},
                                      {QStringLiteral("author"), QJsonObject{{QStringLiteral("displayName"), kMe}}},
                                      {QStringLiteral("body"), document},
                                      {QStringLiteral("created"), now},
                                      {QStringLiteral("updated"), now}};
            issue->comments.append(comment);
            return SandboxReply::json(201, comment);
        }
    }
    // Any unmatched path or method, such as DELETE on an issue, ends here.
    return jiraError(404, {QStringLiteral("Not found")});
}
