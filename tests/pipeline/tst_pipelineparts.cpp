/*
 * Qt Test unit tests for the pipeline's small rules: picking an issue transition, clipping console
 * lines, bounding a log, tallying poll failures and their periodic reports, recognizing commit
 * hashes, naming refs, checking health addresses and backing off polls. Most checks are
 * data-driven: each `_data` slot adds columns and rows, and the matching slot pulls one row at a
 * time with QFETCH and compares one call's result. The wait scale in Waits is global state: one
 * slot changes it and then sets it to 0.01 before returning, so later slots run at that scale.
 */
#include "TestSupport.h"

#include "model/CommitHash.h"
#include "pipeline/BoundedLog.h"
#include "pipeline/ConsoleText.h"
#include "pipeline/HealthProbe.h"
#include "pipeline/IssueTransitionRule.h"
#include "pipeline/PollBackoff.h"
#include "pipeline/PollFailures.h"
#include "platform/Waits.h"

#include <QRegularExpression>
#include <QTest>

using Target = NativeJiraService::TransitionTarget;
using Targets = QList<Target>;

namespace {

// Passes the name as both name arguments of JiraTransition, so rows need only an id, a name and a
// status category; an empty category means none is known.
Target target(const QString& id, const QString& name, const QString& category)
{
    return Target{JiraTransition{id, name, name}, category};
}

} // namespace

// The small rules the run is made of: transition choice, line and log bounds, failure tally,
// what a commit field and a health address may hold.
class PipelinePartsTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls initTestCase once, before the first test slot.
    void initTestCase() { prepareTestEnvironment(); }

    void transitionRule_data()
    {
        QTest::addColumn<Targets>("transitions");
        // The categories are status category keys, and a row's expected result is the id that
        // choose returns.
        QTest::addColumn<QString>("chosen"); // id; empty: none
        const QString todo = QStringLiteral("new");
        const QString progress = QStringLiteral("indeterminate");
        const QString done = QStringLiteral("done");
        QTest::newRow("into progress by category, whatever the name")
            << Targets{target(QStringLiteral("11"), QStringLiteral("To Do"), todo),
                       target(QStringLiteral("21"), QStringLiteral("Begin work"), progress),
                       target(QStringLiteral("31"), QStringLiteral("Done"), done)}
            << "21";
        // The first entry mentions progress in its name but has no category, and the second wins
        // on its in-progress category alone.
        QTest::newRow("category before name")
            << Targets{target(QStringLiteral("5"), QStringLiteral("Progress to review"), QString()),
                       target(QStringLiteral("6"), QStringLiteral("Start"), progress)}
            << "6";
        // Without categories the names decide, and "Stop Progress" is passed over even though it
        // contains "Progress" and comes first.
        QTest::newRow("stop progress is never chosen")
            << Targets{target(QStringLiteral("11"), QStringLiteral("Stop Progress"), QString()),
                       target(QStringLiteral("21"), QStringLiteral("Start Progress"), QString())}
            << "21";
        // The exclusion ignores case, and with the only entry excluded nothing is chosen.
        QTest::newRow("STOP PROGRESS in capitals")
            << Targets{target(QStringLiteral("11"), QStringLiteral("STOP PROGRESS"), QString())} << "";
        // "Done" is listed first but is not picked, because only a start-progress name qualifies
        // when no category is given.
        QTest::newRow("name rule without categories")
            << Targets{target(QStringLiteral("31"), QStringLiteral("Done"), QString()),
                       target(QStringLiteral("21"), QStringLiteral("Start progress"), QString())}
            << "21";
        // Neither the "new" nor the "done" category counts as moving into progress.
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
        // A nullopt maps to an empty QString, so one string column covers both "chosen" and
        // "none".
        QCOMPARE(choice ? choice->id : QString(), chosen);
    }

    void clipLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        // A line of exactly maxLineLength characters, the longest that is left unclipped.
        const QString full(ConsoleText::maxLineLength, QLatin1Char('a'));
        QTest::newRow("short") << "[Jenkins] | ok"
                               << "[Jenkins] | ok";
        QTest::newRow("exactly the limit") << full << full;
        // One character over: the first maxLineLength characters are kept and U+2026 is appended,
        // so the result is one character longer than the limit.
        QTest::newRow("one more") << full + QLatin1Char('b') << full + QChar(0x2026);
        // A surrogate pair at the cut stays whole (or goes whole).
        const QString emoji = QStringLiteral("🟢");
        // The emoji is two UTF-16 units at positions max-1 and max, and the string is max+2 long;
        // cutting at max would split the pair, so the pair is dropped whole and the ellipsis
        // follows max-1 letters.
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
        // Keeps up to 2 lines from the start and 3 from the end; lines in between are counted, not
        // stored.
        BoundedLog log(2, 3);
        for (int i = 1; i <= 4; ++i)
            log.append(QString::number(i));
        // Four lines fit within 2 + 3, so nothing is omitted yet.
        QCOMPARE(log.lines().join(QLatin1Char(',')), QStringLiteral("1,2,3,4"));
        for (int i = 5; i <= 10; ++i)
            log.append(QString::number(i));
        QCOMPARE(log.omitted(), 5);
        // After ten lines, 1 and 2 stay as the head and 8, 9 and 10 as the tail; 3 through 7
        // become one marker line carrying the count of 5.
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
        // Repeats of the same kind return no lines while the count grows to 3.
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
        // flush returned nothing, yet the last error's text is still kept for the final reason.
        QCOMPARE(failures.lastError(), QStringLiteral("HTTP 502"));
        QVERIFY(failures.flush().isEmpty());
    }

    // A wait whose polls keep failing says how it stands at least every minute, until a poll
    // succeeds again; the failures themselves are still told once per kind.
    void failingWaitIsReportedEveryMinute()
    {
        // Scales every wait in Waits, so the report interval of one minute becomes 60 ms.
        Waits::setScaleForTests(0.001); // a minute is 60 ms
        PollFailures failures(QStringLiteral("[Jenkins]"), QStringLiteral("read queue item 7"));
        QStringList reports;
        // The callback collects each periodic report into the local list; the deadline is ten
        // minutes, so the reports show about nine minutes left.
        failures.reportEveryMinute(QDeadlineTimer(std::chrono::minutes(10)),
                                   [&reports](const QString& line) { reports << line; });
        const ServiceError timeout = ServiceError::timeout(15);
        QCOMPARE(failures.note(timeout).size(), 1);
        // QTRY keeps processing events for up to 5000 ms of real time, which lets the report timer
        // fire at least twice.
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() >= 2, 5000);
        static const QRegularExpression standing(
            QStringLiteral("^\\[Jenkins\\] Still waiting to read queue item 7: \\d+ s so far, 1 try failed \\(last: "
                           "Timed out after 15 s\\), 9 min \\d+ s left\\.$"));
        for (const QString& report : reports)
            QVERIFY2(standing.match(report).hasMatch(), qPrintable(report));

        // A repeat adds to the count without a line of its own.
        QVERIFY(failures.note(timeout).isEmpty());
        const qsizetype before = reports.size();
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() > before, 5000);
        // The second timeout raises the count in the next report from "1 try" to "2 tries".
        QVERIFY2(reports.last().contains(QLatin1String(" 2 tries failed ")), qPrintable(reports.last()));

        // An answer ends the failing: no more reports.
        QCOMPARE(failures.flush().size(), 1);
        const qsizetype atAnswer = reports.size();
        // 300 ms is five scaled minutes, so no new report in that span shows that flush stopped
        // them.
        QTest::qWait(300); // five minutes, scaled
        QCOMPARE(reports.size(), atAnswer);
        // Sets the scale to 0.01 rather than leaving 0.001 in place for the slots that run after
        // this one.
        Waits::setScaleForTests(0.01);
    }

    void waitStanding_data()
    {
        QTest::addColumn<int>("waitedMs");
        QTest::addColumn<int>("leftMs");
        QTest::addColumn<QString>("text");
        // 16400 ms shows as 16 s, and 583600 ms shows as 9 min 43 s, not 44: parts of a second are
        // dropped, not rounded.
        QTest::newRow("seconds") << 16400 << 583600
                                 << "[Jenkins] Still waiting to read queue item 7: 16 s so far, 1 try failed (last: "
                                    "Timed out after 15 s), 9 min 43 s left.";
        // Past a minute, waited time shows minutes and seconds: 76000 ms is 1 min 16 s, and 524000
        // ms left is 8 min 44 s.
        QTest::newRow("minutes") << 76000 << 524000
                                 << "[Jenkins] Still waiting to read queue item 7: 1 min 16 s so far, 1 try failed "
                                    "(last: Timed out after 15 s), 8 min 44 s left.";
        // 7080000 ms is 7080 s, or 118 min; from an hour on, the seconds are dropped and it reads
        // 1 h 58 min.
        QTest::newRow("hours") << 121000 << 7080000
                               << "[Jenkins] Still waiting to read queue item 7: 2 min 1 s so far, 1 try failed (last: "
                                  "Timed out after 15 s), 1 h 58 min left.";
        // A negative time left, after the deadline has passed, is shown as 0 s.
        QTest::newRow("deadline passed") << 600000 << -5
                                         << "[Jenkins] Still waiting to read queue item 7: 10 min 0 s so far, 1 try "
                                            "failed (last: Timed out after 15 s), 0 s left.";
    }

    void waitStanding()
    {
        QFETCH(int, waitedMs);
        QFETCH(int, leftMs);
        QFETCH(QString, text);
        PollFailures failures(QStringLiteral("[Jenkins]"), QStringLiteral("read queue item 7"));
        // One noted failure supplies "1 try failed" and the "last:" text of the standing line.
        failures.note(ServiceError::timeout(15));
        QCOMPARE(failures.standing(std::chrono::milliseconds(waitedMs), std::chrono::milliseconds(leftMs)), text);
    }

    // Only hexadecimal digits, 7 to 40 of them, are a commit; older records hold ref names there.
    void commitHashOrRefName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isCommit");
        QTest::newRow("short hash") << "85fd35c" << true;
        QTest::newRow("full hash") << "85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01" << true;
        QTest::newRow("upper case") << "85FD35C" << true;
        // Six hex digits is one short of the minimum; the next row is one past the maximum of 40.
        QTest::newRow("six digits") << "85fd35" << false;
        QTest::newRow("41 digits") << "85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01a" << false;
        QTest::newRow("branch") << "master" << false;
        // "deadbeef" alone would pass, but the dash and letters after it make the whole text not a
        // hash.
        QTest::newRow("ref that looks half like one") << "deadbeef-fix" << false;
        QTest::newRow("unknown ref") << "no-such-ref" << false;
        QTest::newRow("empty") << "" << false;
    }

    void commitHashOrRefName()
    {
        QFETCH(QString, text);
        QFETCH(bool, isCommit);
        QCOMPARE(CommitHash::isCommitHash(text), isCommit);
    }

    // A target is named by its ref with the commit it built, never by a long hash alone.
    void refText_data()
    {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("text");
        const QString full = QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01");
        // A ref that differs from its commit is followed by the commit's first seven digits in
        // parentheses.
        QTest::newRow("tag and its commit") << "v1.0.4" << full << "v1.0.4 (85fd35c)";
        // When the ref is the commit itself, or a prefix of it, only the seven-digit form is
        // shown.
        QTest::newRow("ref was the commit") << full << full << "85fd35c";
        QTest::newRow("short ref of the commit") << "85fd35c" << full << "85fd35c";
        QTest::newRow("no ref") << "" << full << "85fd35c";
        QTest::newRow("unresolved ref") << "main"
                                        << ""
                                        << "main";
        // The commit field here fails isCommitHash, so it is ignored and the ref stands alone.
        QTest::newRow("older record: a ref in the commit field") << "main"
                                                                 << "main"
                                                                 << "main";
        // With no commit, a long hash given as the ref is still shortened to seven digits.
        QTest::newRow("long hash, no commit") << full << ""
                                              << "85fd35c";
    }
    void refText()
    {
        QFETCH(QString, ref);
        QFETCH(QString, commit);
        QFETCH(QString, text);
        QCOMPARE(CommitHash::refText(ref, commit), text);
    }

    void healthAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The scheme check ignores case; every rejected row expects the same single message.
        QTest::newRow("https") << "https://svc.example/health" << true;
        QTest::newRow("http with a port") << "http://127.0.0.1:8080/actuator/health" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://svc.example/health" << true;
        QTest::newRow("not a URL") << "notaurl" << false;
        QTest::newRow("ftp") << "ftp://x" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // A scheme alone is not enough; the address needs a host as well.
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("relative") << "/health" << false;
        QTest::newRow("empty") << "" << false;
    }

    void healthAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const std::optional<QString> problem = HealthProbe::addressProblem(text);
        // An address is accepted exactly when addressProblem returns no message.
        QCOMPARE(!problem.has_value(), accepted);
        if (problem)
            QCOMPARE(*problem, QStringLiteral("The Health Check URL must be a full http:// or https:// address."));
    }

    void pollBacksOffWhileTheServiceAsksTo_data()
    {
        // Splits a comma list into one outcome per poll.
        const auto outcomes = [](const char* list) {
            return QString::fromLatin1(list).split(QLatin1Char(','));
        };
        // Outcomes of the polls so far ("ok", "429", "503", "500", "timeout"), then the pauses
        // a 5 s loop takes after each of them.
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<QList<int>>("pausesMs");
        // A 500 and a timeout each leave the 5000 ms interval as it is.
        QTest::newRow("answers keep the interval") << outcomes("ok,500,timeout") << QList<int>{5000, 5000, 5000};
        // Each 429 doubles the pause, starting from the 5000 ms interval: 10000, then 20000, then
        // 40000.
        QTest::newRow("429 doubles each time") << outcomes("429,429,429") << QList<int>{10000, 20000, 40000};
        // 503 backs off like 429, and the fourth doubling to 80000 ms is capped at 60000.
        QTest::newRow("up to a minute") << outcomes("503,503,503,503,503")
                                        << QList<int>{10000, 20000, 40000, 60000, 60000};
        // One successful poll drops the back-off, so the next 429 starts over at 10000 ms.
        QTest::newRow("an answer resets it") << outcomes("429,429,ok,429") << QList<int>{10000, 20000, 5000, 10000};
    }

    void pollBacksOffWhileTheServiceAsksTo()
    {
        QFETCH(QStringList, outcomes);
        QFETCH(QList<int>, pausesMs);
        PollBackoff backoff;
        // A fresh PollBackoff returns the requested interval unchanged.
        QCOMPARE(backoff.pause(std::chrono::milliseconds(5000)).count(), 5000);
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            const QString& outcome = outcomes.at(i);
            // The "ok" outcome records a default-constructed ServiceError.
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

// Builds a main on QCoreApplication with no GUI; because the Q_OBJECT class is declared in this
// .cpp, its moc output must be included here.
QTEST_GUILESS_MAIN(PipelinePartsTest)
#include "tst_pipelineparts.moc"
