/*
 * Runs DeploymentPipeline end to end against a ServiceSandbox that answers as Bitbucket, Jenkins,
 * Jira and a health endpoint, then checks the final status, the requests the sandbox logged, the
 * console lines, the stored deployment record, the audit events and the alerts. init gives each
 * test a fresh TemporaryHome and sandbox, writes the sandbox's addresses into the shared
 * SettingsStore, and creates a pipeline, a RunConsole following it and a RecordingAlerts sink;
 * cleanup tears them down in reverse order. Most tests start a run through run() and read only the
 * current run's console text through runLines(). Failures are injected as per-path SandboxFaults
 * (a status, a foreign body, a stall or added latency). Tests that need request timeouts to expire
 * shrink them with Waits::setTimeoutScaleForTests, which cleanup sets back to 1.0.
 */
#include "TestSupport.h"

#include "SandboxRoutes.h"
#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "connectors/HttpClient.h"
#include "pipeline/ConsoleText.h"
#include "pipeline/DeploymentAlerts.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/RunConsole.h"
#include "platform/Waits.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "store/StorageContainer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

#include <limits>

namespace {

// A full 40-character commit hash; in the "hash given" row it is already a full hash, so the test
// expects no /commits lookup and both the record and the commit statuses to use it unchanged.
const QString kHash = QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01");

// The text of an Atlassian document: paragraphs' text nodes, hard breaks as line feeds.
QString documentText(const QJsonObject& comment)
{
    QString text;
    const QJsonObject body = comment.value(QStringLiteral("body")).toObject();
    // A missing body or content key gives an empty array, so a comment without a body yields an
    // empty string. Paragraph boundaries add nothing, so two paragraphs run together unless a
    // hardBreak separates them; the verification checks rely on those breaks to split the comment
    // into its six lines.
    for (const QJsonValue& paragraph : body.value(QStringLiteral("content")).toArray()) {
        for (const QJsonValue& node : paragraph.toObject().value(QStringLiteral("content")).toArray()) {
            const QJsonObject object = node.toObject();
            // Any node that is not a hardBreak contributes its "text" value, which is empty for a
            // node that has none.
            if (object.value(QStringLiteral("type")).toString() == QLatin1String("hardBreak"))
                text += QLatin1Char('\n');
            else
                text += object.value(QStringLiteral("text")).toString();
        }
    }
    return text;
}

// The states a commit was marked with, in order (the sandbox keeps only the latest per key, as
// Bitbucket does, so they are read from its request log).
QStringList states(const ServiceSandbox& sandbox, const QString& commit = QStringLiteral("85fd35c"))
{
    QStringList result;
    // The pattern matches the status POSTs for one commit in the order the sandbox logged them, so
    // repeated states stay visible; a successful run on the default commit gives INPROGRESS, then
    // SUCCESSFUL.
    for (const SandboxRequest& request :
         sandbox.requestsMatching(QStringLiteral("/commit/") + commit + QStringLiteral("/statuses/")))
        result << request.json().value(QStringLiteral("state")).toString();
    return result;
}

// Builds a fault that answers with a plain HTTP status. The default -1 is used for faults that are
// meant to hit every matching request in a run; pollFailuresAreToldOncePerKind passes 4 and
// expects four failed polls followed by a successful run.
SandboxFault statusFault(int status, int times = -1)
{
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Status;
    fault.status = status;
    fault.times = times;
    return fault;
}

// An answer that is not the service's: a sign-on page behind a 200.
SandboxFault signOnPage(const QByteArray& method = {})
{
    // The transition row passes "POST", so, as that test expects, the listing of transitions still
    // works and only the request applying one gets the page; with an empty method the fault is set
    // without naming any method.
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Body;
    fault.status = 200;
    fault.body = "<html><body><form action=\"/sso\">Sign in</form></body></html>";
    fault.method = method;
    return fault;
}

// Collects every alert the pipeline raises so tests can count them and check their text; the test
// keeps its shared pointer after handing it to the pipeline.
class RecordingAlerts : public DeploymentAlerts
{
public:
    QStringList alerts;
    void deploymentAlert(const QString& title, const QString& body) override
    {
        // Title and body joined by " | ", so a failed run reads "Deployment Failed | <body>",
        // which the failure tests match by prefix.
        alerts << title + QStringLiteral(" | ") + body;
    }
};

} // namespace

// The deployment run against the service sandbox: every step, every way it can end.
class PipelineTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    // Created anew in init and started before SandboxSettings points the stores at its addresses.
    std::unique_ptr<ServiceSandbox> m_sandbox;
    std::unique_ptr<DeploymentPipeline> m_pipeline;
    // What the window shows of the pipeline's runs.
    std::unique_ptr<RunConsole> m_console;
    std::shared_ptr<RecordingAlerts> m_alerts;

    // Builds a seeded deployment aimed at the sandbox's healthy endpoint and triggered by "ops";
    // the tests expect it to target uat, commit 85fd35c and issue TBHS-341. successfulRun compares
    // runningRequest() with a second call, so the two calls must give equal requests.
    DeploymentRequest request() const
    {
        return SandboxRoute::seededDeployment(m_sandbox->healthUrl(), QStringLiteral("ops"));
    }

    // Runs one deployment to its end; the status it ended with.
    QString run(const DeploymentRequest& r)
    {
        // The spy is attached before start so that no runFinished emission can be missed.
        QSignalSpy finished(m_pipeline.get(), &DeploymentPipeline::runFinished);
        // start returns false when the pipeline refuses a run, for instance while another one is
        // going; that case is reported as a status no real run ends with.
        if (!m_pipeline->start(r))
            return QStringLiteral("NOT STARTED");
        // QSignalSpy::wait spins the event loop, which is what lets the run's requests and timers
        // progress; a minute bounds a hung run.
        if (!finished.wait(60000))
            return QStringLiteral("TIMED OUT");
        // The first emission's first argument is the run's ending: SUCCESS, FAILED or ABORTED in
        // these tests.
        return finished.first().first().toString();
    }

    // The console keeps every run's lines plus its start lines, so this scans for the last
    // dispatch banner and returns the lines from it on. For example, with two runs it returns only
    // the second run's lines; with no banner, start stays 0 and every line is returned.
    QStringList runLines() const
    {
        const QStringList& logs = m_console->lines();
        qsizetype start = 0;
        for (qsizetype i = 0; i < logs.size(); ++i) {
            if (logs.at(i).startsWith(QLatin1String("--- [ORCHESTRATION DISPATCH STARTED AT ")))
                start = i;
        }
        return logs.mid(start);
    }

    // Searches only the current run's lines, so text left by an earlier run in the same test
    // cannot satisfy or break a check.
    QStringList linesContaining(const QString& needle, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        QStringList found;
        for (const QString& line : runLines()) {
            if (line.contains(needle, cs))
                found << line;
        }
        return found;
    }

    DeploymentRecord lastRecord() const
    {
        // The first entry is taken as the most recent run's; an empty ledger gives a default
        // record, so the comparisons that follow fail instead of dereferencing nothing.
        const auto records = NativeStorageService::shared().getDeployments();
        return records.isEmpty() ? DeploymentRecord() : records.first();
    }

    QStringList verificationComment(const QString& key = QStringLiteral("TBHS-341")) const
    {
        // The verification comment is posted after the trigger comment, so it is taken as the
        // last; its hardBreaks turn into the '\n' split here.
        const auto comments = m_sandbox->jiraComments(key);
        return comments.isEmpty() ? QStringList() : documentText(comments.last()).split(QLatin1Char('\n'));
    }

private slots:
    // Per the retry test's note, 0.001 makes each second of the pipeline's own waits last a
    // millisecond (ten minutes become 600 ms); request timeouts are scaled separately through
    // Waits.
    void initTestCase() { prepareTestEnvironment(0.001); }

    void init()
    {
        // A fresh home before anything else, so the shared settings, ledger and audit log start
        // empty; tests rely on counts such as exactly one record or two audit events.
        m_home = std::make_unique<TemporaryHome>();
        // The sandbox must be running before configure, which writes its URLs into the shared
        // settings the pipeline reads.
        m_sandbox = std::make_unique<ServiceSandbox>();
        QVERIFY(m_sandbox->start());
        SandboxSettings::configure(*m_sandbox, SettingsStore::shared());
        // A 30 ms build keeps successful runs short; consoleFollowsTheRunningRun lengthens it when
        // it needs the run to last.
        m_sandbox->setBuildDuration(std::chrono::milliseconds(30));
        // The queue item turns into a build only after two polls, so a normal run makes exactly
        // three queue requests.
        m_sandbox->setQueuePollsBeforeStart(2);
        m_sandbox->setQuietPeriod(std::chrono::milliseconds(0)); // the polls alone start builds here
        // Each test gets a new pipeline, so no run, stop flag or last result carries over.
        m_pipeline = std::make_unique<DeploymentPipeline>();
        m_console = std::make_unique<RunConsole>(RunConsole::startLines());
        // The console follows before any run starts, so it sees every line and the elapsed-seconds
        // updates from the first start on.
        m_console->follow(*m_pipeline);
        m_alerts = std::make_shared<RecordingAlerts>();
        // Alerts are set before any run, so the sink sees every alert the pipeline raises.
        m_pipeline->setAlerts(m_alerts);
    }

    void cleanup()
    {
        // The timeout scale is reset first, so a test that shrank it cannot shorten the next
        // test's timeouts.
        Waits::setTimeoutScaleForTests(1.0);
        // The console follows the pipeline, so it goes first; the pipeline goes before the sandbox
        // it talks to, and the home last, after everything that writes into it.
        m_console.reset();
        m_pipeline.reset();
        m_sandbox.reset();
        m_home.reset();
    }

    void successfulRun()
    {
        // The test expects exactly two changes: into deploying when the run starts and out of it
        // when the run ends.
        QSignalSpy deploying(m_pipeline.get(), &DeploymentPipeline::deployingChanged);
        QVERIFY(m_pipeline->start(request()));
        // runningRequest is set as soon as start returns, before any request has gone out.
        QCOMPARE(m_pipeline->runningRequest(), std::optional<DeploymentRequest>(request()));
        // Attaching the spy after start works only because the run cannot finish before control
        // returns to the event loop.
        QSignalSpy finished(m_pipeline.get(), &DeploymentPipeline::runFinished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toString(), QStringLiteral("SUCCESS"));
        QVERIFY(!m_pipeline->runningRequest());
        // Two changes only: deploying went on once and off once, with no flicker in between.
        QCOMPARE(deploying.size(), 2);

        // The queue item became build #N at the third poll: exactly three queue requests.
        QCOMPARE(m_sandbox->requestsMatching(QStringLiteral("/queue/item/")).size(), 3);
        // The commit is marked in progress before the build and marked with the outcome at the
        // end, with nothing in between.
        QCOMPARE(states(*m_sandbox), QStringList({QStringLiteral("INPROGRESS"), QStringLiteral("SUCCESSFUL")}));
        // A To Do issue offers "Start Progress" before "Done": the one into progress is chosen.
        QCOMPARE(m_sandbox->jiraIssueStatus(QStringLiteral("TBHS-341")), QStringLiteral("In Progress"));

        // Two comments: one when the deployment is triggered and one verification comment at the
        // end.
        const auto comments = m_sandbox->jiraComments(QStringLiteral("TBHS-341"));
        QCOMPARE(comments.size(), 2);
        QCOMPARE(documentText(comments.at(0)),
                 QStringLiteral("[Velm] Deployment triggered to UAT by ops. Ref: 85fd35c"));
        // Six lines: the heading, then status, environment, repository with ref, health check and
        // who deployed it, with the duration.
        const QStringList verification = verificationComment();
        QCOMPARE(verification.size(), 6);
        QCOMPARE(verification.at(0), QStringLiteral("✅ [Velm Deployment Verification]"));
        QVERIFY2(verification.at(1).startsWith(QStringLiteral("• Status: SUCCESSFUL (Jenkins Build #")),
                 qPrintable(verification.at(1)));
        QCOMPARE(verification.at(2), QStringLiteral("• Environment: UAT Cluster"));
        QCOMPARE(verification.at(3), QStringLiteral("• Repository: q7lab/tavrobank-api-hr-app (Ref: 85fd35c)"));
        QCOMPARE(verification.at(4), QStringLiteral("• Health Check: 🟢 HTTP 200 OK"));
        QVERIFY(verification.at(5).startsWith(QStringLiteral("• Deployed By: ops in ")));

        // A single run writes exactly one record to the empty ledger.
        const auto records = NativeStorageService::shared().getDeployments();
        QCOMPARE(records.size(), 1);
        const DeploymentRecord& record = records.first();
        QCOMPARE(record.status, QStringLiteral("SUCCESS"));
        QCOMPARE(record.environment, QStringLiteral("uat"));
        QCOMPARE(record.commitHash, std::optional<QString>(QStringLiteral("85fd35c")));
        QCOMPARE(record.jiraIssueKey, std::optional<QString>(QStringLiteral("TBHS-341")));
        // The build number is stored once Jenkins has started a build; the failure table shows
        // which failures leave it empty.
        QVERIFY(record.jenkinsBuildNumber.has_value());
        // The test requires a duration of at least one second to be stored.
        QVERIFY(record.durationSeconds >= 1);
        QCOMPARE(record.triggeredBy, QStringLiteral("ops"));
        // Ties the number shown in the verification comment to the one stored in the record.
        QVERIFY(verification.at(1).contains(QStringLiteral("#") + QString::number(*record.jenkinsBuildNumber)));

        // From here on only the current run's console lines are checked.
        const QStringList lines = runLines();
        const QString number = QString::number(*record.jenkinsBuildNumber);
        QVERIFY(lines.contains(QStringLiteral("[Jira] Transitioned to Start Progress.")));
        QVERIFY(lines.contains(QStringLiteral("[Jenkins] Allocated Executor! Build #") + number +
                               QStringLiteral(" is running.")));
        QVERIFY(lines.contains(QStringLiteral("[Jenkins] Pod deployed successfully to UAT Kubernetes namespace.")));
        // The saved-record line names the ledger file actually written.
        QVERIFY2(lines.contains(QStringLiteral("[Velm] Saved deployment record #") + QString::number(record.id) +
                                QStringLiteral(" to local store ") + NativeStorageService::shared().storageFile() +
                                QLatin1Char('.')),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        // The run's last line is the completion banner carrying the build number; nothing may be
        // logged after it.
        QCOMPARE(lines.last(),
                 QStringLiteral("=== ORCHESTRATION COMPLETED SUCCESSFULLY (#") + number + QStringLiteral(") ==="));
        // No side step may have warned; any failed status post, transition or comment would show
        // up as a WARNING line.
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QLatin1String("WARNING")));
        // A successful run raises exactly one alert, whose title carries the build number.
        QCOMPARE(m_alerts->alerts.size(), 1);
        QVERIFY(m_alerts->alerts.first().startsWith(QStringLiteral("Deployment Successful! (#") + number));
        QVERIFY(m_alerts->alerts.first().contains(QStringLiteral("Tavro Bank (HR System API) deployed to UAT in ")));

        // The trigger carried the ref and the environment as held; every POST had a length.
        const auto triggers = m_sandbox->requestsMatching(QStringLiteral("/buildWithParameters"));
        // Exactly one trigger; a second would have queued a second build.
        QCOMPARE(triggers.size(), 1);
        // The ref and environment travel as query parameters of the trigger.
        QVERIFY(triggers.first().query.contains(QStringLiteral("GIT_REF=85fd35c")));
        QVERIFY(triggers.first().query.contains(QStringLiteral("ENVIRONMENT=uat")));
        // Every POST must carry a Content-Length equal to its body's size, so a POST with an empty
        // body must send Content-Length: 0.
        for (const SandboxRequest& sent : m_sandbox->requests()) {
            if (sent.method == "POST")
                QCOMPARE(sent.header("Content-Length"), QByteArray::number(sent.body.size()));
        }
    }

    // Without an issue key the run succeeds and no Jira request is made at all.
    void runWithoutJiraKey()
    {
        DeploymentRequest r = request();
        // A cleared key means no issue; the record must then hold no key rather than an empty one.
        r.jiraIssueKey.clear();
        QCOMPARE(run(r), QStringLiteral("SUCCESS"));
        // The sandbox serves Jira under paths starting with /jira, so this pattern catches every
        // Jira request.
        QVERIFY(m_sandbox->requestsMatching(QStringLiteral("^/jira")).isEmpty());
        QVERIFY(!lastRecord().jiraIssueKey.has_value());
        QVERIFY(linesContaining(QStringLiteral("[Jira]")).isEmpty());
    }

    // One row per way a run fails. reasonPart must appear both in the final banner and in the
    // verification comment's status line.
    void failures_data()
    {
        // The scenario name selects the setup in failures().
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("reasonPart");
        QTest::addColumn<bool>("hasBuildNumber");
        // An empty statusLine means only the prefix and reasonPart are checked, not the whole
        // line.
        QTest::addColumn<QString>("statusLine"); // the verification comment's, when checked whole
        // When no build was ever created the status line ends with "; no Jenkins build" after the
        // reason.
        QTest::newRow("trigger refused") << "trigger refused"
                                         << "Jenkins trigger failed: HTTP 401" << false
                                         << "• Status: FAILED (Jenkins trigger failed: HTTP 401 Unauthorized; no "
                                            "Jenkins build)";
        QTest::newRow("job disabled") << "job disabled"
                                      << "Jenkins trigger failed: HTTP 409 Conflict: retired is not buildable: the job "
                                         "is disabled in Jenkins"
                                      << false << "";
        QTest::newRow("queue never starts") << "queue never starts"
                                            << "did not start within 10 minutes" << false << "";
        QTest::newRow("queue item cancelled") << "queue item cancelled"
                                              << "Jenkins queue item cancelled" << false << "";
        // A reason that names the build is not followed by the build's name again.
        QTest::newRow("build fails") << "build fails"
                                     << "Jenkins build #43 FAILURE" << true
                                     << "• Status: FAILED (Jenkins build #43 FAILURE)";
        // A reason that does not name the build gets "; Jenkins Build #43" appended, 43 being the
        // build the sandbox starts; the "build fails" row names it in the reason and so shows no
        // suffix.
        QTest::newRow("service unhealthy") << "service unhealthy"
                                           << "Health check failed: HTTP 503" << true
                                           << "• Status: FAILED (Health check failed: HTTP 503; Jenkins Build #43)";
        QTest::newRow("invalid health URL") << "invalid health URL"
                                            << "Health check failed: invalid health URL" << true << "";
    }

    // Each scenario changes the sandbox or the request before the run; all of them must end FAILED
    // with the same shape of record, console, statuses, comments and alert.
    void failures()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, reasonPart);
        QFETCH(bool, hasBuildNumber);
        QFETCH(QString, statusLine);
        DeploymentRequest r = request();
        if (scenario == QLatin1String("trigger refused")) {
            // Every trigger gets a 401, so no queue item is ever created.
            m_sandbox->setFault(QStringLiteral("/buildWithParameters"), statusFault(401));
        } else if (scenario == QLatin1String("job disabled")) {
            // The sandbox answers 409 for this job, and the test expects the pipeline to quote
            // that reason in full.
            r.jenkinsJobPath = QStringLiteral("showcase/retired"); // Jenkins answers 409: not buildable
        } else if (scenario == QLatin1String("queue never starts")) {
            // The item stays in the queue, so the run ends at the ten-minute deadline (600 ms at
            // the test scale).
            m_sandbox->setQueuePollsBeforeStart(1000000);
        } else if (scenario == QLatin1String("queue item cancelled")) {
            // The item would never start on its own; the handler below cancels it as soon as it
            // exists.
            m_sandbox->setQueuePollsBeforeStart(1000000);
            // Listens to the pipeline's own log, so the cancellation happens while the run is
            // polling that item.
            connect(m_pipeline.get(), &DeploymentPipeline::logAppended, this, [this](const QString& line) {
                // For "[Jenkins] Queued with ID 4711. Polling ...", field 4 split on spaces is
                // "4711.", and chopped(1) leaves "4711", the id to cancel.
                if (line.startsWith(QLatin1String("[Jenkins] Queued with ID ")))
                    m_sandbox->cancelQueueItem(line.section(QLatin1Char(' '), 4, 4).chopped(1).toLongLong());
            });
        } else if (scenario == QLatin1String("build fails")) {
            // The build runs and then reports FAILURE, so a build number exists and the console
            // tail is shown.
            m_sandbox->setBuildResult(QStringLiteral("FAILURE"));
        } else if (scenario == QLatin1String("service unhealthy")) {
            // The sandbox's unhealthy endpoint answers 503 on every attempt.
            r.healthCheckUrl = m_sandbox->unhealthyUrl();
        } else if (scenario == QLatin1String("invalid health URL")) {
            // Not an http(s) address; the test expects it to be refused without any probe.
            r.healthCheckUrl = QStringLiteral("file:///etc/passwd");
        }
        // Every scenario here ends as FAILED; anything else means the failure was missed or
        // reported as an abort.
        QCOMPARE(run(r), QStringLiteral("FAILED"));

        const DeploymentRecord record = lastRecord();
        QCOMPARE(record.status, QStringLiteral("FAILED"));
        // Only failures after Jenkins allocated a build leave a build number in the record.
        QCOMPARE(record.jenkinsBuildNumber.has_value(), hasBuildNumber);
        const QStringList lines = runLines();
        QVERIFY2(lines.last().startsWith(QLatin1String("=== ORCHESTRATION FAILED (")) &&
                     lines.last().contains(reasonPart),
                 qPrintable(lines.last()));
        QVERIFY(linesContaining(QStringLiteral("COMPLETED SUCCESSFULLY")).isEmpty());
        // The commit is marked INPROGRESS before the trigger, so even a refused trigger leaves
        // that state, followed by FAILED.
        QCOMPARE(states(*m_sandbox), QStringList({QStringLiteral("INPROGRESS"), QStringLiteral("FAILED")}));
        const auto comments = m_sandbox->jiraComments(QStringLiteral("TBHS-341"));
        // Both comments are posted even on failure: the trigger comment before the attempt, the
        // verification comment after it.
        QCOMPARE(comments.size(), 2);
        const QStringList verification = verificationComment();
        QCOMPARE(verification.size(), 6);
        QVERIFY2(verification.at(1).startsWith(QStringLiteral("• Status: FAILED (")) &&
                     verification.at(1).contains(reasonPart),
                 qPrintable(verification.at(1)));
        // Whole-line checks only for the rows that give one.
        if (!statusLine.isEmpty())
            QCOMPARE(verification.at(1), statusLine);
        // A failed run raises exactly one alert, titled "Deployment Failed".
        QCOMPARE(m_alerts->alerts.size(), 1);
        QVERIFY(
            m_alerts->alerts.first().startsWith(QStringLiteral("Deployment Failed | Tavro Bank (HR System API): ")));

        // A failed build's console tail is shown with "[Jenkins] | " prefixes and ends with
        // Jenkins' own Finished line.
        if (scenario == QLatin1String("build fails")) {
            const QStringList tail = linesContaining(QStringLiteral("[Jenkins] | "));
            QVERIFY(!tail.isEmpty());
            QCOMPARE(tail.last(), QStringLiteral("[Jenkins] | Finished: FAILURE"));
        }
        const auto probes = m_sandbox->requestsMatching(QStringLiteral("^/health"));
        // An unhealthy service is probed for every attempt, and the comment reports the last
        // status with a red mark.
        if (scenario == QLatin1String("service unhealthy")) {
            QCOMPARE(probes.size(), DeploymentPipeline::healthAttempts);
            QCOMPARE(verification.at(4), QStringLiteral("• Health Check: 🔴 HTTP 503"));
        }
        // A non-http URL is refused before any request goes out.
        if (scenario == QLatin1String("invalid health URL")) {
            // Refused at once, in one line, without a probe.
            QVERIFY(probes.isEmpty());
            QCOMPARE(linesContaining(QStringLiteral("[HealthCheck]")),
                     QStringList{QStringLiteral(
                         "[HealthCheck] ERROR: the health URL is not an http(s) address: file:///etc/passwd")});
        }
    }

    // A 200 that is not the service's answer (a proxy's or sign-on page) is not success.
    void sideStepsCheckTheAnswer_data()
    {
        // path is a pattern anchored with $, so it hits only that endpoint; method narrows the
        // fault to one HTTP method where it is set.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("absent");
        // absent names a line that must not appear, so a step whose answer was rejected is not
        // reported as done.
        QTest::newRow("commit status") << "/statuses/build$" << QByteArray()
                                       << "[Bitbucket] WARNING: could not set the commit status to INPROGRESS "
                                          "(Malformed reply: not JSON"
                                       << "";
        // With the fault set on POST only, the listing still works, and the 200 in place of the
        // expected 204 makes the transition count as not applied.
        QTest::newRow("transition") << "/TBHS-341/transitions$" << QByteArray("POST")
                                    << "[Jira] WARNING: could not apply the transition Start Progress (Malformed "
                                       "reply: HTTP 200 where the service answers 204)"
                                    << "[Jira] Transitioned to";
        QTest::newRow("comment") << "/TBHS-341/comment$" << QByteArray()
                                 << "[Jira] WARNING: could not post the trigger comment (Malformed reply: HTTP 200 "
                                    "where the service answers 201)"
                                 << "";
    }

    // Each row puts a sign-on page on one side step; the run must still succeed, with the expected
    // warning and without the step's success line.
    void sideStepsCheckTheAnswer()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        QFETCH(QString, warning);
        QFETCH(QString, absent);
        // The fault stays in place for the whole run, so the step fails every time it is tried.
        m_sandbox->setFault(path, signOnPage(method));
        // A failed side step does not change the outcome.
        QCOMPARE(run(request()), QStringLiteral("SUCCESS"));
        QVERIFY2(!linesContaining(warning).isEmpty(), qPrintable(runLines().join(QLatin1Char('\n'))));
        if (!absent.isEmpty())
            QVERIFY(linesContaining(absent).isEmpty());
    }

    // Warnings say what could not be done, in plain words, and the run goes on.
    void failedSideStepsWarnAndGoOn()
    {
        // Both Bitbucket status posts fail with 404 and both Jira comments with 500; the run must
        // still succeed and warn once per failed step.
        DeploymentRequest r = request();
        // A commit the sandbox does not know, so both the INPROGRESS and the SUCCESSFUL status
        // posts get a 404.
        r.commitHash = QStringLiteral("deadbee"); // no such commit: Bitbucket answers 404
        // Without a count the fault hits both the trigger comment and the verification comment.
        m_sandbox->setFault(QStringLiteral("/comment"), statusFault(500));
        QCOMPARE(run(r), QStringLiteral("SUCCESS"));
        const QStringList lines = runLines();
        QVERIFY2(lines.contains(QStringLiteral("[Bitbucket] WARNING: could not set the commit status to INPROGRESS "
                                               "(HTTP 404 Not Found: Commit not found)")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.contains(
            QStringLiteral("[Bitbucket] WARNING: could not set the commit status to SUCCESSFUL (HTTP 404 Not Found: "
                           "Commit not found)")));
        QVERIFY(
            !linesContaining(QStringLiteral("[Jira] WARNING: could not post the trigger comment (HTTP 500")).isEmpty());
        QVERIFY(!linesContaining(QStringLiteral("[Jira] WARNING: could not post the verification comment (HTTP 500"))
                     .isEmpty());
    }

    // Poll failures show once per kind with a count; a stalled poll cannot stretch the bound.
    void pollFailuresAreToldOncePerKind()
    {
        // The first four queue polls answer 502 and the later ones succeed, so the run still ends
        // in SUCCESS.
        m_sandbox->setFault(QStringLiteral("/queue/item/"), statusFault(502, 4));
        QCOMPARE(run(request()), QStringLiteral("SUCCESS"));
        // Four failures of one kind give only two lines: the first with "trying again", and a
        // summary with the count once a poll succeeds.
        const QStringList warnings = linesContaining(QStringLiteral("could not read queue item"));
        QCOMPARE(warnings.size(), 2);
        QVERIFY2(warnings.at(0).startsWith(QLatin1String("[Jenkins] WARNING: could not read queue item 4711 (HTTP "
                                                         "502")) &&
                     warnings.at(0).endsWith(QLatin1String("); trying again.")),
                 qPrintable(warnings.at(0)));
        // The summary counts the whole streak: four failures in a row.
        QVERIFY2(warnings.at(1).endsWith(QLatin1String(") 4 times in a row.")), qPrintable(warnings.at(1)));
    }

    void stalledPollsEndAtTheDeadline()
    {
        // Only request timeouts use this scale; the ten-minute deadline still uses the base scale,
        // which makes it 600 ms.
        Waits::setTimeoutScaleForTests(0.01); // 15 s polls time out after 150 ms
        SandboxFault stall;
        stall.kind = SandboxFault::Kind::Stall;
        // Every queue poll hangs until it times out, so no poll ever succeeds before the deadline.
        m_sandbox->setFault(QStringLiteral("/queue/item/"), stall);
        QCOMPARE(run(request()), QStringLiteral("FAILED"));
        QVERIFY2(runLines().last().contains(QLatin1String(
                     "Jenkins build did not start within 10 minutes (last answer: Timed out after 15 s)")),
                 qPrintable(runLines().last()));
        // The 600 ms deadline (10 minutes scaled) allows a handful of 150 ms polls, not 127.
        const qsizetype polls = m_sandbox->requestsMatching(QStringLiteral("/queue/item/")).size();
        // At 150 ms per stalled poll about four fit in 600 ms; the test allows one to eight.
        QVERIFY2(polls >= 1 && polls <= 8, qPrintable(QString::number(polls)));
        // A single poll gives one warning; more polls add the summary line, never one line per
        // poll.
        QCOMPARE(linesContaining(QStringLiteral("could not read queue item")).size(), polls > 1 ? 2 : 1);
        // Between the first warning and the deadline the console is not silent: a line every
        // minute (60 ms here) says how the wait stands.
        const QStringList standing =
            linesContaining(QStringLiteral("[Jenkins] Still waiting to read queue item 4711: "));
        QVERIFY2(!standing.isEmpty(), qPrintable(runLines().join(QLatin1Char('\n'))));
        // "try" or "tries" follows the count; each standing line gives seconds so far, the failed
        // tries, the last error and the seconds left.
        static const QRegularExpression shape(
            QStringLiteral("^\\[Jenkins\\] Still waiting to read queue item 4711: \\d+ s so far, \\d+ tr(y|ies) failed "
                           "\\(last: Timed out after 15 s\\), \\d+ s left\\.$"));
        for (const QString& line : standing)
            QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
    }

    // A trigger whose answer never came may have queued the build all the same.
    void timedOutTrigger_data()
    {
        // Each row makes the trigger's answer arrive too late or not at all, then checks how the
        // pipeline finds out whether a build was queued.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("item waiting") << "item waiting"
                                      << "SUCCESS"
                                      << "[Jenkins] The job has queue item 4711 waiting; following it.";
        QTest::newRow("build started") << "build started"
                                       << "SUCCESS"
                                       << "[Jenkins] Build #43 started after the trigger; following it.";
        QTest::newRow("nothing queued") << "nothing queued"
                                        << "FAILED"
                                        << "[Jenkins] ERROR: the trigger timed out and no queued build was found; "
                                           "whether Jenkins queued one is unknown.";
    }

    void timedOutTrigger()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, status);
        QFETCH(QString, line);
        // Request timeouts scaled by 0.02 make the 60 s trigger timeout 1.2 s.
        Waits::setTimeoutScaleForTests(0.02); // the 60 s trigger times out after 1.2 s
        SandboxFault fault;
        if (scenario == QLatin1String("nothing queued")) {
            // A stalled trigger never reaches the sandbox's queue, so nothing can be found
            // afterwards and the run must fail.
            fault.kind = SandboxFault::Kind::Stall; // the request never reaches Jenkins' queue
        } else {
            // 4000 ms is past the 1.2 s timeout: the sandbox queues the item at once but answers
            // only after the pipeline has given up.
            fault.latencyMs = 4000; // queued at once, answered too late
            // With a 1 ms delay the item has become build #43 by the time the pipeline looks, so
            // it follows the build instead of the queue item.
            if (scenario == QLatin1String("build started"))
                m_sandbox->setQueueDelayBeforeStart(std::chrono::milliseconds(1));
        }
        // Only the trigger is affected; later requests get normal answers.
        fault.times = 1;
        // The $ keeps the fault off any request whose path merely contains the trigger endpoint.
        m_sandbox->setFault(QStringLiteral("/buildWithParameters$"), fault);
        QCOMPARE(run(request()), status);
        QVERIFY2(runLines().contains(line), qPrintable(runLines().join(QLatin1Char('\n'))));
        // The trigger is never sent again after a timeout; a second one could queue a second
        // build.
        QCOMPARE(m_sandbox->requestsMatching(QStringLiteral("/buildWithParameters$")).size(), 1);
        // A failed run ends with the "unknown" reason; a followed run records build 43, the build
        // the sandbox starts.
        if (status == QLatin1String("FAILED"))
            QVERIFY(runLines().last().contains(
                QLatin1String("Jenkins trigger timed out; whether a build was queued is unknown")));
        else
            QCOMPARE(lastRecord().jenkinsBuildNumber, std::optional<qint64>(43));
    }

    // A failed build whose console is one huge line: memory, console lines and record stay bounded.
    void hugeConsoleStaysBounded()
    {
        // The build fails so that its console tail is read and stored.
        m_sandbox->setBuildResult(QStringLiteral("FAILURE"));
        QByteArray console = "Started by remote host 127.0.0.1\n";
        // 12 MiB on one line, between a short first line and the two final lines.
        console += QByteArray(12 * 1024 * 1024, 'x');
        console += "\nERROR: deployment descriptor rejected\nFinished: FAILURE\n";
        // The sandbox holds its own copy of the console, so the local one can be cleared.
        m_sandbox->setBuildConsole(console);
        // Frees the test's 12 MiB copy once the sandbox holds the text.
        console.clear();
        QCOMPARE(run(request()), QStringLiteral("FAILED"));

        const QStringList tail = linesContaining(QStringLiteral("[Jenkins] | "));
        // Three tail lines: the cut-down long line, the ERROR line and the Finished line.
        QCOMPARE(tail.size(), 3);
        // The long line is cut to exactly maxLineLength + 1 characters, the "[Jenkins] | " prefix
        // included.
        QCOMPARE(tail.at(0).size(), qsizetype(ConsoleText::maxLineLength + 1));
        QVERIFY(tail.at(0).startsWith(QStringLiteral("[Jenkins] | …xxx")));
        // U+2026 marks the cut at both ends of the kept piece.
        QVERIFY(tail.at(0).endsWith(QChar(0x2026)));
        QCOMPARE(tail.at(2), QStringLiteral("[Jenkins] | Finished: FAILURE"));
        // Every console line, not only the tail, stays within maxLineLength + 1.
        for (const QString& line : m_console->lines())
            QVERIFY(line.size() <= ConsoleText::maxLineLength + 1);
        // The stored logs stay under 64 KiB despite the 12 MiB console.
        QVERIFY(lastRecord().logs.value_or(QString()).size() < 64 * 1024);
    }

    // The console counts the running run's seconds and keeps its lines while it goes; the next
    // run counts from zero again.
    void consoleFollowsTheRunningRun()
    {
        // A 3 s build keeps the run going long enough for the elapsed counter to pass one second.
        m_sandbox->setBuildDuration(std::chrono::milliseconds(3000));
        QSignalSpy finished(m_pipeline.get(), &DeploymentPipeline::runFinished);
        QVERIFY(m_pipeline->start(request()));
        // QTRY polls the condition while spinning the event loop, up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(m_console->elapsedSeconds() >= 1, 10000);
        QVERIFY(m_pipeline->isDeploying());
        // Lines gathered while the run is still going.
        const QStringList running = m_console->lines();
        // Restarting the console in the middle of a run must not drop the running run's lines.
        m_console->restart(); // a new screen while the run goes keeps its lines
        QCOMPARE(m_console->lines(), running);
        QVERIFY(finished.wait(30000));
        // After the run ends the counter keeps its last value and is not set back to zero.
        QVERIFY(m_console->elapsedSeconds() >= 1);

        // Attached before the second start, so the reset that start emits is caught.
        QSignalSpy seconds(m_console.get(), &RunConsole::elapsedSecondsChanged);
        m_sandbox->setBuildDuration(std::chrono::milliseconds(30));
        // A short build for the second run.
        QVERIFY(m_pipeline->start(request()));
        // Starting a run emits elapsedSecondsChanged before start returns, with 0 as its first
        // value.
        QVERIFY(!seconds.isEmpty());
        QCOMPARE(seconds.first().first().toLongLong(), qint64(0));
        QCOMPARE(m_console->elapsedSeconds(), qint64(0));
        QVERIFY(finished.wait(30000));
        m_console->restart();
        // Restarting with no run going brings back the console's start lines only.
        QCOMPARE(m_console->lines(), RunConsole::startLines());
    }

    // A ledger write that failed is never reported as saved; the run's outcome stays.
    void unsavedRecordIsReported()
    {
        // A container whose next id is the largest qint64, so saving a record fails for lack of
        // identifiers.
        StorageContainer exhausted;
        // No id is left, so the next record cannot be given one.
        exhausted.nextDeploymentId = std::numeric_limits<qint64>::max();
        const QString file = NativeStorageService::shared().storageFile();
        // The fresh home has no storage directory yet, so it is created before the file is
        // written.
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Writes the container straight to the ledger file the pipeline will read and update.
        out.write(exhausted.toJson());
        out.close();

        // The run's outcome stays SUCCESS although its record cannot be saved.
        QCOMPARE(run(request()), QStringLiteral("SUCCESS"));
        const QStringList lines = runLines();
        // No saved-record line appears; a single ERROR line gives the reason instead.
        QVERIFY(linesContaining(QStringLiteral("Saved deployment record")).isEmpty());
        const QStringList errors =
            linesContaining(QStringLiteral("[Velm] ERROR: the deployment record could not be saved ("));
        // Exactly one error line for the failed save.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("No identifiers are left")), qPrintable(errors.first()));
        QVERIFY(lines.last().startsWith(QLatin1String("=== ORCHESTRATION COMPLETED SUCCESSFULLY (#")));
        QCOMPARE(m_alerts->alerts.size(), 1);
        QVERIFY2(m_alerts->alerts.first().contains(
                     QStringLiteral("The deployment record could not be saved (No identifiers")),
                 qPrintable(m_alerts->alerts.first()));
        // The run's end is still in the audit trail, with the reason its record is missing.
        const QList<AuditLogRecord> events = NativeStorageService::shared().getAuditLogs();
        // Two audit events are expected: the run's start and its end, even without a record.
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.first().eventType, QStringLiteral("DEPLOYMENT_SUCCEEDED"));
        QVERIFY2(events.first().message.startsWith(QLatin1String("Deployment of Tavro Bank (HR System API) to UAT")),
                 qPrintable(events.first().message));
        QVERIFY2(events.first().message.endsWith(QLatin1String("Its record could not be saved (No identifiers are left "
                                                               "for deployment records in ") +
                                                 NativeStorageService::shared().storageFile() + QLatin1String(").")),
                 qPrintable(events.first().message));
        // The end event's metadata is parsed; without a record it must not carry a deployment_id.
        const QJsonObject metadata =
            QJsonDocument::fromJson(events.first().metadata.value_or(QString()).toUtf8()).object();
        // An id is never recorded for a record that was not saved.
        QVERIFY(!metadata.contains(QStringLiteral("deployment_id")));
    }

    void recordHoldsOnlyItsOwnRun()
    {
        // Two runs in one test, so the console holds both runs' lines when the second record is
        // saved.
        QCOMPARE(run(request()), QStringLiteral("SUCCESS"));
        QCOMPARE(run(request()), QStringLiteral("SUCCESS"));
        const auto records = NativeStorageService::shared().getDeployments();
        QCOMPARE(records.size(), 2);
        for (const DeploymentRecord& record : records) {
            const QString logs = record.logs.value_or(QString());
            // Each record's logs begin at its own run's dispatch banner.
            QVERIFY(logs.startsWith(QLatin1String("--- [ORCHESTRATION DISPATCH STARTED AT ")));
            // Exactly one banner per record, so no record holds the other run's lines.
            QCOMPARE(logs.count(QStringLiteral("--- [ORCHESTRATION DISPATCH STARTED AT ")), 1);
            // The console's earlier text, such as its engine-initialized line, is kept out of the
            // record.
            QVERIFY(!logs.contains(QLatin1String("> Workflow orchestrator engine initialized.")));
        }
    }

    // Stop (the button, quitting, SIGTERM) ends the run: STOPPED status, ABORTED record, the
    // Jenkins build untouched; even a stalled Bitbucket holds it only for a short while.
    void stopRecordsAbortedAndMarksStopped_data()
    {
        // The same stop is checked with Bitbucket answering and with Bitbucket stalling on the
        // STOPPED status.
        QTest::addColumn<bool>("bitbucketStalls");
        QTest::newRow("bitbucket answers") << false;
        QTest::newRow("bitbucket stalls") << true;
    }

    void stopRecordsAbortedAndMarksStopped()
    {
        QFETCH(bool, bitbucketStalls);
        // 0.02 makes the 5 s STOPPED status request give up after 100 ms.
        Waits::setTimeoutScaleForTests(0.02); // the 5 s STOPPED request gives up after 100 ms
        // The item never leaves the queue, so the run is still polling when it is stopped.
        m_sandbox->setQueuePollsBeforeStart(1000000);
        QSignalSpy finished(m_pipeline.get(), &DeploymentPipeline::runFinished);
        QSignalSpy stopping(m_pipeline.get(), &DeploymentPipeline::stoppingChanged);
        QVERIFY(m_pipeline->start(request()));
        QVERIFY(m_pipeline->isDeploying());
        // A second start is refused while a run is going.
        QVERIFY(!m_pipeline->start(request()));
        // Waits until the run is polling, so the stop comes after the trigger and the INPROGRESS
        // status.
        QTRY_VERIFY(!m_sandbox->requestsMatching(QStringLiteral("/queue/item/")).isEmpty());
        // The stall is set only after the INPROGRESS post, so it hits the STOPPED post alone.
        if (bitbucketStalls) {
            SandboxFault stall;
            stall.kind = SandboxFault::Kind::Stall;
            m_sandbox->setFault(QStringLiteral("/statuses/build$"), stall);
        }

        // Stop takes effect at once as "stopping", while the run stays deploying until it has
        // ended.
        m_pipeline->stop();
        QVERIFY(m_pipeline->isStopping());
        QVERIFY(m_pipeline->isDeploying());
        // A second Stop while stopping has no further effect: one runFinished, two
        // stoppingChanged.
        m_pipeline->stop(); // a second Stop changes nothing
        QVERIFY(finished.wait(10000));
        // A single runFinished, reporting ABORTED.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("ABORTED"));
        // Stopping went on once and off once.
        QCOMPARE(stopping.size(), 2);
        QVERIFY(!m_pipeline->isDeploying());
        QVERIFY(!m_pipeline->isStopping());

        // The commit's last state is STOPPED even when that post timed out; states() reads what
        // was sent, not the answer.
        QCOMPARE(states(*m_sandbox), QStringList({QStringLiteral("INPROGRESS"), QStringLiteral("STOPPED")}));
        const DeploymentRecord record = lastRecord();
        QCOMPARE(record.status, QStringLiteral("ABORTED"));
        QVERIFY(m_console->lines().last().startsWith(QLatin1String("=== ORCHESTRATION ABORTED (Stopped by operator")));
        if (bitbucketStalls)
            QVERIFY(
                !linesContaining(QStringLiteral("could not set the commit status to STOPPED (Timed out")).isEmpty());
        // The Jenkins build and queue are left alone.
        QVERIFY(m_sandbox->requestsMatching(QStringLiteral("cancelItem|/stop$")).isEmpty());
        // The stopped run writes nothing more once its pending request returns.
        const qsizetype lines = m_console->lines().size();
        // 200 ms for a pending request to come back; the console line count and the finished count
        // must not change.
        QTest::qWait(200);
        QCOMPARE(m_console->lines().size(), lines);
        QCOMPARE(finished.size(), 1);
    }

    // Every run leaves its start and its end in the audit trail, the end with its outcome and
    // the record it wrote; a rolled-back run says so in its start, its console and its record.
    void runsLeaveAuditEvents_data()
    {
        // Each row ends the run a different way; the end event, its wording and its metadata are
        // checked against the record.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("wording");
        QTest::newRow("success") << "SUCCESS"
                                 << "DEPLOYMENT_SUCCEEDED"
                                 << " to UAT succeeded (Jenkins Build #";
        QTest::newRow("failure") << "FAILED"
                                 << "DEPLOYMENT_FAILED"
                                 << " to UAT failed: Jenkins trigger failed: HTTP 401";
        QTest::newRow("stop") << "ABORTED"
                              << "DEPLOYMENT_STOPPED"
                              << " to UAT was stopped by the operator after ";
    }

    void runsLeaveAuditEvents()
    {
        QFETCH(QString, ending);
        QFETCH(QString, event);
        QFETCH(QString, wording);
        DeploymentRequest r = request();
        // A rollback note must appear in the start event, once in the console and in the record's
        // logs.
        r.rollbackNote =
            QStringLiteral("Rolling back Tavro Bank (HR System API) on UAT to commit 85fd35c (deployment #4)");
        QSignalSpy finished(m_pipeline.get(), &DeploymentPipeline::runFinished);
        // A 401 on the trigger for the FAILED row.
        if (ending == QLatin1String("FAILED"))
            m_sandbox->setFault(QStringLiteral("/buildWithParameters"), statusFault(401));
        // A queue item that never starts gives the ABORTED row a run to stop.
        if (ending == QLatin1String("ABORTED"))
            m_sandbox->setQueuePollsBeforeStart(1000000);
        QVERIFY(m_pipeline->start(r));
        // Stops only after polling began, so the run had truly started.
        if (ending == QLatin1String("ABORTED")) {
            QTRY_VERIFY(!m_sandbox->requestsMatching(QStringLiteral("/queue/item/")).isEmpty());
            m_pipeline->stop();
        }
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toString(), ending);

        // Both events are on disk when the run has ended, newest first.
        const QList<AuditLogRecord> events = NativeStorageService::shared().getAuditLogs();
        // Two events in a fresh home: the start and the end, newest first.
        QCOMPARE(events.size(), 2);
        const DeploymentRecord record = lastRecord();
        // The start event comes from "Pipeline" and carries the note followed by a period.
        QCOMPARE(events.at(1).eventType, QStringLiteral("DEPLOYMENT_STARTED"));
        QCOMPARE(events.at(1).sourceSystem, QStringLiteral("Pipeline"));
        QCOMPARE(events.at(1).message, QStringLiteral("Deployment of Tavro Bank (HR System API) to UAT started by ops "
                                                      "(ref 85fd35c). ") +
                                           r.rollbackNote + QLatin1Char('.'));
        // The end event's type depends on how the run ended.
        QCOMPARE(events.at(0).eventType, event);
        const QString start = QStringLiteral("Deployment #") + QString::number(record.id) +
                              QStringLiteral(" of Tavro Bank (HR System API)");
        QVERIFY2(events.at(0).message.startsWith(start + wording), qPrintable(events.at(0).message));
        const QJsonObject metadata =
            QJsonDocument::fromJson(events.at(0).metadata.value_or(QString()).toUtf8()).object();
        // The end event's metadata points at this run's record and environment.
        QCOMPARE(metadata.value(QStringLiteral("deployment_id")).toInteger(), record.id);
        QCOMPARE(metadata.value(QStringLiteral("environment")).toString(), QStringLiteral("uat"));

        // The note appears with the pipeline's prefix exactly once in the console and also in the
        // saved logs.
        const QString line = QStringLiteral("[Velm] ") + r.rollbackNote;
        QCOMPARE(linesContaining(r.rollbackNote), QStringList{line});
        QVERIFY(record.logs.value_or(QString()).split(QLatin1Char('\n')).contains(line));
    }

    // A ref in the commit field is resolved to the commit it names.
    void refIsResolvedToItsCommit_data()
    {
        // Each row gives a repository, the ref to deploy and the commit field, and what the
        // resolution should give.
        QTest::addColumn<QString>("repository");
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("commitField");
        // An empty line means no resolution line and no /commits request.
        QTest::addColumn<QString>("line");   // the start of the resolution line; empty: none
        QTest::addColumn<QString>("commit"); // what statuses and record use; empty: the resolved one
        // A branch: its head is looked up, and the full hash is stored and marked.
        QTest::newRow("branch") << "q7lab/tavrobank-api-recruitment"
                                << "master"
                                << "master"
                                << "[Bitbucket] Resolved master to "
                                << "";
        // A tag with an empty commit field is still resolved, to the full hash given in the row.
        QTest::newRow("tag, empty commit field") << "q7lab/norvik-labor-api"
                                                 << "v1.0.4"
                                                 << ""
                                                 << "[Bitbucket] Resolved v1.0.4 to e4a1b02."
                                                 << "e4a1b02f6c9d3e8a7b5f1c0d2e4a6b8c9d0e1f23";
        // A full hash in the commit field needs no lookup.
        QTest::newRow("hash given") << "q7lab/tavrobank-api-hr-app"
                                    << "main" << kHash << "" << kHash;
    }

    void refIsResolvedToItsCommit()
    {
        QFETCH(QString, repository);
        QFETCH(QString, ref);
        QFETCH(QString, commitField);
        QFETCH(QString, line);
        QFETCH(QString, commit);
        DeploymentRequest r = request();
        r.repositorySlug = repository;
        r.gitRef = ref;
        r.commitHash = commitField;
        // No issue key, so only Bitbucket and Jenkins requests are involved.
        r.jiraIssueKey.clear();
        QCOMPARE(run(r), QStringLiteral("SUCCESS"));
        // Case-insensitive, so any line about resolving is caught, including warnings.
        const QStringList resolution = linesContaining(QStringLiteral("resolve"), Qt::CaseInsensitive);
        if (line.isEmpty()) {
            // No lookup and no resolution line when the hash was given.
            QVERIFY(m_sandbox->requestsMatching(QStringLiteral("/commits")).isEmpty());
            QVERIFY(resolution.isEmpty());
        } else {
            QCOMPARE(resolution.size(), 1);
            QVERIFY2(resolution.first().startsWith(line), qPrintable(resolution.first()));
        }
        const QString recorded = lastRecord().commitHash.value_or(QString());
        // For the branch row the test requires a 40-character hash whose first seven characters
        // end the resolution line.
        if (commit.isEmpty()) { // the branch's head: the full hash of the short one shown
            QCOMPARE(recorded.size(), 40);
            QVERIFY(resolution.first().endsWith(recorded.left(7) + QLatin1Char('.')));
            // From here on the resolved hash is the expected commit.
            commit = recorded;
        }
        QCOMPARE(recorded, commit);
        QCOMPARE(lastRecord().gitRef, ref);
        // The statuses go to the resolved commit, not to the ref name: INPROGRESS, then the
        // outcome.
        const QStringList marked = states(*m_sandbox, commit);
        QCOMPARE(marked.size(), 2);
        QCOMPARE(marked.first(), QStringLiteral("INPROGRESS"));
    }

    // The job must take the ref and the environment: a missing definition is warned about.
    void jobParametersAreChecked_data()
    {
        // Each row defines some of the job's parameters; each missing one must be warned about
        // once, in the listed order.
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("status");
        QTest::newRow("both defined") << QStringList{QStringLiteral("GIT_REF"), QStringLiteral("ENVIRONMENT")}
                                      << QStringList() << "SUCCESS";
        QTest::newRow("no GIT_REF") << QStringList{QStringLiteral("ENVIRONMENT")}
                                    << QStringList{QStringLiteral("GIT_REF")} << "SUCCESS";
        // Jenkins refuses parameters for a job without any.
        QTest::newRow("none") << QStringList() << QStringList{QStringLiteral("ENVIRONMENT"), QStringLiteral("GIT_REF")}
                              << "FAILED";
    }

    void jobParametersAreChecked()
    {
        QFETCH(QStringList, parameters);
        QFETCH(QStringList, missing);
        QFETCH(QString, status);
        // Sets which parameters the sandbox job defines for this job path.
        m_sandbox->setJobParameters(QStringLiteral("tavro/tavrobank-api-hr-app"), parameters);
        QCOMPARE(run(request()), status);
        QStringList warned;
        // The expected warning text for each missing parameter, in the row's order.
        for (const QString& name : missing)
            warned << QStringLiteral("[Jenkins] WARNING: the job defines no ") + name +
                          QStringLiteral(" parameter; Jenkins ignores the value sent and builds with its own.");
        // Exactly these warnings in this order, and nothing more, so a defined parameter is never
        // warned about.
        QCOMPARE(linesContaining(QStringLiteral("the job defines no")), warned);
        // The warnings are also kept in the saved record's logs.
        for (const QString& warning : warned)
            QVERIFY(lastRecord().logs.value_or(QString()).contains(warning));
    }

    // The issue moves into progress, never backwards, and not at all when it is there already.
    void issueMovesIntoProgressOnly_data()
    {
        // Each row starts from an issue in a different state and says where it must end and how
        // many transition POSTs may be sent.
        QTest::addColumn<QString>("issue");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("statusAfter");
        QTest::addColumn<int>("transitionPosts");
        QTest::newRow("to do") << "TBHS-341"
                               << "[Jira] Transitioned to Start Progress."
                               << "In Progress" << 1;
        // An issue already In Progress is left alone: no transition POST.
        QTest::newRow("in progress") << "TBHS-340"
                                     << "[Jira] Issue already in progress (In Progress)."
                                     << "In Progress" << 0;
        // "Ready for Deploy" is treated as already in progress and is left alone.
        QTest::newRow("ready for deploy") << "VESTRIL-1748"
                                          << "[Jira] Issue already in progress (Ready for Deploy)."
                                          << "Ready for Deploy" << 0;
        // An issue that is Done is moved with Start Progress, one POST, ending In Progress.
        QTest::newRow("done") << "TBHS-330"
                              << "[Jira] Transitioned to Start Progress."
                              << "In Progress" << 1;
    }

    void issueMovesIntoProgressOnly()
    {
        QFETCH(QString, issue);
        QFETCH(QString, line);
        QFETCH(QString, statusAfter);
        QFETCH(int, transitionPosts);
        DeploymentRequest r = request();
        r.jiraIssueKey = issue;
        QCOMPARE(run(r), QStringLiteral("SUCCESS"));
        QVERIFY2(runLines().contains(line), qPrintable(runLines().join(QLatin1Char('\n'))));
        QCOMPARE(m_sandbox->jiraIssueStatus(issue), statusAfter);
        qsizetype posts = 0;
        for (const SandboxRequest& sent : m_sandbox->requestsMatching(QStringLiteral("/transitions$")))
            posts += sent.method == "POST";
        // Only POSTs count; the GET listing the transitions does not.
        QCOMPARE(posts, transitionPosts);
        // The two comments are posted whether or not the issue moved.
        QCOMPARE(m_sandbox->jiraComments(issue).size(), 2); // the trigger comment is posted either way
    }

    // A ref Bitbucket does not know ends the run before anything is marked, moved or triggered.
    // A ref that could not be resolved for another reason is still deployed, by name, without
    // commit statuses: a ref name never goes where a commit belongs.
    void unresolvedRef_data()
    {
        // The fault on the resolution request: empty for none, a status number, or "stall" for a
        // request that never answers.
        QTest::addColumn<QString>("fault"); // on the resolution request; empty: none
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("line");
        // A 404 means the ref does not exist: the run fails before anything is marked, moved or
        // triggered.
        QTest::newRow("no such ref") << ""
                                     << "FAILED"
                                     << "[Bitbucket] ERROR: could not resolve no-such-ref to a commit (HTTP 404 Not "
                                        "Found: Commit not found): q7lab/tavrobank-api-hr-app has no branch, tag or "
                                        "commit of that name.";
        // A server error does not prove the ref is missing, so the run goes on with the ref's
        // name.
        QTest::newRow("server error") << "500"
                                      << "SUCCESS"
                                      << "[Bitbucket] WARNING: could not resolve no-such-ref to a commit (HTTP 500";
        // A timeout is treated the same way as a server error.
        QTest::newRow("timeout") << "stall"
                                 << "SUCCESS"
                                 << "[Bitbucket] WARNING: could not resolve no-such-ref to a commit (";
    }

    void unresolvedRef()
    {
        QFETCH(QString, fault);
        QFETCH(QString, status);
        QFETCH(QString, line);
        // 0.02 makes the 60 s read give up after 1.2 s.
        if (fault == QLatin1String("stall")) {
            Waits::setTimeoutScaleForTests(0.02); // the 60 s read gives up after 1.2 s
            SandboxFault stall;
            stall.kind = SandboxFault::Kind::Stall;
            m_sandbox->setFault(QStringLiteral("/commits/"), stall);
        } else if (!fault.isEmpty()) {
            // The status number from the row, applied to every resolution request.
            m_sandbox->setFault(QStringLiteral("/commits/"), statusFault(fault.toInt()));
        }
        DeploymentRequest r = request();
        // The ref name in both fields, so a commit status on commit/no-such-ref would show a ref
        // name used as a commit.
        r.gitRef = QStringLiteral("no-such-ref");
        r.commitHash = QStringLiteral("no-such-ref");
        QCOMPARE(run(r), status);
        QVERIFY2(!linesContaining(line).isEmpty(), qPrintable(runLines().join(QLatin1Char('\n'))));

        // No commit status anywhere, least of all on commit/no-such-ref.
        QVERIFY(m_sandbox->requestsMatching(QStringLiteral("/statuses/")).isEmpty());
        // The record holds no commit rather than the ref's name.
        const DeploymentRecord record = lastRecord();
        // The record's status matches the run's, whether it failed or succeeded.
        QCOMPARE(record.status, status);
        QCOMPARE(record.gitRef, QStringLiteral("no-such-ref"));
        // An empty QString inside the optional: the record holds no commit rather than the ref's
        // name.
        QCOMPARE(record.commitHash, std::optional<QString>(QString()));
        // No audit event may carry a commit_hash in its metadata.
        for (const AuditLogRecord& event : NativeStorageService::shared().getAuditLogs()) {
            const QJsonObject metadata = QJsonDocument::fromJson(event.metadata.value_or(QString()).toUtf8()).object();
            QVERIFY2(!metadata.contains(QStringLiteral("commit_hash")), qPrintable(event.eventType));
        }

        const auto triggers = m_sandbox->requestsMatching(QStringLiteral("/buildWithParameters"));
        // A missing ref stops the run before Jenkins, Jira or the health check is reached.
        if (status == QLatin1String("FAILED")) {
            QVERIFY(triggers.isEmpty());
            QVERIFY(m_sandbox->requestsMatching(QStringLiteral("^/jira")).isEmpty());
            QVERIFY(m_sandbox->requestsMatching(QStringLiteral("^/health")).isEmpty());
            // The pipeline's last result reports RefNotFound as the ending.
            QCOMPARE(m_pipeline->lastResult()->ending, DeploymentResult::Ending::RefNotFound);
            QCOMPARE(runLines().last(), QStringLiteral("=== ORCHESTRATION FAILED (Ref no-such-ref does not exist in "
                                                       "q7lab/tavrobank-api-hr-app (HTTP 404)) ==="));
            QCOMPARE(m_alerts->alerts.size(), 1);
            QVERIFY(m_alerts->alerts.first().startsWith(QLatin1String("Deployment Failed | ")));
        } else {
            // One trigger, with the ref by name.
            QCOMPARE(triggers.size(), 1);
            QVERIFY(triggers.first().query.contains(QStringLiteral("GIT_REF=no-such-ref")));
            // This warning says the statuses are skipped and Jenkins builds the ref as it stands.
            QVERIFY(runLines().contains(QStringLiteral(
                "[Bitbucket] WARNING: the commit statuses are not sent; Jenkins builds no-such-ref as it stands.")));
        }
    }

    // A health check answered 429 waits as long as the service asks (up to a minute) before the
    // next attempt, says so, and counts the answer as one of its attempts.
    void healthHonoursRetryAfter_data()
    {
        // Each row gives the Retry-After the sandbox sends, the wait the pipeline should take, and
        // the text it logs.
        QTest::addColumn<int>("retryAfterSeconds");
        QTest::addColumn<int>("waitSeconds");
        QTest::addColumn<QString>("told");
        // A 30 s Retry-After gives a 30 s wait.
        QTest::newRow("30 s") << 30 << 30 << "HTTP 429, Retry-After 30 s; waiting 30 s.";
        // Ten minutes are cut down to one minute, the longest wait, and the line says so.
        QTest::newRow("ten minutes: a minute") << 600 << 60
                                               << "HTTP 429, Retry-After 10 min 0 s; waiting 1 min 0 s (the longest "
                                                  "wait).";
        // A 1 s Retry-After is raised to 3 s, the usual pause between attempts.
        QTest::newRow("shorter than the usual pause") << 1 << 3 << "HTTP 429, Retry-After 1 s; waiting 3 s.";
    }

    void healthHonoursRetryAfter()
    {
        QFETCH(int, retryAfterSeconds);
        QFETCH(int, waitSeconds);
        QFETCH(QString, told);
        SandboxFault limited = statusFault(429);
        limited.retryAfterSeconds = retryAfterSeconds;
        // Every health request answers 429, so all attempts fail and the run ends FAILED.
        m_sandbox->setFault(QStringLiteral("^/health"), limited);
        QCOMPARE(run(request()), QStringLiteral("FAILED"));

        const QList<SandboxRequest> probes = m_sandbox->requestsMatching(QStringLiteral("^/health"));
        // Each 429 counts as an attempt: exactly healthAttempts probes.
        QCOMPARE(probes.size(), DeploymentPipeline::healthAttempts);
        QStringList waits;
        // One wait line per attempt except the last, after which there is no wait; the total is
        // written as 5, matching the ERROR line, so these lines assume healthAttempts is 5.
        for (int attempt = 1; attempt < DeploymentPipeline::healthAttempts; ++attempt)
            waits << QStringLiteral("[HealthCheck] Attempt %1 of %2: ").arg(attempt).arg(5) + told;
        QCOMPARE(linesContaining(QStringLiteral("[HealthCheck] Attempt ")), waits);
        QVERIFY2(!linesContaining(QStringLiteral("[HealthCheck] ERROR: service unhealthy after 5 attempts (HTTP 429"))
                      .isEmpty(),
                 qPrintable(runLines().join(QLatin1Char('\n'))));
        // Each wait lasted at least what was asked (scaled: a second is a millisecond here); a
        // timer may fire a little early.
        for (qsizetype i = 1; i < probes.size(); ++i) {
            // Time between probes in milliseconds, one millisecond standing for a second here.
            const qint64 gap = probes.at(i).timeMs - probes.at(i - 1).timeMs;
            // At least 90 %: for example 30 s requires 27 ms, 60 s requires 54 ms, and 3 s
            // requires 2 ms after integer division.
            QVERIFY2(gap >= waitSeconds * 9 / 10, qPrintable(QString::number(gap)));
        }
    }

    // Jenkins merges a trigger into an identical item still queued; the run that was merged says
    // so, however Jenkins answered, and both runs follow the one item to the one build.
    void mergedTriggerIsTold_data()
    {
        // The sandbox answers a merged trigger with each of these statuses in turn; the second run
        // must find the merge each time.
        QTest::addColumn<int>("answer");
        QTest::newRow("200 (Jenkins today)") << 200;
        QTest::newRow("303 (before mid-2024)") << 303;
        QTest::newRow("201 to an item another run follows (before 2.308)") << 201;
    }

    void mergedTriggerIsTold()
    {
        QFETCH(int, answer);
        // The status the sandbox gives a trigger it merges into an item already queued.
        m_sandbox->setMergedTriggerStatus(answer);
        // The item stays queued, so the second trigger is merged into it.
        m_sandbox->setQueuePollsBeforeStart(1000000);
        DeploymentRequest r = request();
        r.jiraIssueKey.clear();
        // A second pipeline with its own console; it shares the sandbox's settings through the
        // shared store. Declared after the pipeline, the console is destroyed first.
        DeploymentPipeline second;
        RunConsole secondConsole;
        secondConsole.follow(second);
        // Both spies are attached before either run starts.
        QSignalSpy firstFinished(m_pipeline.get(), &DeploymentPipeline::runFinished);
        QSignalSpy secondFinished(&second, &DeploymentPipeline::runFinished);
        QVERIFY(m_pipeline->start(r));
        // The first run is polling item 4711, so the item is queued before the second trigger.
        QTRY_VERIFY(!m_sandbox->requestsMatching(QStringLiteral("/queue/item/4711/")).isEmpty());
        // A separate pipeline may start while the first is still running.
        QVERIFY(second.start(r));
        const QString merged = QStringLiteral(
            "[Jenkins] Jenkins merged this trigger into queued item 4711, already requested with the same parameters");
        // The second console says the trigger was merged into item 4711.
        QTRY_VERIFY_WITH_TIMEOUT(secondConsole.lines().contains(merged), 10000);
        // Zero polls before start, so the item now becomes a build.
        m_sandbox->setQueuePollsBeforeStart(0);
        QVERIFY(firstFinished.wait(30000));
        // The second run may have finished before the first one's wait returned.
        QVERIFY(!secondFinished.isEmpty() || secondFinished.wait(30000));

        QCOMPARE(firstFinished.first().first().toString(), QStringLiteral("SUCCESS"));
        QCOMPARE(secondFinished.first().first().toString(), QStringLiteral("SUCCESS"));
        // Two triggers were sent, but only one build came of them.
        QCOMPARE(m_sandbox->requestsMatching(QStringLiteral("/buildWithParameters")).size(), 2);
        // Both runs followed the one item to the same build number.
        QCOMPARE(m_pipeline->lastResult()->buildNumber, second.lastResult()->buildNumber);
        // The first run's trigger made the item; it was merged into nothing.
        QVERIFY(!m_console->lines().contains(merged));
        // The first run made the item and logged its queue id as usual.
        QVERIFY(m_console->lines().contains(QStringLiteral("[Jenkins] Queued with ID 4711. Polling for executor "
                                                           "allocation...")));
        // The merge is logged exactly once.
        QCOMPARE(secondConsole.lines().count(merged), 1);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; the moc include is needed because
// the test class with Q_OBJECT is defined in this file.
QTEST_GUILESS_MAIN(PipelineTest)
#include "tst_pipeline.moc"
