#include "../connectors/SandboxFixture.h"
#include "BrowserTestMain.h"

#include "browsers/jenkins/JenkinsConsoleDialog.h"
#include "browsers/jenkins/JenkinsConsoleState.h"
#include "browsers/jenkins/JenkinsState.h"
#include "browsers/jenkins/JenkinsView.h"
#include "connectors/HttpClient.h"
#include "connectors/NativeJenkinsService.h"
#include "platform/Waits.h"
#include "ui/ConsoleView.h"
#include "ui/Theme.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

const QString HrApp = QStringLiteral("tavro/tavrobank-api-hr-app");
const QString ReleaseTrain = QStringLiteral("tools/release-train");

JenkinsItem job(const QString& path)
{
    JenkinsItem item;
    item.name = path.section(QLatin1Char('/'), -1);
    item.path = path;
    return item;
}

QStringList consoleLines(const JenkinsConsoleState& state)
{
    QStringList lines;
    const ConsoleModel* model = state.lines();
    for (int row = 0; row < model->rowCount(); ++row)
        lines << model->index(row).data().toString();
    return lines;
}

bool settled(const JenkinsConsoleState& state)
{
    using Phase = JenkinsConsoleState::Phase;
    return state.phase() == Phase::Finished || state.phase() == Phase::Failed || state.phase() == Phase::NoBuilds;
}

} // namespace

class TestJenkinsConsole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareTestEnvironment();
        Theme::apply(*qApp);
    }
    void init() { m_fixture.setUp(); }
    void cleanup()
    {
        Waits::setTimeoutScaleForTests(1.0);
        Waits::setScaleForTests(0.01);
        m_fixture.tearDown();
    }

    void finishedBuildShowsItsWholeLog();
    void jobWithoutBuildsAsksForNoLog();
    void failedReadSaysWhyInOneLine_data();
    void failedReadSaysWhyInOneLine();
    void hugeLogKeepsOnlyItsEnd();
    void runningBuildIsFollowedWithoutLossOrRepeat();
    void closingStopsTheReading();
    void dialogFollowsUnlessScrolledUp();

private:
    SandboxFixture m_fixture;
};

void TestJenkinsConsole::finishedBuildShowsItsWholeLog()
{
    auto state = JenkinsConsoleState::create();
    QAbstractItemModelTester tester(state->lines(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    state->openConsole(job(HrApp));
    QCOMPARE(state->placeholderText(), QStringLiteral("Loading console output from Jenkins..."));
    QTRY_VERIFY(settled(*state));
    QCOMPARE(state->phase(), JenkinsConsoleState::Phase::Finished);
    QCOMPARE(state->buildNumber(), std::optional<qint64>(42)); // the newest build
    const QStringList lines = consoleLines(*state);
    QCOMPARE(lines.first(), QStringLiteral("Started by remote host 127.0.0.1"));
    QCOMPARE(lines.last(), QStringLiteral("Finished: SUCCESS"));
    QVERIFY(!state->isCut());
    for (const QString& line : lines)
        QVERIFY2(!line.contains(QLatin1Char('\r')), qPrintable(line));
    QVERIFY(state->fullLogUrl().endsWith(QLatin1String("/job/tavro/job/tavrobank-api-hr-app/42/consoleText")));
}

void TestJenkinsConsole::jobWithoutBuildsAsksForNoLog()
{
    m_fixture.sandbox().clearRequests();
    auto state = JenkinsConsoleState::create();
    state->openConsole(job(QStringLiteral("tools/cleanup")));
    QTRY_VERIFY(settled(*state));
    QCOMPARE(state->phase(), JenkinsConsoleState::Phase::NoBuilds);
    QCOMPARE(state->placeholderText(), QStringLiteral("No logs available or build has not produced output yet."));
    QCOMPARE(m_fixture.paths(), QStringList{QStringLiteral("/jenkins/job/tools/job/cleanup/api/json")});
}

void TestJenkinsConsole::failedReadSaysWhyInOneLine_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("404") << 404 << QStringLiteral("Could not read the log of build #42: HTTP 404 Not Found");
    QTest::newRow("401") << 401 << QStringLiteral("Could not read the log of build #42: HTTP 401 Unauthorized");
    QTest::newRow("500") << 500 << QStringLiteral("Could not read the log of build #42: HTTP 500");
}

// The server's HTML error page is never shown as if it were the log.
void TestJenkinsConsole::failedReadSaysWhyInOneLine()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Status;
    fault.status = status;
    m_fixture.sandbox().setFault(QStringLiteral("/progressiveText$"), fault);
    auto state = JenkinsConsoleState::create();
    state->openConsole(job(HrApp));
    QTRY_VERIFY(settled(*state));
    QCOMPARE(state->phase(), JenkinsConsoleState::Phase::Failed);
    QVERIFY2(state->failureText().startsWith(text), qPrintable(state->failureText()));
    QCOMPARE(state->placeholderText(), state->failureText());
    QVERIFY(!state->failureText().contains(QLatin1Char('\n')));
    QVERIFY(!state->failureText().contains(QLatin1String("<h")));
    QCOMPARE(state->lines()->rowCount(), 0);
}

// A 200 MB log streams through without being held: only its last few megabytes are kept, and
// the read reports its progress while it streams, so the window keeps turning.
void TestJenkinsConsole::hugeLogKeepsOnlyItsEnd()
{
    constexpr qint64 size = 200LL * 1024 * 1024;
    m_fixture.sandbox().setBuildConsoleSize(size);
    auto state = JenkinsConsoleState::create();
    QList<qint64> progress;
    connect(state.get(), &JenkinsConsoleState::changed, this, [&] {
        if (state->phase() == JenkinsConsoleState::Phase::Reading && state->streamedBytes() > 0)
            progress << state->streamedBytes();
    });
    state->openConsole(job(HrApp));
    QTRY_VERIFY_WITH_TIMEOUT(settled(*state), 120000);
    QCOMPARE(state->phase(), JenkinsConsoleState::Phase::Finished);
    QVERIFY(state->logBytes() >= size);
    QVERIFY(state->isCut());
    QVERIFY(state->lines()->characterCount() <= JenkinsConsoleState::KeptCharacters);
    QVERIFY(state->lines()->characterCount() > JenkinsConsoleState::KeptCharacters / 2);
    const QStringList lines = consoleLines(*state);
    QVERIFY(lines.first().startsWith(QChar(0x2026))); // begins inside a longer line
    QCOMPARE(lines.last(), QStringLiteral("Finished: SUCCESS"));
    QVERIFY2(lines.at(lines.size() - 2).startsWith(QStringLiteral("[publish] 2097152/2097152 ")),
             qPrintable(lines.at(lines.size() - 2)));
    QVERIFY2(progress.size() >= 10, qPrintable(QString::number(progress.size())));
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
}

// The release train writes 300 lines over its run; its console, opened while it runs, ends up
// with exactly the finished log, line for line, read over several answers.
void TestJenkinsConsole::runningBuildIsFollowedWithoutLossOrRepeat()
{
    Waits::setScaleForTests(0.05); // the log is read again every 100 ms
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setQuietPeriod(10ms);
    sandbox.setJobBuildDuration(ReleaseTrain, 2500ms);
    sandbox.setJobConsoleLines(ReleaseTrain, 300);
    QVERIFY(awaitTask(NativeJenkinsService::shared().triggerBuild(
                          ReleaseTrain, {{QStringLiteral("RELEASE_VERSION"), QStringLiteral("2.5.0")}}))
                ->queued);
    QTRY_VERIFY(awaitTask(NativeJenkinsService::shared().getJobDetails(ReleaseTrain))->value().recentBuilds.first() ==
                9);

    auto state = JenkinsConsoleState::create();
    bool followed = false;
    connect(state.get(), &JenkinsConsoleState::changed, this,
            [&] { followed = followed || state->phase() == JenkinsConsoleState::Phase::Following; });
    state->openConsole(job(ReleaseTrain));
    QTRY_VERIFY_WITH_TIMEOUT(settled(*state), 20000);
    QCOMPARE(state->phase(), JenkinsConsoleState::Phase::Finished);
    QVERIFY(followed);
    QCOMPARE(state->buildNumber(), std::optional<qint64>(9));

    const auto whole = awaitTask(NativeJenkinsService::shared().getBuildConsole(ReleaseTrain, 9));
    QStringList expected = whole->text.split(QLatin1Char('\n'));
    expected.removeLast(); // the text ends with a line break
    QCOMPARE(expected.size(), 3 + 4 + 300 + 1);
    QCOMPARE(consoleLines(*state), expected);

    // Each read started where the one before ended.
    QList<qint64> starts;
    for (const SandboxRequest& request : sandbox.requestsMatching(QStringLiteral("/9/logText/progressiveText$")))
        starts << QUrlQuery(request.query).queryItemValue(QStringLiteral("start")).toLongLong();
    QVERIFY2(starts.size() >= 3, qPrintable(QString::number(starts.size())));
    QCOMPARE(starts.first(), 0);
    QVERIFY(std::is_sorted(starts.cbegin(), starts.cend()));
}

void TestJenkinsConsole::closingStopsTheReading()
{
    Waits::setScaleForTests(0.05);
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setQuietPeriod(10ms);
    sandbox.setJobBuildDuration(ReleaseTrain, 60s);
    QVERIFY(awaitTask(NativeJenkinsService::shared().triggerBuild(ReleaseTrain, {{QStringLiteral("A"), {}}}))->queued);
    QTRY_VERIFY(awaitTask(NativeJenkinsService::shared().getJobDetails(ReleaseTrain))->value().recentBuilds.first() ==
                9);
    auto state = JenkinsConsoleState::create();
    state->openConsole(job(ReleaseTrain));
    QTRY_COMPARE(state->phase(), JenkinsConsoleState::Phase::Following);
    state->close();
    QCOMPARE(state->phase(), JenkinsConsoleState::Phase::Closed);
    QCOMPARE(state->lines()->rowCount(), 0);
    // The reading wakes from its wait and ends: nothing holds the state any more.
    std::weak_ptr<JenkinsConsoleState> weak = state;
    state.reset();
    QTRY_VERIFY(weak.expired());
}

void TestJenkinsConsole::dialogFollowsUnlessScrolledUp()
{
    Waits::setScaleForTests(0.05);
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setQuietPeriod(10ms);
    sandbox.setJobBuildDuration(ReleaseTrain, 4s);
    sandbox.setJobConsoleLines(ReleaseTrain, 400);
    QVERIFY(awaitTask(NativeJenkinsService::shared().triggerBuild(ReleaseTrain, {{QStringLiteral("A"), {}}}))->queued);
    QTRY_VERIFY(awaitTask(NativeJenkinsService::shared().getJobDetails(ReleaseTrain))->value().recentBuilds.first() ==
                9);
    JenkinsView view(JenkinsState::create(), {}, {});
    view.show();
    view.state()->openConsole(job(ReleaseTrain));
    QTRY_VERIFY(view.consoleDialog());
    JenkinsConsoleDialog* dialog = view.consoleDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Live Console: release-train"));
    ConsoleView* console = dialog->consoleView();
    QScrollBar* bar = console->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 200);
    QTRY_COMPARE(bar->value(), bar->maximum()); // following the newest line
    QVERIFY(dialog->statusLabel()->text().contains(QStringLiteral("following its log live")));

    bar->setValue(bar->maximum() / 3); // the operator scrolls up
    const int kept = bar->value();
    const int rows = console->model()->rowCount();
    QTRY_VERIFY(console->model()->rowCount() > rows + 20);
    QCOMPARE(bar->value(), kept);
    QVERIFY(!console->followsNewest());

    bar->setValue(bar->maximum()); // and back down: following again
    QTRY_VERIFY_WITH_TIMEOUT(view.state()->console()->phase() == JenkinsConsoleState::Phase::Finished, 20000);
    QTRY_COMPARE(bar->value(), bar->maximum());
    QCOMPARE(console->model()->index(console->model()->rowCount() - 1, 0).data().toString(),
             QStringLiteral("Finished: SUCCESS"));
}

BROWSER_TEST_MAIN(TestJenkinsConsole, QApplication)
#include "tst_jenkinsconsole.moc"
