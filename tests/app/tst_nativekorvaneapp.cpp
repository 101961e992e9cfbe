#include "TestSupport.h"

#include "app/ContentView.h"
#include "app/NativeKorvaneApp.h"
#include "store/NativeStorageService.h"
#include "update/UpdateService.h"

#include <QApplication>
#include <QTimer>

#include <csignal>

// The application as main() runs it.
class NativeKorvaneAppTest : public QObject
{
    Q_OBJECT

    TemporaryHome m_home;

private slots:
    void initTestCase() { prepareTestEnvironment(0.01); }

    // SIGTERM or SIGINT from the session ends the event loop (nothing is running).
    void terminationSignalEndsTheApplication_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void terminationSignalEndsTheApplication()
    {
        QFETCH(int, signalNumber);
        NativeKorvaneApp app;
        app.show();
        QTimer::singleShot(0, this, [signalNumber] { raise(signalNumber); });
        // Were the stop refused, this exit code would end the loop instead.
        QTimer::singleShot(20000, this, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // A start without a release feed (a fresh installation, demo mode) opens no dialog over the
    // Workflow screen and offers no release: the keyboard stays with the screen.
    void startOpensNoDialog()
    {
        TemporaryHome home;
        NativeKorvaneApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.contentView()));
        // Well past the automatic check's delay, scaled down here to 20 ms.
        QVERIFY(!QTest::qWaitFor([&app] { return app.contentView()->updateDialog() != nullptr; }, 500));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!UpdateService::shared().availableUpdate());
        QVERIFY(!UpdateService::shared().showUpdateDialog());
    }

    // The ledger is read once the window has painted, not while it is being built.
    void ledgerIsReadAfterTheFirstPaint()
    {
        TemporaryHome home; // a ledger not read yet in this process
        NativeKorvaneApp app;
        QVERIFY(!NativeStorageService::shared().isLoaded());
        QTest::qWait(50);
        QVERIFY(!NativeStorageService::shared().isLoaded());
        app.show();
        QTRY_VERIFY_WITH_TIMEOUT(NativeStorageService::shared().isLoaded(), 20000);
    }
};

QTEST_MAIN(NativeKorvaneAppTest)
#include "tst_nativekorvaneapp.moc"
