#include "SandboxFixture.h"
#include "connectors/ConsoleLineReader.h"
#include "connectors/HttpClient.h"
#include "connectors/NativeJenkinsService.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using Jenkins = NativeJenkinsService;
using Params = QMap<QString, QString>;

// The Jenkins connector against the sandbox: listings, details, triggers, queue and builds.
class TestJenkins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void jobPathUrl_data();
    void jobPathUrl();
    void queueIdFromLocation_data();
    void queueIdFromLocation();
    void itemsAtTopLevel_data();
    void itemsAtTopLevel();
    void colorsMapToStatusAndWeather_data();
    void colorsMapToStatusAndWeather();
    void folderAndBuildSummaries();
    void jobDetails();
    void topLevelHasNoDetails();
    void triggerFollowsQueueToFinishedBuild();
    void triggerUrl_data();
    void triggerUrl();
    void passwordAuthNeedsTheCrumb();
    void cancelledQueueItem();
    void consoleOfMissingBuild();
    void hostileValuesStayInTheirSegment();
    void queueIdFromEveryAnswer_data();
    void queueIdFromEveryAnswer();
    void jobActivityShowsQueueAndNewestBuild();
    void recentBuildsTellWhatTheTeamDeployed();
    void recentBuildsOfJobsWithoutEnvironment();
    void recentBuildsFailures_data();
    void recentBuildsFailures();
    void consoleTailKeepsBoundedMemory_data();
    void consoleTailKeepsBoundedMemory();
    void booleanDefaultsKeepTheirValue();
    void progressiveConsoleReadsOnFromTheTextSize();
    void progressiveConsoleNeedsItsHeaders_data();
    void progressiveConsoleNeedsItsHeaders();
    void progressiveConsoleTailReadsOnlyTheEnd_data();
    void progressiveConsoleTailReadsOnlyTheEnd();
    void progressiveConsoleTailFallsBackToTheWholeLog_data();
    void progressiveConsoleTailFallsBackToTheWholeLog();
    void progressiveConsoleTailReadsJenkinsOwnAnswer_data();
    void progressiveConsoleTailReadsJenkinsOwnAnswer();
    void consoleLineReader_data();
    void consoleLineReader();

private:
    SandboxFixture m_fixture;
};

void TestJenkins::jobPathUrl_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("refused");
    QTest::newRow("slashed root") << "/root/"
                                  << "" << false;
    QTest::newRow("ROOT") << "ROOT"
                          << "" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    QTest::newRow("empty pieces") << "a//b/"
                                  << "job/a/job/b" << false;
    QTest::newRow("space") << "my folder/x"
                           << "job/my%20folder/job/x" << false;
    QTest::newRow("nested") << "tavro/tavrobank-api-hr-app"
                            << "job/tavro/job/tavrobank-api-hr-app" << false;
    QTest::newRow("query chars") << "a?b#c"
                                 << "job/a%3Fb%23c" << false;
    QTest::newRow("dot dot") << "tavro/../admin"
                             << "" << true;
    QTest::newRow("dot") << "./x"
                         << "" << true;
}

void TestJenkins::jobPathUrl()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QFETCH(bool, refused);
    const std::optional<QString> url = Jenkins::buildJobPathUrl(path);
    QCOMPARE(!url, refused);
    if (url)
        QCOMPARE(*url, expected);
}

void TestJenkins::queueIdFromLocation_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected"); // empty: none
    QTest::newRow("absolute") << "http://ci:8080/queue/item/4711/"
                              << "4711";
    QTest::newRow("no trailing slash") << "https://ci/jenkins/queue/item/12"
                                       << "12";
    QTest::newRow("job page") << "https://ci/job/x/"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestJenkins::queueIdFromLocation()
{
    QFETCH(QString, location);
    QFETCH(QString, expected);
    QCOMPARE(Jenkins::queueIdFromLocation(location).value_or(QString()), expected);
}

void TestJenkins::itemsAtTopLevel_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("root") << "root"
                          << "";
    QTest::newRow("Root") << "Root"
                          << "Root/";
}

void TestJenkins::itemsAtTopLevel()
{
    QFETCH(QString, path);
    QFETCH(QString, prefix);
    const auto items = awaitTask(Jenkins::shared().getItemsAtPath(path));
    QVERIFY(items && !items->isEmpty());
    QCOMPARE(m_fixture.paths(), QStringList{QStringLiteral("/jenkins/api/json")});
    const SandboxRequest request = m_fixture.sandbox().requests().first();
    QVERIFY(QUrl::fromPercentEncoding(request.query.toUtf8())
                .startsWith(QLatin1String("tree=jobs[name,color,_class,url,")));
    QCOMPARE(request.header("Accept"), QByteArrayLiteral("application/json"));
    QCOMPARE(items->first().name, QStringLiteral("tavro"));
    QCOMPARE(items->first().path, prefix + QStringLiteral("tavro"));
    QVERIFY(items->first().isFolder);
    QCOMPARE(items->first().status, QStringLiteral("IDLE"));
    QCOMPARE(items->first().weather, QStringLiteral("sunny"));
}

void TestJenkins::colorsMapToStatusAndWeather_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("weather");
    QTest::newRow("blue") << "green"
                          << "SUCCESS"
                          << "sunny";
    QTest::newRow("blue_anime") << "green-running"
                                << "IN_PROGRESS"
                                << "sunny";
    QTest::newRow("red") << "broken"
                         << "FAILED"
                         << "storm";
    QTest::newRow("red_anime") << "broken-running"
                               << "IN_PROGRESS"
                               << "storm";
    QTest::newRow("yellow") << "unstable"
                            << "FAILED"
                            << "storm";
    QTest::newRow("aborted") << "stopped"
                             << "FAILED"
                             << "storm";
    QTest::newRow("notbuilt") << "fresh"
                              << "FAILED"
                              << "storm";
    QTest::newRow("disabled") << "retired"
                              << "FAILED"
                              << "storm";
    QTest::newRow("folder") << "my folder"
                            << "IDLE"
                            << "sunny";
}

void TestJenkins::colorsMapToStatusAndWeather()
{
    QFETCH(QString, job);
    QFETCH(QString, status);
    QFETCH(QString, weather);
    const auto items = awaitTask(Jenkins::shared().getItemsAtPath(QStringLiteral("/showcase/")));
    QVERIFY(items);
    QCOMPARE(m_fixture.paths(), QStringList{QStringLiteral("/jenkins/job/showcase/api/json")});
    const auto it =
        std::find_if(items->cbegin(), items->cend(), [&job](const JenkinsItem& i) { return i.name == job; });
    QVERIFY(it != items->cend());
    QCOMPARE(it->path, QStringLiteral("showcase/") + job);
    QCOMPARE(it->status, status);
    QCOMPARE(it->weather, weather);
}

void TestJenkins::folderAndBuildSummaries()
{
    const auto items = awaitTask(Jenkins::shared().getItemsAtPath(QStringLiteral("tavro")));
    QVERIFY(items && items->size() == 2);
    const JenkinsItem& job = items->first();
    QCOMPARE(job.path, QStringLiteral("tavro/tavrobank-api-hr-app"));
    QVERIFY(!job.isFolder);
    QCOMPARE(job.lastSuccess, std::optional<QString>(QStringLiteral("#42")));
    QCOMPARE(job.duration, std::optional<QString>(QStringLiteral("61s"))); // 61 999 ms
    QCOMPARE(job.lastFailure, std::optional<QString>(QStringLiteral("#41")));
    QVERIFY(job.url && job.url->endsWith(QLatin1String("/jenkins/job/tavro/job/tavrobank-api-hr-app/")));

    const auto never = awaitTask(Jenkins::shared().getItemsAtPath(QStringLiteral("showcase")));
    const auto fresh = std::find_if(never->cbegin(), never->cend(),
                                    [](const JenkinsItem& i) { return i.name == QLatin1String("fresh"); });
    QVERIFY(!fresh->lastSuccess && !fresh->lastFailure && !fresh->duration);
}

void TestJenkins::jobDetails()
{
    const auto detail = awaitTask(Jenkins::shared().getJobDetails(QStringLiteral("tavro/tavrobank-api-hr-app")));
    QVERIFY(detail && *detail);
    const JenkinsJobDetail& job = **detail;
    QCOMPARE(job.name, QStringLiteral("tavrobank-api-hr-app"));
    QCOMPARE(job.path, QStringLiteral("tavro/tavrobank-api-hr-app"));
    QVERIFY(job.buildable);
    QVERIFY(!job.isFolder);
    QCOMPARE(job.recentBuilds, (QList<qint64>{42, 41, 40}));
    QCOMPARE(job.parameters.size(), 3);
    QCOMPARE(job.parameters.at(0).name, QStringLiteral("GIT_REF"));
    QCOMPARE(job.parameters.at(0).type, QStringLiteral("StringParameterDefinition"));
    QCOMPARE(job.parameters.at(0).defaultValue, QStringLiteral("main"));
    QVERIFY(!job.parameters.at(0).choices);
    QCOMPARE(job.parameters.at(1).choices,
             std::optional<QList<QString>>(QList<QString>{QStringLiteral("dev"), QStringLiteral("uat")}));
    QCOMPARE(job.parameters.at(1).defaultValue, QStringLiteral("dev"));
    QCOMPARE(job.parameters.at(2).type, QStringLiteral("BooleanParameterDefinition"));
    QCOMPARE(job.parameters.at(2).defaultValue, QStringLiteral("false")); // a JSON boolean, as Jenkins takes it
    QCOMPARE(job.parameters.at(2).description, QString());                // null description

    const auto disabled = awaitTask(Jenkins::shared().getJobDetails(QStringLiteral("showcase/retired")));
    QVERIFY(*disabled && !(*disabled)->buildable && (*disabled)->parameters.isEmpty());
    const auto folder = awaitTask(Jenkins::shared().getJobDetails(QStringLiteral("showcase/my folder")));
    QVERIFY(*folder && (*folder)->isFolder);
}

void TestJenkins::topLevelHasNoDetails()
{
    QVERIFY(!*awaitTask(Jenkins::shared().getJobDetails(QStringLiteral("root"))));
    QVERIFY(!awaitTask(Jenkins::shared().triggerBuild(QStringLiteral("/"), {}))->queued);
    QVERIFY(m_fixture.sandbox().requests().isEmpty());
}

void TestJenkins::triggerFollowsQueueToFinishedBuild()
{
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setQueuePollsBeforeStart(1);
    sandbox.setBuildDuration(std::chrono::milliseconds(300));
    sandbox.setBuildResult(QStringLiteral("FAILURE"));
    const QString job = QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-api");
    auto& jenkins = Jenkins::shared();

    const auto trigger =
        awaitTask(jenkins.triggerBuild(job, {{QStringLiteral("GIT_REF"), QStringLiteral("feature/x y")},
                                             {QStringLiteral("ENVIRONMENT"), QStringLiteral("uat")}}));
    QVERIFY(trigger->queued);
    QCOMPARE(trigger->queueId, std::optional<QString>(QStringLiteral("4711")));
    const SandboxRequest post = sandbox.requests().last();
    QCOMPARE(post.method, QByteArrayLiteral("POST"));
    QVERIFY(post.body.isEmpty());
    // API tokens need no crumb, but the one issued is sent anyway.
    QCOMPARE(post.header("Jenkins-Crumb").size(), 64);

    const auto waiting = awaitTask(jenkins.getQueueStatus(*trigger->queueId));
    QVERIFY(!waiting->building && !waiting->buildNumber);
    QVERIFY(waiting->why && waiting->why->startsWith(QLatin1String("In the quiet period. Expires in ")));
    const auto started = awaitTask(jenkins.getQueueStatus(*trigger->queueId));
    QVERIFY(started->building);
    QCOMPARE(started->buildNumber, std::optional<qint64>(43));

    QCOMPARE(*awaitTask(jenkins.findBuildByQueueId(job, QStringLiteral("4711"))), std::optional<qint64>(43));
    QCOMPARE(*awaitTask(jenkins.findBuildByQueueId(job, QStringLiteral("9999"))), std::optional<qint64>());
    const auto running = awaitTask(jenkins.getBuildStatus(job, 43));
    QVERIFY(*running && (*running)->building && !(*running)->result);
    const auto runningConsole = awaitTask(jenkins.getBuildConsole(job, 43));
    QVERIFY(runningConsole->building && !runningConsole->result);
    QVERIFY(!runningConsole->text.contains(QLatin1String("Finished:")));

    QTest::qWait(350);
    const auto done = awaitTask(jenkins.getBuildStatus(job, 43));
    QVERIFY(*done && !(*done)->building);
    QCOMPARE((*done)->result, std::optional<QString>(QStringLiteral("FAILURE")));
    const auto console = awaitTask(jenkins.getBuildConsole(job, 43));
    QVERIFY(!console->building);
    QCOMPARE(console->result, std::optional<QString>(QStringLiteral("FAILURE")));
    QVERIFY(console->text.contains(QLatin1String("[velm] GIT_REF=feature/x y\n")));
    QVERIFY(console->text.endsWith(QLatin1String("Finished: FAILURE\n")));
    QVERIFY(console->text.contains(QLatin1String("[velm] DRY_RUN=false"))); // unsent parameters take their default
}

void TestJenkins::triggerUrl_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<Params>("params");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<int>("status");
    QTest::newRow("no parameters") << "tools/cleanup" << Params() << "/jenkins/job/tools/job/cleanup/build" << true
                                   << 0;
    QTest::newRow("one parameter") << "tavro/tavrobank-api-hr-app"
                                   << Params{{QStringLiteral("NAME"), QStringLiteral("value")}}
                                   << "/jenkins/job/tavro/job/tavrobank-api-hr-app/buildWithParameters" << true << 0;
    QTest::newRow("parameterised job via build") << "tavro/tavrobank-api-hr-app" << Params()
                                                 << "/jenkins/job/tavro/job/tavrobank-api-hr-app/build" << false << 400;
    QTest::newRow("plain job with parameters") << "tools/cleanup" << Params{{QStringLiteral("A"), QStringLiteral("b")}}
                                               << "/jenkins/job/tools/job/cleanup/buildWithParameters" << false << 400;
    QTest::newRow("disabled job") << "showcase/retired" << Params() << "/jenkins/job/showcase/job/retired/build"
                                  << false << 409;
}

void TestJenkins::triggerUrl()
{
    QFETCH(QString, job);
    QFETCH(Params, params);
    QFETCH(QString, path);
    QFETCH(bool, queued);
    QFETCH(int, status);
    const auto trigger = awaitTask(Jenkins::shared().triggerBuildDetailed(job, params));
    QCOMPARE(trigger->value.queued, queued);
    QCOMPARE(trigger->error.status, status);
    QCOMPARE(trigger->value.queueId.has_value(), queued);
    const SandboxRequest post = m_fixture.sandbox().requests().last();
    QCOMPARE(post.path, path);
    QUrlQuery query(post.query);
    QCOMPARE(query.queryItems().size(), params.size());
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        QCOMPARE(query.queryItemValue(it.key()), it.value());
}

void TestJenkins::passwordAuthNeedsTheCrumb()
{
    SettingsStore::shared().setJenkinsApiToken(ServiceSandbox::jenkinsPassword());
    const QMap<QString, QString> params{{QStringLiteral("GIT_REF"), QStringLiteral("main")}};
    QVERIFY(awaitTask(Jenkins::shared().triggerBuild(QStringLiteral("tavro/tavrobank-api-hr-app"), params))->queued);

    // Without a crumb the same POST is refused; the failed crumb fetch itself does not stop it.
    SandboxFault broken;
    broken.kind = SandboxFault::Kind::Status;
    broken.status = 500;
    m_fixture.sandbox().setFault(QStringLiteral("/crumbIssuer/"), broken);
    const auto refused =
        awaitTask(Jenkins::shared().triggerBuildDetailed(QStringLiteral("tavro/tavrobank-api-hr-app"), params));
    QVERIFY(!refused->value.queued);
    QCOMPARE(refused->error.status, 403);
    QCOMPARE(m_fixture.sandbox().requests().last().method, QByteArrayLiteral("POST"));
}

void TestJenkins::cancelledQueueItem()
{
    const auto trigger = awaitTask(Jenkins::shared().triggerBuild(QStringLiteral("tools/cleanup"), {}));
    QVERIFY(m_fixture.sandbox().cancelQueueItem(trigger->queueId->toLongLong()));
    const auto status = awaitTask(Jenkins::shared().getQueueStatus(*trigger->queueId));
    QVERIFY(!status->building && !status->buildNumber && !status->why);
    QVERIFY(status->cancelled);
}

void TestJenkins::consoleOfMissingBuild()
{
    const auto console = awaitTask(Jenkins::shared().getBuildConsoleDetailed(QStringLiteral("tools/cleanup"), 999));
    QVERIFY(console->value.text.contains(QLatin1String("Not Found")));
    QVERIFY(!console->value.building);
    QVERIFY(!console->value.result);
    QCOMPARE(console->error.status, 404);
    QCOMPARE(m_fixture.sandbox().requests().size(), 2);
}

void TestJenkins::hostileValuesStayInTheirSegment()
{
    auto& jenkins = Jenkins::shared();
    QVERIFY(!awaitTask(jenkins.getQueueStatus(QStringLiteral("../x")))->buildNumber);
    QVERIFY(!awaitTask(jenkins.getQueueStatus(QStringLiteral("a?b#c")))->buildNumber);
    QCOMPARE(m_fixture.paths(), (QStringList{QStringLiteral("/jenkins/queue/item/..%2Fx/api/json"),
                                             QStringLiteral("/jenkins/queue/item/a%3Fb%23c/api/json")}));
    m_fixture.sandbox().clearRequests();
    const auto refused = awaitTask(jenkins.getQueueStatusDetailed(QStringLiteral("..")));
    QCOMPARE(refused->error.kind, ServiceError::Kind::InvalidUrl);
    QVERIFY(awaitTask(jenkins.getItemsAtPath(QStringLiteral("tavro/../..")))->isEmpty());
    QVERIFY(m_fixture.sandbox().requests().isEmpty());

    // Query values cannot add parameters or cut the query short.
    awaitTask(jenkins.triggerBuild(QStringLiteral("tavro/tavrobank-api-hr-app"),
                                   {{QStringLiteral("GIT_REF"), QStringLiteral("main&ENVIRONMENT=prod#x")}}));
    const QUrlQuery query(m_fixture.sandbox().requests().last().query);
    QCOMPARE(query.queryItems().size(), 1);
    QCOMPARE(query.queryItemValue(QStringLiteral("GIT_REF"), QUrl::FullyDecoded),
             QStringLiteral("main&ENVIRONMENT=prod#x"));
}

void TestJenkins::queueIdFromEveryAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("queued");
    QTest::newRow("201 naming another host") << "201 naming another host" << true;
    QTest::newRow("200 for a merged trigger") << "200 for a merged trigger" << true;
    QTest::newRow("303 before mid-2024") << "303 before mid-2024" << true;
    QTest::newRow("303 to a sign-on page") << "303 to a sign-on page" << false;
}

// Whatever the answer and whatever host its Location names, the queue id is taken from the
// path and polled through the configured base address; the Location is never followed.
void TestJenkins::queueIdFromEveryAnswer()
{
    QFETCH(QString, answer);
    QFETCH(bool, queued);
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setQueuePollsBeforeStart(5);
    const QString job = QStringLiteral("tavro/tavrobank-api-hr-app");
    const Params params{{QStringLiteral("GIT_REF"), QStringLiteral("main")}};
    if (answer == QLatin1String("201 naming another host")) {
        sandbox.setLocationOrigin(QStringLiteral("http://jenkins.internal:8080"));
    } else if (answer == QLatin1String("200 for a merged trigger")) {
        QVERIFY(awaitTask(Jenkins::shared().triggerBuild(job, params))->queued);
    } else {
        SandboxFault seeOther;
        seeOther.kind = SandboxFault::Kind::Body;
        seeOther.status = 303;
        const QByteArray location = queued ? QByteArrayLiteral("http://jenkins.internal/queue/item/4711/")
                                           : QByteArrayLiteral("http://jenkins.internal/login?from=%2Fjob%2Ftavro");
        seeOther.headers = {{QByteArrayLiteral("Location"), location}};
        sandbox.setFault(QStringLiteral("/buildWithParameters$"), seeOther);
    }
    sandbox.clearRequests();
    const auto trigger = awaitTask(Jenkins::shared().triggerBuildDetailed(job, params));
    if (!queued) {
        // The sign-on page is not followed and nothing is taken for a queue item.
        QVERIFY(!trigger->ok());
        QVERIFY(!trigger->value.queued);
        QVERIFY(!trigger->value.queueId);
        QVERIFY(m_fixture.paths().filter(QStringLiteral("login")).isEmpty());
        return;
    }
    QVERIFY2(trigger->ok(), qPrintable(trigger->error.text));
    QVERIFY(trigger->value.queued);
    QCOMPARE(trigger->value.queueId, std::optional<QString>(QStringLiteral("4711")));

    sandbox.clearRequests();
    awaitTask(Jenkins::shared().getQueueStatusDetailed(*trigger->value.queueId));
    QCOMPARE(m_fixture.paths(), QStringList{QStringLiteral("/jenkins/queue/item/4711/api/json")});
}

void TestJenkins::jobActivityShowsQueueAndNewestBuild()
{
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setQueuePollsBeforeStart(1);
    const QString job = QStringLiteral("tavro/tavrobank-api-hr-app");
    auto& jenkins = Jenkins::shared();
    const auto idle = awaitTask(jenkins.getJobActivityDetailed(job));
    QVERIFY(idle->ok() && !idle->value.inQueue && !idle->value.queueId);
    QCOMPARE(idle->value.lastBuildNumber, std::optional<qint64>(42));
    QCOMPARE(QUrl::fromPercentEncoding(sandbox.requests().first().query.toUtf8()),
             QStringLiteral("tree=inQueue,queueItem[id],lastBuild[number]"));

    QVERIFY(awaitTask(jenkins.triggerBuild(job, {{QStringLiteral("GIT_REF"), QStringLiteral("main")}}))->queued);
    const auto waiting = awaitTask(jenkins.getJobActivityDetailed(job));
    QVERIFY(waiting->value.inQueue);
    QCOMPARE(waiting->value.queueId, std::optional<QString>(QStringLiteral("4711")));
    QCOMPARE(waiting->value.lastBuildNumber, std::optional<qint64>(42));

    awaitTask(jenkins.getQueueStatus(QStringLiteral("4711")));
    awaitTask(jenkins.getQueueStatus(QStringLiteral("4711"))); // the item becomes build #43
    const auto started = awaitTask(jenkins.getJobActivityDetailed(job));
    QVERIFY(!started->value.inQueue && !started->value.queueId);
    QCOMPARE(started->value.lastBuildNumber, std::optional<qint64>(43));
}

namespace {

const QString HrJob = QStringLiteral("tavro/tavrobank-api-hr-app");
const QString HrCommit = QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01"); // v1.0.4

const TeamDeployment* environmentNamed(const TeamDeployment::Job& job, const QString& name)
{
    for (const TeamDeployment& environment : job.environments) {
        if (environment.environment == name)
            return &environment;
    }
    return nullptr;
}

} // namespace

// One request reads the job's builds with their parameters, causes and Git data; read as
// deployments they say who put what where, and a build started now shows as the newer attempt.
void TestJenkins::recentBuildsTellWhatTheTeamDeployed()
{
    ServiceSandbox& sandbox = m_fixture.sandbox();
    auto& jenkins = Jenkins::shared();
    const auto builds = awaitTask(jenkins.getRecentBuildsDetailed(HrJob));
    QVERIFY2(builds && builds->ok(), builds ? qPrintable(builds->error.text) : "no answer");
    QCOMPARE(sandbox.requests().size(), 1);
    const SandboxRequest request = sandbox.requests().first();
    QCOMPARE(request.path, QStringLiteral("/jenkins/job/tavro/job/tavrobank-api-hr-app/api/json"));
    QCOMPARE(QUrlQuery(request.query).queryItemValue(QStringLiteral("tree"), QUrl::FullyDecoded),
             QStringLiteral("builds[number,result,building,timestamp,duration,actions[parameters[name,value],"
                            "causes[userId,userName,shortDescription],lastBuiltRevision[SHA1],remoteUrls]]{0,50}"));
    QList<qint64> numbers;
    for (const TeamDeployment::Build& build : builds->value)
        numbers << build.number;
    QCOMPARE(numbers, (QList<qint64>{42, 41, 40}));

    const TeamDeployment::Job seen =
        TeamDeployment::fromBuilds(builds->value, QStringLiteral("q7lab/tavrobank-api-hr-app"));
    QVERIFY(seen.hasEnvironment);
    QCOMPARE(seen.buildsWithoutEnvironment, 0);
    QCOMPARE(seen.environments.size(), 2);
    const TeamDeployment* dev = environmentNamed(seen, QStringLiteral("dev"));
    const TeamDeployment* uat = environmentNamed(seen, QStringLiteral("uat"));
    QVERIFY(dev && uat);
    QVERIFY(dev->deployed && !dev->newerAttempt);
    QCOMPARE(dev->deployed->buildNumber, qint64(42));
    QCOMPARE(dev->deployed->ref, QStringLiteral("v1.0.4"));
    QCOMPARE(dev->deployed->commit, HrCommit);
    QCOMPARE(dev->deployed->startedBy, QStringLiteral("Lena Kovacs"));
    QVERIFY(uat->deployed && uat->newerAttempt);
    QCOMPARE(uat->deployed->buildNumber, qint64(40));
    QCOMPARE(uat->deployed->ref, QStringLiteral("v1.0.2"));
    QCOMPARE(uat->deployed->startedBy, QStringLiteral("Marek Novak"));
    QCOMPARE(uat->deployed->commit.size(), 40);
    QVERIFY(uat->deployed->commit != HrCommit);
    QVERIFY(uat->deployed->startedAt < dev->deployed->startedAt);
    QCOMPARE(uat->newerAttempt->buildNumber, qint64(41));
    QCOMPARE(uat->newerAttempt->state, QStringLiteral("FAILURE"));
    QCOMPARE(uat->newerAttempt->startedBy, QStringLiteral("Lena Kovacs"));

    // Started now, through the API with Velm's token: a build of v1.0.2 to dev, still running.
    sandbox.setQuietPeriod(std::chrono::milliseconds(1));
    sandbox.setBuildDuration(std::chrono::hours(1));
    QVERIFY(awaitTask(jenkins.triggerBuild(HrJob, {{QStringLiteral("GIT_REF"), QStringLiteral("v1.0.2")},
                                                   {QStringLiteral("ENVIRONMENT"), QStringLiteral("dev")}}))
                ->queued);
    QTRY_COMPARE(awaitTask(jenkins.getJobActivityDetailed(HrJob))->value.lastBuildNumber, std::optional<qint64>(43));
    const auto later = awaitTask(jenkins.getRecentBuildsDetailed(HrJob));
    QVERIFY(later && later->ok());
    const TeamDeployment::Job now =
        TeamDeployment::fromBuilds(later->value, QStringLiteral("q7lab/tavrobank-api-hr-app"));
    const TeamDeployment* devNow = environmentNamed(now, QStringLiteral("dev"));
    QVERIFY(devNow && devNow->deployed && devNow->newerAttempt);
    QCOMPARE(devNow->deployed->buildNumber, qint64(42));
    QCOMPARE(devNow->newerAttempt->buildNumber, qint64(43));
    QCOMPARE(devNow->newerAttempt->state, TeamDeployment::Run::running);
    QCOMPARE(devNow->newerAttempt->startedBy, ServiceSandbox::jenkinsUser());
    QCOMPARE(devNow->newerAttempt->commit, uat->deployed->commit); // v1.0.2 checked out
}

// A build from before the job took ENVIRONMENT is counted, not placed; a job that never took it
// says so.
void TestJenkins::recentBuildsOfJobsWithoutEnvironment()
{
    auto& jenkins = Jenkins::shared();
    const auto recruitment =
        awaitTask(jenkins.getRecentBuildsDetailed(QStringLiteral("tavro/tavrobank-api-recruitment")));
    QVERIFY(recruitment && recruitment->ok());
    const TeamDeployment::Job mixed = TeamDeployment::fromBuilds(recruitment->value);
    QVERIFY(mixed.hasEnvironment);
    QCOMPARE(mixed.buildsWithoutEnvironment, 1);
    const TeamDeployment* dev = environmentNamed(mixed, QStringLiteral("dev"));
    QVERIFY(dev && !dev->deployed && dev->newerAttempt);
    QCOMPARE(dev->newerAttempt->state, QStringLiteral("FAILURE"));

    const auto release = awaitTask(jenkins.getRecentBuildsDetailed(QStringLiteral("tools/release-train")));
    QVERIFY(release && release->ok());
    QCOMPARE(release->value.size(), 2);
    const TeamDeployment::Job unknown = TeamDeployment::fromBuilds(release->value);
    QVERIFY(!unknown.hasEnvironment);
    QCOMPARE(unknown.buildsWithoutEnvironment, 2);
    QVERIFY(unknown.environments.isEmpty());
}

void TestJenkins::recentBuildsFailures_data()
{
    QTest::addColumn<QString>("jobPath");
    QTest::addColumn<int>("faultKind"); // SandboxFault::Kind on the job's api/json
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("requests");
    QTest::newRow("server error") << HrJob << int(SandboxFault::Kind::Status) << 500
                                  << int(ServiceError::Kind::HttpStatus) << 500 << 1;
    QTest::newRow("sign-on page") << HrJob << int(SandboxFault::Kind::Body) << 200 << int(ServiceError::Kind::Malformed)
                                  << 0 << 1;
    QTest::newRow("missing job") << QStringLiteral("tavro/no-such-job") << int(SandboxFault::Kind::None) << 0
                                 << int(ServiceError::Kind::HttpStatus) << 404 << 1;
    QTest::newRow("no job path") << QStringLiteral("tavro/..") << int(SandboxFault::Kind::None) << 0
                                 << int(ServiceError::Kind::InvalidUrl) << 0 << 0;
}

void TestJenkins::recentBuildsFailures()
{
    QFETCH(QString, jobPath);
    QFETCH(int, faultKind);
    QFETCH(int, faultStatus);
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(int, requests);
    if (faultKind != int(SandboxFault::Kind::None)) {
        SandboxFault fault;
        fault.kind = SandboxFault::Kind(faultKind);
        fault.status = faultStatus;
        fault.body = "<html><body>Please sign in</body></html>";
        m_fixture.sandbox().setFault(QStringLiteral("/api/json$"), fault);
    }
    const auto builds = awaitTask(Jenkins::shared().getRecentBuildsDetailed(jobPath));
    QVERIFY(builds);
    QCOMPARE(int(builds->error.kind), kind);
    QCOMPARE(builds->error.status, status);
    QVERIFY(builds->value.isEmpty());
    QCOMPARE(m_fixture.sandbox().requests().size(), requests);
}

void TestJenkins::consoleTailKeepsBoundedMemory_data()
{
    QTest::addColumn<QByteArray>("console");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("cut");
    QByteArray huge(8 * 1024 * 1024, 'y');
    huge += "\r\nERROR: rollout failed\r\nFinished: FAILURE\r\n";
    QTest::newRow("one 8 MB line") << huge
                                   << QStringList{QString(Jenkins::consoleTailBytes - 44, QLatin1Char('y')),
                                                  QStringLiteral("ERROR: rollout failed"),
                                                  QStringLiteral("Finished: FAILURE")}
                                   << true;
    QByteArray many;
    QStringList last;
    for (int i = 1; i <= 100; ++i) {
        many += "line " + QByteArray::number(i) + '\n';
        if (i > 70)
            last << QStringLiteral("line %1").arg(i);
    }
    QTest::newRow("many short lines") << many << last << false;
    // A cut inside a two-byte character drops its second half instead of showing garbage.
    const QByteArray accents = "a" + QByteArray("\xc3\xa9", 2).repeated(40000) + "\n";
    QTest::newRow("cut inside a character") << accents << QStringList{QString(32767, QChar(0xe9))} << true;
}

void TestJenkins::consoleTailKeepsBoundedMemory()
{
    QFETCH(QByteArray, console);
    QFETCH(QStringList, lines);
    QFETCH(bool, cut);
    m_fixture.sandbox().setBuildConsole(console);
    const auto tail =
        awaitTask(Jenkins::shared().getBuildConsoleTail(QStringLiteral("tavro/tavrobank-api-hr-app"), 42, 30));
    QVERIFY2(tail->ok(), qPrintable(tail->error.text));
    QCOMPARE(tail->value.totalBytes, console.size());
    QCOMPARE(tail->value.cut, cut);
    QCOMPARE(tail->value.lines, lines);
    QCOMPARE(m_fixture.paths(),
             QStringList{QStringLiteral("/jenkins/job/tavro/job/tavrobank-api-hr-app/42/consoleText")});
}

void TestJenkins::booleanDefaultsKeepTheirValue()
{
    const auto detail = awaitTask(Jenkins::shared().getJobDetails(QStringLiteral("tools/release-train")));
    QVERIFY(detail && *detail);
    QStringList defaults;
    for (const JenkinsParameterDef& parameter : (*detail)->parameters)
        defaults << parameter.name + QLatin1Char('=') + parameter.defaultValue;
    QCOMPARE(defaults, (QStringList{QStringLiteral("RELEASE_VERSION=2.4.0"), QStringLiteral("REGION=eu-central"),
                                    QStringLiteral("RUN_SMOKE_TESTS=true"), QStringLiteral("RELEASE_NOTES=")}));
}

// A running build's log read twice: the second read starts at the first answer's X-Text-Size and
// brings only what was written since; the last answer has no X-More-Data.
void TestJenkins::progressiveConsoleReadsOnFromTheTextSize()
{
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setQuietPeriod(std::chrono::milliseconds(1));
    sandbox.setJobBuildDuration(QStringLiteral("tools/release-train"), std::chrono::milliseconds(600));
    auto& jenkins = Jenkins::shared();
    QVERIFY(
        awaitTask(jenkins.triggerBuild(QStringLiteral("tools/release-train"), {{QStringLiteral("A"), {}}}))->queued);
    QTRY_VERIFY(awaitTask(jenkins.getBuildStatus(QStringLiteral("tools/release-train"), 9))->has_value());

    const auto first = awaitTask(jenkins.getProgressiveConsole(QStringLiteral("tools/release-train"), 9, 0, 1 << 20));
    QVERIFY2(first->ok(), qPrintable(first->error.text));
    QVERIFY(first->value.moreData);
    QVERIFY(!first->value.cut());
    QVERIFY(first->value.bytes.startsWith("Started by remote host"));
    QVERIFY(first->value.bytes.endsWith("\r\n")); // whole lines only while the build runs
    QTRY_VERIFY(!awaitTask(jenkins.getBuildStatus(QStringLiteral("tools/release-train"), 9))->value().building);
    const qint64 next = first->value.nextStart;
    const auto last = awaitTask(jenkins.getProgressiveConsole(QStringLiteral("tools/release-train"), 9, next, 1 << 20));
    QVERIFY(last->ok());
    QVERIFY(!last->value.moreData);
    const QByteArray whole =
        awaitTask(jenkins.getBuildConsole(QStringLiteral("tools/release-train"), 9))->text.toUtf8();
    QCOMPARE(QByteArray(first->value.bytes + last->value.bytes).replace("\r\n", "\n"), whole);
    QCOMPARE(last->value.nextStart, whole.size());

    // Kept to its tail: the rest is counted, not held.
    const auto tail = awaitTask(jenkins.getProgressiveConsole(QStringLiteral("tools/release-train"), 9, 0, 100));
    QCOMPARE(tail->value.bytes.size(), 100);
    QVERIFY(tail->value.cut());
    QVERIFY(tail->value.receivedBytes > whole.size());
    QVERIFY(tail->value.bytes.endsWith("Finished: SUCCESS\r\n"));
}

void TestJenkins::progressiveConsoleNeedsItsHeaders_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("kind");
    QTest::newRow("sign-on page without X-Text-Size") << 200 << int(ServiceError::Kind::Malformed);
    QTest::newRow("missing build") << 404 << int(ServiceError::Kind::HttpStatus);
}

void TestJenkins::progressiveConsoleNeedsItsHeaders()
{
    QFETCH(int, status);
    QFETCH(int, kind);
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Body;
    fault.status = status;
    fault.body = "<html><body>Please sign in</body></html>";
    m_fixture.sandbox().setFault(QStringLiteral("/progressiveText$"), fault);
    const auto chunk =
        awaitTask(Jenkins::shared().getProgressiveConsole(QStringLiteral("tavro/tavrobank-api-hr-app"), 42, 0, 1024));
    QCOMPARE(int(chunk->error.kind), kind);
    QVERIFY(chunk->value.bytes.isEmpty());
}

namespace {

const QString LoggedJob = QStringLiteral("tavro/tavrobank-api-hr-app");

// 2,000 short numbered lines.
QByteArray numberedLog()
{
    QByteArray log;
    for (int i = 1; i <= 2000; ++i)
        log += "step " + QByteArray::number(i) + " done\n";
    return log;
}

QStringList progressiveStarts(const ServiceSandbox& sandbox)
{
    QStringList starts;
    for (const SandboxRequest& request : sandbox.requestsMatching(QStringLiteral("/logText/progressiveText$")))
        starts << QUrlQuery(request.query).queryItemValue(QStringLiteral("start"));
    return starts;
}

} // namespace

void TestJenkins::progressiveConsoleTailReadsOnlyTheEnd_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<qint64>("start"); // where the text begins
    QTest::addColumn<bool>("startsOnLine");
    const QByteArray lines = numberedLog();
    // 100 bytes before the end falls inside a line: the text begins with the next one.
    QTest::newRow("many lines") << lines << qint64(lines.indexOf('\n', lines.size() - 100) + 1) << true;
    const QByteArray oneLine = QByteArray(5000, 'x') + QByteArray(300, 'y');
    QTest::newRow("one long line") << oneLine << qint64(oneLine.size() - 100) << false;
    QTest::newRow("shorter than asked") << QByteArray("a\r\nb\n") << qint64(0) << true;
}

// The end of a finished log in one streamed answer, as Jenkins 2.534 and later send it: asked
// with a negative start and "Accept: multipart/form-data", the text is the log from where Jenkins
// chose to begin, its line ends untouched, and the next read starts at the log's end.
void TestJenkins::progressiveConsoleTailReadsOnlyTheEnd()
{
    QFETCH(QByteArray, log);
    QFETCH(qint64, start);
    QFETCH(bool, startsOnLine);
    m_fixture.sandbox().setBuildConsole(log);
    const auto tail = awaitTask(Jenkins::shared().getProgressiveConsoleTail(LoggedJob, 42, 100));
    QVERIFY2(tail->ok(), qPrintable(tail->error.text));
    QCOMPARE(tail->value.start, start);
    QCOMPARE(tail->value.startsOnLine, startsOnLine);
    QCOMPARE(tail->value.bytes, log.mid(start));
    QVERIFY(!tail->value.cut());
    QCOMPARE(tail->value.nextStart, log.size());
    QVERIFY(!tail->value.moreData);
    const QList<SandboxRequest> requests = m_fixture.sandbox().requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().path,
             QStringLiteral("/jenkins/job/tavro/job/tavrobank-api-hr-app/42/logText/progressiveText"));
    QCOMPARE(progressiveStarts(m_fixture.sandbox()), QStringList{QStringLiteral("-100")});
    QVERIFY(requests.first().header("Accept").startsWith("multipart/form-data"));
}

void TestJenkins::progressiveConsoleTailFallsBackToTheWholeLog_data()
{
    QTest::addColumn<bool>("tailSupported");
    QTest::addColumn<int>("firstAnswer"); // a status the first request is refused with; 0: none; -1: reset
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<int>("errorKind");
    const QString tail = QStringLiteral("-100");
    const QString whole = QStringLiteral("0");
    const int ok = int(ServiceError::Kind::None);
    QTest::newRow("older Jenkins reads it as 0") << false << 0 << QStringList{tail} << ok;
    QTest::newRow("refused with 500") << true << 500 << QStringList{tail, whole} << ok;
    QTest::newRow("connection reset: not asked again")
        << true << -1 << QStringList{tail} << int(ServiceError::Kind::Transport);
}

// Where Jenkins sends no tail, the whole log is read from its start and only its end is kept: an
// older Jenkins reads the negative start as 0, so its one (plain) answer is that read; a refusal
// with a status is followed by that read. A connection that failed is not tried again.
void TestJenkins::progressiveConsoleTailFallsBackToTheWholeLog()
{
    QFETCH(bool, tailSupported);
    QFETCH(int, firstAnswer);
    QFETCH(QStringList, starts);
    QFETCH(int, errorKind);
    ServiceSandbox& sandbox = m_fixture.sandbox();
    const QByteArray log = numberedLog();
    sandbox.setBuildConsole(log);
    sandbox.setConsoleTailSupported(tailSupported);
    if (firstAnswer != 0) {
        SandboxFault fault;
        fault.kind = firstAnswer < 0 ? SandboxFault::Kind::Reset : SandboxFault::Kind::Status;
        fault.status = qMax(0, firstAnswer);
        fault.times = firstAnswer < 0 ? -1 : 1; // a reset lasts: Qt sends a GET once more by itself
        sandbox.setFault(QStringLiteral("/progressiveText$"), fault);
    }
    const auto tail = awaitTask(Jenkins::shared().getProgressiveConsoleTail(LoggedJob, 42, 100));
    QStringList sent = progressiveStarts(sandbox);
    sent.removeDuplicates();
    QCOMPARE(sent, starts);
    QCOMPARE(int(tail->error.kind), errorKind);
    if (!tail->ok()) {
        QVERIFY(tail->value.bytes.isEmpty());
        return;
    }
    QByteArray plain = log;
    plain.replace("\n", "\r\n"); // the plain answer's line ends
    QCOMPARE(tail->value.start, 0);
    QVERIFY(tail->value.cut());
    QCOMPARE(tail->value.bytes, plain.right(100));
    QCOMPARE(tail->value.receivedBytes, plain.size());
    QCOMPARE(tail->value.nextStart, log.size());
    QVERIFY(!tail->value.moreData);
}

namespace {

// Answers every request with fixed bytes, one connection each: `streamed` for a progressiveText
// read with a negative start, `plain` for any other. Notes the starts asked for.
class FixedServer : public QTcpServer
{
public:
    QByteArray streamed;
    QByteArray plain;
    QStringList starts;

    FixedServer()
    {
        connect(this, &QTcpServer::newConnection, this, &FixedServer::accept);
        listen(QHostAddress::LocalHost);
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = nextPendingConnection()) {
            auto request = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                *request += socket->readAll();
                if (!request->contains("\r\n\r\n"))
                    return;
                const QUrl target(QString::fromLatin1(request->split(' ').value(1)));
                const QString start = QUrlQuery(target).queryItemValue(QStringLiteral("start"));
                starts << start;
                socket->write(start.startsWith(QLatin1Char('-')) ? streamed : plain);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
};

QByteArray httpAnswer(const QByteArray& type, const QByteArray& body, const QByteArray& headers = {})
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n" + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A streamed answer as Jenkins' LargeText.doProgressTextStreaming writes it.
QByteArray streamedBody(const QByteArray& boundary, const QByteArray& text, const QByteArray& meta)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data;name=text\r\nContent-Type: text/plain;charset=UTF-8" +
           "\r\n\r\n" + text + "\r\n--" + boundary +
           "\r\nContent-Disposition: form-data;name=meta\r\nContent-Type: application/json;charset=utf-8" + "\r\n\r\n" +
           meta + "\r\n--" + boundary + "--";
}

} // namespace

void TestJenkins::progressiveConsoleTailReadsJenkinsOwnAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("start");
    const QByteArray boundary = "5f0c6a1e-7d53-4b7e-9a4e-1d2b3c4d5e6f";
    const QByteArray meta = R"({"completed":true,"startFromNewLine":true,"start":6,"end":12})";
    const QStringList tail{QStringLiteral("-100")};
    const QStringList tailThenWhole{QStringLiteral("-100"), QStringLiteral("0")};
    QTest::newRow("as Jenkins sends it") << streamedBody(boundary, "World!", meta) << tail << QByteArray("World!")
                                         << qint64(6);
    // Anything short of that is not trusted: the whole log is read instead.
    const QByteArray whole = "Hello\r\nWorld!";
    QTest::newRow("no meta part") << QByteArray("--" + boundary +
                                                "\r\nContent-Disposition: form-data;name=text\r\n\r\n" +
                                                "World!\r\n--" + boundary + "--")
                                  << tailThenWhole << whole << qint64(0);
    QTest::newRow("meta without its end")
        << streamedBody(boundary, "World!", R"({"completed":true,"start":6})") << tailThenWhole << whole << qint64(0);
    QTest::newRow("cut before the closing delimiter")
        << streamedBody(boundary, "World!", meta).chopped(4) << tailThenWhole << whole << qint64(0);
    QTest::newRow("another boundary") << streamedBody("other", "World!", meta) << tailThenWhole << whole << qint64(0);
}

// The client reads the streamed answer as Jenkins itself writes it (boundary, part headers, the
// JSON part), apart from the emulator, and reads the whole log when that answer is not whole.
void TestJenkins::progressiveConsoleTailReadsJenkinsOwnAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, starts);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, start);
    FixedServer server;
    QVERIFY(server.isListening());
    server.streamed = httpAnswer("multipart/form-data;boundary=5f0c6a1e-7d53-4b7e-9a4e-1d2b3c4d5e6f", body);
    server.plain = httpAnswer("text/plain;charset=UTF-8", "Hello\r\nWorld!", "X-Text-Size: 12\r\n");
    SettingsStore::shared().setJenkinsBaseUrl(QStringLiteral("http://127.0.0.1:%1/jenkins").arg(server.serverPort()));
    const auto tail = awaitTask(Jenkins::shared().getProgressiveConsoleTail(LoggedJob, 42, 100));
    QVERIFY2(tail->ok(), qPrintable(tail->error.text));
    QCOMPARE(server.starts, starts);
    QCOMPARE(tail->value.bytes, bytes);
    QCOMPARE(tail->value.start, start);
    QVERIFY(tail->value.startsOnLine);
    QCOMPARE(tail->value.nextStart, 12);
    QVERIFY(!tail->value.moreData);
}

void TestJenkins::consoleLineReader_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<bool>>("gaps");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("firstIsCut");
    QTest::newRow("a line over two pieces")
        << QList<QByteArray>{"one\r\ntw", "o\r\nthree"} << QList<bool>{false, false}
        << QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")} << false;
    QTest::newRow("a character over two pieces") << QList<QByteArray>{"caf\xc3", "\xa9\n"} << QList<bool>{false, false}
                                                 << QStringList{QStringLiteral("café")} << false;
    QTest::newRow("after a gap") << QList<QByteArray>{"held", "\xa9tail end\nnext\n"} << QList<bool>{false, true}
                                 << QStringList{QStringLiteral("tail end"), QStringLiteral("next")} << true;
    QTest::newRow("empty lines stay") << QList<QByteArray>{"a\n\n\nb\n"} << QList<bool>{false}
                                      << QStringList{QStringLiteral("a"), QString(), QString(), QStringLiteral("b")}
                                      << false;
    QTest::newRow("an endless line keeps its beginning")
        << QList<QByteArray>{QByteArray(40000, 'x'), QByteArray(40000, 'y'), "\n"} << QList<bool>{false, false, false}
        << QStringList{QString(ConsoleLineReader::maxPendingBytes, QLatin1Char('x'))} << false;
}

void TestJenkins::consoleLineReader()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<bool>, gaps);
    QFETCH(QStringList, lines);
    QFETCH(bool, firstIsCut);
    ConsoleLineReader reader;
    QStringList read;
    bool cut = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const ConsoleLineReader::Lines out = reader.read(pieces.at(i), gaps.at(i));
        if (read.isEmpty() && !out.lines.isEmpty())
            cut = out.firstIsCut;
        read += out.lines;
    }
    const ConsoleLineReader::Lines last = reader.finish();
    if (read.isEmpty() && !last.lines.isEmpty())
        cut = last.firstIsCut;
    read += last.lines;
    QCOMPARE(read, lines);
    QCOMPARE(cut, firstIsCut);
    QCOMPARE(reader.pendingBytes(), 0);
}

QTEST_GUILESS_MAIN(TestJenkins)
#include "tst_jenkins.moc"
