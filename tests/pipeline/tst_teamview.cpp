/*
 * Tests TeamView's reads of Jenkins job pages against a ServiceSandbox: which jobs come from
 * presets and the deployment ledger, how many reads run at once, how long answers are kept and for
 * which server, and how one read in flight serves a second asker. It also runs DeploymentPipeline
 * deployments and checks the line stating what the target runs now, including when that read
 * fails. Each test gets a fresh TemporaryHome and sandbox in init, wired into the shared settings,
 * and cleanup tears both down. Reads are counted with buildReads, which matches a job's api/json
 * path and a lastBuiltRevision query.
 */
#include "TestSupport.h"

#include "SandboxRoutes.h"
#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/TeamView.h"
#include "platform/Waits.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// hrJob is the job whose reads the deployment tests count, so its path is the one the seeded
// deployment targets.
const QString hrJob = QStringLiteral("tavro/tavrobank-api-hr-app");
const QString recruitmentJob = QStringLiteral("tavro/tavrobank-api-recruitment");

// The third field is the last path segment, e.g. "tavro/tavrobank-api-hr-app" gives
// "tavrobank-api-hr-app"; the slug stays empty unless given.
TeamView::JobKey key(const QString& jobPath, const QString& slug = QString())
{
    return {jobPath, slug, jobPath.section(QLatin1Char('/'), -1)};
}

// The reads of a job's recent builds the sandbox received (of any job when `jobPath` is empty).
qsizetype buildReads(const ServiceSandbox& sandbox, const QString& jobPath = QString())
{
    // Counts requests rather than distinct jobs, so two reads of one job count twice.
    qsizetype count = 0;
    for (const SandboxRequest& request : sandbox.requests()) {
        // The path turns each "/" into "/job/": "tavro/tavrobank-api-hr-app" becomes
        // "/jenkins/job/tavro/job/tavrobank-api-hr-app/api/json"; an empty jobPath matches every
        // request.
        const bool ofJob = jobPath.isEmpty() ||
                           request.path == QStringLiteral("/jenkins/job/") +
                                               QString(jobPath).replace(QStringLiteral("/"), QStringLiteral("/job/")) +
                                               QStringLiteral("/api/json");
        // Only requests whose query mentions lastBuiltRevision count, so other requests to the
        // same page are left out.
        if (ofJob && request.query.contains(QStringLiteral("lastBuiltRevision")))
            ++count;
    }
    return count;
}

// The tests pass 1 or 2 for times to bound how often a fault applies; the recruitment 503 keeps
// the default.
SandboxFault fault(SandboxFault::Kind kind, int status = 0, int times = -1)
{
    SandboxFault f;
    f.kind = kind;
    f.status = status;
    f.times = times;
    return f;
}

} // namespace

// The team view against the sandbox's Jenkins: only the jobs asked for are read, a few at a
// time, each answer kept for a minute; and the line a deployment run starts with.
class TeamViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    // Reset before m_home in cleanup, so the sandbox goes first.
    std::unique_ptr<ServiceSandbox> m_sandbox;

    // A pattern, anchored with $, that setFault matches against the HR job's page path.
    QString hrPath() const { return QStringLiteral("/jenkins/job/tavro/job/tavrobank-api-hr-app/api/json$"); }

    // Runs one deployment of the seeded HR API to uat; its console lines.
    QStringList runLines(DeploymentPipeline& pipeline)
    {
        QStringList lines;
        // The lambda holds a reference to the local list, so it must be disconnected before this
        // method returns.
        connect(&pipeline, &DeploymentPipeline::logAppended, this, [&lines](const QString& line) { lines << line; });
        QSignalSpy finished(&pipeline, &DeploymentPipeline::runFinished);
        // A sentinel list makes the callers' check of last() fail with a readable value.
        if (!pipeline.start(SandboxRoute::seededDeployment(m_sandbox->healthUrl(), QStringLiteral("ops"))))
            return {QStringLiteral("NOT STARTED")};
        if (!finished.wait(60000))
            return {QStringLiteral("TIMED OUT")};
        // Without this, a second call would leave the first lambda appending into a list that no
        // longer exists.
        pipeline.disconnect(this);
        // The first argument of the first runFinished emission, e.g. "ENDED SUCCESS".
        lines << QStringLiteral("ENDED ") + finished.first().first().toString();
        return lines;
    }

    // Index of the first line that starts with start, or -1 when none does.
    static qsizetype indexOf(const QStringList& lines, const QString& start)
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(start))
                return i;
        }
        return -1;
    }

private slots:
    void initTestCase() { prepareTestEnvironment(0.001); }

    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        m_sandbox = std::make_unique<ServiceSandbox>();
        QVERIFY(m_sandbox->start());
        SandboxSettings::configure(*m_sandbox, SettingsStore::shared());
        m_sandbox->setBuildDuration(std::chrono::milliseconds(30));
        m_sandbox->setQueuePollsBeforeStart(1);
        m_sandbox->setQuietPeriod(std::chrono::milliseconds(0));
    }

    void cleanup()
    {
        // Put back first, because runGoesOnWhenJenkinsCannotSay lowers the scale to 0.1.
        Waits::setTimeoutScaleForTests(1.0);
        m_sandbox.reset();
        m_home.reset();
    }

    // Presets come first, then ledger records in their order; a record whose job path a preset
    // already has adds nothing and does not rename it, a record without a job path is skipped, and
    // a repeated record appears once.
    void jobsComeFromPresetsAndLedger()
    {
        DeploymentRecord fromLedger;
        fromLedger.jenkinsJobPath = QStringLiteral("legacy/api");
        fromLedger.repositorySlug = QStringLiteral("w/legacy");
        fromLedger.projectName = QStringLiteral("Legacy");
        DeploymentRecord again = fromLedger;
        DeploymentRecord samePreset;
        samePreset.jenkinsJobPath = hrJob;
        samePreset.projectName = QStringLiteral("renamed");
        DeploymentRecord noJob;
        const QList<ProjectPreset> presets{
            ProjectPreset(QStringLiteral("HR"), QStringLiteral("q7lab/hr"), hrJob, QString(), QString())};
        const QList<TeamView::JobKey> keys = TeamView::jobsOf(presets, {samePreset, fromLedger, noJob, again});
        QCOMPARE(keys, (QList<TeamView::JobKey>{
                           {hrJob, QStringLiteral("q7lab/hr"), QStringLiteral("HR")},
                           {QStringLiteral("legacy/api"), QStringLiteral("w/legacy"), QStringLiteral("Legacy")}}));
    }

    // Six jobs, four read at a time; each answer arrives on its own, a failed job keeps its reason.
    void loadsOnlyTheJobsAskedForFewAtATime()
    {
        m_sandbox->loadScaleDataset();
        // With the default times, every read of the recruitment page answers 503.
        m_sandbox->setFault(QStringLiteral("/job/tavrobank-api-recruitment/api/json$"),
                            fault(SandboxFault::Kind::Status, 503));
        TeamView view;
        const QList<TeamView::JobKey> jobs{key(hrJob, QStringLiteral("q7lab/tavrobank-api-hr-app")),
                                           key(recruitmentJob),
                                           key(QStringLiteral("tavro/no-such-job")),
                                           key(QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-api")),
                                           key(QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-web")),
                                           key(QStringLiteral("payment/uat/payment-gateway"))};
        QSignalSpy arrived(&view, &TeamView::jobArrived);
        m_sandbox->clearRequests();
        // The task is only started here; right after, exactly parallelReads of the six jobs are
        // being read.
        auto loading = view.load(jobs);
        qsizetype reading = 0;
        for (const TeamView::JobKey& job : jobs)
            reading += view.isReading(job.jobPath) ? 1 : 0;
        QCOMPARE(reading, qsizetype(TeamView::parallelReads));
        QVERIFY(awaitVoidTask(std::move(loading)));

        // Every job arrives once, failed ones included.
        QCOMPARE(arrived.size(), jobs.size());
        QCOMPARE(buildReads(*m_sandbox), jobs.size()); // a thousand other jobs, none read
        const QList<TeamView::JobState> states = view.jobs();
        QCOMPARE(states.size(), jobs.size());

        // States keep the order of the jobs passed to load.
        const TeamView::JobState& hr = states.at(0);
        QVERIFY(hr.isRead());
        const std::optional<TeamDeployment> uat = hr.environment(QStringLiteral("UAT"));
        // UAT has both a deployed build (40) and a newer attempt (41), which the run's line below
        // reports as a failure.
        QVERIFY(uat && uat->deployed && uat->newerAttempt);
        QCOMPARE(uat->deployed->buildNumber, 40);
        QCOMPARE(uat->deployed->startedBy, QStringLiteral("Marek Novak"));
        QCOMPARE(uat->newerAttempt->buildNumber, 41);
        QCOMPARE(hr.environment(QStringLiteral("dev"))->deployed->buildNumber, 42);

        const TeamView::JobState& refused = states.at(1);
        QVERIFY(!refused.isRead());
        QCOMPARE(refused.error.status, 503);
        // The reason keeps the status and its text, starting "HTTP 503".
        QVERIFY2(refused.error.text.startsWith(QStringLiteral("HTTP 503")), qPrintable(refused.error.text));
        QVERIFY(!refused.environment(QStringLiteral("uat")));
        const TeamView::JobState& missing = states.at(2);
        QVERIFY(!missing.isRead());
        // A job the sandbox does not know answers 404.
        QCOMPARE(missing.error.status, 404);
    }

    void answersAreKeptForTheirAge()
    {
        const QList<TeamView::JobKey> jobs{key(hrJob), key(recruitmentJob)};
        TeamView view;
        // The first load reads both jobs: two reads.
        QVERIFY(awaitVoidTask(view.load(jobs)));
        QCOMPARE(buildReads(*m_sandbox), 2);
        // Within the age, neither a second load nor job() reads again: still two.
        QVERIFY(awaitVoidTask(view.load(jobs)));
        const std::optional<TeamView::JobState> hr = awaitTask(view.job(key(hrJob), std::chrono::seconds(3)));
        QVERIFY(hr && hr->isRead());
        QCOMPARE(buildReads(*m_sandbox), 2);

        QSignalSpy finished(&view, &TeamView::loadFinished);
        // refresh reads regardless of age and signals loadFinished once: two more, four.
        QVERIFY(awaitVoidTask(view.refresh()));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(buildReads(*m_sandbox), 4);

        // Without an age every load reads again.
        TeamView ageless(std::chrono::milliseconds(0));
        QVERIFY(awaitVoidTask(ageless.load(jobs)));
        QVERIFY(awaitVoidTask(ageless.load(jobs)));
        QCOMPARE(buildReads(*m_sandbox), 8);

        // Answers of another Jenkins are not reused.
        ServiceSandbox other;
        QVERIFY(other.start());
        // Pointing the shared settings at the second sandbox makes the view read there, not reuse
        // what it kept.
        SandboxSettings::configure(other, SettingsStore::shared());
        QVERIFY(awaitVoidTask(view.load(jobs)));
        QCOMPARE(buildReads(other), 2);
        QCOMPARE(buildReads(*m_sandbox), 8);
        // Points the settings back at the main sandbox for the rest of the test's teardown.
        SandboxSettings::configure(*m_sandbox, SettingsStore::shared());
    }

    // A job read while another read of it is on its way waits for that answer.
    void oneReadServesBothAskers()
    {
        TeamView view;
        auto loading = view.load({key(hrJob)});
        QVERIFY(view.isReading(hrJob));
        // job() is asked while load's read is in flight and waits for it instead of sending its
        // own.
        const std::optional<TeamView::JobState> state = awaitTask(view.job(key(hrJob), std::chrono::seconds(3)));
        QVERIFY(awaitVoidTask(std::move(loading)));
        QVERIFY(state && state->isRead());
        QCOMPARE(buildReads(*m_sandbox), 1);
    }

    // The line a run starts with says what its target runs now, and the record keeps it.
    void runSaysWhatItsTargetRunsNow()
    {
        // Clears the shared view so answers kept by earlier tests do not serve this run.
        TeamView::shared().invalidate();
        DeploymentPipeline pipeline;
        const QStringList lines = runLines(pipeline);
        QCOMPARE(lines.last(), QStringLiteral("ENDED SUCCESS"));
        const qsizetype preflight = indexOf(lines, QStringLiteral("[Velm] UAT currently runs "));
        QVERIFY2(preflight >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
        // The line gives version, a seven-hex-digit commit, age, who started the build and its
        // number, then the newer failed attempt.
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\[Velm\\] UAT currently runs v1\\.0\\.2 \\([0-9a-f]{7}\\), deployed "
                                              "3 d ago by Marek Novak, build #40; newer attempt: build #41 "
                                              "FAILURE, 1 d ago by Lena Kovacs$"))
                .match(lines.at(preflight))
                .hasMatch());
        // Before the steps, after the run's heading.
        QVERIFY(indexOf(lines, QStringLiteral("[Velm] Jenkins Pipeline: ")) < preflight);
        // The preflight line must come before the first step's lines.
        QVERIFY(preflight < indexOf(lines, QStringLiteral("[Bitbucket]")));
        const QList<DeploymentRecord> records = NativeStorageService::shared().getDeployments();
        QVERIFY(!records.isEmpty());
        // The stored record's logs hold the same preflight line.
        QVERIFY(records.first().logs.value_or(QString()).contains(lines.at(preflight)));

        // The run's own build is what the next run finds there: the answer was not kept past the run.
        const QStringList second = runLines(pipeline);
        QCOMPARE(second.last(), QStringLiteral("ENDED SUCCESS"));
        const qsizetype next = indexOf(second, QStringLiteral("[Velm] UAT currently runs 85fd35c"));
        QVERIFY2(next >= 0, qPrintable(second.join(QLatin1Char('\n'))));
        // One read per run: the first run's answer was not reused by the second.
        QCOMPARE(buildReads(*m_sandbox, hrJob), 2);
    }

    // A team view up to a minute old serves the run: no request of its own.
    void runUsesAFreshTeamView()
    {
        TeamView::shared().invalidate();
        // Loading the shared view both fills it and makes it watch hrJob.
        QVERIFY(awaitVoidTask(TeamView::shared().load({key(hrJob)})));
        m_sandbox->clearRequests();
        DeploymentPipeline pipeline;
        const QStringList lines = runLines(pipeline);
        QCOMPARE(lines.last(), QStringLiteral("ENDED SUCCESS"));
        QVERIFY(indexOf(lines, QStringLiteral("[Velm] UAT currently runs v1.0.2 ")) >= 0);
        // The run took what it said from the shared view, sending no read of its own.
        QCOMPARE(buildReads(*m_sandbox), 0);
        // The run's end read the watched jobs again.
        QTRY_COMPARE(buildReads(*m_sandbox, hrJob), 1);
        QTRY_VERIFY(!TeamView::shared().isReading(hrJob));
        QVERIFY(awaitVoidTask(TeamView::shared().load({}))); // watch nothing again
    }

    void runGoesOnWhenJenkinsCannotSay_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not found") << int(SandboxFault::Kind::Status) << 404 << "HTTP 404";
        QTest::newRow("rate limited") << int(SandboxFault::Kind::Status) << 429 << "HTTP 429";
        QTest::newRow("stalled") << int(SandboxFault::Kind::Stall) << 0 << "Timed out after 3 s";
        QTest::newRow("reset") << int(SandboxFault::Kind::Reset) << 0 << "closed";
    }

    void runGoesOnWhenJenkinsCannotSay()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, reason);
        TeamView::shared().invalidate();
        // Scales waits down so the stalled case ends sooner.
        Waits::setTimeoutScaleForTests(0.1);
        // Only the first read of the job's page fails: the run's own requests go through. A 429 is
        // asked again once after its Retry-After, and a GET whose connection closed is sent again
        // once by the network layer: those fail twice.
        const bool askedTwice = status == 429 || SandboxFault::Kind(kind) == SandboxFault::Kind::Reset;
        // The fault applies to the HR page once, or twice in the cases asked twice, so later
        // requests of the run succeed.
        m_sandbox->setFault(hrPath(), fault(SandboxFault::Kind(kind), status, askedTwice ? 2 : 1));
        DeploymentPipeline pipeline;
        const QStringList lines = runLines(pipeline);
        // The run succeeds even though the preflight read failed.
        QCOMPARE(lines.last(), QStringLiteral("ENDED SUCCESS"));
        const qsizetype preflight = indexOf(lines, QStringLiteral("[Velm] Could not read what UAT runs now ("));
        QVERIFY2(preflight >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
        // The reason given in the line names the fault, e.g. "HTTP 429" or "closed".
        QVERIFY2(lines.at(preflight).contains(reason), qPrintable(lines.at(preflight)));
        QVERIFY(preflight < indexOf(lines, QStringLiteral("[Bitbucket]")));
    }
};

QTEST_GUILESS_MAIN(TeamViewTest)
#include "tst_teamview.moc"
