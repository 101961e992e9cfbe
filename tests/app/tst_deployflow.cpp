#include "TestSupport.h"

#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "app/ContentState.h"
#include "app/ContentView.h"
#include "app/QuitController.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/RunConsole.h"
#include "platform/TerminationSignals.h"
#include "platform/Waits.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "ui/ConsoleView.h"
#include "update/Installation.h"
#include "update/UpdateLocations.h"
#include "update/UpdateService.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// The quit's wait for a stopped run at its real length while it lives: scaled down, it could end
// before the record of the stopped run is written on a busy machine, and the test would see the
// quit come from the deadline instead of the finished run.
struct ProductStopDeadline
{
    ProductStopDeadline() { Waits::setScaleForTests(1.0); }
    ~ProductStopDeadline() { Waits::setScaleForTests(0.01); }
};

} // namespace

// The deployment as the operator drives it through the main window, against the sandbox.
class DeployFlowTest : public QObject
{
    Q_OBJECT

    TemporaryHome m_home;
    ServiceSandbox m_sandbox;

private slots:
    void initTestCase()
    {
        prepareTestEnvironment(0.01);
        QVERIFY(m_sandbox.start());
        SandboxSettings::configure(m_sandbox, SettingsStore::shared());
        m_sandbox.setBuildDuration(std::chrono::milliseconds(400));
        m_sandbox.setQueuePollsBeforeStart(3);
    }

    void tabSwitchDuringRun()
    {
        DeploymentPipeline& pipeline = DeploymentPipeline::shared();
        ContentView view;
        view.resize(1280, 860);
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QSignalSpy finished(&pipeline, &DeploymentPipeline::runFinished);

        auto* execute = view.findChild<QPushButton*>(QStringLiteral("executeButton"));
        QVERIFY(execute);
        execute->click();
        QVERIFY(pipeline.isDeploying());
        QVERIFY(!execute->isEnabled());

        // Ctrl+Return during the run starts nothing more.
        QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);

        // Leave the Workflow tab while the run goes on, and come back: the rebuilt screen
        // shows the running run and still refuses a second one.
        QPointer<QWidget> first = view.currentScreen();
        QTest::keyClick(&view, Qt::Key_2, Qt::ControlModifier);
        QTRY_VERIFY(!first);
        QTest::keyClick(&view, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(pipeline.isDeploying());
        auto* rebuilt = view.findChild<QPushButton*>(QStringLiteral("executeButton"));
        QVERIFY(rebuilt && !rebuilt->isEnabled());
        auto* console = view.findChild<ConsoleView*>(QStringLiteral("consoleView"));
        QVERIFY(console);
        QTRY_VERIFY(console->model()->rowCount() > 3);
        QVERIFY(console->model()->index(3, 0).data().toString().startsWith(
            QLatin1String("--- [ORCHESTRATION DISPATCH STARTED AT ")));

        // Switch again in the middle of the build, then let the run finish elsewhere.
        QTest::keyClick(&view, Qt::Key_5, Qt::ControlModifier);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toString(), QStringLiteral("SUCCESS"));
        QCOMPARE(NativeStorageService::shared().getDeployments().size(), 1);
        QCOMPARE(m_sandbox.requestsMatching(QStringLiteral("/buildWithParameters")).size(), 1);

        QTest::keyClick(&view, Qt::Key_1, Qt::ControlModifier);
        auto* idle = view.findChild<QPushButton*>(QStringLiteral("executeButton"));
        QVERIFY(idle && idle->isEnabled());
    }

    // A rebuilt Workflow tab shows the running run's own target and keeps the form as the user
    // left it; once the run is over the next screen still shows it and its time.
    void rebuiltTabShowsTheRunningTarget()
    {
        m_sandbox.setBuildDuration(2500ms);
        DeploymentPipeline& pipeline = DeploymentPipeline::shared();
        QSignalSpy finished(&pipeline, &DeploymentPipeline::runFinished);
        ContentView view;
        view.resize(1280, 860);
        view.show();
        click(view, "envUatButton");
        click(view, "executeButton");
        QVERIFY(pipeline.isDeploying());

        view.state().setActiveTab(NavTab::Jira);
        view.state().setActiveTab(NavTab::Workflow);
        QVERIFY(find<QPushButton>(view, "envUatButton")->isChecked()); // the form is kept
        QCOMPARE(find<QPushButton>(view, "executeButton")->text(), QStringLiteral("Deploying to UAT..."));
        QCOMPARE(find<QLabel>(view, "summaryZone")->text(), QStringLiteral("UAT Cluster"));
        QCOMPARE(find<QPushButton>(view, "executeButton")->property("execute").toString(), QStringLiteral("uat"));

        QVERIFY(finished.wait(30000));
        const QString elapsed = find<QLabel>(view, "elapsedLabel")->text();
        QVERIFY(elapsed != QStringLiteral("00:00"));
        QCOMPARE(find<QLabel>(view, "summaryZone")->text(), QStringLiteral("UAT Cluster"));
        const QStringList console = view.state().runConsole()->lines();
        view.state().setActiveTab(NavTab::Jira);
        view.state().setActiveTab(NavTab::Workflow);
        QCOMPARE(find<QLabel>(view, "elapsedLabel")->text(), elapsed);
        QCOMPARE(view.state().runConsole()->lines(), console); // not the three start lines again
        m_sandbox.setBuildDuration(400ms);
    }

    // Closing the window mid-run asks first; cancelling keeps the run, quitting stops it and
    // leaves only once the stopped run has been recorded.
    void closingDuringRunAsksFirst()
    {
        m_sandbox.setBuildDuration(60s);
        DeploymentPipeline& pipeline = DeploymentPipeline::shared();
        const qsizetype recorded = NativeStorageService::shared().getDeployments().size();
        ContentView view;
        view.resize(1280, 860);
        view.show();
        QSignalSpy quit(&view.quitController(), &QuitController::quitRequested);
        QSignalSpy finished(&pipeline, &DeploymentPipeline::runFinished);
        click(view, "executeButton");
        QVERIFY(pipeline.isDeploying());

        QVERIFY(!view.close());
        auto* question = view.findChild<QMessageBox*>(QStringLiteral("quitWhileRunningDialog"));
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
        QCOMPARE(question->text(), QStringLiteral("A deployment is running. Stop waiting and quit?"));
        question->findChild<QPushButton*>(QStringLiteral("quitCancelButton"))->click();
        QTRY_VERIFY(!view.findChild<QMessageBox*>(QStringLiteral("quitWhileRunningDialog")));
        QVERIFY(pipeline.isDeploying());
        QCOMPARE(quit.size(), 0);

        QVERIFY(!view.close());
        question = view.findChild<QMessageBox*>(QStringLiteral("quitWhileRunningDialog"));
        QVERIFY(question);
        const ProductStopDeadline deadline;
        question->findChild<QPushButton*>(QStringLiteral("quitStopButton"))->click();
        QTRY_COMPARE(quit.size(), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("ABORTED"));
        QVERIFY(!pipeline.isDeploying());
        const QList<DeploymentRecord> records = NativeStorageService::shared().getDeployments();
        QCOMPARE(records.size(), recorded + 1);
        QCOMPARE(records.first().status, QStringLiteral("ABORTED"));
        m_sandbox.setBuildDuration(400ms);
    }

    // The question goes away with the run it asks about: when the run ends while it is open, it
    // closes and quitting goes on.
    void quitQuestionClosesWhenTheRunEnds()
    {
        m_sandbox.setBuildDuration(1500ms);
        DeploymentPipeline& pipeline = DeploymentPipeline::shared();
        ContentView view;
        view.resize(1280, 860);
        view.show();
        QSignalSpy quit(&view.quitController(), &QuitController::quitRequested);
        QSignalSpy finished(&pipeline, &DeploymentPipeline::runFinished);
        click(view, "executeButton");
        QVERIFY(pipeline.isDeploying());
        QVERIFY(!view.close());
        QTRY_VERIFY(view.findChild<QMessageBox*>(QStringLiteral("quitWhileRunningDialog")));
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toString(), QStringLiteral("SUCCESS")); // not stopped by the question
        QTRY_VERIFY(!view.findChild<QMessageBox*>(QStringLiteral("quitWhileRunningDialog")));
        QTRY_COMPARE(quit.size(), 1);
        m_sandbox.setBuildDuration(400ms);
    }

    // SIGTERM (a logout, a shutdown) stops the run without asking, then quits.
    void terminationSignalStopsWithoutAsking()
    {
        m_sandbox.setBuildDuration(60s);
        DeploymentPipeline& pipeline = DeploymentPipeline::shared();
        ContentView view;
        view.resize(1280, 860);
        view.show();
        TerminationSignals termination;
        QVERIFY(termination.isInstalled());
        connect(&termination, &TerminationSignals::received, &view.quitController(), &QuitController::stopRunAndQuit);
        QSignalSpy received(&termination, &TerminationSignals::received);
        QSignalSpy quit(&view.quitController(), &QuitController::quitRequested);
        QSignalSpy finished(&pipeline, &DeploymentPipeline::runFinished);
        click(view, "executeButton");
        QVERIFY(pipeline.isDeploying());

        const ProductStopDeadline deadline;
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_COMPARE(quit.size(), 1);
        QCOMPARE(received.first().first().toInt(), SIGTERM);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("ABORTED"));
        QVERIFY(!view.findChild<QMessageBox*>());
        m_sandbox.setBuildDuration(400ms);
    }

    // Relaunching into an installed update while a run goes asks first, as closing does: cancel
    // keeps the run and starts nothing; "Stop and Relaunch" records the run as aborted, and only
    // then starts the new instance, which the old one leaves to.
    void relaunchDuringRunAsksFirst()
    {
        m_sandbox.setBuildDuration(60s);
        DeploymentPipeline& pipeline = DeploymentPipeline::shared();
        QTemporaryDir applications;
        UpdateLocations::setApplicationsFolderOverride(applications.path());
        QVERIFY(QDir().mkpath(applications.filePath(QStringLiteral("Velm.app/Contents/Linux"))));
        UpdateService& updates = UpdateService::shared();
        Installation bundle;
        bundle.kind = Installation::Kind::UserBundle;
        bundle.bundle = applications.filePath(QStringLiteral("Velm.app"));
        updates.setInstallationForTests(bundle);
        QStringList started;
        bool runWasOver = false;
        updates.setLauncherForTests([&](const QString& program, const QStringList& arguments) {
            started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
            runWasOver = !pipeline.isDeploying();
            return std::optional<qint64>(4242);
        });
        ContentView view;
        view.resize(1280, 860);
        view.show();
        QSignalSpy quit(&view.quitController(), &QuitController::quitRequested);
        QSignalSpy finished(&pipeline, &DeploymentPipeline::runFinished);
        click(view, "executeButton");
        QVERIFY(pipeline.isDeploying());

        view.relaunchForUpdate();
        auto* question = view.findChild<QMessageBox*>(QStringLiteral("relaunchWhileRunningDialog"));
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
        QCOMPARE(question->text(), QStringLiteral("A deployment is running. Stop it and relaunch Velm?"));
        question->findChild<QPushButton*>(QStringLiteral("relaunchCancelButton"))->click();
        QTRY_VERIFY(!view.findChild<QMessageBox*>(QStringLiteral("relaunchWhileRunningDialog")));
        QVERIFY(pipeline.isDeploying());
        QVERIFY(started.isEmpty());

        view.relaunchForUpdate();
        question = view.findChild<QMessageBox*>(QStringLiteral("relaunchWhileRunningDialog"));
        QVERIFY(question);
        const ProductStopDeadline deadline;
        question->findChild<QPushButton*>(QStringLiteral("relaunchStopButton"))->click();
        QTRY_COMPARE(started.size(), 1);
        QVERIFY(runWasOver);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("ABORTED"));
        QCOMPARE(started.first(), applications.filePath(QStringLiteral("Velm.app/Contents/Linux/velm")) +
                                      QStringLiteral(" --after-pid ") +
                                      QString::number(QCoreApplication::applicationPid()));
        // The old instance leaves once the new one has started.
        QTRY_COMPARE(quit.size(), 1);
        updates.setLauncherForTests({});
        updates.setInstallationForTests(std::nullopt);
        UpdateLocations::setApplicationsFolderOverride({});
        m_sandbox.setBuildDuration(400ms);
    }

private:
    // In the shown screen: a screen just left waits for deletion beside it.
    template <typename T> static T* find(ContentView& view, const char* name)
    {
        T* widget = view.currentScreen()->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qWarning("missing widget %s", name);
        return widget;
    }
    static void click(ContentView& view, const char* name)
    {
        if (auto* button = find<QPushButton>(view, name))
            button->click();
    }
};

QTEST_MAIN(DeployFlowTest)
#include "tst_deployflow.moc"
