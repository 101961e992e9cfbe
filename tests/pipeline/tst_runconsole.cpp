#include "TestSupport.h"

#include "pipeline/RunConsole.h"

#include <QSignalSpy>
#include <QTest>

// A reader's console of the runs, without a run: what it keeps, what it tells, what it replays.
class RunConsoleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }

    // The console keeps a bounded number of lines, dropped in batches so that readers reload
    // rarely; yet every line is told as it arrives, the one that passed the bound included.
    void keepsABoundedNumberOfLines()
    {
        RunConsole console(RunConsole::startLines());
        QSignalSpy reset(&console, &RunConsole::reset);
        QStringList told;
        connect(&console, &RunConsole::lineAppended, this, [&told](const QString& line) { told << line; });
        const int written = 2 * RunConsole::maxLines;
        for (int i = 0; i < written; ++i)
            console.append(QStringLiteral("line %1").arg(i));

        QVERIFY(console.lines().size() <= RunConsole::maxLines);
        QVERIFY(console.lines().size() >= RunConsole::maxLines - RunConsole::dropBatch);
        QCOMPARE(console.lines().last(), QStringLiteral("line %1").arg(written - 1));
        QVERIFY(!console.lines().contains(RunConsole::startLines().first()));
        QVERIFY(!reset.isEmpty());
        QVERIFY(reset.size() <= written / RunConsole::dropBatch);
        QCOMPARE(told.size(), written);
        QCOMPARE(told.last(), console.lines().last());
        // A reader that reloads after a drop reads the kept lines in order, the newest last.
        for (qsizetype i = 1; i < console.lines().size(); ++i)
            QCOMPARE(console.lines().at(i).mid(5).toInt(), console.lines().at(i - 1).mid(5).toInt() + 1);
    }

    // Restarting brings back the lines the console started with, and tells its readers so.
    void restartBringsBackTheStartLines_data()
    {
        QTest::addColumn<QStringList>("startLines");
        QTest::newRow("the window's") << RunConsole::startLines();
        QTest::newRow("none (the command line's)") << QStringList();
    }

    void restartBringsBackTheStartLines()
    {
        QFETCH(QStringList, startLines);
        RunConsole console(startLines);
        QCOMPARE(console.lines(), startLines);
        console.append(QStringLiteral("[Velm] a line of the last run"));
        QCOMPARE(console.lines().size(), startLines.size() + 1);
        QSignalSpy reset(&console, &RunConsole::reset);
        console.restart();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(console.lines(), startLines);
        QCOMPARE(console.elapsedSeconds(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(RunConsoleTest)
#include "tst_runconsole.moc"
