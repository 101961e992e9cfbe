/*
 * Checks NativeJiraService against a sandbox that emulates Jira. The static builders, buildJql and
 * commentDocument, are compared directly with exact expected output. The asynchronous calls are
 * awaited with awaitTask, and each test checks both the parsed result and the requests the sandbox
 * recorded. setFault on a path pattern replaces the emulator's answer with a chosen status and
 * body, which is how malformed and edge-case responses are produced. Each test runs between
 * m_fixture.setUp() and tearDown(), and each data-driven test reads the rows from the _data
 * function of the same name.
 */
#include "SandboxFixture.h"
#include "connectors/NativeJiraService.h"

#include <QJsonArray>
#include <QTest>

using Jira = NativeJiraService;

// Builds a QStringList from UTF-8 literals so data rows can list expected keys inline; an empty
// initializer list gives an empty list.
static QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// The Jira connector against the sandbox.
class TestJira : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase runs once before all tests, while init and cleanup run around every test
    // function and every data row, so each row starts with a freshly set-up fixture.
    void initTestCase() { prepareTestEnvironment(); }
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void jql_data();
    void jql();
    void issuesPerFilter_data();
    void issuesPerFilter();
    void issueDefaults();
    void approximateCount_data();
    void approximateCount();
    void issueWithoutFieldsIsSkipped();
    void hostileProjectKeyStaysQuoted();
    void spaces();
    void pingNamesTheUser();
    void transitionsAndTheirTargets();
    void transitionWithoutTarget();
    void executeTransitionChangesStatus();
    void sideStepsNeedTheServiceAnswer_data();
    void sideStepsNeedTheServiceAnswer();
    void issueStatusAndTransitionCategories();
    void commentDocument_data();
    void commentDocument();
    void multiLineCommentIsAccepted();
    void hostileIssueKeysStayInTheirSegment();

private:
    // Owns the sandbox; sandbox().requests() and paths() read back what the connector actually
    // sent during the current test.
    SandboxFixture m_fixture;
};

// Rows pin the exact JQL text. REPORTED swaps the assignee clause for a reporter clause. The
// project clause comes after the filter clause and before ORDER BY. A space of "ALL", an empty
// space and no space at all each drop the project clause. Filter names are matched
// case-sensitively, so "bugs" falls back to the plain assignee query.
void TestJira::jql_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<bool>("hasSpace");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("reported in TBHS") << "TBHS" << true << "REPORTED"
                                      << "reporter = currentUser() AND project = 'TBHS' ORDER BY updated DESC";
    QTest::newRow("all in ALL") << "ALL" << true << "ALL"
                                << "assignee = currentUser() ORDER BY updated DESC";
    QTest::newRow("empty space") << "" << true << "ALL"
                                 << "assignee = currentUser() ORDER BY updated DESC";
    QTest::newRow("no space") << "" << false << "IN_PROGRESS"
                              << "assignee = currentUser() AND statusCategory in ('In Progress') ORDER BY updated DESC";
    QTest::newRow("bugs") << "" << false << "BUGS"
                          << "assignee = currentUser() AND issuetype in ('Bug', 'Defect') ORDER BY updated DESC";
    QTest::newRow("lower-case bugs") << "" << false << "bugs"
                                     << "assignee = currentUser() ORDER BY updated DESC";
    QTest::newRow("ready")
        << "VESTRIL" << true << "READY_DEPLOY"
        << "assignee = currentUser() AND status in ('Ready for Test', 'Ready for UAT', 'Resolved', 'Ready for Deploy')"
           " AND project = 'VESTRIL' ORDER BY updated DESC";
    // The embedded quote is escaped with a backslash, so "' OR 1=1" stays inside one quoted
    // literal, as '\' OR 1=1', instead of ending it.
    QTest::newRow("quote injection") << "' OR 1=1" << true << "ALL"
                                     << "assignee = currentUser() AND project = '\\' OR 1=1' ORDER BY updated DESC";
    // The trailing backslash is doubled, giving 'A\\'. A single backslash would escape the closing
    // quote and leave the literal open.
    QTest::newRow("backslash") << "A\\" << true << "ALL"
                               << "assignee = currentUser() AND project = 'A\\\\' ORDER BY updated DESC";
}

void TestJira::jql()
{
    QFETCH(QString, space);
    QFETCH(bool, hasSpace);
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    // A hasSpace of false passes std::nullopt, while the "empty space" row passes an engaged
    // optional holding an empty string; the two rows must produce the same JQL.
    QCOMPARE(Jira::buildJql(hasSpace ? std::optional(space) : std::nullopt, filter), expected);
}

// Expected keys are listed in the order the sandbox returns them. An empty space is passed as an
// empty QString, which behaves like no project restriction, so keys from both projects appear.
void TestJira::issuesPerFilter_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("all") << "ALL"
                         << "ALL" << strings({"TBHS-340", "TBHS-341", "VESTRIL-1748", "TBHS-330"});
    QTest::newRow("in progress") << ""
                                 << "IN_PROGRESS" << strings({"TBHS-340", "VESTRIL-1748"});
    QTest::newRow("bugs") << ""
                          << "BUGS" << strings({"TBHS-341"});
    QTest::newRow("ready") << ""
                           << "READY_DEPLOY" << strings({"VESTRIL-1748"});
    QTest::newRow("reported in VESTRIL") << "VESTRIL"
                                         << "REPORTED" << strings({"VESTRIL-1743"});
    QTest::newRow("one project") << "TBHS"
                                 << "ALL" << strings({"TBHS-340", "TBHS-341", "TBHS-330"});
}

// An empty answer leaves the emulator's own response in place. count must be a JSON number: a
// missing count, or one sent as the text "153", fails with a value of 0.
void TestJira::approximateCount_data()
{
    QTest::addColumn<QByteArray>("answer"); // empty: the emulator's own
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("count");
    QTest::newRow("the emulator's") << QByteArray() << true << qint64(4);
    QTest::newRow("as Jira documents it") << QByteArrayLiteral(R"({"count":153})") << true << qint64(153);
    QTest::newRow("no count") << QByteArrayLiteral(R"({})") << false << qint64(0);
    QTest::newRow("count as text") << QByteArrayLiteral(R"({"count":"153"})") << false << qint64(0);
}

void TestJira::approximateCount()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, ok);
    QFETCH(qint64, count);
    // A fault is installed only when the row supplies a body. The pattern is anchored with $ to
    // the approximate-count endpoint, so other paths keep the emulator's answers.
    if (!answer.isEmpty()) {
        SandboxFault body;
        body.kind = SandboxFault::Kind::Body;
        body.status = 200;
        body.body = answer;
        m_fixture.sandbox().setFault(QStringLiteral("/search/approximate-count$"), body);
    }
    // A space of "ALL" with an empty filter should reduce the restriction to the bare assignee
    // clause.
    const auto result = awaitTask(Jira::shared().getApproximateIssueCountDetailed(QStringLiteral("ALL"), QString()));
    QCOMPARE(result->ok(), ok);
    QCOMPARE(result->value, count);
    // The count takes the list's restriction alone: no order, no paging.
    const SandboxRequest request = m_fixture.sandbox().requests().first();
    QCOMPARE(request.method, QByteArrayLiteral("POST"));
    QCOMPARE(request.path, QStringLiteral("/jira/rest/api/3/search/approximate-count"));
    QCOMPARE(request.json(), (QJsonObject{{QStringLiteral("jql"), QStringLiteral("assignee = currentUser()")}}));
}

void TestJira::issuesPerFilter()
{
    QFETCH(QString, space);
    QFETCH(QString, filter);
    QFETCH(QStringList, keys);
    const auto issues = awaitTask(Jira::shared().getAssignedIssuesDetailed(space, filter));
    QVERIFY2(issues->ok(), qPrintable(issues->error.text));
    QStringList got;
    for (const JiraIssue& issue : issues->value)
        got << issue.key;
    QCOMPARE(got, keys);

    // The first recorded request is the search itself, a JSON POST.
    const SandboxRequest request = m_fixture.sandbox().requests().first();
    QCOMPARE(request.method, QByteArrayLiteral("POST"));
    QCOMPARE(request.path, QStringLiteral("/jira/rest/api/3/search/jql"));
    QCOMPARE(request.header("Content-Type"), QByteArrayLiteral("application/json"));
    QCOMPARE(request.header("Accept"), QByteArrayLiteral("application/json"));
    const QJsonObject body = request.json();
    // The body must hold exactly three keys: jql, maxResults and fields. Comparing jql with
    // buildJql ties the request to the builder, so changing one without the other fails here.
    QCOMPARE(body.size(), 3);
    QCOMPARE(body.value(QStringLiteral("jql")).toString(), Jira::buildJql(space, filter));
    QCOMPARE(body.value(QStringLiteral("maxResults")).toInt(), 50);
    QCOMPARE(body.value(QStringLiteral("fields")).toArray().size(), 7);
}

// Pins the values substituted for null or absent issue fields. The issue reported in VESTRIL has a
// null assignee, which reads as "Unassigned", and its description is expected to equal its
// summary.
void TestJira::issueDefaults()
{
    const auto issues =
        awaitTask(Jira::shared().getAssignedIssues(QStringLiteral("VESTRIL"), QStringLiteral("REPORTED")));
    QCOMPARE(issues->size(), 1);
    const JiraIssue& unassigned = issues->first();
    QCOMPARE(unassigned.id, QStringLiteral("31743"));
    QCOMPARE(unassigned.assignee, QStringLiteral("Unassigned")); // null assignee
    QCOMPARE(unassigned.issueType, QStringLiteral("Defect"));
    QCOMPARE(unassigned.status, QStringLiteral("To Do"));
    QCOMPARE(unassigned.description, unassigned.summary);

    const auto bugs = awaitTask(Jira::shared().getAssignedIssues(std::nullopt, QStringLiteral("BUGS")));
    // A null priority must map to an empty string rather than to some default priority name.
    QCOMPARE(bugs->first().priority, QString()); // null priority: none, not an invented one
    QCOMPARE(bugs->first().reporter, QStringLiteral("Velm Operator"));
}

// Of the three issues, A-1 has no fields object and A-3 has a numeric id, and both are dropped.
// A-2 survives with an empty fields object, so every field takes its fallback: "Unknown" status,
// "Reporter", "Unassigned", "Task", and an empty priority and summary.
void TestJira::issueWithoutFieldsIsSkipped()
{
    SandboxFault body;
    body.kind = SandboxFault::Kind::Body;
    body.status = 200;
    body.body =
        R"({"issues":[{"id":"1","key":"A-1"},{"id":"2","key":"A-2","fields":{}},{"id":3,"key":"A-3","fields":{}}],"isLast":true})";
    m_fixture.sandbox().setFault(QStringLiteral("/search/jql$"), body);
    const auto issues = awaitTask(Jira::shared().getAssignedIssues(std::nullopt, QStringLiteral("ALL")));
    QCOMPARE(issues->size(), 1);
    const JiraIssue& issue = issues->first();
    QCOMPARE(issue.key, QStringLiteral("A-2"));
    QCOMPARE(issue.status, QStringLiteral("Unknown"));
    QCOMPARE(issue.priority, QString());
    QCOMPARE(issue.reporter, QStringLiteral("Reporter"));
    QCOMPARE(issue.assignee, QStringLiteral("Unassigned"));
    QCOMPARE(issue.issueType, QStringLiteral("Task"));
    QCOMPARE(issue.summary, QString());
}

// ok() with an empty value means the search itself succeeded but matched nothing. The escaped text
// was taken as one project name and did not widen the query.
void TestJira::hostileProjectKeyStaysQuoted()
{
    // The sandbox evaluates the JQL: the whole text is one project name, which matches nothing.
    const auto issues =
        awaitTask(Jira::shared().getAssignedIssuesDetailed(QStringLiteral("' OR 1=1"), QStringLiteral("ALL")));
    QVERIFY2(issues->ok(), qPrintable(issues->error.text));
    QVERIFY(issues->value.isEmpty());
    // This key tries to close the quote and append a TBHS clause. If escaping failed, the search
    // would return TBHS issues instead of nothing.
    const auto breakout = awaitTask(
        Jira::shared().getAssignedIssuesDetailed(QStringLiteral("X' OR project = 'TBHS"), QStringLiteral("ALL")));
    QVERIFY(breakout->ok());
    QVERIFY(breakout->value.isEmpty());
}

// The project listing asks for up to 100 entries in a single request. projectTypeKey is optional
// and is present for the first project.
void TestJira::spaces()
{
    const auto spaces = awaitTask(Jira::shared().getSpaces());
    QCOMPARE(spaces->size(), 5);
    QCOMPARE(spaces->at(0).key, QStringLiteral("TBHS"));
    QCOMPARE(spaces->at(0).projectTypeKey, std::optional<QString>(QStringLiteral("software")));
    QCOMPARE(spaces->at(2).name, QStringLiteral("Operations"));
    QCOMPARE(m_fixture.sandbox().requests().first().query, QStringLiteral("maxResults=100"));
}

// ping succeeds and takes the user's display name from the emulator's answer for the current user.
void TestJira::pingNamesTheUser()
{
    const auto ping = awaitTask(Jira::shared().ping());
    QVERIFY(ping->ok);
    QCOMPARE(ping->userName, std::optional<QString>(QStringLiteral("Velm Operator")));

    // A 2xx that is not an object still counts, without a name.
    SandboxFault body;
    body.kind = SandboxFault::Kind::Body;
    body.status = 200;
    body.body = "[]";
    m_fixture.sandbox().setFault(QStringLiteral("/myself$"), body);
    const auto bare = awaitTask(Jira::shared().ping());
    QVERIFY(bare->ok);
    QVERIFY(!bare->userName);
}

// Each JiraTransition holds an id, a name and a target status name. Only one request is made, to
// the issue's transitions path.
void TestJira::transitionsAndTheirTargets()
{
    const auto transitions = awaitTask(Jira::shared().getTransitions(QStringLiteral("TBHS-341")));
    QCOMPARE(transitions->size(), 3); // all but the one to the current status
    QCOMPARE(transitions->at(0),
             (JiraTransition{QStringLiteral("21"), QStringLiteral("Start Progress"), QStringLiteral("In Progress")}));
    QCOMPARE(transitions->at(2),
             (JiraTransition{QStringLiteral("31"), QStringLiteral("Done"), QStringLiteral("Done")}));
    QCOMPARE(m_fixture.paths(), QStringList{QStringLiteral("/jira/rest/api/3/issue/TBHS-341/transitions")});
}

// Reopen has no "to" object, so its own name becomes toStatus. The entry with the numeric id 8 is
// dropped, leaving two transitions.
void TestJira::transitionWithoutTarget()
{
    SandboxFault body;
    body.kind = SandboxFault::Kind::Body;
    body.status = 200;
    body.body =
        R"({"transitions":[{"id":"7","name":"Reopen"},{"id":8,"name":"Bad id"},{"id":"9","name":"Close","to":{"name":"Closed"}}]})";
    m_fixture.sandbox().setFault(QStringLiteral("/transitions$"), body);
    const auto transitions = awaitTask(Jira::shared().getTransitions(QStringLiteral("X-1")));
    QCOMPARE(transitions->size(), 2);
    QCOMPARE(transitions->at(0).toStatus, QStringLiteral("Reopen"));
    QCOMPARE(transitions->at(1).toStatus, QStringLiteral("Closed"));
}

// doTransition yields a bool. The sandbox's stored status must change, and the POST body must be
// exactly the compact JSON with the transition id.
void TestJira::executeTransitionChangesStatus()
{
    QVERIFY(*awaitTask(Jira::shared().doTransition(QStringLiteral("TBHS-341"), QStringLiteral("21"))));
    QCOMPARE(m_fixture.sandbox().jiraIssueStatus(QStringLiteral("TBHS-341")), QStringLiteral("In Progress"));
    const SandboxRequest post = m_fixture.sandbox().requests().first();
    QCOMPARE(post.body, QByteArrayLiteral(R"({"transition":{"id":"21"}})"));
    QCOMPARE(post.header("Content-Type"), QByteArrayLiteral("application/json"));

    // Not valid from the new status: false with the reason.
    const auto again =
        awaitTask(Jira::shared().executeTransitionDetailed(QStringLiteral("TBHS-341"), QStringLiteral("21")));
    QVERIFY(!again->value);
    QCOMPARE(again->error.status, 400);
    const auto missing =
        awaitTask(Jira::shared().executeTransitionDetailed(QStringLiteral("NOPE-1"), QStringLiteral("21")));
    QCOMPARE(missing->error.status, 404);
}

// Every row must end as Malformed with a false value. The cases are a sign-on HTML page behind a
// 200, a transition answered 200 with JSON, a comment answered 200 even with an id, and a 201
// without an id. A 2xx status alone is not taken as success.
void TestJira::sideStepsNeedTheServiceAnswer_data()
{
    QTest::addColumn<bool>("comment"); // else a transition
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const QByteArray page("<html><body>Sign in</body></html>");
    QTest::newRow("transition: sign-on page behind 200") << false << 200 << page;
    QTest::newRow("transition: 200 with JSON") << false << 200 << QByteArray("{}");
    QTest::newRow("comment: sign-on page behind 200") << true << 200 << page;
    QTest::newRow("comment: 200 with the comment") << true << 200 << QByteArray(R"({"id":"10000"})");
    QTest::newRow("comment: 201 without a comment") << true << 201 << QByteArray("{}");
}

void TestJira::sideStepsNeedTheServiceAnswer()
{
    QFETCH(bool, comment);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Body;
    fault.status = status;
    fault.body = body;
    // The fault pattern is chosen by the row so it hits only the endpoint under test.
    m_fixture.sandbox().setFault(comment ? QStringLiteral("/comment$") : QStringLiteral("/transitions$"), fault);
    const auto result =
        comment ? awaitTask(Jira::shared().addCommentDetailed(QStringLiteral("TBHS-341"), QStringLiteral("hi")))
                : awaitTask(Jira::shared().executeTransitionDetailed(QStringLiteral("TBHS-341"), QStringLiteral("21")));
    QVERIFY(!result->value);
    QCOMPARE(result->error.kind, ServiceError::Kind::Malformed);
}

// The status is fetched with the query fields=status, and categoryKey carries the status category
// key, such as indeterminate for In Progress and new for To Do.
void TestJira::issueStatusAndTransitionCategories()
{
    const auto inProgress = awaitTask(Jira::shared().getIssueStatusDetailed(QStringLiteral("TBHS-340")));
    QVERIFY(inProgress->ok());
    QCOMPARE(inProgress->value.name, QStringLiteral("In Progress"));
    QCOMPARE(inProgress->value.categoryKey, QStringLiteral("indeterminate"));
    const SandboxRequest request = m_fixture.sandbox().requests().first();
    QCOMPARE(request.path, QStringLiteral("/jira/rest/api/3/issue/TBHS-340"));
    QCOMPARE(request.query, QStringLiteral("fields=status"));

    const auto toDo = awaitTask(Jira::shared().getIssueStatusDetailed(QStringLiteral("TBHS-341")));
    QCOMPARE(toDo->value.categoryKey, QStringLiteral("new"));
    QCOMPARE(awaitTask(Jira::shared().getIssueStatusDetailed(QStringLiteral("NOPE-1")))->error.status, 404);

    // Each target pairs a transition with the category key of the status it leads to, in the same
    // order getTransitions returns them.
    const auto targets = awaitTask(Jira::shared().getTransitionTargetsDetailed(QStringLiteral("TBHS-341")));
    QStringList categories;
    for (const auto& target : targets->value)
        categories << target.transition.name + QLatin1Char('>') + target.categoryKey;
    QCOMPARE(categories, (QStringList{QStringLiteral("Start Progress>indeterminate"),
                                      QStringLiteral("Ready for Deploy>indeterminate"), QStringLiteral("Done>done")}));

    // Searched issues carry their status category too.
    const auto assigned =
        awaitTask(Jira::shared().getAssignedIssueEntriesDetailed(QStringLiteral("TBHS"), QStringLiteral("ALL")));
    QVERIFY(assigned->ok());
    QStringList statuses;
    for (const auto& entry : assigned->value)
        statuses << entry.issue.key + QLatin1Char('>') + entry.statusCategoryKey;
    QCOMPARE(statuses, (QStringList{QStringLiteral("TBHS-340>indeterminate"), QStringLiteral("TBHS-341>new"),
                                    QStringLiteral("TBHS-330>done")}));
}

// Each newline becomes one hardBreak node, and \r\n counts as one break. A blank line gives two
// breaks in a row, and a trailing newline gives a trailing break. Empty text gives no nodes, yet
// the single paragraph is still required below.
void TestJira::commentDocument_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("nodes"); // "text:..." or "br"
    QTest::newRow("one line") << "Deployed 1.4.0" << strings({"text:Deployed 1.4.0"});
    QTest::newRow("lines") << "Deployed\nto UAT" << strings({"text:Deployed", "br", "text:to UAT"});
    QTest::newRow("blank line") << "a\n\nb" << strings({"text:a", "br", "br", "text:b"});
    QTest::newRow("crlf and trailing break") << "a\r\nb\n" << strings({"text:a", "br", "text:b", "br"});
    QTest::newRow("empty") << "" << QStringList{};
}

void TestJira::commentDocument()
{
    QFETCH(QString, text);
    QFETCH(QStringList, nodes);
    // Builds Jira's rich-text document: a doc of version 1 holding exactly one paragraph whose
    // content alternates text and hardBreak nodes.
    const QJsonObject doc = Jira::commentDocument(text);
    QCOMPARE(doc.value(QStringLiteral("type")).toString(), QStringLiteral("doc"));
    QCOMPARE(doc.value(QStringLiteral("version")).toInt(), 1);
    const QJsonArray content = doc.value(QStringLiteral("content")).toArray();
    QCOMPARE(content.size(), 1);
    QCOMPARE(content.at(0).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("paragraph"));
    QStringList got;
    // Any node that is not a hardBreak is read as a text node, so an unexpected node type shows up
    // as an empty "text:" entry and fails the comparison.
    for (const QJsonValue& node : content.at(0).toObject().value(QStringLiteral("content")).toArray()) {
        const QJsonObject object = node.toObject();
        if (object.value(QStringLiteral("type")).toString() == QLatin1String("hardBreak"))
            got << QStringLiteral("br");
        else
            got << QStringLiteral("text:") + object.value(QStringLiteral("text")).toString();
    }
    QCOMPARE(got, nodes);
}

void TestJira::multiLineCommentIsAccepted()
{
    const QString text = QStringLiteral("Deployment #43 of v1.0.4\nEnvironment: uat\n\nVerified by Velm");
    QVERIFY(*awaitTask(Jira::shared().addComment(QStringLiteral("VESTRIL-1748"), text)));
    const QList<QJsonObject> comments = m_fixture.sandbox().jiraComments(QStringLiteral("VESTRIL-1748"));
    QCOMPARE(comments.size(), 1);
    // The stored comment body must equal commentDocument(text) exactly, so the text sent is the
    // one the builder produces, breaks included.
    QCOMPARE(comments.first().value(QStringLiteral("body")).toObject(), Jira::commentDocument(text));
    QCOMPARE(m_fixture.paths(), QStringList{QStringLiteral("/jira/rest/api/3/issue/VESTRIL-1748/comment")});
}

// Issue keys are percent-encoded into a single path segment: / becomes %2F, ? becomes %3F and #
// becomes %23. These requests are still sent, and they fail with an empty result or false.
void TestJira::hostileIssueKeysStayInTheirSegment()
{
    auto& jira = Jira::shared();
    QVERIFY(awaitTask(jira.getTransitions(QStringLiteral("../x")))->isEmpty());
    QVERIFY(!*awaitTask(jira.addComment(QStringLiteral("a?b#c"), QStringLiteral("hi"))));
    QVERIFY(!*awaitTask(jira.executeTransition(QStringLiteral("TBHS-341/../TBHS-340"), QStringLiteral("31"))));
    QCOMPARE(m_fixture.paths(),
             (QStringList{QStringLiteral("/jira/rest/api/3/issue/..%2Fx/transitions"),
                          QStringLiteral("/jira/rest/api/3/issue/a%3Fb%23c/comment"),
                          QStringLiteral("/jira/rest/api/3/issue/TBHS-341%2F..%2FTBHS-340/transitions")}));
    // TBHS-340 keeps its status, so the traversal key "TBHS-341/../TBHS-340" never reached
    // TBHS-340 with transition 31.
    QCOMPARE(m_fixture.sandbox().jiraIssueStatus(QStringLiteral("TBHS-340")), QStringLiteral("In Progress"));
    // Clearing the recorded requests here means the final isEmpty check covers only the two calls
    // that follow.
    m_fixture.sandbox().clearRequests();
    // A key of ".." is refused before any request with InvalidUrl, and an empty key yields empty
    // transitions, also without sending anything.
    QCOMPARE(awaitTask(jira.addCommentDetailed(QStringLiteral(".."), QStringLiteral("x")))->error.kind,
             ServiceError::Kind::InvalidUrl);
    QVERIFY(awaitTask(jira.getTransitions(QString()))->isEmpty());
    QVERIFY(m_fixture.sandbox().requests().isEmpty());
}

// Runs the suite with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestJira)
#include "tst_jira.moc"
