/*
 * Runs DeploymentPipeline end to end inside a temporary home, against a ServiceSandbox that
 * answers the Jenkins, Bitbucket and Jira calls, and against a ProbeServer as the health endpoint.
 * init builds fresh instances for every test and cleanup destroys them. run() starts one
 * deployment and waits for runFinished. Each test then checks what was left behind: the sandbox's
 * request log and Jira comments, the stored deployment records, the pipeline log and the desktop
 * alerts. The failure cases are driven by the failures_data table.
 */
#include "ProbeServer.h"
#include "TestSupport.h"

#include "ServiceSandbox.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "ui/DesktopNotifier.h"
#include "ui/NotificationCenter.h"
#include "workflow/DeploymentPipeline.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

// The text of an Atlassian document: paragraphs' text nodes, hard breaks as line feeds.
QString documentText(const QJsonObject& comment)
{
    QString text;
    const QJsonObject body = comment.value(QStringLiteral("body")).toObject();
    for (const QJsonValue& paragraph : body.value(QStringLiteral("content")).toArray()) {
        for (const QJsonValue& node : paragraph.toObject().value(QStringLiteral("content")).toArray()) {
            const QJsonObject object = node.toObject();
            if (object.value(QStringLiteral("type")).toString() == QLatin1String("hardBreak"))
                text += QLatin1Char('\n');
            else
                text += object.value(QStringLiteral("text")).toString();
        }
    }
    return text;
}

// The states the commit was marked with, in order (the sandbox keeps only the latest per key,
// as Bitbucket does, so read them from its request log).
QStringList states(const ServiceSandbox& sandbox)
{
    QStringList result;
    for (const SandboxRequest& request :
         sandbox.requestsMatching(QStringLiteral("/tavrobank-api-hr-app/commit/85fd35c/statuses/")))
        result << request.json().value(QStringLiteral("state")).toString();
    return result;
}

// Builds a fault that makes the sandbox answer the matched path with the given HTTP status.
SandboxFault statusFault(int status)
{
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Status;
    fault.status = status;
    return fault;
}

} // namespace

class PipelineTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ServiceSandbox> m_sandbox;
    std::unique_ptr<ProbeServer> m_health;
    std::unique_ptr<DeploymentPipeline> m_pipeline;
    // Filled by the notifier observer set once in initTestCase and emptied in init, so it holds
    // only the current test's alerts.
    QStringList m_alerts;

    // A request that passes every step by default: the health URL points at the probe's 200 route,
    // and tests change single fields to steer one step.
    DeploymentRequest request() const
    {
        DeploymentRequest r;
        r.environment = QStringLiteral("uat");
        r.projectName = QStringLiteral("Tavro Bank (HR System API)");
        r.repositorySlug = QStringLiteral("q7lab/tavrobank-api-hr-app");
        r.jenkinsJobPath = QStringLiteral("tavro/tavrobank-api-hr-app");
        r.gitRef = QStringLiteral("85fd35c");
        r.commitHash = QStringLiteral("85fd35c");
        r.jiraIssueKey = QStringLiteral("TBHS-341");
        r.enableHealthProbe = true;
        r.healthCheckUrl = m_health->url(QStringLiteral("/status/200")).toString();
        r.operatorName = QStringLiteral("ops");
        return r;
    }

    // Runs one deployment to its end; the status it ended with.
    QString run(const DeploymentRequest& r)
    {
        // The spy is created before start() so that a quick finish cannot emit runFinished unseen.
        QSignalSpy finished(m_pipeline.get(), &DeploymentPipeline::runFinished);
        if (!m_pipeline->start(r))
            return QStringLiteral("NOT STARTED");
        if (!finished.wait(30000))
            return QStringLiteral("TIMED OUT");
        // The first argument of the first runFinished emission is the final status.
        return finished.first().first().toString();
    }

    // The pipeline log can hold several runs, so only the part from the last dispatch marker on is
    // returned; with no marker the whole log comes back.
    QStringList runLines() const
    {
        const QStringList& logs = m_pipeline->logs();
        qsizetype start = 0;
        for (qsizetype i = 0; i < logs.size(); ++i) {
            if (logs.at(i).startsWith(QLatin1String("--- [ORCHESTRATION DISPATCH STARTED AT ")))
                start = i;
        }
        return logs.mid(start);
    }

    // Unlike runLines, this searches the whole log, including earlier runs.
    bool logsContain(const QString& needle) const
    {
        for (const QString& line : m_pipeline->logs()) {
            if (line.contains(needle))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        prepareTestEnvironment(0.001);
        DesktopNotifier::setObserverForTests(
            [this](const QString& title, const QString& body) { m_alerts << title + QStringLiteral(" | ") + body; });
    }

    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        m_sandbox = std::make_unique<ServiceSandbox>();
        QVERIFY(m_sandbox->start());
        // Points the shared settings at the sandbox so the pipeline's remote calls reach it.
        m_sandbox->configureSettings(SettingsStore::shared());
        m_sandbox->setBuildDuration(std::chrono::milliseconds(30));
        // With two queue polls answered before the build starts, the third poll yields the build
        // number.
        m_sandbox->setQueuePollsBeforeStart(2);
        m_health = std::make_unique<ProbeServer>();
        m_pipeline = std::make_unique<DeploymentPipeline>();
        m_alerts.clear();
    }

    void cleanup()
    {
        m_pipeline.reset();
        m_health.reset();
        m_sandbox.reset();
        m_home.reset();
    }

    void successfulRun()
    {
        // Records every posted notification so the trigger event can be checked once the run is
        // over.
        QSignalSpy triggered(&NotificationCenter::instance(), &NotificationCenter::posted);
        QCOMPARE(run(request()), QStringLiteral("SUCCESS"));

        // The queue item became build #N at the third poll: exactly three queue requests.
        QCOMPARE(m_sandbox->requestsMatching(QStringLiteral("/queue/item/")).size(), 3);
        // Bitbucket statuses are read from the request log in order, so both the INPROGRESS and
        // the SUCCESSFUL posts must appear.
        QCOMPARE(states(*m_sandbox), QStringList({QStringLiteral("INPROGRESS"), QStringLiteral("SUCCESSFUL")}));
        // A To Do issue offers "Start Progress" before "Done": the progress one is chosen.
        QCOMPARE(m_sandbox->jiraIssueStatus(QStringLiteral("TBHS-341")), QStringLiteral("In Progress"));

        const auto comments = m_sandbox->jiraComments(QStringLiteral("TBHS-341"));
        // One comment is posted at trigger time and one verification comment at the end.
        QCOMPARE(comments.size(), 2);
        QCOMPARE(documentText(comments.at(0)),
                 QStringLiteral("[Velm] Deployment triggered to UAT by ops. Ref: 85fd35c"));
        const QStringList verification = documentText(comments.at(1)).split(QLatin1Char('\n'));
        // The six verification lines are the heading, status, environment, repository, health
        // check and deployer.
        QCOMPARE(verification.size(), 6);
        QCOMPARE(verification.at(0), QStringLiteral("✅ [Velm Deployment Verification]"));
        QVERIFY2(verification.at(1).startsWith(QStringLiteral("• Status: SUCCESSFUL (Jenkins Build #")),
                 qPrintable(verification.at(1)));
        QCOMPARE(verification.at(2), QStringLiteral("• Environment: UAT Cluster"));
        QCOMPARE(verification.at(3), QStringLiteral("• Repository: q7lab/tavrobank-api-hr-app (Ref: 85fd35c)"));
        QCOMPARE(verification.at(4), QStringLiteral("• Health Check: 🟢 HTTP 200 OK"));
        QVERIFY(verification.at(5).startsWith(QStringLiteral("• Deployed By: ops in ")));

        const auto records = NativeStorageService::shared().getDeployments();
        QCOMPARE(records.size(), 1);
        const DeploymentRecord& record = records.first();
        QCOMPARE(record.status, QStringLiteral("SUCCESS"));
        QCOMPARE(record.environment, QStringLiteral("uat"));
        QCOMPARE(record.commitHash, std::optional<QString>(QStringLiteral("85fd35c")));
        QCOMPARE(record.jiraIssueKey, std::optional<QString>(QStringLiteral("TBHS-341")));
        QVERIFY(record.jenkinsBuildNumber.has_value());
        QVERIFY(record.durationSeconds >= 1);
        QCOMPARE(record.triggeredBy, QStringLiteral("ops"));
        // Ties the build number shown in Jira to the one stored in the record.
        QVERIFY(verification.at(1).contains(QStringLiteral("#") + QString::number(*record.jenkinsBuildNumber)));

        const QStringList lines = runLines();
        QVERIFY(lines.contains(QStringLiteral("[Jira] Transitioned to Start Progress.")));
        QVERIFY(lines.contains(QStringLiteral("[Jenkins] Allocated Executor! Build #") +
                               QString::number(*record.jenkinsBuildNumber) + QStringLiteral(" is running.")));
        QVERIFY(lines.contains(QStringLiteral("[Jenkins] Pod deployed successfully to UAT Kubernetes namespace.")));
        // The success banner is the last line of this run.
        QCOMPARE(lines.last(), QStringLiteral("=== ORCHESTRATION COMPLETED SUCCESSFULLY (#") +
                                   QString::number(*record.jenkinsBuildNumber) + QStringLiteral(") ==="));
        // Any WARNING line would mean a remote step failed and the run carried on.
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QLatin1String("WARNING")));
        QCOMPARE(m_alerts.size(), 1);
        QVERIFY(m_alerts.first().startsWith(QStringLiteral("Deployment Successful! (#")));
        QVERIFY(m_alerts.first().contains(QStringLiteral("Tavro Bank (HR System API) deployed to UAT in ")));

        // The trigger carried the ref and the environment as held.
        const auto triggers = m_sandbox->requestsMatching(QStringLiteral("/buildWithParameters"));
        QCOMPARE(triggers.size(), 1);
        QVERIFY(triggers.first().query.contains(QStringLiteral("GIT_REF=85fd35c")));
        QVERIFY(triggers.first().query.contains(QStringLiteral("ENVIRONMENT=uat")));

        // Passes when any posted notification carries the trigger event name.
        bool posted = false;
        for (const auto& args : triggered)
            posted |= args.at(0).toString() == Notifications::KorvaneDeploymentTriggered;
        QVERIFY(posted);
    }

    void runWithoutJiraKey()
    {
        DeploymentRequest r = request();
        // With no issue key, every Jira step must be skipped and the record must hold no key at
        // all.
        r.jiraIssueKey.clear();
        QCOMPARE(run(r), QStringLiteral("SUCCESS"));
        QVERIFY(m_sandbox->requestsMatching(QStringLiteral("^/jira")).isEmpty());
        QVERIFY(!NativeStorageService::shared().getDeployments().first().jiraIssueKey.has_value());
        QVERIFY(!logsContain(QStringLiteral("[Jira]")));
    }

    void failures_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("reasonPart");
        QTest::addColumn<bool>("hasBuildNumber");
        // Scenario numbers map to the switch in failures(); hasBuildNumber is true only when the
        // run got past the queue.
        QTest::newRow("trigger refused") << 0 << QStringLiteral("Jenkins trigger failed: HTTP 401") << false;
        QTest::newRow("queue never starts") << 1 << QStringLiteral("did not start within 10 minutes") << false;
        QTest::newRow("build fails") << 2 << QStringLiteral("FAILURE") << true;
        QTest::newRow("service unhealthy") << 3 << QStringLiteral("Health check failed: HTTP 503") << true;
        QTest::newRow("queue item cancelled") << 4 << QStringLiteral("cancelled") << false;
    }

    void failures()
    {
        QFETCH(int, scenario);
        QFETCH(QString, reasonPart);
        QFETCH(bool, hasBuildNumber);
        DeploymentRequest r = request();
        switch (scenario) {
        case 0: m_sandbox->setFault(QStringLiteral("/buildWithParameters"), statusFault(401)); break;
        // A million polls before start means the queue item never becomes a build.
        case 1: m_sandbox->setQueuePollsBeforeStart(1000000); break;
        case 2: m_sandbox->setBuildResult(QStringLiteral("FAILURE")); break;
        // Every probe attempt gets 503, so the health check runs through all of its retries.
        case 3: r.healthCheckUrl = m_health->url(QStringLiteral("/status/503")).toString(); break;
        case 4:
            // The item sits in the queue until it is cancelled.
            m_sandbox->setQueuePollsBeforeStart(1000000);
            // Cancel the item as soon as it is queued.
            connect(m_pipeline.get(), &DeploymentPipeline::logAppended, this, [this](const QString& line) {
                // For example, a line ending in "ID 123." gives the fifth space-separated word
                // "123.", and chopped(1) turns it into 123.
                if (line.startsWith(QLatin1String("[Jenkins] Queued with ID ")))
                    m_sandbox->cancelQueueItem(line.section(QLatin1Char(' '), 4, 4).chopped(1).toLongLong());
            });
            break;
        }
        QCOMPARE(run(r), QStringLiteral("FAILED"));

        // getDeployments() is read at first(), which holds this test's only run.
        const DeploymentRecord record = NativeStorageService::shared().getDeployments().first();
        QCOMPARE(record.status, QStringLiteral("FAILED"));
        QCOMPARE(record.jenkinsBuildNumber.has_value(), hasBuildNumber);
        const QStringList lines = runLines();
        QVERIFY2(lines.last().startsWith(QLatin1String("=== ORCHESTRATION FAILED (")) &&
                     lines.last().contains(reasonPart),
                 qPrintable(lines.last()));
        QVERIFY(!logsContain(QStringLiteral("COMPLETED SUCCESSFULLY")));
        // A failed run still marks the commit INPROGRESS and then FAILED.
        QCOMPARE(states(*m_sandbox), QStringList({QStringLiteral("INPROGRESS"), QStringLiteral("FAILED")}));
        const auto comments = m_sandbox->jiraComments(QStringLiteral("TBHS-341"));
        QCOMPARE(comments.size(), 2);
        const QStringList verification = documentText(comments.last()).split(QLatin1Char('\n'));
        QCOMPARE(verification.size(), 6);
        QVERIFY2(verification.at(1).startsWith(QStringLiteral("• Status: FAILED (")) &&
                     verification.at(1).contains(reasonPart),
                 qPrintable(verification.at(1)));
        QCOMPARE(m_alerts.size(), 1);
        QVERIFY(m_alerts.first().startsWith(QStringLiteral("Deployment Failed | Tavro Bank (HR System API): ")));

        // Only a failed build has a console whose tail is echoed with the "[Jenkins] | " prefix.
        if (scenario == 2) { // the failed build's console tail is shown
            bool tail = false;
            for (const QString& line : lines)
                tail |= line.startsWith(QLatin1String("[Jenkins] | "));
            QVERIFY(tail);
        }
        if (scenario == 3) {
            // One probe request is logged per attempt, so the count equals healthAttempts.
            QCOMPARE(m_health->requests().size(), DeploymentPipeline::healthAttempts);
            QCOMPARE(verification.at(4), QStringLiteral("• Health Check: 🔴 HTTP 503"));
        }
    }

    void healthSwitchOnWithEmptyUrlSaysNotApplicable()
    {
        DeploymentRequest r = request();
        // enableHealthProbe stays true: an empty URL alone must skip the probe and report N/A.
        r.healthCheckUrl.clear();
        QCOMPARE(run(r), QStringLiteral("SUCCESS"));
        QVERIFY(m_health->requests().isEmpty());
        QVERIFY(!logsContain(QStringLiteral("[HealthCheck]")));
        const QStringList verification =
            documentText(m_sandbox->jiraComments(QStringLiteral("TBHS-341")).last()).split(QLatin1Char('\n'));
        QCOMPARE(verification.at(4), QStringLiteral("• Health Check: N/A"));
    }

    void emptyCommitHashIsNotSent()
    {
        DeploymentRequest r = request();
        // With an empty hash no Bitbucket status is posted, and the record keeps an empty string
        // rather than no value.
        r.commitHash.clear();
        QCOMPARE(run(r), QStringLiteral("SUCCESS"));
        QVERIFY(m_sandbox->requestsMatching(QStringLiteral("/statuses/")).isEmpty());
        QCOMPARE(NativeStorageService::shared().getDeployments().first().commitHash, std::optional<QString>(QString()));
        QVERIFY(logsContain(QStringLiteral("[Bitbucket] WARNING: no commit hash")));
    }

    void failedRemoteStepsWarnAndGoOn()
    {
        // Both faults affect only side steps, so the run must still succeed and log warnings
        // instead.
        m_sandbox->setFault(QStringLiteral("/statuses/"), statusFault(401));
        m_sandbox->setFault(QStringLiteral("/comment"), statusFault(500));
        QCOMPARE(run(request()), QStringLiteral("SUCCESS"));
        const QString text = runLines().join(QLatin1Char('\n'));
        QVERIFY2(text.contains(QStringLiteral("[Bitbucket] WARNING: Marking the commit INPROGRESS failed (HTTP 401")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("[Jira] WARNING: Posting the trigger comment failed (HTTP 500")));
    }

    void recordHoldsOnlyItsOwnRun()
    {
        // Two runs on one pipeline share one log, so each record must be cut to its own run.
        QCOMPARE(run(request()), QStringLiteral("SUCCESS"));
        QCOMPARE(run(request()), QStringLiteral("SUCCESS"));
        const auto records = NativeStorageService::shared().getDeployments();
        QCOMPARE(records.size(), 2);
        for (const DeploymentRecord& record : records) {
            const QString logs = record.logs.value_or(QString());
            QVERIFY(logs.startsWith(QLatin1String("--- [ORCHESTRATION DISPATCH STARTED AT ")));
            QCOMPARE(logs.count(QStringLiteral("--- [ORCHESTRATION DISPATCH STARTED AT ")), 1);
            // The engine start-up line comes before any dispatch marker, so it must not leak into
            // a record.
            QVERIFY(!logs.contains(QLatin1String("> Workflow orchestrator engine initialized.")));
        }
    }

    void oneRunAtATimeAndStop()
    {
        // The queue never starts, so the run stays busy until it is stopped.
        m_sandbox->setQueuePollsBeforeStart(1000000);
        QSignalSpy finished(m_pipeline.get(), &DeploymentPipeline::runFinished);
        QVERIFY(m_pipeline->start(request()));
        QVERIFY(m_pipeline->isDeploying());
        // A second start while the first run is deploying is refused.
        QVERIFY(!m_pipeline->start(request()));
        // Waits until the run is polling the queue, so stop() interrupts a live poll.
        QTRY_VERIFY(!m_sandbox->requestsMatching(QStringLiteral("/queue/item/")).isEmpty());
        m_pipeline->stop();
        // The record is written off the main thread; the run ends once it is in the ledger.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("ABORTED"));
        QVERIFY(!m_pipeline->isDeploying());
        const DeploymentRecord record = NativeStorageService::shared().getDeployments().first();
        QCOMPARE(record.status, QStringLiteral("ABORTED"));
        QVERIFY(m_pipeline->logs().last().startsWith(QLatin1String("=== ORCHESTRATION ABORTED (")));
        // The stopped run writes nothing more once its pending request returns.
        const qsizetype lines = m_pipeline->logs().size();
        // Gives the interrupted poll time to return; the log size and finish count must not
        // change.
        QTest::qWait(100);
        QCOMPARE(m_pipeline->logs().size(), lines);
        QCOMPARE(finished.size(), 1);
    }
};

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(PipelineTest)
#include "tst_pipeline.moc"
