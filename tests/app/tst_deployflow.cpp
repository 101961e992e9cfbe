#include "TestSupport.h"

#include "ServiceSandbox.h"
#include "app/ContentState.h"
#include "app/ContentView.h"
#include "pipeline/DeploymentPipeline.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "ui/ConsoleView.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>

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
        m_sandbox.configureSettings(SettingsStore::shared());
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
};

QTEST_MAIN(DeployFlowTest)
#include "tst_deployflow.moc"
