#include "RefusingServer.h"
#include "SandboxFixture.h"
#include "connectors/HttpClient.h"
#include "connectors/NativeBitbucketService.h"
#include "connectors/NativeJenkinsService.h"
#include "connectors/NativeJiraService.h"
#include "connectors/NetworkErrorText.h"
#include "connectors/ReplyHeaders.h"
#include "platform/Waits.h"

#include <QElapsedTimer>
#include <QMetaEnum>
#include <QTest>
#include <QTimeZone>

Q_DECLARE_METATYPE(SandboxFault::Kind)
Q_DECLARE_METATYPE(ServiceError::Kind)

// The shared request conventions and the failure details, exercised through real requests.
class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { m_fixture.setUp(); }
    void cleanup()
    {
        Waits::setTimeoutScaleForTests(1.0);
        m_fixture.tearDown();
    }

    void pathSegment_data();
    void pathSegment();
    void basicAuthorizationIsSentAndReadAtEveryCall();
    void missingCredentialHalfSendsNothing_data();
    void missingCredentialHalfSendsNothing();
    void invalidBaseUrlSendsNothing();
    void failuresGiveEmptyResultAndDetail_data();
    void failuresGiveEmptyResultAndDetail();
    void errorAnswersCarryTheServicesWords();
    void redirectIsReportedNotFollowed();
    void latencyIsMeasuredForPings();
    void everyPostCarriesItsLength();
    void tailKeepsTheLastBytes();
    void retryAfterValues_data();
    void retryAfterValues();
    void rateLimitedRequestIsRepeatedOnceWhenSafe_data();
    void rateLimitedRequestIsRepeatedOnceWhenSafe();
    void networkErrorsReadAsSentences_data();
    void networkErrorsReadAsSentences();
    void everyNetworkErrorHasItsOwnSentence();
    void failedConnectionsSayWhatHappened_data();
    void failedConnectionsSayWhatHappened();

private:
    SandboxFixture m_fixture;
};

void TestHttpClient::pathSegment_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("plain") << "TBHS-340"
                           << "TBHS-340";
    QTest::newRow("slash") << "../x"
                           << "..%2Fx";
    QTest::newRow("query and fragment") << "a?b#c"
                                        << "a%3Fb%23c";
    QTest::newRow("space and quote") << "it's here"
                                     << "it%27s%20here";
    QTest::newRow("percent") << "%2e%2e"
                             << "%252e%252e";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("dot") << "."
                         << "";
    QTest::newRow("dot dot") << ".."
                             << "";
}

void TestHttpClient::pathSegment()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const std::optional<QString> segment = HttpClient::pathSegment(value);
    if (expected.isEmpty())
        QVERIFY(!segment);
    else
        QCOMPARE(segment.value_or(QStringLiteral("<refused>")), expected);
}

void TestHttpClient::basicAuthorizationIsSentAndReadAtEveryCall()
{
    QVERIFY(awaitTask(NativeJiraService::shared().ping())->ok);
    SettingsStore::shared().setJiraApiToken(QStringLiteral("other-token"));
    const auto second = awaitTask(NativeJiraService::shared().pingDetailed());
    QVERIFY(!second->value.ok);
    QCOMPARE(second->error.kind, ServiceError::Kind::HttpStatus);
    QCOMPARE(second->error.text.left(8), QStringLiteral("HTTP 401"));

    const QList<SandboxRequest> requests = m_fixture.sandbox().requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).header("Authorization"),
             "Basic " + QByteArrayLiteral("operator@velm.test:sandbox-jira-token").toBase64());
    QCOMPARE(requests.at(1).header("Authorization"),
             "Basic " + QByteArrayLiteral("operator@velm.test:other-token").toBase64());
    QCOMPARE(requests.at(0).header("Accept"), QByteArrayLiteral("application/json"));
}

void TestHttpClient::missingCredentialHalfSendsNothing_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("clearUser"); // else the secret
    for (const char* service : {"jenkins", "bitbucket", "jira"}) {
        QTest::addRow("%s user", service) << QString::fromLatin1(service) << true;
        QTest::addRow("%s secret", service) << QString::fromLatin1(service) << false;
    }
}

void TestHttpClient::missingCredentialHalfSendsNothing()
{
    QFETCH(QString, service);
    QFETCH(bool, clearUser);
    SettingsStore& settings = SettingsStore::shared();
    const bool jenkinsOff = service == QLatin1String("jenkins");
    const bool bitbucketOff = service == QLatin1String("bitbucket");
    const bool jiraOff = service == QLatin1String("jira");
    if (jenkinsOff)
        clearUser ? settings.setJenkinsUser({}) : settings.setJenkinsApiToken({});
    if (bitbucketOff)
        clearUser ? settings.setBitbucketUsername({}) : settings.setBitbucketPassword({});
    if (jiraOff)
        clearUser ? settings.setJiraEmail({}) : settings.setJiraApiToken({});

    auto& jenkins = NativeJenkinsService::shared();
    auto& bitbucket = NativeBitbucketService::shared();
    auto& jira = NativeJiraService::shared();
    const QString job = QStringLiteral("tavro/tavrobank-api-hr-app");
    const QString repo = QStringLiteral("q7lab/tavrobank-api-hr-app");

    const auto trigger =
        awaitTask(jenkins.triggerBuildDetailed(job, {{QStringLiteral("GIT_REF"), QStringLiteral("main")}}));
    const auto console = awaitTask(jenkins.getBuildConsole(job, 42));
    const auto items = awaitTask(jenkins.getItemsAtPath(QStringLiteral("tavro")));
    const auto queue = awaitTask(jenkins.getQueueStatus(QStringLiteral("4000")));
    const auto repos = awaitTask(bitbucket.getRepositories());
    const auto status =
        awaitTask(bitbucket.setCommitStatusDetailed(repo, QStringLiteral("85fd35c"), QStringLiteral("INPROGRESS")));
    const auto ping = awaitTask(jira.ping());
    const auto comment = awaitTask(jira.addCommentDetailed(QStringLiteral("TBHS-340"), QStringLiteral("x")));
    const auto transitions = awaitTask(jira.getTransitions(QStringLiteral("TBHS-340")));

    QCOMPARE(trigger->value.queued, !jenkinsOff);
    QCOMPARE(items->isEmpty(), jenkinsOff);
    QCOMPARE(repos->isEmpty(), bitbucketOff);
    QCOMPARE(status->value, !bitbucketOff);
    QCOMPARE(ping->ok, !jiraOff);
    QCOMPARE(comment->value, !jiraOff);
    QCOMPARE(transitions->isEmpty(), jiraOff);
    if (jenkinsOff) {
        QCOMPARE(trigger->error.kind, ServiceError::Kind::NoCredentials);
        QCOMPARE(console->text, QStringLiteral("Unauthorized"));
        QCOMPARE(console->result, std::optional<QString>(QStringLiteral("ERROR")));
        QVERIFY(!queue->building && !queue->buildNumber && !queue->why);
    }
    if (bitbucketOff)
        QCOMPARE(status->error.kind, ServiceError::Kind::NoCredentials);
    if (jiraOff) {
        QCOMPARE(comment->error.kind, ServiceError::Kind::NoCredentials);
        QCOMPARE(ping->latencyMs, 0);
        QVERIFY(!ping->userName);
    }

    // Nothing at all reached the service whose credentials are incomplete.
    const QString silent = QLatin1Char('/') + service + QLatin1Char('/');
    const QStringList paths = m_fixture.paths();
    QVERIFY(!paths.isEmpty());
    for (const QString& path : paths)
        QVERIFY2(!path.startsWith(silent), qPrintable(path));
}

void TestHttpClient::invalidBaseUrlSendsNothing()
{
    SettingsStore::shared().setJenkinsBaseUrl(QStringLiteral("not a url"));
    SettingsStore::shared().setJiraBaseUrl(QStringLiteral("ftp://127.0.0.1/jira"));
    const auto items = awaitTask(NativeJenkinsService::shared().getItemsAtPathDetailed(QString()));
    const auto console = awaitTask(NativeJenkinsService::shared().getBuildConsole(QStringLiteral("a"), 1));
    const auto spaces = awaitTask(NativeJiraService::shared().getSpacesDetailed());
    QCOMPARE(items->error.kind, ServiceError::Kind::InvalidUrl);
    QCOMPARE(spaces->error.kind, ServiceError::Kind::InvalidUrl);
    QCOMPARE(console->text, QStringLiteral("Invalid URL"));
    QCOMPARE(console->result, std::optional<QString>(QStringLiteral("ERROR")));
    QVERIFY(m_fixture.sandbox().requests().isEmpty());
}

void TestHttpClient::failuresGiveEmptyResultAndDetail_data()
{
    QTest::addColumn<SandboxFault::Kind>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<ServiceError::Kind>("expected");
    QTest::addColumn<QString>("text");
    QTest::newRow("401") << SandboxFault::Kind::Status << 401 << ServiceError::Kind::HttpStatus << "HTTP 401";
    QTest::newRow("404") << SandboxFault::Kind::Status << 404 << ServiceError::Kind::HttpStatus << "HTTP 404";
    QTest::newRow("429") << SandboxFault::Kind::Status << 429 << ServiceError::Kind::HttpStatus << "HTTP 429";
    QTest::newRow("500") << SandboxFault::Kind::Status << 500 << ServiceError::Kind::HttpStatus << "HTTP 500";
    QTest::newRow("503") << SandboxFault::Kind::Status << 503 << ServiceError::Kind::HttpStatus << "HTTP 503";
    QTest::newRow("malformed") << SandboxFault::Kind::Malformed << 0 << ServiceError::Kind::Malformed
                               << "Malformed reply";
    QTest::newRow("truncated 200") << SandboxFault::Kind::Truncated << 0 << ServiceError::Kind::Malformed
                                   << "Malformed reply";
    QTest::newRow("stalled") << SandboxFault::Kind::Stall << 0 << ServiceError::Kind::Timeout << "Timed out after 60 s";
    QTest::newRow("reset") << SandboxFault::Kind::Reset << 0 << ServiceError::Kind::Transport
                           << "The server closed the connection";
}

void TestHttpClient::failuresGiveEmptyResultAndDetail()
{
    QFETCH(SandboxFault::Kind, fault);
    QFETCH(int, status);
    QFETCH(ServiceError::Kind, expected);
    QFETCH(QString, text);
    Waits::setTimeoutScaleForTests(0.005); // 60 s become 300 ms
    SandboxFault injected;
    injected.kind = fault;
    injected.status = status;
    m_fixture.sandbox().setFault(QStringLiteral("/refs/branches$"), injected);
    m_fixture.sandbox().setFault(QStringLiteral("/transitions$"), injected);

    const auto branches =
        awaitTask(NativeBitbucketService::shared().getBranchesDetailed(QStringLiteral("tavrobank-api-hr-app")));
    QVERIFY(branches);
    QVERIFY(branches->value.isEmpty());
    QCOMPARE(branches->error.kind, expected);
    QVERIFY2(branches->error.text.startsWith(text), qPrintable(branches->error.text));
    QCOMPARE(branches->error.status, status);
    QVERIFY(!SandboxFixture::containsSecret(branches->error.text));

    const auto transitions = awaitTask(NativeJiraService::shared().getTransitionsDetailed(QStringLiteral("TBHS-340")));
    QVERIFY(transitions->value.isEmpty());
    QCOMPARE(transitions->error.kind, expected);
    QVERIFY(!SandboxFixture::containsSecret(transitions->error.text));
}

// What each service says in its error answer reaches the failure text, read from the body the
// request already received: Jira's errorMessages, Bitbucket's error.message, a Jenkins error
// page's heading; a page that only names the status adds nothing, and a token the service
// echoes back is masked.
void TestHttpClient::errorAnswersCarryTheServicesWords()
{
    const auto transition = awaitTask(
        NativeJiraService::shared().executeTransitionDetailed(QStringLiteral("TBHS-341"), QStringLiteral("99")));
    QCOMPARE(transition->error.text,
             QStringLiteral("HTTP 400 Bad Request: Transition id '99' is not valid for this issue."));

    const auto branches =
        awaitTask(NativeBitbucketService::shared().getBranchesDetailed(QStringLiteral("no-such-repo")));
    QCOMPARE(branches->error.status, 404);
    QVERIFY2(branches->error.text.startsWith(
                 QStringLiteral("HTTP 404 Not Found: The requested repository either does not exist")),
             qPrintable(branches->error.text));

    const auto disabled =
        awaitTask(NativeJenkinsService::shared().triggerBuildDetailed(QStringLiteral("showcase/retired"), {}));
    QCOMPARE(disabled->error.status, 409);
    QVERIFY2(disabled->error.text.startsWith(QStringLiteral("HTTP 409 Conflict: ")) &&
                 disabled->error.text.endsWith(QStringLiteral("retired is not buildable")),
             qPrintable(disabled->error.text));

    SandboxFault unavailable;
    unavailable.kind = SandboxFault::Kind::Status;
    unavailable.status = 503;
    unavailable.retryAfterSeconds = 0;
    m_fixture.sandbox().setFault(QStringLiteral("^/jenkins/api/json$"), unavailable);
    const auto items = awaitTask(NativeJenkinsService::shared().getItemsAtPathDetailed(QString()));
    QCOMPARE(items->error.text, QStringLiteral("HTTP 503 Service Unavailable"));

    SandboxFault echo;
    echo.kind = SandboxFault::Kind::Body;
    echo.status = 401;
    echo.body = QByteArrayLiteral(R"({"errorMessages":["API token )") + ServiceSandbox::jiraApiToken().toUtf8() +
                QByteArrayLiteral(R"( has expired"],"errors":{}})");
    m_fixture.sandbox().setFault(QStringLiteral("/transitions$"), echo);
    const auto echoed = awaitTask(NativeJiraService::shared().getTransitionsDetailed(QStringLiteral("TBHS-341")));
    QCOMPARE(echoed->error.text, QStringLiteral("HTTP 401 Unauthorized: API token ••• has expired"));
    QVERIFY(!SandboxFixture::containsSecret(echoed->error.text));
}

void TestHttpClient::redirectIsReportedNotFollowed()
{
    SandboxFault redirect;
    redirect.kind = SandboxFault::Kind::Body;
    redirect.status = 302;
    redirect.headers = {{QByteArrayLiteral("Location"), QByteArrayLiteral("http://127.0.0.2:9/login?from=%2Fjenkins")}};
    m_fixture.sandbox().setFault(QStringLiteral("/buildWithParameters$"), redirect);

    const auto trigger = awaitTask(NativeJenkinsService::shared().triggerBuildDetailed(
        QStringLiteral("tavro/tavrobank-api-hr-app"), {{QStringLiteral("GIT_REF"), QStringLiteral("main")}}));
    QVERIFY(!trigger->value.queued);
    QCOMPARE(trigger->error.kind, ServiceError::Kind::Redirect);
    QCOMPARE(trigger->error.status, 302);
    QVERIFY2(trigger->error.text.contains(QLatin1String("http://127.0.0.2:9/login")), qPrintable(trigger->error.text));
    // The crumb fetch and the one POST; no GET of the redirect target follows.
    const QList<SandboxRequest> requests = m_fixture.sandbox().requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.last().method, QByteArrayLiteral("POST"));
}

void TestHttpClient::latencyIsMeasuredForPings()
{
    SandboxFault slow;
    slow.latencyMs = 120;
    m_fixture.sandbox().setFault(QStringLiteral("^/jenkins/api/json$"), slow);
    const auto ping = awaitTask(NativeJenkinsService::shared().ping());
    QVERIFY(ping->ok);
    QVERIFY2(ping->latencyMs >= 120, qPrintable(QString::number(ping->latencyMs)));

    SandboxFault down;
    down.kind = SandboxFault::Kind::Status;
    down.status = 503;
    m_fixture.sandbox().setFault(QStringLiteral("/myself$"), down);
    const auto failed = awaitTask(NativeJiraService::shared().ping());
    QVERIFY(!failed->ok);
    QCOMPARE(failed->latencyMs, 0);
    QVERIFY(!failed->userName);
}

// Some proxies answer 411 to a POST without a length, even an empty one.
void TestHttpClient::everyPostCarriesItsLength()
{
    QVERIFY(awaitTask(NativeJenkinsService::shared().triggerBuild(QStringLiteral("tools/cleanup"), {}))->queued);
    QVERIFY(*awaitTask(NativeJiraService::shared().addComment(QStringLiteral("TBHS-341"), QStringLiteral("hi"))));
    QVERIFY(*awaitTask(NativeBitbucketService::shared().setCommitStatus(
        QStringLiteral("tavrobank-api-hr-app"), QStringLiteral("85fd35c"), QStringLiteral("INPROGRESS"))));
    int posts = 0;
    for (const SandboxRequest& request : m_fixture.sandbox().requests()) {
        if (request.method != "POST")
            continue;
        ++posts;
        QVERIFY2(request.hasHeader("Content-Length"), qPrintable(request.path));
        QCOMPARE(request.header("Content-Length"), QByteArray::number(request.body.size()));
    }
    QCOMPARE(posts, 3);
    QCOMPARE(m_fixture.sandbox().requestsMatching(QStringLiteral("/build$")).first().header("Content-Length"),
             QByteArrayLiteral("0"));
}

void TestHttpClient::tailKeepsTheLastBytes()
{
    QByteArray console;
    for (int i = 0; console.size() < 3 * 1024 * 1024; ++i)
        console += "console line " + QByteArray::number(i) + '\n';
    m_fixture.sandbox().setBuildConsole(console);
    HttpClient::Request request;
    request.url =
        m_fixture.sandbox().jenkinsBaseUrl() + QStringLiteral("/job/tavro/job/tavrobank-api-hr-app/42/consoleText");
    request.user = ServiceSandbox::jenkinsUser();
    request.secret = ServiceSandbox::jenkinsApiToken();
    request.tailBytes = 1000;
    const auto response = awaitTask(HttpClient::send(request));
    QVERIFY(response && response->ok());
    QCOMPARE(response->bodyBytes, console.size());
    QVERIFY(response->bodyCut());
    QCOMPARE(response->body, console.right(1000));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"

void TestHttpClient::retryAfterValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("expectedMs"); // -1: no wait read
    QTest::newRow("seconds") << QByteArray("120") << qint64(120000);
    QTest::newRow("padded") << QByteArray(" 7 ") << qint64(7000);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("beyond any integer") << QByteArray("99999999999999999999999") << qint64(86400000);
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
    QTest::newRow("empty") << QByteArray("") << qint64(-1);
    QTest::newRow("words") << QByteArray("soon") << qint64(-1);
    QTest::newRow("IMF date ahead") << QByteArray("Sun, 13 Dec 2026 09:30:30 GMT") << qint64(30000);
    QTest::newRow("RFC 850 date ahead") << QByteArray("Sunday, 13-Dec-26 09:31:00 GMT") << qint64(60000);
    QTest::newRow("asctime date ahead") << QByteArray("Sun Dec 13 09:30:05 2026") << qint64(5000);
    QTest::newRow("date past") << QByteArray("Sat, 12 Dec 2026 09:30:00 GMT") << qint64(0);
    QTest::newRow("date far ahead") << QByteArray("Fri, 31 Dec 9999 23:59:59 GMT") << qint64(86400000);
    QTest::newRow("impossible date") << QByteArray("Sun, 32 Dec 2026 09:30:00 GMT") << qint64(-1);
    QTest::newRow("local time") << QByteArray("Sun, 13 Dec 2026 09:30:30 CET") << qint64(-1);
}

void TestHttpClient::retryAfterValues()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, expectedMs);
    const QDateTime now(QDate(2026, 12, 13), QTime(9, 30), QTimeZone::utc());
    const auto wait = ReplyHeaders::retryAfter(value, now);
    if (expectedMs < 0)
        QVERIFY2(!wait, qPrintable(QString::number(wait.value_or(std::chrono::milliseconds(0)).count())));
    else
        QCOMPARE(wait.value_or(std::chrono::milliseconds(-1)).count(), expectedMs);
}

void TestHttpClient::rateLimitedRequestIsRepeatedOnceWhenSafe_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<int>("retryAfterSeconds");
    QTest::addColumn<int>("times"); // answers limited; -1: all
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<bool>("expectedOk");
    QTest::newRow("GET, limited once") << false << 10 << 1 << 2 << true;
    QTest::newRow("GET, still limited") << false << 10 << -1 << 2 << false;
    QTest::newRow("GET, asked to wait past the bound") << false << 61 << 1 << 1 << false;
    QTest::newRow("POST is never repeated") << true << 1 << 1 << 1 << false;
}

void TestHttpClient::rateLimitedRequestIsRepeatedOnceWhenSafe()
{
    QFETCH(bool, post);
    QFETCH(int, retryAfterSeconds);
    QFETCH(int, times);
    QFETCH(int, expectedRequests);
    QFETCH(bool, expectedOk);
    SandboxFault limited;
    limited.kind = SandboxFault::Kind::Status;
    limited.status = 429;
    limited.retryAfterSeconds = retryAfterSeconds;
    limited.times = times;
    m_fixture.sandbox().setFault(QStringLiteral("/transitions$"), limited);

    QElapsedTimer clock;
    clock.start();
    ServiceError error;
    if (post) {
        const auto done = awaitTask(
            NativeJiraService::shared().executeTransitionDetailed(QStringLiteral("TBHS-340"), QStringLiteral("31")));
        QVERIFY(done);
        error = done->error;
    } else {
        const auto transitions =
            awaitTask(NativeJiraService::shared().getTransitionsDetailed(QStringLiteral("TBHS-340")));
        QVERIFY(transitions);
        QCOMPARE(transitions->value.isEmpty(), !expectedOk);
        error = transitions->error;
    }
    QCOMPARE(error.ok(), expectedOk);
    if (!expectedOk)
        QCOMPARE(error.status, 429);
    QCOMPARE(m_fixture.sandbox().requestsMatching(QStringLiteral("/transitions$")).size(), expectedRequests);
    // The repeat came no earlier than the (scaled) wait the service asked for.
    if (expectedRequests == 2)
        QVERIFY(clock.elapsed() >= Waits::scaled(std::chrono::seconds(retryAfterSeconds)).count());
}

void TestHttpClient::networkErrorsReadAsSentences_data()
{
    using E = QNetworkReply::NetworkError;
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    const QString local = QStringLiteral("http://127.0.0.1:19301/rest/api/2/myself");
    const QString site = QStringLiteral("https://jira.example/rest/api/2/myself");
    QTest::newRow("refused") << E::ConnectionRefusedError << local << "Connection refused by 127.0.0.1:19301";
    QTest::newRow("refused, the scheme's port")
        << E::ConnectionRefusedError << site << "Connection refused by jira.example:443";
    QTest::newRow("refused, IPv6") << E::ConnectionRefusedError << "http://[::1]:8080/jenkins"
                                   << "Connection refused by [::1]:8080";
    QTest::newRow("closed") << E::RemoteHostClosedError << local << "The server closed the connection";
    QTest::newRow("host not found") << E::HostNotFoundError << site << "Host not found: jira.example";
    QTest::newRow("silent server") << E::TimeoutError << "http://jenkins.example/job/x"
                                   << "The server at jenkins.example:80 stopped answering";
    QTest::newRow("stopped") << E::OperationCanceledError << site << "The request to jira.example:443 was stopped";
    QTest::newRow("TLS") << E::SslHandshakeFailedError << site
                         << "The secure connection to jira.example:443 failed (TLS handshake; check the server's "
                            "certificate)";
    QTest::newRow("proxy refused") << E::ProxyConnectionRefusedError << site
                                   << "The proxy server refused the connection";
    QTest::newRow("proxy wants a login") << E::ProxyAuthenticationRequiredError << site
                                         << "The proxy server asks for a user name and password";
    QTest::newRow("garbled answer") << E::ProtocolFailure << site
                                    << "The server at jira.example:443 sent an answer that could not be read";
    QTest::newRow("downgrade") << E::InsecureRedirectError << site
                               << "The server at jira.example:443 redirected from https to plain http, which is "
                                  "refused";
    QTest::newRow("unavailable") << E::ServiceUnavailableError << site
                                 << "The server at jira.example:443 is unavailable right now";
    QTest::newRow("no error") << E::NoError << site << "";
}

void TestHttpClient::networkErrorsReadAsSentences()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(NetworkErrorText::describe(error, QUrl(url)), expected);
}

// Every value Qt can report, in words of its own that name the server and nothing else of the
// address (which may carry an account or a token).
void TestHttpClient::everyNetworkErrorHasItsOwnSentence()
{
    const QUrl url(QStringLiteral("https://ana:pa55word@jira.example:8443/rest/api/2/search?token=t0ken#frag"));
    const QMetaEnum errors = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    QHash<QString, QString> seen;
    for (int i = 0; i < errors.keyCount(); ++i) {
        const auto error = QNetworkReply::NetworkError(errors.value(i));
        if (error == QNetworkReply::NoError)
            continue;
        const QString key = QString::fromLatin1(errors.key(i));
        const QString sentence = NetworkErrorText::describe(error, url);
        QVERIFY2(!sentence.isEmpty(), qPrintable(key));
        QVERIFY2(sentence.at(0).isUpper(), qPrintable(key + QStringLiteral(": ") + sentence));
        QVERIFY2(!sentence.contains(QLatin1String("network error")), qPrintable(key + QStringLiteral(": ") + sentence));
        QVERIFY2(!sentence.contains(QLatin1String("Error")), qPrintable(key + QStringLiteral(": ") + sentence));
        for (const char* secret : {"ana", "pa55word", "t0ken", "/rest", "search", "frag"})
            QVERIFY2(!sentence.contains(QLatin1String(secret)), qPrintable(key + QStringLiteral(": ") + sentence));
        QVERIFY2(!seen.contains(sentence), qPrintable(key + QStringLiteral(" reads as ") + seen.value(sentence)));
        seen.insert(sentence, key);
    }
    QCOMPARE(NetworkErrorText::describe(QNetworkReply::NetworkError(12345), url),
             QStringLiteral("The connection to jira.example:8443 failed (network error 12345)"));
}

// Real connections, failing as they do in the field, through a connector.
void TestHttpClient::failedConnectionsSayWhatHappened_data()
{
    QTest::addColumn<bool>("listening"); // else the port is closed
    QTest::newRow("closed port") << false;
    QTest::newRow("server accepts and closes") << true;
}

void TestHttpClient::failedConnectionsSayWhatHappened()
{
    QFETCH(bool, listening);
    const RefusingServer server(listening);
    const quint16 port = server.port();
    QVERIFY(port != 0);
    SettingsStore::shared().setJiraBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));

    const auto ping = awaitTask(NativeJiraService::shared().pingDetailed());
    QVERIFY(ping);
    QVERIFY(!ping->value.ok);
    QCOMPARE(ping->error.kind, ServiceError::Kind::Transport);
    QCOMPARE(ping->error.text, listening ? QStringLiteral("The server closed the connection")
                                         : QStringLiteral("Connection refused by 127.0.0.1:%1").arg(port));
}
