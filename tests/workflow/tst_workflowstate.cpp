/*
 * Tests WorkflowState, the form model behind the deployment screen, together with its probe and
 * change-preview companions and the ConsoleLineRules line classifier. Each test gets a fresh
 * temporary home, a SettingsStore seeded with presets P1 (with a health URL) and P2 (without), and
 * a DeploymentPipeline. make() builds a state over these and calls appear() as a shown screen
 * would. The anonymous-namespace loaders stand in for commit and team-view lookups, pausing for
 * scaled times so that loading states and out-of-order answers can be seen. fakeTeamView hands
 * back its answer and records the job it was asked about through two file-scope variables, which
 * each test that uses it sets before loading.
 */
#include "TestSupport.h"
#include "WarningGuard.h"
#include "model/DeploymentRecord.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/RunConsole.h"
#include "platform/Async.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "workflow/ChangePreviewState.h"
#include "workflow/ConsoleLineRules.h"
#include "workflow/ProbeState.h"
#include "workflow/WorkflowState.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Field = WorkflowState::FormField;

namespace {

// Turns UTF-8 literals into a QStringList for data rows and expected field lists.
QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Builds a preset whose name, repository, job, default ref and Jira key all end in tag; for
// example, tag "two" gives "Project two", "folder/job-two", "ref-two" and "KEY-two". The health
// URL stays empty unless one is given.
ProjectPreset preset(const QString& id, const QString& tag, std::optional<QString> health = std::nullopt)
{
    return ProjectPreset(id, QStringLiteral("Project ") + tag, QStringLiteral("q7lab/repo-") + tag,
                         QStringLiteral("folder/job-") + tag, QStringLiteral("ref-") + tag,
                         QStringLiteral("KEY-") + tag, std::move(health));
}

// Commit loader that answers with two commits after a scaled 100 ms pause, long enough for the
// test to see the preview still loading.
QCoro::Task<QList<BitbucketCommit>> twoCommits(QString, QString)
{
    co_await sleepScaled(100ms);
    co_return QList<BitbucketCommit>{{QStringLiteral("aaaaaaaaaa"), QStringLiteral("aaaaaaa"), QStringLiteral("First"),
                                      QStringLiteral("Ana"), QStringLiteral("2025-03-01T09:30:00+00:00")},
                                     {QStringLiteral("bbbbbbbbbb"), QStringLiteral("bbbbbbb"), QStringLiteral("Second"),
                                      QStringLiteral("Ben"), QStringLiteral("2025-02-28T08:00:00+00:00")}};
}

// Same pause but no commits, which makes the preview fall back to its single placeholder entry.
QCoro::Task<QList<BitbucketCommit>> noCommitsSlowly(QString, QString)
{
    co_await sleepScaled(100ms);
    co_return {};
}

// One commit named after the ref; "slow" answers well after any other ref.
QCoro::Task<QList<BitbucketCommit>> commitOfRef(QString, QString ref)
{
    // Before scaling, "slow" waits 100 times as long as any other ref, so it always answers after
    // a ref asked for later.
    co_await sleepScaled(ref == QLatin1String("slow") ? 1000ms : 10ms);
    co_return QList<BitbucketCommit>{{ref + QStringLiteral("-hash"), ref, QStringLiteral("Tip of ") + ref,
                                      QStringLiteral("Ana"), QStringLiteral("2025-03-01T09:30:00+00:00")}};
}

// Four commits of a ref, newest first, with full hashes ("c4…", "c3…", …).
QList<BitbucketCommit> fourCommits()
{
    QList<BitbucketCommit> commits;
    for (const char digit : {'4', '3', '2', '1'}) {
        // "c" followed by 39 copies of the digit makes a 40-character hash; its first 7
        // characters, for example "c444444", serve as the short hash.
        const QString hash = QStringLiteral("c") + QString(39, QLatin1Char(digit));
        commits.append({hash, hash.left(7), QStringLiteral("Change ") + QLatin1Char(digit), QStringLiteral("Ana"),
                        QStringLiteral("2025-03-01T09:30:00+00:00")});
    }
    return commits;
}

// Loader form of fourCommits: it ignores the repository and ref and adds a short scaled pause.
QCoro::Task<QList<BitbucketCommit>> fourCommitsOfRef(QString, QString)
{
    co_await sleepScaled(10ms);
    co_return fourCommits();
}

// What the fake team view answers, and the job it was asked about.
TeamView::JobState teamAnswer;
// Globals outlive the test that set them, so changePreviewComparesWithWhatRuns resets teamAsked
// and sets teamAnswer before each load.
TeamView::JobKey teamAsked;

// Records the job before the pause, so the test can check which job was asked about even though
// the answer is canned.
QCoro::Task<TeamView::JobState> fakeTeamView(TeamView::JobKey job)
{
    teamAsked = job;
    co_await sleepScaled(30ms);
    co_return teamAnswer;
}

} // namespace

// QTest::addColumn and QFETCH need the type registered with Qt's meta-type system before JobState
// can travel in data rows.
Q_DECLARE_METATYPE(TeamView::JobState)

class TestWorkflowState : public QObject
{
    Q_OBJECT

private slots:
    // 0.1 is the scale applied to this file's waits; newerToastRestartsTimer spells it out as a
    // tenth.
    void initTestCase() { prepareTestEnvironment(0.1); }
    void init();
    void cleanup();

    void startUpAppliesFirstPresetAndFreshConsole();
    void presetSelection_data();
    void presetSelection();
    void handOffSelectsItsPreset_data();
    void handOffSelectsItsPreset();
    void handOffReplacesEditsEveryTime();
    void aNewScreenKeepsTheDraftAndTheConsole();
    void recentTargetsFromLedger();
    void recentTargetsFallBackToSamples();
    void chosenRecentTargetFillsFormAndToasts();
    void newerToastRestartsTimer();
    void pasteTrimsAndIgnoresBlank_data();
    void pasteTrimsAndIgnoresBlank();
    void copyWritesClipboardAndToasts();
    void copiedTextInToast_data();
    void copiedTextInToast();
    void errorFilterAndLineTones();
    void lineTone_data();
    void lineTone();
    void errorFilterMatchesWholeStatusCodes_data();
    void errorFilterMatchesWholeStatusCodes();
    void addPresetRefusesMissingFields_data();
    void addPresetRefusesMissingFields();
    void addPresetDefaultsRefAndSelectsIt();
    void currentRequestSnapshotsForm();
    void probeStatusTexts_data();
    void probeStatusTexts();
    void newErrorClearsPreviousAnswer();
    void probeSizeCountsReplyBytes();
    void changePreviewLists_data();
    void changePreviewLists();
    void changePreviewOutlivesDroppedScreen();
    void changePreviewShowsOnlyTheNewestRef();
    void changePreviewComparesWithWhatRuns_data();
    void changePreviewComparesWithWhatRuns();
    void rollbackReplacesTheWholeTarget_data();
    void rollbackReplacesTheWholeTarget();
    void rollbackBannerLastsUntilTheTargetIsEdited_data();
    void rollbackBannerLastsUntilTheTargetIsEdited();
    void rolledBackRunCarriesTheBannerWords();
    void rollbackToAZoneTheFormLacksWaitsForAChoice();

private:
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<DeploymentPipeline> m_pipeline;
    // Builds a state over this test's settings and pipeline, optionally starting from a hand-off
    // target, and shows it once with appear().
    std::shared_ptr<WorkflowState> make(const std::optional<WorkflowTarget>& target = std::nullopt);
};

void TestWorkflowState::init()
{
    failOnUnexpectedWarnings();
    m_home = std::make_unique<TemporaryHome>();
    m_settings = std::make_unique<SettingsStore>();
    // Two presets: P1 with a health URL and P2 without. Many expectations below come from them
    // ("Project one", "ref-one", "KEY-one", "folder/job-two").
    m_settings->setPresets(
        {preset(QStringLiteral("P1"), QStringLiteral("one"), QStringLiteral("https://one.example/health")),
         preset(QStringLiteral("P2"), QStringLiteral("two"))});
    m_pipeline = std::make_unique<DeploymentPipeline>();
}

void TestWorkflowState::cleanup()
{
    // Releases the objects in the reverse of init's order, so the temporary home made first goes
    // last.
    m_pipeline.reset();
    m_settings.reset();
    m_home.reset();
}

std::shared_ptr<WorkflowState> TestWorkflowState::make(const std::optional<WorkflowTarget>& target)
{
    auto state = WorkflowState::create(target, *m_settings, *m_pipeline);
    state->appear();
    return state;
}

void TestWorkflowState::startUpAppliesFirstPresetAndFreshConsole()
{
    // The console passed in already holds a stray line; once the state has been created and shown,
    // the logs are back to the start lines alone.
    auto console = std::make_shared<RunConsole>(RunConsole::startLines());
    console->follow(*m_pipeline);
    console->append(QStringLiteral("[Velm] left over from an old screen"));
    auto state = WorkflowState::create(std::nullopt, *m_settings, *m_pipeline, console);
    state->appear();
    QCOMPARE(state->selectedPresetId(), QStringLiteral("P1"));
    QCOMPARE(state->text(Field::ProjectName), QStringLiteral("Project one"));
    QCOMPARE(state->text(Field::CommitHash), QStringLiteral("ref-one"));
    QCOMPARE(state->text(Field::HealthCheckUrl), QStringLiteral("https://one.example/health"));
    // With no target, the environment starts as "dev".
    QCOMPARE(state->environment(), QStringLiteral("dev"));
    QCOMPARE(state->logs(), RunConsole::startLines());
}

void TestWorkflowState::presetSelection_data()
{
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QString>("projectName");
    QTest::addColumn<QString>("health");
    // The form is edited before the choice: project "edited", health "https://edited".
    QTest::newRow("other preset") << "P2"
                                  << "Project two"
                                  << "https://edited";
    // Choosing the preset that is already selected applies it again, undoing both edits.
    QTest::newRow("same preset restores it") << "P1"
                                             << "Project one"
                                             << "https://one.example/health";
    // An unknown id is still stored as the selection, as the QCOMPARE below checks, yet no field
    // changes.
    QTest::newRow("unknown id changes nothing") << "GONE"
                                                << "edited"
                                                << "https://edited";
}

void TestWorkflowState::presetSelection()
{
    QFETCH(QString, choose);
    QFETCH(QString, projectName);
    QFETCH(QString, health);
    auto state = make();
    state->setText(Field::ProjectName, QStringLiteral("edited"));
    state->setText(Field::HealthCheckUrl, QStringLiteral("https://edited"));
    state->setSelectedPresetId(choose);
    QCOMPARE(state->selectedPresetId(), choose);
    QCOMPARE(state->text(Field::ProjectName), projectName);
    // A preset without a health URL leaves the field alone.
    QCOMPARE(state->text(Field::HealthCheckUrl), health);
    // The remaining fields are checked only for P2, where each comes from the preset; the commit
    // hash starts out equal to its default ref.
    if (choose == QLatin1String("P2")) {
        QCOMPARE(state->text(Field::RepositorySlug), QStringLiteral("q7lab/repo-two"));
        QCOMPARE(state->text(Field::JenkinsJobPath), QStringLiteral("folder/job-two"));
        QCOMPARE(state->text(Field::GitRef), QStringLiteral("ref-two"));
        QCOMPARE(state->text(Field::CommitHash), QStringLiteral("ref-two"));
        QCOMPARE(state->text(Field::JiraIssueKey), QStringLiteral("KEY-two"));
    }
}

void TestWorkflowState::handOffSelectsItsPreset_data()
{
    QTest::addColumn<WorkflowTarget>("target");
    QTest::addColumn<QString>("preset");       // selected afterwards; empty: "Custom target"
    QTest::addColumn<QStringList>("expected"); // project, repo, job, ref, commit, jira, health
    QTest::addColumn<QString>("refusal");      // why Execute would not run it; empty: it would

    // Shown first is preset P1; every hand-off below concerns another project or none.
    WorkflowTarget presetJob;
    // A job path alone picks the preset that owns that job and fills the rest from it. P2 has no
    // health URL, so that field ends up empty rather than keeping P1's.
    presetJob.jobPath = QStringLiteral("folder/job-two");
    QTest::newRow("job of a preset") << presetJob << QStringLiteral("P2")
                                     << strings({"Project two", "q7lab/repo-two", "folder/job-two", "ref-two",
                                                 "ref-two", "KEY-two", ""})
                                     << QString();
    // A job that no preset owns leaves every other field empty, and the refusal asks for the
    // missing ref.
    WorkflowTarget strayJob;
    strayJob.jobPath = QStringLiteral("jenkins/only");
    QTest::newRow("job of no preset") << strayJob << QString() << strings({"", "", "jenkins/only", "", "", "", ""})
                                      << QStringLiteral("Type the Git reference to deploy");
    // Bitbucket's "Deploy" and Jira's "Deploy Branch": the repository where the branch is.
    WorkflowTarget branch{QStringLiteral("TBHS-341"), QStringLiteral("q7lab/repo-two"), QStringLiteral("feature/x"),
                          std::nullopt, QStringLiteral("Payroll export")};
    // The target's own project name replaces the preset's, while the job comes from the preset
    // that owns the repository.
    QTest::newRow("repository of a preset")
        << branch << QStringLiteral("P2")
        << strings({"Payroll export", "q7lab/repo-two", "folder/job-two", "feature/x", "feature/x", "TBHS-341", ""})
        << QString();
    WorkflowTarget strayRepository;
    strayRepository.repoSlug = QStringLiteral("q7lab/infra-notes");
    strayRepository.gitRef = QStringLiteral("main");
    // With no preset for the repository, the job is left empty and the refusal names the
    // repository.
    QTest::newRow("repository of no preset")
        << strayRepository << QString() << strings({"", "q7lab/infra-notes", "", "main", "main", "", ""})
        << QStringLiteral("Choose the Jenkins job that deploys q7lab/infra-notes");
    WorkflowTarget sharedRepository;
    sharedRepository.repoSlug = QStringLiteral("q7lab/repo-shared");
    sharedRepository.gitRef = QStringLiteral("v3");
    // Presets S1 and S2, added by the test, share this repository, so neither is picked and the
    // job stays empty even though each has one.
    QTest::newRow("repository of two presets")
        << sharedRepository << QString() << strings({"", "q7lab/repo-shared", "", "v3", "v3", "", ""})
        << QStringLiteral("Choose the Jenkins job that deploys q7lab/repo-shared");
    // The palette's and the tray's preset deploy: every field of the preset.
    WorkflowTarget wholePreset{QStringLiteral("KEY-two"), QStringLiteral("q7lab/repo-two"), QStringLiteral("ref-two"),
                               QStringLiteral("folder/job-two"), QStringLiteral("Project two")};
    QTest::newRow("whole preset") << wholePreset << QStringLiteral("P2")
                                  << strings({"Project two", "q7lab/repo-two", "folder/job-two", "ref-two", "ref-two",
                                              "KEY-two", ""})
                                  << QString();
    // A Jira "Deploy" without a branch names no project: nothing of P1 stays behind.
    WorkflowTarget issueOnly;
    // Only an issue key and a project name: every other field is emptied, P1's repository and job
    // included.
    issueOnly.issueKey = QStringLiteral("TBHS-9");
    issueOnly.projectName = QStringLiteral("Fix payroll");
    QTest::newRow("issue only") << issueOnly << QString() << strings({"Fix payroll", "", "", "", "", "TBHS-9", ""})
                                << QStringLiteral("Choose the Jenkins job to deploy");
}

void TestWorkflowState::handOffSelectsItsPreset()
{
    QFETCH(WorkflowTarget, target);
    QFETCH(QString, preset);
    QFETCH(QStringList, expected);
    QFETCH(QString, refusal);
    // Two extra presets sharing one repository are saved before the state is made, so the state
    // sees all four.
    QList<ProjectPreset> presets = m_settings->presets();
    presets << ProjectPreset(QStringLiteral("S1"), QStringLiteral("Shared one"), QStringLiteral("q7lab/repo-shared"),
                             QStringLiteral("folder/shared-one"), QStringLiteral("main"), QString(), std::nullopt)
            << ProjectPreset(QStringLiteral("S2"), QStringLiteral("Shared two"), QStringLiteral("q7lab/repo-shared"),
                             QStringLiteral("folder/shared-two"), QStringLiteral("main"), QString(), std::nullopt);
    m_settings->setPresets(presets);

    // Over a form showing P1, as a hand-off arrives while the screen is shown.
    auto state = make();
    QCOMPARE(state->selectedPresetId(), QStringLiteral("P1"));
    state->setInitialTarget(target);
    const QStringList actual{state->text(Field::ProjectName),    state->text(Field::RepositorySlug),
                             state->text(Field::JenkinsJobPath), state->text(Field::GitRef),
                             state->text(Field::CommitHash),     state->text(Field::JiraIssueKey),
                             state->text(Field::HealthCheckUrl)};
    QCOMPARE(actual, expected);
    QCOMPARE(state->selectedPresetId(), preset);
    QCOMPARE(state->isCustomTarget(), preset.isEmpty());
    // executeRefusal is either a reason or nothing; value_or turns nothing into the empty string
    // that the rows use for targets that would run.
    QCOMPARE(state->executeRefusal().value_or(QString()), refusal);
    // Refused is refused: nothing starts.
    if (!refusal.isEmpty()) {
        QVERIFY(!state->execute());
        QVERIFY(!m_pipeline->isDeploying());
    }

    // The same hand-off before the screen first shows ends the same way.
    auto fresh = WorkflowState::create(target, *m_settings, *m_pipeline);
    fresh->appear();
    // The preset and job path are the same whether the target arrives before the first appear() or
    // after it.
    QCOMPARE(fresh->selectedPresetId(), preset);
    QCOMPARE(fresh->text(Field::JenkinsJobPath), expected.at(2));
}

void TestWorkflowState::handOffReplacesEditsEveryTime()
{
    WorkflowTarget target;
    target.jobPath = QStringLiteral("folder/job-two");
    target.gitRef = QStringLiteral("v1");
    auto state = make(target);
    state->setText(Field::GitRef, QStringLiteral("typed"));
    // The same hand-off again (the user asked for it again): it replaces the edit.
    state->setInitialTarget(target);
    QCOMPARE(state->text(Field::GitRef), QStringLiteral("v1"));

    // A commit that came with the ref follows a new ref; one typed on its own stays.
    state->setText(Field::GitRef, QStringLiteral("develop"));
    // While the commit still equals the ref it follows the ref, so "develop" is copied into the
    // commit field.
    QCOMPARE(state->text(Field::CommitHash), QStringLiteral("develop"));
    state->setText(Field::CommitHash, QStringLiteral("abc1234"));
    state->setText(Field::GitRef, QStringLiteral("release"));
    // Once the commit has been typed on its own, changing the ref leaves "abc1234" in place.
    QCOMPARE(state->text(Field::CommitHash), QStringLiteral("abc1234"));

    // Editing the job or repository away from the preset makes it a custom target, and back.
    state->setText(Field::JenkinsJobPath, QStringLiteral("folder/elsewhere"));
    QVERIFY(state->isCustomTarget());
    state->setText(Field::JenkinsJobPath, QStringLiteral("folder/job-two"));
    // Restoring the job path matches P2 again and selects it without any explicit preset choice.
    QCOMPARE(state->selectedPresetId(), QStringLiteral("P2"));
}

// The window keeps one state for all its Workflow screens: a look at another tab (a new screen
// on the same state) loses no edit, no rollback and no console.
void TestWorkflowState::aNewScreenKeepsTheDraftAndTheConsole()
{
    auto state = make();
    state->setSelectedPresetId(QStringLiteral("P2"));
    state->setText(Field::GitRef, QStringLiteral("typed-ref"));
    state->setEnvironment(QStringLiteral("uat"));
    state->console().append(QStringLiteral("[Velm] the last run's line"));

    state->appear(); // the next screen
    QCOMPARE(state->selectedPresetId(), QStringLiteral("P2"));
    QCOMPARE(state->text(Field::GitRef), QStringLiteral("typed-ref"));
    QCOMPARE(state->environment(), QStringLiteral("uat"));
    // The console belongs to the state rather than the screen, so its last line survives the new
    // appear().
    QCOMPARE(state->logs().last(), QStringLiteral("[Velm] the last run's line"));

    DeploymentRecord record;
    record.id = 9;
    record.environment = QStringLiteral("dev");
    record.projectName = QStringLiteral("Project one");
    record.repositorySlug = QStringLiteral("q7lab/repo-one");
    record.jenkinsJobPath = QStringLiteral("folder/job-one");
    record.gitRef = QStringLiteral("v1.0.4");
    record.commitHash = QStringLiteral("85fd35c");
    record.status = QStringLiteral("SUCCESS");
    // A rollback hand-off for a record of job-one selects P1 and switches to the record's
    // environment.
    state->setInitialTarget(WorkflowTarget::forRollback(record));
    QVERIFY(state->rollback());
    state->appear();
    // The pending rollback survives another appear(); the rollback tests below show which edits
    // end it.
    QVERIFY(state->rollback());
    QCOMPARE(state->selectedPresetId(), QStringLiteral("P1"));
    QCOMPARE(state->environment(), QStringLiteral("dev"));
}

void TestWorkflowState::recentTargetsFromLedger()
{
    auto& ledger = NativeStorageService::shared();
    // Six successful runs, v0 to v5; the recent list keeps five of them, newest first.
    for (int i = 0; i < 6; ++i) {
        const auto written = awaitTask(
            ledger.recordDeployment(QStringLiteral("dev"), QStringLiteral("App"), QStringLiteral("ws/app"),
                                    QStringLiteral("v%1").arg(i), std::nullopt, std::nullopt, QStringLiteral("job"), 1,
                                    QStringLiteral("SUCCESS"), std::nullopt, 1, QStringLiteral("tester")));
        QVERIFY(written && written->ok());
    }
    auto state = make();
    QCOMPARE(state->recentTargets().size(), 5);
    QCOMPARE(state->recentTargets().first().gitRef, QStringLiteral("v5"));
    // The expected commit is the ref's own text, v5.
    QCOMPARE(state->recentTargets().first().commitHash, QStringLiteral("v5"));
}

void TestWorkflowState::recentTargetsFallBackToSamples()
{
    auto state = make();
    // The ledger of the fresh home is read off the main thread; the samples come once it is.
    QTRY_COMPARE(state->recentTargets(), WorkflowState::sampleRecentTargets());
    // Three samples; the third has the ref checked here, and the second has the placeholder
    // timestamp "Recent".
    QCOMPARE(state->recentTargets().size(), 3);
    QCOMPARE(state->recentTargets().at(2).gitRef, QStringLiteral("feature/qr-pay"));
    QCOMPARE(state->recentTargets().at(1).timestamp, QStringLiteral("Recent"));
}

void TestWorkflowState::chosenRecentTargetFillsFormAndToasts()
{
    auto state = make();
    // The second sample, whose ref, commit and Jira key are the values checked below.
    const RecentTarget target = WorkflowState::sampleRecentTargets().at(1);
    state->chooseRecentTarget(target);
    QCOMPARE(state->text(Field::ProjectName), target.projectName);
    QCOMPARE(state->text(Field::RepositorySlug), target.repoSlug);
    QCOMPARE(state->text(Field::JenkinsJobPath), target.jobPath);
    QCOMPARE(state->text(Field::GitRef), QStringLiteral("v1.0.4"));
    QCOMPARE(state->text(Field::CommitHash), QStringLiteral("e4a1b02"));
    QCOMPARE(state->text(Field::JiraIssueKey), QStringLiteral("NL-102"));
    // The toast names the project and the ref in the form "Loaded: <project> (<ref>)".
    QCOMPARE(state->toastMessage(), std::optional<QString>(QStringLiteral("Loaded: Norvik Labor API (v1.0.4)")));
}

void TestWorkflowState::newerToastRestartsTimer()
{
    // Waits are scaled to a tenth: the toast lasts 180 ms.
    auto state = make();
    QElapsedTimer clock;
    clock.start();
    state->showToast(QStringLiteral("first"));
    // About 120 ms in, still inside the first toast's 180 ms, a second toast is shown.
    QTRY_VERIFY(clock.elapsed() >= 120);
    state->showToast(QStringLiteral("second"));
    const qint64 secondShownAt = clock.elapsed();
    // Past the first toast's end, the second is still up.
    QTRY_VERIFY(clock.elapsed() >= 200);
    QCOMPARE(state->toastMessage(), std::optional<QString>(QStringLiteral("second")));
    QTRY_VERIFY_WITH_TIMEOUT(!state->toastMessage(), 2000);
    // The second toast must last close to its own full 180 ms, counted from when it appeared; 170
    // allows 10 ms of slack.
    QVERIFY(clock.elapsed() - secondShownAt >= 170);
}

void TestWorkflowState::pasteTrimsAndIgnoresBlank_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trimmed") << " \tPAY-9 \n"
                             << "PAY-9";
    // Blank and empty clipboards leave P1's Jira key, "KEY-one", in the field.
    QTest::newRow("blank") << " \n "
                           << "KEY-one";
    QTest::newRow("empty") << ""
                           << "KEY-one";
}

void TestWorkflowState::pasteTrimsAndIgnoresBlank()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    auto state = make();
    QGuiApplication::clipboard()->setText(clipboard);
    state->pasteInto(Field::JiraIssueKey);
    QCOMPARE(state->text(Field::JiraIssueKey), expected);
    // Pasting raises no toast, whether or not anything was pasted.
    QVERIFY(!state->toastMessage());
}

void TestWorkflowState::copyWritesClipboardAndToasts()
{
    auto state = make();
    // The second argument is the label the toast puts before the copied text.
    state->copyToClipboard(QStringLiteral("ref-one"), QStringLiteral("Git Ref"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ref-one"));
    QCOMPARE(state->toastMessage(), std::optional<QString>(QStringLiteral("✓ Copied Git Ref: ref-one")));
}

void TestWorkflowState::copiedTextInToast_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toast");
    QTest::newRow("short") << "ref-one"
                           << "✓ Copied Label: ref-one";
    // Text with newlines is summed up by its line count: two newlines make three lines.
    QTest::newRow("several lines") << "{\n  \"a\": 1\n}"
                                   << "✓ Copied Label: 3 lines";
    // A single 300-character line is cut to its first 80 characters plus an ellipsis.
    QTest::newRow("one long line") << QString(300, QLatin1Char('z'))
                                   << QStringLiteral("✓ Copied Label: ") + QString(80, QLatin1Char('z')) +
                                          QStringLiteral("…");
}

void TestWorkflowState::copiedTextInToast()
{
    QFETCH(QString, text);
    QFETCH(QString, toast);
    auto state = make();
    state->copyToClipboard(text, QStringLiteral("Label"));
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    QCOMPARE(state->toastMessage(), std::optional<QString>(toast));
}

void TestWorkflowState::errorFilterAndLineTones()
{
    auto state = make();
    const QString unauthorised = QStringLiteral("[Jira] HTTP 401 from server");
    const QString failure = QStringLiteral("[Jenkins] Build FAILED");
    const QString quiet = QStringLiteral("[Velm] Repository: a (Ref: b)");
    const QString timeoutLine = QStringLiteral("[HealthCheck] Timeout reached");
    for (const QString& line : {unauthorised, failure, quiet, timeoutLine})
        state->console().append(line);

    // The repository line is the only one not listed; HTTP 401, FAILED and Timeout each put a line
    // in the list.
    QCOMPARE(state->errorLogs(), (QStringList{unauthorised, failure, timeoutLine}));
    QCOMPARE(state->errorCount(), 3);
    // Under the default filter displayLogs is the whole console: the 4 appended lines plus the 3
    // it already held.
    QCOMPARE(state->displayLogs().size(), 7);
    QSignalSpy spy(state.get(), &WorkflowState::logFilterChanged);
    state->setLogFilter(QStringLiteral("ERRORS"));
    // setLogFilter emits logFilterChanged once for the change.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(state->displayLogs(), state->errorLogs());
    // Listed as an error, yet drawn grey: the colour test is case-sensitive and narrower.
    QCOMPARE(ConsoleLineRules::tone(unauthorised), ConsoleLineRules::Tone::Plain);
    QCOMPARE(ConsoleLineRules::tone(timeoutLine), ConsoleLineRules::Tone::Plain);

    state->copyConsole();
    // With the ERRORS filter on, copying the console copies the error lines, joined with newlines.
    QCOMPARE(QGuiApplication::clipboard()->text(), state->errorLogs().join(QLatin1Char('\n')));
    // The toast counts the lines instead of repeating them.
    QCOMPARE(state->toastMessage(), std::optional<QString>(QStringLiteral("✓ Copied Console Logs: 3 lines")));

    state->console().restart();
    // errorCount follows the console's contents, so a restart brings it back to zero.
    QCOMPARE(state->errorCount(), 0);
}

void TestWorkflowState::lineTone_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("tone");
    QTest::addColumn<bool>("errorLine");
    const int success = int(ConsoleLineRules::Tone::Success);
    const int warning = int(ConsoleLineRules::Tone::Warning);
    const int error = int(ConsoleLineRules::Tone::Error);
    const int plain = int(ConsoleLineRules::Tone::Plain);
    QTest::newRow("completed") << "=== ORCHESTRATION COMPLETED SUCCESSFULLY (#12) ===" << success << false;
    // An error word beats a success word in the same line, and beats OK when it comes first.
    QTest::newRow("error quoting a success word")
        << "[Velm] ERROR: the deployment record could not be saved (COMPLETE)" << error << true;
    QTest::newRow("error before ok") << "ERROR but OK" << error << true;
    // WARNING gives the warning tone even next to a success word, and this line is not listed as
    // an error.
    QTest::newRow("warning quoting a success word")
        << "[Bitbucket] WARNING: Marking the commit SUCCESSFUL failed (HTTP 404 Not Found)." << warning << false;
    // Tone and listing are separate: this line is drawn as a warning, yet FAILED puts it in the
    // error list.
    QTest::newRow("warning with a failure word") << "[Jenkins] WARNING: job FAILED to report" << warning << true;
    QTest::newRow("exception") << "NullPointerException" << error << true;
    QTest::newRow("fatal") << "FATAL: disk" << error << true;
    // The lower-case word is neither coloured nor listed by isErrorLine.
    QTest::newRow("lower case error") << "an error happened" << plain << false;
    QTest::newRow("start line") << "> Workflow orchestrator engine initialized." << plain << false;
}

void TestWorkflowState::lineTone()
{
    QFETCH(QString, line);
    QFETCH(int, tone);
    QFETCH(bool, errorLine);
    QCOMPARE(int(ConsoleLineRules::tone(line)), tone);
    QCOMPARE(ConsoleLineRules::isErrorLine(line), errorLine);
}

void TestWorkflowState::errorFilterMatchesWholeStatusCodes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("listed");
    // Status-code digits inside a port, a longer number, a build number, a version or a byte count
    // do not count; only 401, 403 and 500 standing as whole numbers do.
    QTest::newRow("port holding 500") << "[HealthCheck] GET http://127.0.0.1:35009/health" << false;
    QTest::newRow("port 5000") << "listening on :5000" << false;
    QTest::newRow("build 1500") << "[Jenkins] Build #1500 queued" << false;
    QTest::newRow("version 2.401") << "[Velm] client 2.401" << false;
    QTest::newRow("4010 bytes") << "4010 bytes" << false;
    QTest::newRow("HTTP 500") << "[HealthCheck] HTTP 500" << true;
    QTest::newRow("401 in brackets") << "[Jira] WARNING: transitions failed (HTTP 401)." << true;
    QTest::newRow("403 at the end") << "denied: 403." << true;
    // Timeout and failed are matched in any case.
    QTest::newRow("timeout any case") << "[Jenkins] Timeout while polling" << true;
    QTest::newRow("failed lower case") << "push failed" << true;
    // Upper-case words in an ordinary line are not enough to get it listed.
    QTest::newRow("clean line") << "[Velm] Target Environment: DEV Zone" << false;
}

void TestWorkflowState::errorFilterMatchesWholeStatusCodes()
{
    QFETCH(QString, line);
    QFETCH(bool, listed);
    QCOMPARE(ConsoleLineRules::matchesErrorFilter(line), listed);
}

void TestWorkflowState::addPresetRefusesMissingFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("repo");
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("health");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << ""
                             << "q7lab/x"
                             << "a/x"
                             << ""
                             << "Enter a Preset Display Name.";
    QTest::newRow("no repo") << "X"
                             << ""
                             << "a/x"
                             << ""
                             << "Enter a Bitbucket Repo Slug.";
    // A slug that ends at its slash has a workspace but no repository name.
    QTest::newRow("workspace only") << "X"
                                    << "q7lab/"
                                    << "a/x"
                                    << ""
                                    << "The Bitbucket Repo Slug needs a repository name, as in q7lab/payment-api.";
    QTest::newRow("no job") << "X"
                            << "q7lab/x"
                            << ""
                            << ""
                            << "Enter a Jenkins Job Path.";
    // The health URL is optional (it is empty in the other rows), but when given it must be an
    // absolute http or https address.
    QTest::newRow("relative health URL") << "X"
                                         << "q7lab/x"
                                         << "a/x"
                                         << "api.example.com/health"
                                         << "The Health Check URL must be a full http:// or https:// address.";
    QTest::newRow("file health URL") << "X"
                                     << "q7lab/x"
                                     << "a/x"
                                     << "file:///etc/hosts"
                                     << "The Health Check URL must be a full http:// or https:// address.";
}

void TestWorkflowState::addPresetRefusesMissingFields()
{
    QFETCH(QString, name);
    QFETCH(QString, repo);
    QFETCH(QString, job);
    QFETCH(QString, health);
    QFETCH(QString, message);
    auto state = make();
    // addPreset() gives the dialog's state by reference; its fields are set through pointers to
    // NewPresetForm members.
    AddPresetState& dialog = state->addPreset();
    state->setShowAddPresetModal(true);
    dialog.setField(&NewPresetForm::name, name);
    dialog.setField(&NewPresetForm::repo, repo);
    dialog.setField(&NewPresetForm::job, job);
    dialog.setField(&NewPresetForm::health, health);
    // A refused save keeps the modal open, shows the message and leaves the two seeded presets
    // alone.
    QVERIFY(!state->savePreset());
    QVERIFY(state->showAddPresetModal());
    QCOMPARE(dialog.error(), message);
    QCOMPARE(m_settings->presets().size(), 2);
}

void TestWorkflowState::addPresetDefaultsRefAndSelectsIt()
{
    auto state = make();
    AddPresetState& dialog = state->addPreset();
    // A new dialog starts with the workspace prefix already in the repository slug and "master" as
    // the ref.
    QCOMPARE(dialog.form().repo, QStringLiteral("q7lab/"));
    QCOMPARE(dialog.form().ref, QStringLiteral("master"));
    state->setShowAddPresetModal(true);
    dialog.setField(&NewPresetForm::name, QStringLiteral("Payments"));
    dialog.setField(&NewPresetForm::repo, QStringLiteral("q7lab/payment-api"));
    dialog.setField(&NewPresetForm::job, QStringLiteral("payment/uat/payment-api"));
    // Clearing the ref tests the default: the saved preset still gets "master".
    dialog.setField(&NewPresetForm::ref, QString());
    QVERIFY(state->savePreset());

    QVERIFY(!state->showAddPresetModal());
    QVERIFY(dialog.error().isEmpty());
    QCOMPARE(m_settings->presets().size(), 3);
    const ProjectPreset saved = m_settings->presets().last();
    QCOMPARE(saved.defaultRef, QStringLiteral("master"));
    // The blank health field is saved as no URL at all.
    QCOMPARE(saved.healthCheckUrl, std::nullopt);
    // Saving selects the new preset, which fills the form as a preset choice would.
    QCOMPARE(state->selectedPresetId(), saved.id);
    QCOMPARE(state->text(Field::GitRef), QStringLiteral("master"));
    QCOMPARE(state->text(Field::CommitHash), QStringLiteral("master"));
    QCOMPARE(state->text(Field::ProjectName), QStringLiteral("Payments"));
    // The dialog keeps what was typed.
    QCOMPARE(dialog.form().name, QStringLiteral("Payments"));
    // The audit trail keeps the addition.
    QTRY_VERIFY(!NativeStorageService::shared().getAuditLogs().isEmpty());
    // QTRY_VERIFY above polls until the audit log has an entry, so the write need not have
    // finished when savePreset returned.
    const AuditLogRecord added = NativeStorageService::shared().getAuditLogs().first();
    QCOMPARE(added.eventType, QStringLiteral("PRESET_ADDED"));
    QCOMPARE(added.message, QStringLiteral("Preset \"Payments\" added (payment/uat/payment-api)."));
    // And the preset reached the configuration file.
    SettingsStore reloaded;
    // A second store, made after the save, reads the configuration again and must count three
    // presets.
    QCOMPARE(reloaded.presets().size(), 3);
}

void TestWorkflowState::currentRequestSnapshotsForm()
{
    m_settings->setOperatorName(QStringLiteral("ops"));
    auto state = make();
    state->setEnvironment(QStringLiteral("uat"));
    state->setEnvironment(QStringLiteral("prod")); // not an environment: ignored
    // Turning the probe off still leaves the health URL in the request; only the switch changes.
    state->setEnableHealthProbe(false);
    state->setText(Field::JiraIssueKey, QString());
    const DeploymentRequest request = state->currentRequest();
    QCOMPARE(request.environment, QStringLiteral("uat"));
    QCOMPARE(request.projectName, QStringLiteral("Project one"));
    QCOMPARE(request.repositorySlug, QStringLiteral("q7lab/repo-one"));
    QCOMPARE(request.jenkinsJobPath, QStringLiteral("folder/job-one"));
    QCOMPARE(request.gitRef, QStringLiteral("ref-one"));
    QCOMPARE(request.commitHash, QStringLiteral("ref-one"));
    QVERIFY(request.jiraIssueKey.isEmpty());
    QVERIFY(!request.enableHealthProbe);
    QCOMPARE(request.healthCheckUrl, QStringLiteral("https://one.example/health"));
    // The operator name set on the settings before make() is copied into the request.
    QCOMPARE(request.operatorName, QStringLiteral("ops"));
}

void TestWorkflowState::probeStatusTexts_data()
{
    QTest::addColumn<std::optional<int>>("code");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tone");
    // The 200 and 299 rows read OK in the Good tone; every other code and the error row use the
    // Bad tone.
    const int good = int(ProbeState::Tone::Good);
    const int bad = int(ProbeState::Tone::Bad);
    QTest::newRow("200") << std::optional<int>(200) << false << "200 OK" << good;
    QTest::newRow("299") << std::optional<int>(299) << false << "299 OK" << good;
    QTest::newRow("301") << std::optional<int>(301) << false << "301 Server Error" << bad;
    QTest::newRow("404") << std::optional<int>(404) << false << "404 Client Error" << bad;
    QTest::newRow("500") << std::optional<int>(500) << false << "500 Server Error" << bad;
    QTest::newRow("error") << std::optional<int>() << true << "ERROR" << bad;
    // No code and no error is the idle state: "Ready", in the neutral tone, with no latency text.
    QTest::newRow("ready") << std::optional<int>() << false << "Ready" << int(ProbeState::Tone::Neutral);
}

void TestWorkflowState::probeStatusTexts()
{
    QFETCH(std::optional<int>, code);
    QFETCH(bool, error);
    QFETCH(QString, text);
    QFETCH(int, tone);
    auto probe = make()->probe();
    LiveProbeResult result;
    result.statusCode = code;
    if (error)
        result.error = QStringLiteral("Connection refused");
    // Latency is set only when there is an answer or an error, to match the empty latency text
    // expected for the Ready row.
    if (code || error)
        result.latencyMs = 300;
    probe->presentProbeResult(result);
    QCOMPARE(probe->probeStatus().text, text);
    QCOMPARE(int(probe->probeStatus().tone), tone);
    QCOMPARE(probe->probeLatency().text, (code || error) ? QStringLiteral("300 ms") : QString());
}

void TestWorkflowState::newErrorClearsPreviousAnswer()
{
    auto probe = make()->probe();
    LiveProbeResult earlier;
    earlier.statusCode = 200;
    earlier.latencyMs = 42;
    earlier.body = QStringLiteral("{}");
    earlier.receivedBytes = 2;
    earlier.keptBytes = 2;
    // A successful answer is shown first, so the test can see the error replace every part of it.
    probe->presentProbeResult(earlier);
    QCOMPARE(probe->sizeText(), QStringLiteral("2 bytes"));

    // performLiveProbe turns the file URL down itself; awaitVoidTask waits for that to finish.
    QVERIFY(awaitVoidTask(probe->performLiveProbe(QStringLiteral("file:///etc/passwd"))));
    QCOMPARE(probe->probeError(), std::optional<QString>(QStringLiteral("Invalid URL format")));
    QVERIFY(!probe->probeStatusCode());
    QVERIFY(!probe->isProbing());
    QVERIFY(!probe->probeLatencyMs());
    QVERIFY(probe->probeLatency().text.isEmpty());
    QVERIFY(probe->probeResponseBody().isEmpty());
    QVERIFY(probe->sizeText().isEmpty());
    QCOMPARE(probe->probeStatus().text, QStringLiteral("ERROR"));
    // The payload pane shows the error text after a warning prefix instead of a body.
    QCOMPARE(probe->payloadText().text, QStringLiteral("⚠️ Connection Error: Invalid URL format"));
}

void TestWorkflowState::probeSizeCountsReplyBytes()
{
    auto probe = make()->probe();
    // A compact JSON reply shown re-indented: the size is the reply's, not the shown text's.
    LiveProbeResult json;
    json.statusCode = 200;
    // formatBody re-indents the 7-byte object, so the shown body grows past 7 characters.
    json.body = LiveProbe::formatBody(QByteArrayLiteral(R"({"a":1})"), 7, false);
    json.receivedBytes = 7;
    json.keptBytes = 7;
    probe->presentProbeResult(json);
    QVERIFY(probe->probeResponseBody().size() > 7);
    // The size text comes from receivedBytes, not from the shown body's length.
    QCOMPARE(probe->sizeText(), QStringLiteral("7 bytes"));

    LiveProbeResult cut;
    cut.statusCode = 200;
    cut.body = QString(10, QLatin1Char('x'));
    // 6 × 1024 × 1024 = 6291456 bytes received and 262144 kept; a truncated reply reports both
    // numbers.
    cut.receivedBytes = 6 * 1024 * 1024;
    cut.keptBytes = LiveProbe::KeptBodyBytes;
    cut.truncated = true;
    probe->presentProbeResult(cut);
    QCOMPARE(probe->sizeText(), QStringLiteral("showing 262144 of 6291456 bytes"));
}

void TestWorkflowState::changePreviewLists_data()
{
    QTest::addColumn<bool>("withCommits");
    QTest::addColumn<QString>("commitHash");
    QTest::addColumn<QStringList>("shortHashes");
    // With commits, the list is the loader's. Without them it is a single placeholder for the
    // commit field, whose short hash is the first 7 characters ("85fd35c") or the whole hash when
    // it is shorter ("85fd").
    QTest::newRow("commits") << true << "85fd35c0ab" << strings({"aaaaaaa", "bbbbbbb"});
    QTest::newRow("placeholder") << false << "85fd35c0ab" << strings({"85fd35c"});
    QTest::newRow("short hash kept whole") << false << "85fd" << strings({"85fd"});
}

void TestWorkflowState::changePreviewLists()
{
    QFETCH(bool, withCommits);
    QFETCH(QString, commitHash);
    QFETCH(QStringList, shortHashes);
    // The placeholder's author is the operator name set here.
    m_settings->setOperatorName(QStringLiteral("ops"));
    auto state = make();
    const auto preview = state->preview();
    preview->setCommitLoader(withCommits ? &twoCommits : &noCommitsSlowly);
    state->setText(Field::CommitHash, commitHash);

    // inspectChanges shows the preview and marks it loading before the loader's pause ends;
    // awaiting the task it returns finishes the load.
    auto task = state->inspectChanges();
    QVERIFY(preview->isShown());
    QVERIFY(preview->isLoading());
    QVERIFY(awaitVoidTask(std::move(task)));
    QVERIFY(!preview->isLoading());

    QStringList actual;
    for (const BitbucketCommit& commit : preview->commits())
        actual.append(commit.shortHash);
    QCOMPARE(actual, shortHashes);
    if (!withCommits) {
        const BitbucketCommit placeholder = preview->commits().first();
        QCOMPARE(placeholder.hash, commitHash);
        // The placeholder message names P1's ref, and the date field holds a readiness note
        // instead of a date.
        QCOMPARE(placeholder.message, QStringLiteral("Direct Git Reference: ref-one"));
        QCOMPARE(placeholder.author, QStringLiteral("ops"));
        QCOMPARE(placeholder.date, QStringLiteral("Ready for deployment"));
    }
}

void TestWorkflowState::changePreviewOutlivesDroppedScreen()
{
    auto state = make();
    state->preview()->setCommitLoader(&noCommitsSlowly);
    // The weak_ptr watches the preview without keeping it alive.
    std::weak_ptr<ChangePreviewState> weak = state->preview();
    // The load started here keeps the preview alive after state.reset() until the load completes;
    // then the preview expires.
    state->previewChanges();
    state.reset(); // the screen is rebuilt while the preview is in flight
    QVERIFY(!weak.expired());
    QTRY_VERIFY(weak.expired());
}

void TestWorkflowState::changePreviewShowsOnlyTheNewestRef()
{
    auto state = make();
    const auto preview = state->preview();
    preview->setCommitLoader(&commitOfRef);
    state->setText(Field::GitRef, QStringLiteral("slow"));
    auto older = state->inspectChanges();
    state->setText(Field::GitRef, QStringLiteral("fast"));
    // Both loads are in flight at once, and "fast" answers long before "slow".
    auto newer = state->inspectChanges();

    QVERIFY(awaitVoidTask(std::move(newer)));
    QCOMPARE(preview->commits().size(), 1);
    QCOMPARE(preview->commits().first().message, QStringLiteral("Tip of fast"));
    QVERIFY(!preview->isLoading());
    // The older ref answers last: its commits never replace the newer ref's.
    QVERIFY(awaitVoidTask(std::move(older)));
    // After the stale answer, the preview's target is still the newer ref and loading stays off.
    QCOMPARE(preview->target().gitRef, QStringLiteral("fast"));
    QCOMPARE(preview->commits().size(), 1);
    QCOMPARE(preview->commits().first().message, QStringLiteral("Tip of fast"));
    QVERIFY(!preview->isLoading());
}

void TestWorkflowState::changePreviewComparesWithWhatRuns_data()
{
    QTest::addColumn<TeamView::JobState>("answer");
    QTest::addColumn<QStringList>("shortHashes");
    QTest::addColumn<int>("baseline");
    QTest::addColumn<QString>("text");

    using Baseline = ChangePreviewState::Baseline;
    // fourCommits() is newest first, so index 2 is the "c2…" hash, the second oldest.
    const QString c2 = fourCommits().at(2).hash;
    // Builds a team-view answer with one deployment in the given environment (UAT by default)
    // whose last run is build 40, SUCCESS, version v1.0.2, at the given commit.
    auto runningThere = [](const QString& commit, const QString& environment = QStringLiteral("uat")) {
        TeamDeployment deployment;
        deployment.environment = environment;
        deployment.deployed = TeamDeployment::Run{40,     QStringLiteral("SUCCESS"),     QStringLiteral("v1.0.2"),
                                                  commit, QStringLiteral("Marek Novak"), QDateTime()};
        TeamView::JobState state;
        state.job = TeamDeployment::Job{true, 0, {deployment}};
        return state;
    };
    const QStringList all = strings({"c444444", "c333333", "c222222", "c111111"});
    // UAT runs c2, so c4 and c3 are newer and would reach it.
    QTest::newRow("two commits newer")
        << runningThere(c2) << strings({"c444444", "c333333"}) << int(Baseline::Newer)
        << "2 commits would reach UAT, which runs v1.0.2 (c222222), deployed by Marek Novak, build #40";
    // UAT runs the newest loaded commit: only that commit is listed, and nothing new would reach
    // it.
    QTest::newRow("already there")
        << runningThere(fourCommits().first().hash) << strings({"c444444"}) << int(Baseline::AlreadyThere)
        << "UAT runs this commit already (v1.0.2 (c444444), deployed by Marek Novak, build #40): nothing new would "
           "reach it";
    // A commit outside the four loaded ones: all four are shown, and the text warns that more may
    // reach UAT.
    QTest::newRow("older than the loaded commits")
        << runningThere(QStringLiteral("0123456789abcdef0123456789abcdef01234567")) << all
        << int(Baseline::NotAmongLoaded)
        << "UAT runs v1.0.2 (0123456), deployed by Marek Novak, build #40, which is not among the 4 newest commits of "
           "ref-one: more may reach it";
    // A successful run in dev does not count for UAT, so every loaded commit counts as new there.
    QTest::newRow("only on another environment")
        << runningThere(c2, QStringLiteral("dev")) << all << int(Baseline::NeverDeployed)
        << "Jenkins shows no successful deployment to UAT: every commit would be new there";
    TeamView::JobState failed;
    // A failed read keeps every commit and names the HTTP status in the text.
    failed.error = ServiceError::httpStatus(404, QStringLiteral("Not Found"));
    QTest::newRow("read failed") << failed << all << int(Baseline::Unknown)
                                 << "Could not read what UAT runs now (HTTP 404 Not Found): the commits of ref-one are "
                                    "shown";
}

// The preview shows the commits that would reach the target environment: those newer than the
// commit its last successful build checked out.
void TestWorkflowState::changePreviewComparesWithWhatRuns()
{
    QFETCH(TeamView::JobState, answer);
    QFETCH(QStringList, shortHashes);
    QFETCH(int, baseline);
    QFETCH(QString, text);
    auto state = make();
    state->setEnvironment(QStringLiteral("uat"));
    const auto preview = state->preview();
    preview->setCommitLoader(&fourCommitsOfRef);
    preview->setDeployedLoader(&fakeTeamView);
    // The fake loader reads teamAnswer and records teamAsked; both are set before inspectChanges
    // runs.
    teamAnswer = answer;
    teamAsked = {};

    QVERIFY(awaitVoidTask(state->inspectChanges()));
    // The job asked about is taken from the form, which shows P1's job and repository.
    QCOMPARE(teamAsked.jobPath, QStringLiteral("folder/job-one"));
    QCOMPARE(teamAsked.repositorySlug, QStringLiteral("q7lab/repo-one"));
    QStringList actual;
    for (const BitbucketCommit& commit : preview->commits())
        actual.append(commit.shortHash);
    QCOMPARE(actual, shortHashes);
    QCOMPARE(int(preview->baseline()), baseline);
    QCOMPARE(preview->baselineText(), text);
}

namespace {

// A successful UAT run of master, id 12, at a full 40-character commit, for the given job.
DeploymentRecord pastRun(const QString& jobPath)
{
    DeploymentRecord r;
    r.id = 12;
    r.environment = QStringLiteral("uat");
    r.projectName = QStringLiteral("Checkout API");
    r.repositorySlug = QStringLiteral("q7lab/checkout");
    r.gitRef = QStringLiteral("master");
    r.commitHash = QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01");
    r.jenkinsJobPath = jobPath;
    r.status = QStringLiteral("SUCCESS");
    r.triggeredBy = QStringLiteral("ops");
    return r;
}

} // namespace

void TestWorkflowState::rollbackReplacesTheWholeTarget_data()
{
    QTest::addColumn<QString>("jobPath");
    QTest::addColumn<QString>("presetId");
    QTest::addColumn<QString>("healthUrl");
    // The preset owning the record's job supplies only the health address; P2 has none, and a job
    // no preset owns gets no preset at all.
    QTest::newRow("job of a preset with a health address") << "folder/job-one"
                                                           << "P1"
                                                           << "https://one.example/health";
    QTest::newRow("job of a preset without one") << "folder/job-two"
                                                 << "P2"
                                                 << "";
    QTest::newRow("job no preset owns") << "elsewhere/job"
                                        << ""
                                        << "";
}

// A rollback fills the form with the record's target alone: its environment, its ref by name
// with the commit it built pinned (that commit is what Jenkins builds), and empty fields where
// the record names nothing (not the first preset's issue or health address).
void TestWorkflowState::rollbackReplacesTheWholeTarget()
{
    QFETCH(QString, jobPath);
    QFETCH(QString, presetId);
    QFETCH(QString, healthUrl);
    auto state = make(WorkflowTarget::forRollback(pastRun(jobPath)));
    QCOMPARE(state->environment(), QStringLiteral("uat"));
    QCOMPARE(state->text(Field::ProjectName), QStringLiteral("Checkout API"));
    QCOMPARE(state->text(Field::RepositorySlug), QStringLiteral("q7lab/checkout"));
    QCOMPARE(state->text(Field::JenkinsJobPath), jobPath);
    QCOMPARE(state->text(Field::GitRef), QStringLiteral("master"));
    QCOMPARE(state->text(Field::CommitHash), QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01"));
    // deployCommit marks the pinned commit, rather than the ref, as what the request builds.
    QVERIFY(state->currentRequest().deployCommit);
    QCOMPARE(state->text(Field::JiraIssueKey), QString());
    QCOMPARE(state->text(Field::HealthCheckUrl), healthUrl);
    QCOMPARE(state->selectedPresetId(), presetId);
    QVERIFY(state->rollback());
    // The pending rollback keeps the record's id.
    QCOMPARE(state->rollback()->deploymentId, 12);
}

void TestWorkflowState::rollbackBannerLastsUntilTheTargetIsEdited_data()
{
    // Each number picks one edit in the switch below; 0 to 2 keep the banner and 3 to 8 drop it.
    QTest::addColumn<int>("edit");
    QTest::addColumn<bool>("kept");
    QTest::newRow("health address") << 0 << true;
    QTest::newRow("health probe switch") << 1 << true;
    QTest::newRow("same environment again") << 2 << true;
    QTest::newRow("git ref") << 3 << false;
    QTest::newRow("jira key") << 4 << false;
    QTest::newRow("environment") << 5 << false;
    QTest::newRow("preset") << 6 << false;
    QTest::newRow("recent target") << 7 << false;
    QTest::newRow("another hand-off") << 8 << false;
}

void TestWorkflowState::rollbackBannerLastsUntilTheTargetIsEdited()
{
    QFETCH(int, edit);
    QFETCH(bool, kept);
    const DeploymentRecord record = pastRun(QStringLiteral("folder/job-one"));
    auto state = make(WorkflowTarget::forRollback(record));
    // The request's rollback note is the description RollbackOrigin gives for this record.
    QCOMPARE(state->currentRequest().rollbackNote, RollbackOrigin::of(record).description());
    QSignalSpy form(state.get(), &WorkflowState::formChanged);
    switch (edit) {
    case 0: state->setText(Field::HealthCheckUrl, QStringLiteral("https://x.example/health")); break;
    case 1: state->setEnableHealthProbe(false); break;
    case 2: state->setEnvironment(QStringLiteral("uat")); break;
    case 3: state->setText(Field::GitRef, QStringLiteral("main")); break;
    case 4: state->setText(Field::JiraIssueKey, QStringLiteral("CHK-1")); break;
    case 5: state->setEnvironment(QStringLiteral("dev")); break;
    case 6: state->setSelectedPresetId(QStringLiteral("P2")); break;
    case 7: state->chooseRecentTarget(WorkflowState::sampleRecentTargets().first()); break;
    // A hand-off carrying only a Jira key, unrelated to the rollback, ends it too.
    case 8: state->setInitialTarget(WorkflowTarget{QStringLiteral("K-1"), {}, {}, {}, {}}); break;
    }
    QCOMPARE(state->rollback().has_value(), kept);
    // The note in the request goes together with the banner.
    QCOMPARE(state->currentRequest().rollbackNote.isEmpty(), !kept);
    if (!kept)
        QVERIFY(!form.isEmpty()); // the screen hears of it and drops the banner
}

// Executing is the only way a rollback starts; the run repeats the banner's words in its record,
// and the form is an ordinary one afterwards.
void TestWorkflowState::rolledBackRunCarriesTheBannerWords()
{
    const DeploymentRecord record = pastRun(QStringLiteral("folder/job-one"));
    const QString words = RollbackOrigin::of(record).description();
    auto state = make(WorkflowTarget::forRollback(record));
    QVERIFY(!m_pipeline->isDeploying());
    // The spy is attached before execute, so the finished signal cannot be missed.
    QSignalSpy finished(m_pipeline.get(), &DeploymentPipeline::runFinished);
    QVERIFY(state->execute());
    // Executing consumes the pending rollback at once, while the run is still going.
    QVERIFY(!state->rollback());
    QVERIFY(m_pipeline->runningRequest());
    QCOMPARE(m_pipeline->runningRequest()->rollbackNote, words);
    // The ref keeps its name; the commit it built is what Jenkins is asked to build again.
    QCOMPARE(m_pipeline->runningRequest()->gitRef, QStringLiteral("master"));
    QCOMPARE(m_pipeline->runningRequest()->commitHash, record.commitHash.value());
    QVERIFY(m_pipeline->runningRequest()->deployCommit);
    QVERIFY(finished.wait(30000)); // nothing is configured here: the run fails at its trigger
    // The trigger is dispatched with the commit, not with the ref's name.
    QVERIFY2(state->logs().contains(QStringLiteral("[Jenkins] Dispatching build with Ref=") +
                                    record.commitHash.value() + QStringLiteral("...")),
             qPrintable(state->logs().join(QLatin1Char('\n'))));
    // The record may be written after runFinished, so QTRY polls for it.
    QTRY_VERIFY(!NativeStorageService::shared().getDeployments().isEmpty());
    const DeploymentRecord recorded = NativeStorageService::shared().getDeployments().first();
    QCOMPARE(recorded.environment, QStringLiteral("uat"));
    QCOMPARE(recorded.gitRef, QStringLiteral("master"));
    QCOMPARE(recorded.commitHash, record.commitHash);
    // The run's saved log holds the banner words as one console line with its prefix.
    QVERIFY2(recorded.logs.value_or(QString()).split(QLatin1Char('\n')).contains(QStringLiteral("[Velm] ") + words),
             qPrintable(recorded.logs.value_or(QString())));
    // After the run the form no longer carries a rollback note.
    QCOMPARE(state->currentRequest().rollbackNote, QString());
}

// A record another tool wrote for a zone the form does not offer never runs in the zone the form
// happened to show: execute refuses until DEV or UAT is chosen, even the one already shown.
void TestWorkflowState::rollbackToAZoneTheFormLacksWaitsForAChoice()
{
    DeploymentRecord record = pastRun(QStringLiteral("folder/job-one"));
    record.environment = QStringLiteral("prod");
    auto state = make(WorkflowTarget::forRollback(record));
    // "prod" is not one of the form's environments, so the form keeps showing its default "dev".
    QCOMPARE(state->environment(), QStringLiteral("dev"));
    QVERIFY(state->rollbackNeedsEnvironment());
    QVERIFY(!state->execute());
    QVERIFY(!m_pipeline->isDeploying());

    QSignalSpy form(state.get(), &WorkflowState::formChanged);
    state->setEnvironment(QStringLiteral("dev"));
    // Choosing dev, even though it is already shown, counts as the choice and emits formChanged
    // exactly once.
    QCOMPARE(form.size(), 1);
    QVERIFY(!state->rollback());
    QVERIFY(!state->rollbackNeedsEnvironment());
    QCOMPARE(state->text(Field::CommitHash), record.commitHash.value()); // the target itself stays
    QCOMPARE(state->text(Field::GitRef), QStringLiteral("master"));
}

QTEST_MAIN(TestWorkflowState)
#include "tst_workflowstate.moc"
