#include "TestSupport.h"

#include "app/NativeKorvaneApp.h"
#include "store/NativeStorageService.h"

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
