/*
 * Starts a service sandbox seeded with demo data, points the shared settings at it, and checks
 * that each deployment target the UI offers exists there. Targets come from settings presets,
 * sample recent targets and play-icon palette actions, collected by offeredTargets. The first test
 * asks the sandbox's Bitbucket, Jenkins and Jira services for each target's refs, job parameters
 * and issue. The second runs the full DeploymentPipeline on three chosen targets and checks each
 * final status against evidence in the console text. initTestCase must configure the sandbox and
 * settings before any data function calls offeredTargets.
 */
#include "TestSupport.h"

#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "app/CommandPaletteView.h"
#include "app/ContentState.h"
#include "connectors/NativeBitbucketService.h"
#include "connectors/NativeJenkinsService.h"
#include "connectors/NativeJiraService.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/RunConsole.h"
#include "store/SettingsStore.h"
#include "workflow/WorkflowState.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// One target the window offers out of the box. Empty fields are not named by its source.
struct Offered
{
    // Fields left empty are not checked by everyOfferedTargetExists.
    QString repo;
    QString ref;
    QString commit;
    QString job;
    QString jira;
    QString healthUrl;
};

// Each label is prefixed with its source so row names stay unique and find can look targets up by
// label.
QList<QPair<QString, Offered>> offeredTargets()
{
    QList<QPair<QString, Offered>> targets;
    for (const ProjectPreset& preset : SettingsStore::shared().presets())
        targets.append({QStringLiteral("preset ") + preset.name,
                        {preset.repo, preset.defaultRef, QString(), preset.jobPath, preset.defaultJira,
                         preset.healthCheckUrl.value_or(QString())}});
    for (const RecentTarget& sample : WorkflowState::sampleRecentTargets())
        targets.append(
            {QStringLiteral("sample ") + sample.projectName,
             {sample.repoSlug, sample.gitRef, sample.commitHash, sample.jobPath, sample.jiraKey, QString()}});
    ContentState state;
    // Every play action runs against one shared ContentState; only the job path of the target it
    // sets is recorded.
    for (const PaletteAction& action : CommandPaletteView::allActions(state)) {
        if (action.icon != QLatin1String("play.circle.fill"))
            continue;
        // The action is invoked so that the target it sets can be read back from the state.
        action.action();
        if (state.workflowTarget())
            targets.append({QStringLiteral("palette ") + action.title,
                            {QString(), QString(), QString(), state.workflowTarget()->jobPath.value_or(QString()),
                             QString(), QString()}});
    }
    return targets;
}

} // namespace

Q_DECLARE_METATYPE(Offered)

// Every preset, sample recent target and palette row names a repository, job and issue that
// the seeded sandbox has, and the demo shows a successful run as well as failed ones.
class DemoTargetsTest : public QObject
{
    Q_OBJECT

    TemporaryHome m_home;
    ServiceSandbox m_sandbox;

private slots:
    void initTestCase()
    {
        // Configuring the sandbox before the data functions run matters, since they read presets
        // from the shared settings.
        prepareTestEnvironment(0.001);
        QVERIFY(m_sandbox.start());
        SandboxSettings::configureDemo(m_sandbox, SettingsStore::shared());
        // Short builds and a single queue poll before start keep each pipeline run well inside the
        // 30-second wait.
        m_sandbox.setBuildDuration(std::chrono::milliseconds(30));
        m_sandbox.setQueuePollsBeforeStart(1);
    }

    void everyOfferedTargetExists_data()
    {
        QTest::addColumn<Offered>("target");
        const auto targets = offeredTargets();
        QVERIFY(targets.size() >= 9); // four presets, three samples, two palette rows
        for (const auto& entry : targets)
            QTest::newRow(qPrintable(entry.first)) << entry.second;
    }

    void everyOfferedTargetExists()
    {
        QFETCH(Offered, target);
        // Ref and commit are each checked when non-empty, and must resolve to at least one commit
        // in the repository.
        for (const QString& ref : {target.ref, target.commit}) {
            if (ref.isEmpty())
                continue;
            const auto commits = awaitTask(NativeBitbucketService::shared().getCommitsForRefDetailed(target.repo, ref));
            QVERIFY2(commits && commits->ok() && !commits->value.isEmpty(),
                     qPrintable(target.repo + QLatin1Char('@') + ref + QLatin1Char(' ') + commits->error.text));
        }
        // The job must exist and declare GIT_REF and ENVIRONMENT, the parameters a deployment
        // sets.
        const auto job = awaitTask(NativeJenkinsService::shared().getJobDetailsDetailed(target.job));
        QVERIFY2(job && job->ok() && job->value, qPrintable(target.job + QLatin1Char(' ') + job->error.text));
        QStringList parameters;
        for (const JenkinsParameterDef& parameter : (*job->value).parameters)
            parameters << parameter.name;
        QVERIFY(parameters.contains(QStringLiteral("GIT_REF")));
        QVERIFY(parameters.contains(QStringLiteral("ENVIRONMENT")));
        // A Jira key is optional; when present its issue status must be readable.
        if (!target.jira.isEmpty()) {
            const auto issue = awaitTask(NativeJiraService::shared().getIssueStatusDetailed(target.jira));
            QVERIFY2(issue && issue->ok(), qPrintable(target.jira + QLatin1Char(' ') + issue->error.text));
        }
    }

    void demoShowsBothOutcomes_data()
    {
        QTest::addColumn<Offered>("target");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("evidence");
        const auto targets = offeredTargets();
        // find returns an empty Offered when no label matches, so a renamed preset or sample gives
        // an empty target rather than a lookup error.
        const auto find = [&targets](const QString& label) {
            for (const auto& entry : targets) {
                if (entry.first == label)
                    return entry.second;
            }
            return Offered();
        };
        Offered sample = find(QStringLiteral("sample Mobile Payment Gateway"));
        // The sample has no health URL of its own, so the sandbox's is used.
        sample.healthUrl = m_sandbox.healthUrl();
        QTest::newRow("first preset succeeds") << find(QStringLiteral("preset Tavro Bank (HR System API)")) << "SUCCESS"
                                               << "=== ORCHESTRATION COMPLETED SUCCESSFULLY";
        QTest::newRow("the payment gateway's build fails")
            << sample << "FAILED"
            << "org.opentest4j.AssertionFailedError: expected: <402 PAYMENT_REQUIRED>";
        QTest::newRow("the Norvik Labor web service is unhealthy")
            << find(QStringLiteral("preset Norvik Labor (UAT Web)")) << "FAILED"
            << "Health check failed: HTTP 503";
    }

    void demoShowsBothOutcomes()
    {
        QFETCH(Offered, target);
        QFETCH(QString, status);
        QFETCH(QString, evidence);
        DeploymentRequest request;
        request.environment = QStringLiteral("uat");
        request.projectName = QStringLiteral("Demo");
        request.repositorySlug = target.repo;
        request.jenkinsJobPath = target.job;
        request.gitRef = target.ref;
        // A target without a separate commit uses its ref as the commit.
        request.commitHash = target.commit.isEmpty() ? target.ref : target.commit;
        request.jiraIssueKey = target.jira;
        request.healthCheckUrl = target.healthUrl;
        request.operatorName = QStringLiteral("demo");

        DeploymentPipeline pipeline;
        RunConsole console;
        // The console follows the pipeline before start, so it captures every line of the run.
        console.follow(pipeline);
        QSignalSpy finished(&pipeline, &DeploymentPipeline::runFinished);
        QVERIFY(pipeline.start(request));
        QVERIFY(finished.wait(30000));
        const QString text = console.lines().join(QLatin1Char('\n'));
        // The first argument of the first runFinished emission is the run's final status.
        QCOMPARE(finished.first().first().toString(), status);
        QVERIFY2(text.contains(evidence), qPrintable(text));
        // A run must reach its outcome without any warning lines in the console.
        QVERIFY2(!text.contains(QLatin1String("WARNING")), qPrintable(text));
    }
};

QTEST_MAIN(DemoTargetsTest)
#include "tst_demotargets.moc"
