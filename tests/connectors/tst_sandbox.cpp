/*
 * Checks that a local sandbox server imitating Jenkins, Bitbucket and Jira answers with the
 * statuses, headers, log offsets and JSON shapes the client code depends on. Qt Test calls init
 * before and cleanup after every test function and data row, so each test works on a freshly
 * set-up fixture and its sandbox. Requests go through the private call and post helpers, which
 * send with HttpClient and block on awaitTask until the answer arrives. Several tests set the
 * sandbox's queue, quiet-period and duration knobs before their first request, because the job
 * state they check depends on them. The last test drives SandboxServer directly, without HTTP, to
 * check its bounded request log.
 */
#include "SandboxFixture.h"
#include "SandboxServer.h"
#include "connectors/HttpClient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The sandbox answers the way the real services do where other parts of the product rely on it.
class TestSandbox : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init, so the environment is prepared before any fixture is set
    // up.
    void initTestCase() { prepareTestEnvironment(); }
    // Called before every test function and every data row, so no test sees queue items, builds or
    // faults left by another.
    void init() { m_fixture.setUp(); }
    // Qt Test still calls cleanup after a failed check has left the test function, so the fixture
    // is torn down either way.
    void cleanup() { m_fixture.tearDown(); }

    // Each row is one request to one service, with the status it must get and a fragment its body
    // must contain.
    void serviceAnswers_data();
    void serviceAnswers();
    void progressiveTextWhileRunning();
    void queuedBuildStartsAfterItsQuietPeriod();
    void runningLogIsAnsweredInWholeLines();
    void largeLogIsStreamed();
    void rateLimitCarriesRetryAfter();
    void scaleDataset();
    void treeIsHonoured();
    void buildsCarryJenkinsActions();
    void triggerReadsAFormBody_data();
    void triggerReadsAFormBody();
    void progressiveTextReadsStartFromAFormBody();
    void queueItemTimesAndJobQueueState();
    void identicalTriggerIsMerged();
    void commitStatusAndPullRequestShapes();
    void healthEndpoints();
    void requestLogKeepsTheNewest();

private:
    // Sends one request and waits for it; a JSON Content-Type is added only when there is a body,
    // so a bare trigger POST goes without one.
    HttpClient::Response call(const QByteArray& method, const QString& url, const QString& user, const QString& secret,
                              const QByteArray& body = {}, const HttpClient::Headers& headers = {})
    {
        HttpClient::Request request;
        request.method = method;
        request.url = url;
        request.user = user;
        request.secret = secret;
        request.body = body;
        request.headers = headers;
        if (!body.isEmpty())
            request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        // When the task yields no response, a default Response takes its place, so the caller's
        // status comparison fails instead of reading an empty optional.
        return awaitTask(HttpClient::send(request)).value_or(HttpClient::Response());
    }
    // A Jenkins POST with `body` sent as `contentType`.
    HttpClient::Response post(const QString& url, const QByteArray& body, const QByteArray& contentType)
    {
        HttpClient::Request request;
        request.method = "POST";
        request.url = url;
        request.user = ServiceSandbox::jenkinsUser();
        request.secret = ServiceSandbox::jenkinsApiToken();
        request.body = body;
        request.headers.append({QByteArrayLiteral("Content-Type"), contentType});
        return awaitTask(HttpClient::send(request)).value_or(HttpClient::Response());
    }

    // Owns the sandbox every test reaches through sandbox(); setUp and tearDown around each test
    // reset it.
    SandboxFixture m_fixture;
};

void TestSandbox::serviceAnswers_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("password"); // Jenkins: password instead of API token
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contains");

    // With the password instead of the API token, a POST without a crumb is refused with 403; the
    // next row sends the same POST with the token and gets 201.
    QTest::newRow("jenkins crumb missing")
        << "jenkins" << QByteArray("POST") << "/job/tools/job/cleanup/build" << QByteArray() << true << 403
        << QByteArray("No valid crumb was included in the request");
    // The empty fragment matches any body, so this row checks the status and, in serviceAnswers,
    // the Location header only.
    QTest::newRow("jenkins token exempt") << "jenkins" << QByteArray("POST") << "/job/tools/job/cleanup/build"
                                          << QByteArray() << false << 201 << QByteArray();
    // The build endpoint takes POST only; a GET gets 405.
    QTest::newRow("jenkins GET build") << "jenkins" << QByteArray("GET") << "/job/tools/job/cleanup/build"
                                       << QByteArray() << false << 405 << QByteArray();
    QTest::newRow("jenkins crumb issuer") << "jenkins" << QByteArray("GET") << "/crumbIssuer/api/json" << QByteArray()
                                          << false << 200 << QByteArray("\"crumbRequestField\":\"Jenkins-Crumb\"");
    // The root listing starts with the folder's _class and name; the row checks that nothing sits
    // between them.
    QTest::newRow("jenkins folder has no colour")
        << "jenkins" << QByteArray("GET") << "/api/json" << QByteArray() << false << 200
        << QByteArray("{\"_class\":\"com.cloudbees.hudson.plugins.folder.Folder\",\"name\":\"tavro\"");
    // A pagelen of 51 on the pull request list is rejected with Bitbucket's error object and 400.
    QTest::newRow("bitbucket pull request pagelen")
        << "bitbucket" << QByteArray("GET") << "/repositories/q7lab/tavrobank-api-hr-app/pullrequests?pagelen=51"
        << QByteArray() << false << 400
        << QByteArray("{\"error\":{\"message\":\"Invalid pagelen\"},\"type\":\"error\"}");
    // With pagelen=100 all 7 repositories fit on page 1; serviceAnswers also checks that this
    // answer has no next link.
    QTest::newRow("bitbucket last page has no next")
        << "bitbucket" << QByteArray("GET") << "/repositories/q7lab?pagelen=100" << QByteArray() << false << 200
        << QByteArray("\"page\":1,\"pagelen\":100,\"size\":7");
    // A revision holding an encoded slash is not found and answers with an error-typed object.
    QTest::newRow("bitbucket slash revision")
        << "bitbucket" << QByteArray("GET") << "/repositories/q7lab/tavrobank-api-hr-app/commits/release%2F1.0"
        << QByteArray() << false << 404 << QByteArray("\"type\":\"error\"");
    // A JQL query with only an ORDER BY clause restricts nothing and is refused with 400.
    QTest::newRow("jira unbounded jql") << "jira" << QByteArray("POST") << "/rest/api/3/search/jql"
                                        << QByteArray(R"({"jql":"ORDER BY updated DESC"})") << false << 400
                                        << QByteArray("Unbounded JQL queries are not allowed here");
    // The older search endpoint answers 410 Gone; the body names the change that removed it.
    QTest::newRow("jira old search") << "jira" << QByteArray("GET") << "/rest/api/3/search" << QByteArray() << false
                                     << 410 << QByteArray("CHANGE-2046");
    // A comment body given as a plain string, not as a document object, is rejected.
    QTest::newRow("jira plain comment") << "jira" << QByteArray("POST") << "/rest/api/3/issue/TBHS-340/comment"
                                        << QByteArray(R"({"body":"hello"})") << false << 400
                                        << QByteArray("Comment body is not valid!");
    // A text node with empty text is invalid input, while the next two rows, a document with no
    // content and a paragraph holding only a hard break, are refused as empty; the two cases carry
    // different messages.
    QTest::newRow("jira empty text node")
        << "jira" << QByteArray("POST") << "/rest/api/3/issue/TBHS-340/comment"
        << QByteArray(
               R"({"body":{"type":"doc","version":1,"content":[{"type":"paragraph","content":[{"type":"text","text":""}]}]}})")
        << false << 400 << QByteArray("INVALID_INPUT");
    QTest::newRow("jira empty document") << "jira" << QByteArray("POST") << "/rest/api/3/issue/TBHS-340/comment"
                                         << QByteArray(R"({"body":{"type":"doc","version":1,"content":[]}})") << false
                                         << 400 << QByteArray("Comment body can not be empty!");
    QTest::newRow("jira blank paragraph")
        << "jira" << QByteArray("POST") << "/rest/api/3/issue/TBHS-340/comment"
        << QByteArray(
               R"({"body":{"type":"doc","version":1,"content":[{"type":"paragraph","content":[{"type":"hardBreak"}]}]}})")
        << false << 400 << QByteArray("Comment body can not be empty!");
    // A document with a heading and a paragraph is accepted with 201, and the answer echoes the
    // heading node.
    QTest::newRow("jira heading")
        << "jira" << QByteArray("POST") << "/rest/api/3/issue/TBHS-340/comment"
        << QByteArray(
               R"({"body":{"type":"doc","version":1,"content":[{"type":"heading","attrs":{"level":3},"content":[{"type":"text","text":"Deployed"}]},{"type":"paragraph","content":[{"type":"text","text":"to UAT"}]}]}})")
        << false << 201 << QByteArray("\"type\":\"heading\"");
    // The status field carries its category object with colour, id and key in this order.
    QTest::newRow("jira issue status") << "jira" << QByteArray("GET") << "/rest/api/3/issue/TBHS-340?fields=status"
                                       << QByteArray() << false << 200
                                       << QByteArray("\"statusCategory\":{\"colorName\":\"yellow\",\"id\":4,"
                                                     "\"key\":\"indeterminate\"");
    // Each transition lists its target status together with that status's category.
    QTest::newRow("jira transition target category")
        << "jira" << QByteArray("GET") << "/rest/api/3/issue/TBHS-341/transitions" << QByteArray() << false << 200
        << QByteArray("\"to\":{\"name\":\"In Progress\",\"statusCategory\":{\"colorName\":\"yellow\",\"id\":4,"
                      "\"key\":\"indeterminate\"");
}

// Picks base URL and credentials by service; Jenkins rows use the password or the API token as the
// row's flag says.
void TestSandbox::serviceAnswers()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, password);
    QFETCH(int, status);
    QFETCH(QByteArray, contains);
    ServiceSandbox& sandbox = m_fixture.sandbox();
    HttpClient::Response response;
    // Any service other than jenkins and bitbucket is sent to Jira.
    if (service == QLatin1String("jenkins"))
        response = call(method, sandbox.jenkinsBaseUrl() + path, ServiceSandbox::jenkinsUser(),
                        password ? ServiceSandbox::jenkinsPassword() : ServiceSandbox::jenkinsApiToken(), body);
    else if (service == QLatin1String("bitbucket"))
        response = call(method, sandbox.bitbucketBaseUrl() + path, ServiceSandbox::bitbucketUsername(),
                        ServiceSandbox::bitbucketPassword(), body);
    else
        response = call(method, sandbox.jiraBaseUrl() + path, ServiceSandbox::jiraEmail(),
                        ServiceSandbox::jiraApiToken(), body);
    QCOMPARE(response.status, status);
    // The body is the failure message, so a mismatch shows what the sandbox actually answered.
    QVERIFY2(response.body.contains(contains), response.body.constData());
    // Every Jenkins answer, error answers included, must carry the X-Jenkins header.
    if (service == QLatin1String("jenkins"))
        QCOMPARE(response.header("X-Jenkins"), QByteArrayLiteral("2.452.3"));
    // A created Jenkins trigger points Location at a queue item under the same base URL the
    // request went to.
    if (status == 201 && service == QLatin1String("jenkins"))
        QVERIFY(response.header("Location")
                    .startsWith((sandbox.jenkinsBaseUrl() + QStringLiteral("/queue/item/")).toUtf8()));
    // Only the last-page row ends its path this way; its answer must have no next key.
    if (path.endsWith(QLatin1String("pagelen=100")))
        QVERIFY(!QJsonDocument::fromJson(response.body).object().contains(QStringLiteral("next")));
}

// Zero queue polls make the build start at the first poll of its queue item; it then runs for 400
// ms.
void TestSandbox::progressiveTextWhileRunning()
{
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setQueuePollsBeforeStart(0);
    sandbox.setBuildDuration(std::chrono::milliseconds(400));
    const QString base = sandbox.jenkinsBaseUrl();
    const QString user = ServiceSandbox::jenkinsUser();
    const QString token = ServiceSandbox::jenkinsApiToken();
    QCOMPARE(call("POST", base + QStringLiteral("/job/tools/job/cleanup/build"), user, token).status, 201);
    // Polling the queue item starts the build; the item names executable build number 1, this
    // job's first build.
    const auto queued = call("GET", base + QStringLiteral("/queue/item/4711/api/json"), user, token);
    QCOMPARE(QJsonDocument::fromJson(queued.body)
                 .object()
                 .value(QStringLiteral("executable"))
                 .toObject()
                 .value(QStringLiteral("number"))
                 .toInt(),
             1);

    const auto running =
        call("GET", base + QStringLiteral("/job/tools/job/cleanup/1/logText/progressiveText?start=0"), user, token);
    // While the build runs, X-More-Data is true and X-Text-Size gives the offset to ask for next.
    QCOMPARE(running.header("X-More-Data"), QByteArrayLiteral("true"));
    const qint64 size = running.header("X-Text-Size").toLongLong();
    QVERIFY(size > 0);
    // Even mid-run the answer ends on a whole line, with CRLF line ends.
    QVERIFY(running.body.endsWith("\r\n"));
    // 450 ms outlasts the 400 ms build by 50 ms, so the next read sees the build finished.
    QTest::qWait(450);
    const auto finished =
        call("GET", base + QStringLiteral("/job/tools/job/cleanup/1/logText/progressiveText?start=%1").arg(size), user,
             token);
    // Once finished the header is absent, which tells a client to stop polling.
    QVERIFY(finished.header("X-More-Data").isEmpty());
    QVERIFY(finished.body.endsWith("Finished: SUCCESS\r\n"));
    // The second read starts at the given offset, not from the top of the log.
    QVERIFY(!finished.body.startsWith("Started by"));
}

// Nobody polls the queue item: the build starts by itself once the quiet period is over.
void TestSandbox::queuedBuildStartsAfterItsQuietPeriod()
{
    // A million polls before start means polling could never be what starts this build; only the
    // 200 ms quiet period can.
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setQueuePollsBeforeStart(1000000);
    sandbox.setQuietPeriod(std::chrono::milliseconds(200));
    const QString base = sandbox.jenkinsBaseUrl();
    const QString user = ServiceSandbox::jenkinsUser();
    const QString token = ServiceSandbox::jenkinsApiToken();
    QCOMPARE(call("POST", base + QStringLiteral("/job/tools/job/cleanup/build"), user, token).status, 201);
    const auto job = [&] {
        return QJsonDocument::fromJson(
                   call("GET", base + QStringLiteral("/job/tools/job/cleanup/api/json"), user, token).body)
            .object();
    };
    // Right after the trigger the job reports itself as queued.
    QVERIFY(job().value(QStringLiteral("inQueue")).toBool());
    // QTRY_VERIFY repeats the request until the build list is no longer empty or the default
    // timeout runs out.
    QTRY_VERIFY(!job().value(QStringLiteral("builds")).toArray().isEmpty());
    QVERIFY(!job().value(QStringLiteral("inQueue")).toBool());
    // No request hit a queue item path, so the start came from the quiet period alone.
    QVERIFY(sandbox.requestsMatching(QStringLiteral("/queue/item/")).isEmpty());
}

// While a build runs, an answer holds whole lines only, at most 10,000 of them; X-Text-Size says
// where the next one starts.
void TestSandbox::runningLogIsAnsweredInWholeLines()
{
    // A 1 ms quiet period starts the build almost at once, an hour's duration keeps it running
    // through the test, and 100,000,000 lines make the log longer than any one answer.
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setQuietPeriod(std::chrono::milliseconds(1));
    sandbox.setJobBuildDuration(QStringLiteral("tools/release-train"), std::chrono::hours(1));
    sandbox.setJobConsoleLines(QStringLiteral("tools/release-train"), 100000000);
    const QString base = sandbox.jenkinsBaseUrl() + QStringLiteral("/job/tools/job/release-train");
    const QString user = ServiceSandbox::jenkinsUser();
    const QString token = ServiceSandbox::jenkinsApiToken();
    // The test expects this trigger to become build 9 of the job.
    QCOMPARE(call("POST", base + QStringLiteral("/buildWithParameters?REGION=us-east"), user, token).status, 201);
    QTRY_COMPARE(call("GET", base + QStringLiteral("/9/api/json"), user, token).status, 200);
    // Waits until at least 10,000 lines have been written, so the first answer must hit the line
    // limit.
    QTRY_VERIFY(
        call("GET", base + QStringLiteral("/9/logText/progressiveText?start=0"), user, token).body.count('\n') >=
        10000);
    const auto first = call("GET", base + QStringLiteral("/9/logText/progressiveText?start=0"), user, token);
    // Exactly 10,000 lines come back even though more exist, each ending in CRLF.
    QCOMPARE(first.body.count("\r\n"), 10000);
    QVERIFY(first.body.endsWith("\r\n"));
    QCOMPARE(first.header("X-More-Data"), QByteArrayLiteral("true"));
    const qint64 next = first.header("X-Text-Size").toLongLong();
    // Each answered line gains one CR byte, so a body of 520,000 bytes with 10,000 lines gives an
    // offset of 510,000 into the raw log.
    QCOMPARE(next, first.body.size() - 10000); // the raw log's offset: line ends without the CR
    const auto second =
        call("GET", base + QStringLiteral("/9/logText/progressiveText?start=%1").arg(next), user, token);
    // The offset falls on a line start, so the next answer begins with a whole line.
    QVERIFY(second.body.startsWith("[checkout] "));
    // The second answer moves the offset further on, since the build is still writing.
    QVERIFY(second.header("X-Text-Size").toLongLong() > next);
}

// A generated log of 64 MB is sent in chunks as the client reads it, never built whole.
void TestSandbox::largeLogIsStreamed()
{
    ServiceSandbox& sandbox = m_fixture.sandbox();
    // 64 × 1024 × 1024 is 67,108,864 bytes of generated console text.
    sandbox.setBuildConsoleSize(64LL * 1024 * 1024);
    HttpClient::Request request;
    request.url = sandbox.jenkinsBaseUrl() + QStringLiteral("/job/tavro/job/tavrobank-api-hr-app/42/consoleText");
    request.user = ServiceSandbox::jenkinsUser();
    request.secret = ServiceSandbox::jenkinsApiToken();
    // The client keeps only the last 1,000 bytes in body while counting every received byte in
    // bodyBytes.
    request.tailBytes = 1000;
    // A two-minute timeout, in milliseconds, leaves room to receive the whole log.
    const auto response = awaitTask(HttpClient::send(request), 120000);
    QVERIFY(response && response->ok());
    // Chunked transfer shows the sandbox sent the log without a Content-Length worked out in
    // advance.
    QCOMPARE(response->header("Transfer-Encoding"), QByteArrayLiteral("chunked"));
    QVERIFY(response->bodyBytes > 64LL * 1024 * 1024);
    QCOMPARE(response->body.size(), 1000);
    // consoleText ends lines with a bare LF, unlike the CRLF answers of progressiveText.
    QVERIFY(response->body.endsWith("Finished: SUCCESS\n"));
}

// Installs a 429 fault with a Retry-After of 7 seconds on paths matching /myself$, for a limited
// number of answers.
void TestSandbox::rateLimitCarriesRetryAfter()
{
    SandboxFault limited;
    limited.kind = SandboxFault::Kind::Status;
    limited.status = 429;
    limited.retryAfterSeconds = 7;
    limited.times = 2; // the client asks once more after the wait it was told
    m_fixture.sandbox().setFault(QStringLiteral("/myself$"), limited);
    const QString url = m_fixture.sandbox().jiraBaseUrl() + QStringLiteral("/rest/api/3/myself");
    const auto first = call("GET", url, ServiceSandbox::jiraEmail(), ServiceSandbox::jiraApiToken());
    QCOMPARE(first.status, 429);
    // Retry-After carries retryAfterSeconds as plain decimal seconds.
    QCOMPARE(first.header("Retry-After"), QByteArrayLiteral("7"));
    QCOMPARE(call("GET", url, ServiceSandbox::jiraEmail(), ServiceSandbox::jiraApiToken()).status, 200); // used up
}

void TestSandbox::scaleDataset()
{
    ServiceSandbox& sandbox = m_fixture.sandbox();
    // Loads the larger dataset on top of the preset data, as the final check shows.
    sandbox.loadScaleDataset();
    const auto page6 =
        call("GET", sandbox.bitbucketBaseUrl() + QStringLiteral("/repositories/q7lab?pagelen=100&page=6"),
             ServiceSandbox::bitbucketUsername(), ServiceSandbox::bitbucketPassword());
    const QJsonObject repos = QJsonDocument::fromJson(page6.body).object();
    // 600 repositories at 100 per page make page 6 the last full page.
    QCOMPARE(repos.value(QStringLiteral("size")).toInt(), 600);
    QCOMPARE(repos.value(QStringLiteral("values")).toArray().size(), 100);
    const auto branches = call(
        "GET", sandbox.bitbucketBaseUrl() + QStringLiteral("/repositories/q7lab/service-005/refs/branches?pagelen=100"),
        ServiceSandbox::bitbucketUsername(), ServiceSandbox::bitbucketPassword());
    QCOMPARE(QJsonDocument::fromJson(branches.body).object().value(QStringLiteral("values")).toArray().size(), 100);
    const auto folder =
        call("GET", sandbox.jenkinsBaseUrl() + QStringLiteral("/job/scale/job/team-9/job/area-9/api/json"),
             ServiceSandbox::jenkinsUser(), ServiceSandbox::jenkinsApiToken());
    // Each area folder of the scale dataset holds 10 jobs.
    QCOMPARE(QJsonDocument::fromJson(folder.body).object().value(QStringLiteral("jobs")).toArray().size(), 10);
    const auto projects =
        call("GET", sandbox.jiraBaseUrl() + QStringLiteral("/rest/api/3/project/search?maxResults=100"),
             ServiceSandbox::jiraEmail(), ServiceSandbox::jiraApiToken());
    // The project search reports a total of 15 projects for a page size of 100.
    QCOMPARE(QJsonDocument::fromJson(projects.body).object().value(QStringLiteral("total")).toInt(), 15);
    // The preset targets stay reachable.
    QCOMPARE(call("GET",
                  sandbox.bitbucketBaseUrl() + QStringLiteral("/repositories/q7lab/tavrobank-api-hr-app/refs/tags"),
                  ServiceSandbox::bitbucketUsername(), ServiceSandbox::bitbucketPassword())
                 .status,
             200);
}

// tree=name,builds[number]{0,2} keeps only the named fields plus each object's _class, and only
// the first two builds, newest first.
void TestSandbox::treeIsHonoured()
{
    const QString url = m_fixture.sandbox().jenkinsBaseUrl() +
                        QStringLiteral("/job/tavro/job/tavrobank-api-hr-app/api/json?tree=name,builds[number]{0,2}");
    const auto response = call("GET", url, ServiceSandbox::jenkinsUser(), ServiceSandbox::jenkinsApiToken());
    QCOMPARE(response.status, 200);
    const QString run = QStringLiteral("org.jenkinsci.plugins.workflow.job.WorkflowRun");
    const QJsonObject expected{
        {QStringLiteral("_class"), QStringLiteral("org.jenkinsci.plugins.workflow.job.WorkflowJob")},
        {QStringLiteral("name"), QStringLiteral("tavrobank-api-hr-app")},
        {QStringLiteral("builds"),
         QJsonArray{QJsonObject{{QStringLiteral("_class"), run}, {QStringLiteral("number"), 42}},
                    QJsonObject{{QStringLiteral("_class"), run}, {QStringLiteral("number"), 41}}}}};
    // Comparing whole objects proves no field outside the tree is returned.
    QCOMPARE(QJsonDocument::fromJson(response.body).object(), expected);
}

namespace {

// Returns the first action whose _class matches, or an empty object, so chained value() calls then
// give empty arrays and strings instead of failing.
QJsonObject actionOfClass(const QJsonArray& actions, const QString& cls)
{
    for (const QJsonValue& action : actions) {
        if (action.toObject().value(QStringLiteral("_class")).toString() == cls)
            return action.toObject();
    }
    return {};
}

// A build's parameters as "NAME=value", from its ParametersAction.
QStringList parameterTexts(const QJsonArray& actions)
{
    // Booleans become true or false; other non-string values turn into empty strings through
    // toString. Order follows the action's array.
    QStringList texts;
    const QJsonArray parameters = actionOfClass(actions, QStringLiteral("hudson.model.ParametersAction"))
                                      .value(QStringLiteral("parameters"))
                                      .toArray();
    for (const QJsonValue& parameter : parameters) {
        const QJsonValue value = parameter.toObject().value(QStringLiteral("value"));
        // For example {"name":"DRY_RUN","value":false} becomes DRY_RUN=false.
        texts << parameter.toObject().value(QStringLiteral("name")).toString() + QLatin1Char('=') +
                     (value.isBool() ? (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                     : value.toString());
    }
    return texts;
}

} // namespace

// Listed builds carry Jenkins' own action shapes once `tree` asks for them, within its range:
// parameters, a user's or a remote host's cause, and the Git plugin's revision.
void TestSandbox::buildsCarryJenkinsActions()
{
    // The tree asks for build fields, parameters, causes and Git data within the range {0,2}.
    const QString url =
        m_fixture.sandbox().jenkinsBaseUrl() +
        QStringLiteral("/job/tavro/job/tavrobank-api-recruitment/api/json?tree=builds[number,result,building,timestamp,"
                       "duration,actions[parameters[name,value],causes[userId,userName,shortDescription],"
                       "lastBuiltRevision[SHA1],remoteUrls]]{0,2}");
    const auto response = call("GET", url, ServiceSandbox::jenkinsUser(), ServiceSandbox::jenkinsApiToken());
    QCOMPARE(response.status, 200);
    const QJsonArray builds = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("builds")).toArray();
    // The range {0,2} takes indices 0 and 1 of the three builds, the two newest.
    QCOMPARE(builds.size(), 2); // {0,2}: the newest two of three
    const QJsonObject newest = builds.at(0).toObject();
    QCOMPARE(newest.value(QStringLiteral("number")).toInt(), 42);
    QCOMPARE(newest.value(QStringLiteral("result")).toString(), QStringLiteral("SUCCESS"));
    // The default of true makes a missing building field fail the comparison.
    QCOMPARE(newest.value(QStringLiteral("building")).toBool(true), false);
    QVERIFY(newest.value(QStringLiteral("timestamp")).toDouble() > 0);
    QVERIFY(!newest.contains(QStringLiteral("url"))); // pruned: not asked for
    const QJsonArray actions = newest.value(QStringLiteral("actions")).toArray();
    // The parameters come back in the order the sandbox lists them, which this list must match.
    QCOMPARE(parameterTexts(actions), (QStringList{QStringLiteral("DRY_RUN=false"), QStringLiteral("ENVIRONMENT=uat"),
                                                   QStringLiteral("GIT_REF=v1.0.4")}));
    const QJsonObject cause = actionOfClass(actions, QStringLiteral("hudson.model.CauseAction"))
                                  .value(QStringLiteral("causes"))
                                  .toArray()
                                  .first()
                                  .toObject();
    // The whole cause object is compared, so an extra field or a different cause class fails.
    QCOMPARE(cause, (QJsonObject{{QStringLiteral("_class"), QStringLiteral("hudson.model.Cause$UserIdCause")},
                                 {QStringLiteral("shortDescription"), QStringLiteral("Started by user Marek Novak")},
                                 {QStringLiteral("userId"), QStringLiteral("mnovak")},
                                 {QStringLiteral("userName"), QStringLiteral("Marek Novak")}}));
    const QJsonObject git = actionOfClass(actions, QStringLiteral("hudson.plugins.git.util.BuildData"));
    // A full Git SHA-1 is 40 hex characters.
    QCOMPARE(git.value(QStringLiteral("lastBuiltRevision")).toObject().value(QStringLiteral("SHA1")).toString().size(),
             40);
    QCOMPARE(git.value(QStringLiteral("remoteUrls")).toArray(),
             QJsonArray{QStringLiteral("https://bitbucket.org/q7lab/tavrobank-api-recruitment.git")});

    // The oldest build predates ENVIRONMENT and was started from a remote host.
    const auto all = call("GET", QString(url).replace(QStringLiteral("{0,2}"), QStringLiteral("{2,3}")),
                          ServiceSandbox::jenkinsUser(), ServiceSandbox::jenkinsApiToken());
    const QJsonArray oldest = QJsonDocument::fromJson(all.body)
                                  .object()
                                  .value(QStringLiteral("builds"))
                                  .toArray()
                                  .first()
                                  .toObject()
                                  .value(QStringLiteral("actions"))
                                  .toArray();
    // This build has only GIT_REF, so ENVIRONMENT and DRY_RUN are absent rather than defaulted.
    QCOMPARE(parameterTexts(oldest), QStringList{QStringLiteral("GIT_REF=main")});
    QCOMPARE(actionOfClass(oldest, QStringLiteral("hudson.model.CauseAction"))
                 .value(QStringLiteral("causes"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("_class"))
                 .toString(),
             QStringLiteral("hudson.model.Cause$RemoteCause"));
}

// Expected parameters include the job's defaults for whatever the request leaves out:
// DRY_RUN=false, ENVIRONMENT=dev and GIT_REF=main, as the last row shows.
void TestSandbox::triggerReadsAFormBody_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QStringList>("parameters");
    const QByteArray form = "application/x-www-form-urlencoded";
    // %2F decodes to a slash and + to a space, giving GIT_REF=feature/x y.
    QTest::newRow("form body") << QString() << QByteArray("GIT_REF=feature%2Fx+y&ENVIRONMENT=uat") << form
                               << QStringList{QStringLiteral("DRY_RUN=false"), QStringLiteral("ENVIRONMENT=uat"),
                                              QStringLiteral("GIT_REF=feature/x y")};
    // A charset parameter after the media type still marks the body as a form.
    QTest::newRow("form body with a charset")
        << QString() << QByteArray("ENVIRONMENT=uat") << QByteArray("application/x-www-form-urlencoded; charset=UTF-8")
        << QStringList{QStringLiteral("DRY_RUN=false"), QStringLiteral("ENVIRONMENT=uat"),
                       QStringLiteral("GIT_REF=main")};
    // ENVIRONMENT comes from the query although the body also sets it; DRY_RUN, set only in the
    // body, is still taken.
    QTest::newRow("query before form body")
        << QStringLiteral("?ENVIRONMENT=dev") << QByteArray("ENVIRONMENT=uat&DRY_RUN=true") << form
        << QStringList{QStringLiteral("DRY_RUN=true"), QStringLiteral("ENVIRONMENT=dev"),
                       QStringLiteral("GIT_REF=main")};
    // A text/plain body is not parsed, so every parameter keeps its default.
    QTest::newRow("a body of another type is no form")
        << QString() << QByteArray("ENVIRONMENT=uat") << QByteArray("text/plain")
        << QStringList{QStringLiteral("DRY_RUN=false"), QStringLiteral("ENVIRONMENT=dev"),
                       QStringLiteral("GIT_REF=main")};
}

// buildWithParameters takes its values from an application/x-www-form-urlencoded body as from
// the query, as Jenkins reads request parameters.
void TestSandbox::triggerReadsAFormBody()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QStringList, parameters);
    ServiceSandbox& sandbox = m_fixture.sandbox();
    // With no polls needed, the first poll of the queue item starts the build.
    sandbox.setQueuePollsBeforeStart(0);
    const QString base = sandbox.jenkinsBaseUrl() + QStringLiteral("/job/tavro/job/tavrobank-api-hr-app");
    const auto trigger = post(base + QStringLiteral("/buildWithParameters") + query, body, contentType);
    QCOMPARE(trigger.status, 201);
    const auto item = call("GET", sandbox.jenkinsBaseUrl() + QStringLiteral("/queue/item/4711/api/json"),
                           ServiceSandbox::jenkinsUser(), ServiceSandbox::jenkinsApiToken());
    // The existing builds end at 42, so this trigger becomes build 43.
    QCOMPARE(QJsonDocument::fromJson(item.body)
                 .object()
                 .value(QStringLiteral("executable"))
                 .toObject()
                 .value(QStringLiteral("number"))
                 .toInt(),
             43);
    // The tree limits the answer to the parameters action, which parameterTexts then reads.
    const auto build = call("GET", base + QStringLiteral("/43/api/json?tree=actions[parameters[name,value]]"),
                            ServiceSandbox::jenkinsUser(), ServiceSandbox::jenkinsApiToken());
    QCOMPARE(parameterTexts(QJsonDocument::fromJson(build.body).object().value(QStringLiteral("actions")).toArray()),
             parameters);
}

// progressiveText posted with a form body reads its `start` from there, as from the query.
void TestSandbox::progressiveTextReadsStartFromAFormBody()
{
    const QString url = m_fixture.sandbox().jenkinsBaseUrl() +
                        QStringLiteral("/job/tavro/job/tavrobank-api-hr-app/42/logText/progressiveText");
    // Reading from 0 gives the whole log and its total size, to compare the offset reads against.
    const auto whole =
        call("GET", url + QStringLiteral("?start=0"), ServiceSandbox::jenkinsUser(), ServiceSandbox::jenkinsApiToken());
    const auto queried = call("GET", url + QStringLiteral("?start=40"), ServiceSandbox::jenkinsUser(),
                              ServiceSandbox::jenkinsApiToken());
    const auto posted = post(url, "start=40", "application/x-www-form-urlencoded");
    QCOMPARE(posted.status, 200);
    // Starting at 40 must drop bytes, or the equal bodies below would prove nothing.
    QVERIFY(queried.body.size() < whole.body.size());
    QCOMPARE(posted.body, queried.body);
    // X-Text-Size is the end offset of the log, so it matches the whole read whatever the start.
    QCOMPARE(posted.header("X-Text-Size"), whole.header("X-Text-Size"));
}

void TestSandbox::queueItemTimesAndJobQueueState()
{
    ServiceSandbox& sandbox = m_fixture.sandbox();
    // One poll before start: the first queue poll below leaves the item waiting and the second
    // starts it.
    sandbox.setQueuePollsBeforeStart(1);
    const QString base = sandbox.jenkinsBaseUrl();
    const QString user = ServiceSandbox::jenkinsUser();
    const QString token = ServiceSandbox::jenkinsApiToken();
    const QString job = base + QStringLiteral("/job/tavro/job/tavrobank-api-hr-app");
    // Taken before the trigger, to bound the times the sandbox reports.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(call("POST", job + QStringLiteral("/buildWithParameters?GIT_REF=main"), user, token).status, 201);

    const auto waitingJob =
        QJsonDocument::fromJson(call("GET", job + QStringLiteral("/api/json"), user, token).body).object();
    QVERIFY(waitingJob.value(QStringLiteral("inQueue")).toBool());
    // The job names its waiting queue item, id 4711, the id the trigger answers for.
    QCOMPARE(waitingJob.value(QStringLiteral("queueItem")).toObject().value(QStringLiteral("id")).toInteger(), 4711);
    const QJsonObject item =
        QJsonDocument::fromJson(call("GET", base + QStringLiteral("/queue/item/4711/api/json"), user, token).body)
            .object();
    // Epoch milliseconds, as Jenkins reports them.
    const qint64 since = item.value(QStringLiteral("inQueueSince")).toInteger();
    // A second's slack either side allows for clock reads on both sides of the call.
    QVERIFY2(since >= before - 1000 && since <= QDateTime::currentMSecsSinceEpoch() + 1000,
             qPrintable(QString::number(since)));
    // The item's timestamp is exactly 5,000 ms after it entered the queue.
    QCOMPARE(item.value(QStringLiteral("timestamp")).toInteger(), since + 5000);

    // The second poll uses up the one allowed and starts the build; the answer itself is not
    // needed.
    call("GET", base + QStringLiteral("/queue/item/4711/api/json"), user, token); // now it starts
    const auto runningJob =
        QJsonDocument::fromJson(call("GET", job + QStringLiteral("/api/json"), user, token).body).object();
    QVERIFY(!runningJob.value(QStringLiteral("inQueue")).toBool());
    // A running job has no queue item any more, so the field is null.
    QVERIFY(runningJob.value(QStringLiteral("queueItem")).isNull());
    QCOMPARE(runningJob.value(QStringLiteral("lastBuild")).toObject().value(QStringLiteral("number")).toInteger(), 43);
    const auto build =
        QJsonDocument::fromJson(call("GET", job + QStringLiteral("/43/api/json"), user, token).body).object();
    QVERIFY(build.value(QStringLiteral("timestamp")).toInteger() >= before - 1000);
}

// Five polls keep the first item waiting while the next two triggers arrive.
void TestSandbox::identicalTriggerIsMerged()
{
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setQueuePollsBeforeStart(5);
    const QString trigger =
        sandbox.jenkinsBaseUrl() + QStringLiteral("/job/tavro/job/tavrobank-api-hr-app/buildWithParameters?GIT_REF=");
    const QString user = ServiceSandbox::jenkinsUser();
    const QString token = ServiceSandbox::jenkinsApiToken();
    const auto first = call("POST", trigger + QStringLiteral("main"), user, token);
    const auto same = call("POST", trigger + QStringLiteral("main"), user, token);
    const auto other = call("POST", trigger + QStringLiteral("develop"), user, token);
    QCOMPARE(first.status, 201);
    // A trigger with the same parameters as a waiting item gets 200 and no new item.
    QCOMPARE(same.status, 200); // merged into the waiting item
    QCOMPARE(same.header("Location"), first.header("Location"));
    QCOMPARE(other.status, 201);
    // Different parameters make a new item with the next id, 4712.
    QVERIFY(other.header("Location").endsWith("/queue/item/4712/"));
}

void TestSandbox::commitStatusAndPullRequestShapes()
{
    ServiceSandbox& sandbox = m_fixture.sandbox();
    const QString repo = sandbox.bitbucketBaseUrl() + QStringLiteral("/repositories/q7lab/tavrobank-api-hr-app");
    // The status is posted against a short 7-character hash.
    const auto status = call("POST", repo + QStringLiteral("/commit/85fd35c/statuses/build"),
                             ServiceSandbox::bitbucketUsername(), ServiceSandbox::bitbucketPassword(),
                             R"({"state":"INPROGRESS","key":"k","name":"n","url":"https://ci.example/"})");
    QCOMPARE(status.status, 201);
    const QJsonObject answer = QJsonDocument::fromJson(status.body).object();
    const QJsonObject commit = answer.value(QStringLiteral("commit")).toObject();
    // The answer names the commit by its full 40-character hash.
    QCOMPARE(commit.value(QStringLiteral("hash")).toString(),
             QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01"));
    QCOMPARE(commit.value(QStringLiteral("type")).toString(), QStringLiteral("commit"));
    QVERIFY(commit.value(QStringLiteral("links")).toObject().contains(QStringLiteral("self")));
    QVERIFY(answer.value(QStringLiteral("links")).toObject().contains(QStringLiteral("commit")));

    const auto prs = call("GET", repo + QStringLiteral("/pullrequests?state=OPEN&pagelen=15"),
                          ServiceSandbox::bitbucketUsername(), ServiceSandbox::bitbucketPassword());
    const QJsonObject pr =
        QJsonDocument::fromJson(prs.body).object().value(QStringLiteral("values")).toArray().first().toObject();
    const auto hashOf = [&pr](const char* side) {
        return pr.value(QLatin1String(side))
            .toObject()
            .value(QStringLiteral("commit"))
            .toObject()
            .value(QStringLiteral("hash"))
            .toString();
    };
    // List answers shorten hashes to 12 characters.
    QCOMPARE(hashOf("source"), QStringLiteral("85fd35c9e2b1")); // 12 characters in list answers
    QCOMPARE(hashOf("destination"), QStringLiteral("85fd35c9e2b1"));
}

void TestSandbox::healthEndpoints()
{
    ServiceSandbox& sandbox = m_fixture.sandbox();
    // The health endpoints need no credentials; any pair will do for the client.
    const auto status = [this](const QString& url) {
        return call("GET", url, QStringLiteral("x"), QStringLiteral("y")).status;
    };
    QCOMPARE(status(sandbox.healthUrl()), 200);
    QCOMPARE(status(sandbox.healthUrlForJob(QStringLiteral("tavro/tavrobank-api-hr-app"))), 200);
    QCOMPARE(status(sandbox.healthUrlForJob(QStringLiteral("payment/uat/payment-gateway"))), 200);
    // Each job has its own health answer: healthy jobs give 200, this one 503, and an unknown job
    // 404.
    QCOMPARE(status(sandbox.healthUrlForJob(QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-web"))), 503);
    QCOMPARE(status(sandbox.healthUrlForJob(QStringLiteral("no/such/job"))), 404);
    const auto down = call("GET", sandbox.unhealthyUrl(), QStringLiteral("x"), QStringLiteral("y"));
    QCOMPARE(down.status, 503);
    // The unhealthy endpoint says DOWN in its body as well as in its status.
    QVERIFY(down.body.contains("\"status\":\"DOWN\""));
}

// A sandbox left running (or fuzzed) keeps a bounded log: the newest requests, oldest first.
void TestSandbox::requestLogKeepsTheNewest()
{
    // Uses the server object alone, with no fixture and no HTTP, calling logRequest as if requests
    // had arrived.
    SandboxServer server;
    // Sends 25 more requests than the log may hold, so exactly the first 25 must be dropped.
    const qsizetype sent = SandboxServer::maxLoggedRequests + 25;
    for (qsizetype i = 0; i < sent; ++i) {
        SandboxRequest request;
        request.method = "GET";
        request.path = QStringLiteral("/r/%1").arg(i);
        server.logRequest(request);
    }
    QCOMPARE(server.log.size(), SandboxServer::maxLoggedRequests);
    // Paths /r/0 to /r/24 were dropped, so the oldest kept is /r/25.
    QCOMPARE(server.log.first().path, QStringLiteral("/r/25"));
    QCOMPARE(server.log.last().path, QStringLiteral("/r/%1").arg(sent - 1));
}

// Creates a QCoreApplication without GUI support and runs every test; the moc include below is
// needed because the Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_sandbox.moc"
