/*
 * Qt Test cases for JenkinsConsoleState and its dialog against the sandboxed Jenkins: opening a
 * console finds a job's newest build, reads its log through progressiveText and fills the
 * ConsoleModel. The state moves through Reading and Following to Finished, Failed or NoBuilds, or
 * to Closed when closed. The tests cover whole and huge logs, where only the last KeptCharacters
 * are kept, a running build followed chunk by chunk, failure texts and advice, worker-thread line
 * building, stopping on close, and scrolling to the newest line. Several tests shrink the Waits
 * scales and start sandbox builds; cleanup puts the scales back before tearing the sandbox down.
 */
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
#include <QMutex>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

const QString HrApp = QStringLiteral("tavro/tavrobank-api-hr-app");
const QString ReleaseTrain = QStringLiteral("tools/release-train");

// A job row with only path and name set; the name is the last path segment.
JenkinsItem job(const QString& path)
{
    JenkinsItem item;
    item.name = path.section(QLatin1Char('/'), -1);
    item.path = path;
    return item;
}

// Reads the display text of every row of the state's lines model, in order.
QStringList consoleLines(const JenkinsConsoleState& state)
{
    QStringList lines;
    const ConsoleModel* model = state.lines();
    for (int row = 0; row < model->rowCount(); ++row)
        lines << model->index(row).data().toString();
    return lines;
}

// True once the console reached an end phase; Closed is not among them, so these waits end only
// when reading ends on its own.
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
    // Before each test: unexpected warnings fail it, and the sandbox starts fresh.
    void init()
    {
        failOnUnexpectedWarnings();
        m_fixture.setUp();
    }
    // Restores the timeout scale to 1.0 and the wait scale to 0.01, which several tests raise to
    // 0.05, before tearing down the sandbox.
    void cleanup()
    {
        Waits::setTimeoutScaleForTests(1.0);
        Waits::setScaleForTests(0.01);
        m_fixture.tearDown();
    }

    void finishedBuildShowsItsWholeLog();
    void jobWithoutBuildsAsksForNoLog();
    void failedReadSaysWhyOnce_data();
    void failedReadSaysWhyOnce();
    void hugeLogShowsOnlyItsEnd_data();
    void hugeLogShowsOnlyItsEnd();
    void linesAreMadeOffTheMainThread();
    void runningBuildIsFollowedWithoutLossOrRepeat_data();
    void runningBuildIsFollowedWithoutLossOrRepeat();
    void closingStopsTheReading();
    void dialogFollowsUnlessScrolledUp();

private:
    // Sandbox fixture, valid between init() and cleanup().
    SandboxFixture m_fixture;
};

// The model tester checks every model change the console makes; the placeholder shows at once,
// then newest build 42's log arrives whole, with carriage returns stripped and a full-log link
// built from the nested job path.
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

// A job without builds ends in NoBuilds after only its api/json request: no log request is made.
void TestJenkinsConsole::jobWithoutBuildsAsksForNoLog()
{
    // Clears requests so the path list holds only this test's requests.
    m_fixture.sandbox().clearRequests();
    auto state = JenkinsConsoleState::create();
    state->openConsole(job(QStringLiteral("tools/cleanup")));
    QTRY_VERIFY(settled(*state));
    QCOMPARE(state->phase(), JenkinsConsoleState::Phase::NoBuilds);
    QCOMPARE(state->placeholderText(), QStringLiteral("No logs available or build has not produced output yet."));
    QCOMPARE(m_fixture.paths(), QStringList{QStringLiteral("/jenkins/job/tools/job/cleanup/api/json")});
}

// Each row: the URL pattern to fail, the fault kind as an int, the HTTP status (0 for connection
// faults), the message prefix, the connector's detail and the advice. Status faults give an exact
// text, such as the 404 row's prefix, HTTP 404 Not Found, a dash and the missing-log advice; reset
// and stall rows fix only prefix and advice.
void TestJenkinsConsole::failedReadSaysWhyOnce_data()
{
    QTest::addColumn<QString>("failing"); // the requests that fail
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("detail"); // what the connector says; empty: how the connection failed
    QTest::addColumn<QString>("advice");
    const QString log = QStringLiteral("/progressiveText$");
    const QString read = QStringLiteral("Could not read the log of build #42: ");
    const int status = int(SandboxFault::Kind::Status);
    const QString address = QStringLiteral("check the Jenkins server address in Settings and the network connection");
    QTest::newRow("404") << log << status << 404 << read << QStringLiteral("HTTP 404 Not Found")
                         << QStringLiteral("the build or its log no longer exists on Jenkins");
    QTest::newRow("401") << log << status << 401 << read << QStringLiteral("HTTP 401 Unauthorized")
                         << QStringLiteral("check the Jenkins user name and API token in Settings");
    QTest::newRow("500") << log << status << 500 << read << QStringLiteral("HTTP 500 Internal Server Error")
                         << QStringLiteral("Jenkins is having trouble; try again in a moment");
    QTest::newRow("connection reset") << log << int(SandboxFault::Kind::Reset) << 0 << read << QString() << address;
    QTest::newRow("no answer") << log << int(SandboxFault::Kind::Stall) << 0 << read << QString() << address;
    // Failing the job's own api/json stops before any build is known, so the prefix speaks of the
    // job's builds.
    QTest::newRow("job gone") << QStringLiteral("/tavrobank-api-hr-app/api/json$") << status << 404
                              << QStringLiteral("Could not find the job's builds: ")
                              << QStringLiteral("HTTP 404 Not Found")
                              << QStringLiteral("the job no longer exists on Jenkins");
}

// A log that cannot be read says why in the one red line above the log, never as if it were the
// log, and with advice that fits: the server had just answered, so a 404 means what was asked for
// is gone, and only a failed connection points at the server's address.
void TestJenkinsConsole::failedReadSaysWhyOnce()
{
    QFETCH(QString, failing);
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, what);
    QFETCH(QString, detail);
    QFETCH(QString, advice);
    // Lets the stalled request time out within the test.
    Waits::setTimeoutScaleForTests(0.002); // 300 s to 0.6 s
    SandboxFault fault;
    fault.kind = SandboxFault::Kind(kind);
    fault.status = status;
    m_fixture.sandbox().setFault(failing, fault);
    auto state = JenkinsConsoleState::create();
    JenkinsConsoleDialog dialog(state, nullptr);
    state->openConsole(job(HrApp));
    QTRY_VERIFY(settled(*state));
    QCOMPARE(state->phase(), JenkinsConsoleState::Phase::Failed);
    const QString text = state->failureText();
    const QString dash = QStringLiteral(" — ");
    // With a detail the text is exact; without one the middle comes from the connection error, so
    // only its ends are checked, plus that it is not empty and names no HTTP status.
    if (!detail.isEmpty()) {
        QCOMPARE(text, what + detail + dash + advice);
    } else {
        QVERIFY2(text.startsWith(what) && text.endsWith(dash + advice), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("HTTP")), qPrintable(text));
        QVERIFY(text.size() > what.size() + dash.size() + advice.size());
    }
    // Nothing goes to the placeholder or into the log lines.
    QCOMPARE(state->placeholderText(), QString());
    QCOMPARE(state->lines()->rowCount(), 0);

    QCOMPARE(dialog.statusLabel()->text(), text);
    QCOMPARE(dialog.statusLabel()->property("tone").toString(), QStringLiteral("danger"));
    // Exactly one label in the dialog, the status label, carries the failure prefix.
    int shown = 0;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        shown += label->text().contains(what) ? 1 : 0;
    QCOMPARE(shown, 1);
    QVERIFY(!dialog.placeholderLabel()->text().contains(what));
}

// Crosses the two log shapes, many lines or one 30 MB line, with whether the sandbox supports
// reading only the tail.
void TestJenkinsConsole::hugeLogShowsOnlyItsEnd_data()
{
    QTest::addColumn<bool>("singleLine");
    QTest::addColumn<bool>("tailSupported");
    QTest::newRow("200 MB of lines") << false << true;
    QTest::newRow("200 MB of lines, older Jenkins") << false << false;
    QTest::newRow("30 MB on one line") << true << true;
    QTest::newRow("30 MB on one line, older Jenkins") << true << false;
}

// Only the end of a huge finished log is read where Jenkins sends it alone (one request for its
// last KeptCharacters bytes); an older Jenkins streams it all, of which only the end is kept. Either
// way the lines model receives that end once, already cut to size: nothing is trimmed after it
// arrived.
void TestJenkinsConsole::hugeLogShowsOnlyItsEnd()
{
    QFETCH(bool, singleLine);
    QFETCH(bool, tailSupported);
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setConsoleTailSupported(tailSupported);
    // 200 MiB for the many-line log; the single-line case replaces it with its own size.
    qint64 size = 200LL * 1024 * 1024;
    if (singleLine) {
        // A 14-byte fragment, the é taking two UTF-8 bytes, repeated to about 30 MiB and ended by
        // one line break.
        const QByteArray line = QByteArray("{\"key\":\"vé\"},").repeated(30 * 1024 * 1024 / 14) + "\n";
        sandbox.setBuildConsole(line);
        size = line.size();
    } else {
        sandbox.setBuildConsoleSize(size);
    }
    auto state = JenkinsConsoleState::create();
    QList<qint64> progress;
    // Records streamedBytes while Reading, to check that an older Jenkins reports growing
    // progress.
    connect(state.get(), &JenkinsConsoleState::changed, this, [&] {
        if (state->phase() == JenkinsConsoleState::Phase::Reading && state->streamedBytes() > 0)
            progress << state->streamedBytes();
    });
    QSignalSpy inserted(state->lines(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(state->lines(), &QAbstractItemModel::rowsRemoved);
    state->openConsole(job(HrApp));
    // Allows two minutes, since the older-Jenkins rows stream the whole log.
    QTRY_VERIFY_WITH_TIMEOUT(settled(*state), 120000);
    QCOMPARE(state->phase(), JenkinsConsoleState::Phase::Finished);
    QVERIFY(state->logBytes() >= size);
    QVERIFY(state->isCut());

    QStringList starts;
    for (const SandboxRequest& request : sandbox.requestsMatching(QStringLiteral("/logText/progressiveText$")))
        starts << QUrlQuery(request.query).queryItemValue(QStringLiteral("start"));
    // Exactly one log request, asking for the last KeptCharacters; the older-Jenkins rows stream
    // the whole log in answer to that same request.
    QCOMPARE(starts, QStringList{QString::number(-JenkinsConsoleState::KeptCharacters)});
    // One insertion and no removal: the kept end was cut before it reached the model.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(removed.size(), 0);
    QVERIFY(state->lines()->characterCount() <= JenkinsConsoleState::KeptCharacters);

    const QStringList lines = consoleLines(*state);
    if (singleLine) {
        // The end of one line: cut to a readable length, marked as the end of a longer one.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QChar(0x2026)));
        // The ellipsis plus MaxLineLength kept characters.
        QCOMPARE(lines.first().size(), ConsoleModel::MaxLineLength + 1);
        return;
    }
    // More than half of the allowance is filled, so the cut did not discard far more than needed.
    QVERIFY(state->lines()->characterCount() > JenkinsConsoleState::KeptCharacters / 2);
    QCOMPARE(lines.last(), QStringLiteral("Finished: SUCCESS"));
    QVERIFY2(lines.at(lines.size() - 2).startsWith(QStringLiteral("[publish] 2097152/2097152 ")),
             qPrintable(lines.at(lines.size() - 2)));
    if (tailSupported) {
        // Jenkins begins the tail at a line start: the first line is whole.
        QVERIFY2(lines.first().startsWith(QStringLiteral("[publish] ")), qPrintable(lines.first().left(80)));
    } else {
        // The whole log streamed through, reporting its progress; the kept end begins inside a line.
        QVERIFY(lines.first().startsWith(QChar(0x2026)));
        // At least ten progress reports, never going backwards.
        QVERIFY2(progress.size() >= 10, qPrintable(QString::number(progress.size())));
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    }
}

// The lines are split, cut and classified on a worker thread, never on the thread of the window.
void TestJenkinsConsole::linesAreMadeOffTheMainThread()
{
    // Shared with the classifier lambda, which runs on the worker thread; the mutex guards the
    // list between it and this thread.
    struct Threads
    {
        QMutex mutex;
        QList<QThread*> seen;
    };
    auto threads = std::make_shared<Threads>();
    auto state = JenkinsConsoleState::create();
    state->lines()->setClassifier([threads](const QString&) {
        const QMutexLocker lock(&threads->mutex);
        threads->seen << QThread::currentThread();
        return ConsoleModel::LineClass{};
    });
    state->openConsole(job(HrApp));
    QTRY_VERIFY(settled(*state));
    QCOMPARE(state->phase(), JenkinsConsoleState::Phase::Finished);
    QVERIFY(state->lines()->rowCount() > 5);
    const QMutexLocker lock(&threads->mutex);
    // One classifier call per line, none on the test thread.
    QCOMPARE(threads->seen.size(), state->lines()->rowCount());
    QVERIFY(!threads->seen.contains(QThread::currentThread()));
}

// Runs the follow test with and without tail support.
void TestJenkinsConsole::runningBuildIsFollowedWithoutLossOrRepeat_data()
{
    QTest::addColumn<bool>("tailSupported");
    QTest::newRow("tail first") << true;
    QTest::newRow("older Jenkins") << false;
}

// The release train writes 300 lines over its run; its console, opened while it runs, ends up
// with exactly the finished log, line for line, read over several answers: the first asks for
// the log's end, the next ones read on from where the one before ended.
void TestJenkinsConsole::runningBuildIsFollowedWithoutLossOrRepeat()
{
    QFETCH(bool, tailSupported);
    Waits::setScaleForTests(0.05); // the log is read again every 100 ms
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.setConsoleTailSupported(tailSupported);
    // A 10 ms quiet period, a 2.5 s build and 300 written lines, so the log grows while the
    // console reads it.
    sandbox.setQuietPeriod(10ms);
    sandbox.setJobBuildDuration(ReleaseTrain, 2500ms);
    sandbox.setJobConsoleLines(ReleaseTrain, 300);
    // Starts the build and waits until the job lists build 9 as its newest, so the console opens
    // on the running build.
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

    // The finished log fetched whole is the reference the followed lines must equal.
    const auto whole = awaitTask(NativeJenkinsService::shared().getBuildConsole(ReleaseTrain, 9));
    QStringList expected = whole->text.split(QLatin1Char('\n'));
    expected.removeLast(); // the text ends with a line break
    // Pins the reference to the line count the sandbox writes for a 300-line run, so a short fetch
    // cannot pass.
    QCOMPARE(expected.size(), 3 + 4 + 300 + 1);
    QCOMPARE(consoleLines(*state), expected);

    // Each read started where the one before ended.
    QList<qint64> starts;
    for (const SandboxRequest& request : sandbox.requestsMatching(QStringLiteral("/9/logText/progressiveText$")))
        starts << QUrlQuery(request.query).queryItemValue(QStringLiteral("start")).toLongLong();
    QVERIFY2(starts.size() >= 3, qPrintable(QString::number(starts.size())));
    // The first read asks for the tail with a negative start; later reads begin at positive
    // offsets that never go backwards.
    QCOMPARE(starts.first(), -JenkinsConsoleState::KeptCharacters);
    QVERIFY(starts.at(1) > 0);
    QVERIFY(std::is_sorted(starts.cbegin(), starts.cend()));
}

// A 60 s build keeps the console Following when it is closed; close() at once sets Closed and
// empties the lines.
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
    // The state is freed once the reading loop ends, so the loop kept no strong reference to it.
    QTRY_VERIFY(weak.expired());
}

// A 4 s build with 400 lines: the console sticks to the newest line, stays put when scrolled up
// while rows keep arriving, and follows again once scrolled back to the bottom until the build
// finishes.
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
    // Waits for enough rows that the scroll bar has range to scroll.
    QTRY_VERIFY(bar->maximum() > 200);
    QTRY_COMPARE(bar->value(), bar->maximum()); // following the newest line
    QVERIFY(dialog->statusLabel()->text().contains(QStringLiteral("following its log live")));

    bar->setValue(bar->maximum() / 3); // the operator scrolls up
    // The scroll position and row count before more lines arrive.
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
