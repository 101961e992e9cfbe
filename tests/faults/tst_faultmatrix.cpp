#include "../browsers/BrowserTestMain.h"
#include "../connectors/SandboxFixture.h"

#include "FaultScreen.h"
#include "SandboxRoutes.h"
#include "ServiceSandbox.h"
#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/BitbucketView.h"
#include "browsers/jenkins/JenkinsState.h"
#include "browsers/jenkins/JenkinsView.h"
#include "browsers/jira/JiraState.h"
#include "browsers/jira/JiraView.h"
#include "model/NavTab.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/RunConsole.h"
#include "platform/Waits.h"
#include "store/NativeStorageService.h"
#include "ui/BusyIndicator.h"
#include "ui/ListStatusView.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QHash>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace {

// How a deployment cell ends: the run's status and, where the fault shows, the console line
// that tells of it (its start) with a word of the detail that names the fault.
struct Expected
{
    QString status;      // empty: SUCCESS or FAILED, as the machine's speed decides
    QStringList lines;   // empty: the run says nothing of the fault, as nothing went wrong
    QStringList details; // one of them in that line, in any case
};

// What each fault leaves in an error text: a connector's, or a probe's.
QStringList faultDetails(const QString& fault)
{
    if (fault == QLatin1String("stall") || fault == QLatin1String("trickle"))
        return {QStringLiteral("timed out")};
    if (fault == QLatin1String("reset"))
        return {QStringLiteral("Transport error"), QStringLiteral("closed")};
    if (fault == QLatin1String("truncated") || fault == QLatin1String("malformed"))
        return {QStringLiteral("Malformed reply")};
    if (fault == QLatin1String("redirect"))
        return {QStringLiteral("redirect to http://127.0.0.2:9/")};
    if (fault == QLatin1String("huge")) // cut off at the size bound, or at the deadline before it
        return {QStringLiteral("larger than 32 MB"), QStringLiteral("timed out")};
    return {QStringLiteral("HTTP ") + fault};
}

// What each deployment step under each fault must end in. A side step (commit status, issue
// move) warns and the run goes on; a step the deployment needs ends it as FAILED. Where the
// fault leaves the step's answer whole, the run succeeds and says nothing of it.
Expected expectedRun(const QString& step, const QString& fault)
{
    static const QHash<QString, QString> lines{
        {QStringLiteral("mark commit"),
         QStringLiteral("[Bitbucket] WARNING: could not set the commit status to INPROGRESS (")},
        {QStringLiteral("move issue"), QStringLiteral("[Jira] WARNING: could not read the transitions of TBHS-341 (")},
        {QStringLiteral("trigger"), QStringLiteral("[Jenkins] ERROR: the build was not queued (")},
        {QStringLiteral("queue"), QStringLiteral("[Jenkins] WARNING: could not read queue item 4711 (")},
        {QStringLiteral("build"), QStringLiteral("[Jenkins] WARNING: could not read the state of build #43 (")},
        {QStringLiteral("health"), QStringLiteral("[HealthCheck] ERROR: service unhealthy after 5 attempts (")},
    };
    const bool sideStep = step == QLatin1String("mark commit") || step == QLatin1String("move issue");
    Expected expected{
        sideStep ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED"), {lines.value(step)}, faultDetails(fault)};
    if (step == QLatin1String("trigger")) {
        const QString timedOut = QStringLiteral("[Jenkins] ERROR: the trigger timed out and no queued build was found");
        if (fault == QLatin1String("truncated")) // Jenkins' 201 has no body to cut
            return {QStringLiteral("SUCCESS"), {}, {}};
        if (fault == QLatin1String("trickle")) // queued, answered too late: the queued item is found
            return {QStringLiteral("SUCCESS"),
                    {QStringLiteral("[Jenkins] The job has queue item 4711 waiting")},
                    {QStringLiteral("following it")}};
        if (fault == QLatin1String("stall")) // never reached Jenkins' queue
            return {QStringLiteral("FAILED"), {timedOut}, {QStringLiteral("timed out")}};
        if (fault == QLatin1String("malformed")) // a 200 without the queue item's address
            expected.details = QStringList{QStringLiteral("no queue item returned")};
        if (fault == QLatin1String("huge"))
            expected.lines << timedOut;
    }
    if (step == QLatin1String("health")) {
        // Healthy is any answer from 200 to 399, whatever its body; a redirect is one.
        if (fault == QLatin1String("truncated") || fault == QLatin1String("malformed") ||
            fault == QLatin1String("redirect"))
            return {QStringLiteral("SUCCESS"), {}, {}};
        // A 200 whose body is read to its end (and discarded): healthy when it is all read
        // within the probe's deadline, timed out when not. Either way the run says which.
        if (fault == QLatin1String("huge"))
            expected.status.clear();
    }
    return expected;
}

QList<BusyIndicator*> spinning(QWidget* root)
{
    QList<BusyIndicator*> turning;
    for (BusyIndicator* indicator : root->findChildren<BusyIndicator*>()) {
        if (indicator->isSpinning())
            turning << indicator;
    }
    return turning;
}

} // namespace

// Every network fault the sandbox can put on a route, against every step of a deployment and
// every browser screen's loads: each ends truthfully (a failure is told as one, with the fault
// named), nothing crashes, and nothing is left spinning.
class TestFaultMatrix : public QObject
{
    Q_OBJECT

    SandboxFixture m_fixture;

    // Puts the named fault on the routes `pattern` matches. Under a fault that holds an answer
    // back, network deadlines become a fiftieth (a 15 s poll gives up after 300 ms, a health
    // probe's 5 s after 100 ms); the others are answered at once and keep the product's deadlines,
    // so a busy machine cannot turn them into timeouts.
    void setFault(const QString& pattern, const QString& fault)
    {
        for (const auto& entry : SandboxFault::catalogue()) {
            if (entry.first == fault)
                m_fixture.sandbox().setFault(pattern, entry.second);
        }
        const bool holdsBack =
            fault == QLatin1String("stall") || fault == QLatin1String("trickle") || fault == QLatin1String("huge");
        Waits::setTimeoutScaleForTests(holdsBack ? 0.02 : 1.0);
    }

private slots:
    void initTestCase()
    {
        // Product waits and deadlines become a thousandth (the queue's ten minutes are 600 ms).
        prepareTestEnvironment(0.001);
        Theme::apply(*qApp);
    }
    void init()
    {
        m_fixture.setUp();
        ServiceSandbox& sandbox = m_fixture.sandbox();
        sandbox.setQueuePollsBeforeStart(0);
        sandbox.setQuietPeriod(std::chrono::milliseconds(0));
        sandbox.setBuildDuration(std::chrono::milliseconds(20));
    }
    void cleanup()
    {
        Waits::setScaleForTests(0.001);
        Waits::setTimeoutScaleForTests(1.0);
        m_fixture.tearDown();
    }

    void deploymentStep_data();
    void deploymentStep();
    void screenLoad_data();
    void screenLoad();
};

void TestFaultMatrix::deploymentStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("fault");
    for (const SandboxRoute& step : SandboxRoute::deploymentSteps()) {
        for (const auto& fault : SandboxFault::catalogue())
            QTest::addRow("%s × %s", qPrintable(step.name), qPrintable(fault.first))
                << step.name << step.pathPattern << fault.first;
    }
}

void TestFaultMatrix::deploymentStep()
{
    QFETCH(QString, step);
    QFETCH(QString, pattern);
    QFETCH(QString, fault);
    ServiceSandbox& sandbox = m_fixture.sandbox();
    setFault(pattern, fault);

    const DeploymentRequest request = SandboxRoute::seededDeployment(sandbox.healthUrl(), QStringLiteral("ops"));

    DeploymentPipeline pipeline;
    RunConsole lines;
    lines.follow(pipeline);
    if (step == QLatin1String("build")) {
        // Once the build runs, its two-hour deadline becomes 720 ms.
        connect(&pipeline, &DeploymentPipeline::logAppended, this, [](const QString& line) {
            if (line.startsWith(QLatin1String("[Jenkins] Allocated Executor!")))
                Waits::setScaleForTests(0.0001);
        });
    }
    QSignalSpy finished(&pipeline, &DeploymentPipeline::runFinished);
    QVERIFY(pipeline.start(request));
    QVERIFY(finished.wait(30000));
    QVERIFY(!pipeline.isDeploying());

    const Expected expected = expectedRun(step, fault);
    const QString console = lines.lines().join(QLatin1Char('\n'));
    const QString status = finished.first().first().toString();
    QVERIFY2(status == expected.status || (expected.status.isEmpty() && status != QLatin1String("ABORTED")),
             qPrintable(status + QLatin1Char('\n') + console));
    const std::optional<DeploymentResult> result = pipeline.lastResult();
    QVERIFY(result);
    QCOMPARE(result->status, status);
    const QList<DeploymentRecord> records = NativeStorageService::shared().getDeployments();
    QVERIFY(!records.isEmpty());
    QCOMPARE(records.first().status, status);

    if (status == QLatin1String("FAILED")) {
        QVERIFY2(lines.lines().last().startsWith(QLatin1String("=== ORCHESTRATION FAILED (")), qPrintable(console));
        QVERIFY(!result->reason.isEmpty());
        QVERIFY(!console.contains(QLatin1String("COMPLETED SUCCESSFULLY")));
    } else {
        QVERIFY2(lines.lines().last().startsWith(QLatin1String("=== ORCHESTRATION COMPLETED SUCCESSFULLY")),
                 qPrintable(console));
    }
    // The line that tells of the fault, naming it.
    bool told = expected.lines.isEmpty() || (expected.status.isEmpty() && status == QLatin1String("SUCCESS"));
    for (const QString& line : lines.lines()) {
        for (const QString& start : expected.lines) {
            for (const QString& detail : expected.details)
                told = told || (line.startsWith(start) && line.contains(detail, Qt::CaseInsensitive));
        }
    }
    QVERIFY2(told, qPrintable(expected.details.join(QLatin1Char('|')) + QLatin1Char('\n') + console));
}

void TestFaultMatrix::screenLoad_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("fault");
    for (const SandboxRoute& screen : SandboxRoute::screenLoads()) {
        for (const auto& fault : SandboxFault::catalogue())
            QTest::addRow("%s × %s", qPrintable(screen.name), qPrintable(fault.first))
                << screen.name << screen.pathPattern << fault.first;
    }
}

void TestFaultMatrix::screenLoad()
{
    QFETCH(QString, screen);
    QFETCH(QString, pattern);
    QFETCH(QString, fault);
    setFault(pattern, fault);

    // Each screen as the window builds it, loading on its own, inside a plain window: one without
    // a size bound, which the offscreen platform would warn about.
    QWidget window;
    const FaultScreen built = FaultScreen::build(screen, window);
    QWidget* view = built.view;
    const std::function<bool()>& loading = built.loading;
    window.show();

    const QList<ListStatusView*> statuses = view->findChildren<ListStatusView*>();
    QVERIFY(!statuses.isEmpty());
    ListStatusView* status = statuses.first();
    QTRY_VERIFY_WITH_TIMEOUT(!loading() && status->mode() == ListStatusView::Mode::Failure, 20000);
    QVERIFY(status->isVisible());
    const QString detail = status->detail();
    const QStringList details = faultDetails(fault);
    QVERIFY2(std::any_of(details.cbegin(), details.cend(),
                         [&detail](const QString& word) { return detail.contains(word, Qt::CaseInsensitive); }),
             qPrintable(detail));
    QVERIFY(!SandboxFixture::containsSecret(detail));
    QCOMPARE(spinning(view).size(), 0);
}

BROWSER_TEST_MAIN(TestFaultMatrix, QApplication)
#include "tst_faultmatrix.moc"
