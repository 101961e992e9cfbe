#include "TestSupport.h"

#include "pipeline/BoundedLog.h"
#include "pipeline/ConsoleText.h"
#include "pipeline/IssueTransitionRule.h"
#include "pipeline/PollBackoff.h"
#include "pipeline/PollFailures.h"

#include <QTest>

using Target = NativeJiraService::TransitionTarget;
using Targets = QList<Target>;

namespace {

Target target(const QString& id, const QString& name, const QString& category)
{
    return Target{JiraTransition{id, name, name}, category};
}

} // namespace

// The small rules the run is made of: transition choice, line and log bounds, failure tally.
class PipelinePartsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }

    void transitionRule_data()
    {
        QTest::addColumn<Targets>("transitions");
        QTest::addColumn<QString>("chosen"); // id; empty: none
        const QString todo = QStringLiteral("new");
        const QString progress = QStringLiteral("indeterminate");
        const QString done = QStringLiteral("done");
        QTest::newRow("into progress by category, whatever the name")
            << Targets{target(QStringLiteral("11"), QStringLiteral("To Do"), todo),
                       target(QStringLiteral("21"), QStringLiteral("Begin work"), progress),
                       target(QStringLiteral("31"), QStringLiteral("Done"), done)}
            << "21";
        QTest::newRow("category before name")
            << Targets{target(QStringLiteral("5"), QStringLiteral("Progress to review"), QString()),
                       target(QStringLiteral("6"), QStringLiteral("Start"), progress)}
            << "6";
        QTest::newRow("stop progress is never chosen")
            << Targets{target(QStringLiteral("11"), QStringLiteral("Stop Progress"), QString()),
                       target(QStringLiteral("21"), QStringLiteral("Start Progress"), QString())}
            << "21";
        QTest::newRow("STOP PROGRESS in capitals")
            << Targets{target(QStringLiteral("11"), QStringLiteral("STOP PROGRESS"), QString())} << "";
        QTest::newRow("name rule without categories")
            << Targets{target(QStringLiteral("31"), QStringLiteral("Done"), QString()),
                       target(QStringLiteral("21"), QStringLiteral("Start progress"), QString())}
            << "21";
        QTest::newRow("only backwards and done: none")
            << Targets{target(QStringLiteral("11"), QStringLiteral("To Do"), todo),
                       target(QStringLiteral("31"), QStringLiteral("Done"), done)}
            << "";
        QTest::newRow("empty list") << Targets() << "";
    }

    void transitionRule()
    {
        QFETCH(Targets, transitions);
        QFETCH(QString, chosen);
        const std::optional<JiraTransition> choice = IssueTransitionRule::choose(transitions);
        QCOMPARE(choice ? choice->id : QString(), chosen);
    }

    void clipLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        const QString full(ConsoleText::maxLineLength, QLatin1Char('a'));
        QTest::newRow("short") << "[Jenkins] | ok"
                               << "[Jenkins] | ok";
        QTest::newRow("exactly the limit") << full << full;
        QTest::newRow("one more") << full + QLatin1Char('b') << full + QChar(0x2026);
        // A surrogate pair at the cut stays whole (or goes whole).
        const QString emoji = QStringLiteral("🟢");
        const QString pairAtCut = QString(ConsoleText::maxLineLength - 1, QLatin1Char('a')) + emoji + QLatin1Char('z');
        QTest::newRow("surrogate pair at the cut")
            << pairAtCut << QString(ConsoleText::maxLineLength - 1, QLatin1Char('a')) + QChar(0x2026);
    }

    void clipLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(ConsoleText::clipLine(line), expected);
    }

    void boundedLogKeepsHeadAndTail()
    {
        BoundedLog log(2, 3);
        for (int i = 1; i <= 4; ++i)
            log.append(QString::number(i));
        QCOMPARE(log.lines().join(QLatin1Char(',')), QStringLiteral("1,2,3,4"));
        for (int i = 5; i <= 10; ++i)
            log.append(QString::number(i));
        QCOMPARE(log.omitted(), 5);
        QCOMPARE(log.lines().join(QLatin1Char(',')), QStringLiteral("1,2,… 5 lines omitted …,8,9,10"));
    }

    void pollFailuresAreToldOncePerKind()
    {
        PollFailures failures(QStringLiteral("[Jenkins]"), QStringLiteral("read queue item 7"));
        const ServiceError timeout = ServiceError::timeout(15);
        const ServiceError gateway = ServiceError::httpStatus(502);
        QCOMPARE(failures.note(timeout),
                 QStringList{QStringLiteral("[Jenkins] WARNING: could not read queue item 7 (Timed out after 15 s); "
                                            "trying again.")});
        QVERIFY(failures.note(timeout).isEmpty());
        QVERIFY(failures.note(timeout).isEmpty());
        // Another kind sums up the first and tells the new one.
        QCOMPARE(
            failures.note(gateway),
            (QStringList{QStringLiteral("[Jenkins] WARNING: could not read queue item 7 (Timed out after 15 s) 3 "
                                        "times in a row."),
                         QStringLiteral("[Jenkins] WARNING: could not read queue item 7 (HTTP 502); trying again.")}));
        // A single failure needs no summary; the last one is remembered for the final reason.
        QVERIFY(failures.flush().isEmpty());
        QCOMPARE(failures.lastError(), QStringLiteral("HTTP 502"));
        QVERIFY(failures.flush().isEmpty());
    }

    void pollBacksOffWhileTheServiceAsksTo_data()
    {
        const auto outcomes = [](const char* list) {
            return QString::fromLatin1(list).split(QLatin1Char(','));
        };
        // Outcomes of the polls so far ("ok", "429", "503", "500", "timeout"), then the pauses
        // a 5 s loop takes after each of them.
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<QList<int>>("pausesMs");
        QTest::newRow("answers keep the interval") << outcomes("ok,500,timeout") << QList<int>{5000, 5000, 5000};
        QTest::newRow("429 doubles each time") << outcomes("429,429,429") << QList<int>{10000, 20000, 40000};
        QTest::newRow("up to a minute") << outcomes("503,503,503,503,503")
                                        << QList<int>{10000, 20000, 40000, 60000, 60000};
        QTest::newRow("an answer resets it") << outcomes("429,429,ok,429") << QList<int>{10000, 20000, 5000, 10000};
    }

    void pollBacksOffWhileTheServiceAsksTo()
    {
        QFETCH(QStringList, outcomes);
        QFETCH(QList<int>, pausesMs);
        PollBackoff backoff;
        QCOMPARE(backoff.pause(std::chrono::milliseconds(5000)).count(), 5000);
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            const QString& outcome = outcomes.at(i);
            ServiceError error;
            if (outcome == QLatin1String("timeout"))
                error = ServiceError::timeout(15);
            else if (outcome != QLatin1String("ok"))
                error = ServiceError::httpStatus(outcome.toInt());
            backoff.record(error);
            QCOMPARE(backoff.pause(std::chrono::milliseconds(5000)).count(), pausesMs.at(i));
        }
        // A loop with a longer interval than the ceiling keeps its own.
        QCOMPARE(backoff.pause(std::chrono::milliseconds(90000)).count(), 90000);
    }
};

QTEST_GUILESS_MAIN(PipelinePartsTest)
#include "tst_pipelineparts.moc"
