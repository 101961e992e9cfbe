/*
 * Drives StatusCommand in-process against a ServiceSandbox and a ledger file written into a
 * temporary home, capturing its standard output and error in memory buffers. Before each test,
 * init builds a fresh home and sandbox, points the shared settings at the sandbox, installs one
 * preset and writes three ledger records; cleanup drops them again. The tests check the team
 * table, its JSON form, and the ledger-only view printed when --local is given or Jenkins cannot
 * be used. Along the way they count the sandbox's Jenkins requests.
 */
#include "TestSupport.h"

#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "cli/ExitCode.h"
#include "cli/StatusCommand.h"
#include "pipeline/TeamView.h"
#include "platform/Waits.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString hrJob = QStringLiteral("tavro/tavrobank-api-hr-app");
const QString hrName = QStringLiteral("Tavro Bank (HR System API)");
// The commit the sandbox's v1.0.4 tag names, which Lena's dev build #42 checked out.
const QString tagged = QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01");

// Builds a ledger record with a fixed status, operator, duration and timestamp, so each test
// varies only what the status view compares. The slug keeps the job path's last segment under
// q7lab/: "tavro/tavrobank-api-hr-app" gives "q7lab/tavrobank-api-hr-app", and "legacy/api" gives
// "q7lab/api".
DeploymentRecord record(qint64 id, const QString& project, const QString& job, const QString& environment,
                        const QString& ref, const QString& commit, qint64 build)
{
    DeploymentRecord r;
    r.id = id;
    r.projectName = project;
    r.repositorySlug = QStringLiteral("q7lab/") + job.section(QLatin1Char('/'), -1);
    r.jenkinsJobPath = job;
    r.environment = environment;
    r.gitRef = ref;
    // An empty commit leaves commitHash at the record's default, so records 9 and 7 carry no
    // commit and record 8 does.
    if (!commit.isEmpty())
        r.commitHash = commit;
    r.jenkinsBuildNumber = build;
    r.status = QStringLiteral("SUCCESS");
    r.triggeredBy = QStringLiteral("ops");
    r.durationSeconds = 30;
    r.createdAt = QStringLiteral("2026-12-13T20:00:00.000Z");
    return r;
}

// One in-process run: the awaited task's result and both streams decoded as UTF-8.
struct Printed
{
    std::optional<int> exitCode;
    QString out;
    QString err;
};

// Splits on runs of two or more whitespace characters, so single spaces inside a cell survive.
// "PROJECT   DEV   UAT" gives three columns, and "v1.0.4 (85fd35c) • build #42" stays one cell.
QStringList columns(const QString& line)
{
    return line.split(QRegularExpression(QStringLiteral("\\s{2,}")), Qt::SkipEmptyParts);
}

} // namespace

// `velm status` for the whole team: the jobs' recent Jenkins builds beside this machine's
// ledger, and the ledger alone when Jenkins cannot say.
class StatusCommandTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    // Both members are rebuilt in init for every test and reset in cleanup, so no request log or
    // ledger carries over between tests.
    std::unique_ptr<ServiceSandbox> m_sandbox;

    // The ledger: the HR API on uat as Jenkins has it (build #40), on dev something older than
    // what runs there, and a job Jenkins does not know.
    void writeLedger()
    {
        // Ids run 9, 8, 7. Record 9 has no commit, so uat can only be matched by build number.
        // Record 8's commit differs from the one the sandbox's dev build checked out.
        const QList<DeploymentRecord> records{
            record(9, hrName, hrJob, QStringLiteral("uat"), QStringLiteral("v1.0.2"), QString(), 40),
            record(8, hrName, hrJob, QStringLiteral("dev"), QStringLiteral("v1.0.3"),
                   QStringLiteral("e4a1b02f6c9d3e8a7b5f1c0d2e4a6b8c9d0e1f23"), 30),
            record(7, QStringLiteral("Legacy"), QStringLiteral("legacy/api"), QStringLiteral("dev"),
                   QStringLiteral("main"), QString(), 3)};
        QJsonArray deployments;
        for (const DeploymentRecord& r : records)
            deployments.append(r.toJson());
        // The data directory is created first, because QFile::open cannot create a missing
        // directory.
        QVERIFY(QDir().mkpath(m_home->dataDirectory()));
        QFile file(QDir(m_home->dataDirectory()).filePath(QStringLiteral("data.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Besides the deployments, the file holds an empty audit log and the next ids.
        // nextDeploymentId is 10, one past the highest record id, 9.
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("deployments"), deployments},
                                             {QStringLiteral("auditLogs"), QJsonArray()},
                                             {QStringLiteral("nextDeploymentId"), 10},
                                             {QStringLiteral("nextAuditId"), 1}})
                       .toJson());
    }

    // Two QBuffers stand in for stdout and stderr. They must be opened before the run, or writes
    // to them fail. The command's task is awaited to its end before both byte arrays are read.
    Printed status(StatusCommand::Options options, TeamView& team)
    {
        QByteArray outBytes;
        QByteArray errBytes;
        QBuffer out(&outBytes);
        QBuffer err(&errBytes);
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        // The command gets the shared storage and settings instances, so it reads the preset and
        // ledger that init put in place.
        const std::optional<int> code = awaitTask(
            StatusCommand::run(options, NativeStorageService::shared(), SettingsStore::shared(), team, out, err));
        return {code, QString::fromUtf8(outBytes), QString::fromUtf8(errBytes)};
    }

    // Counts recorded requests whose path starts with /jenkins/. Tests use it to check one request
    // per job, or whether Jenkins was asked at all.
    qsizetype jenkinsRequests() const { return m_sandbox->requestsMatching(QStringLiteral("^/jenkins/")).size(); }

private slots:
    // Runs once before all test functions, so what it sets up holds for every row of every test.
    void initTestCase()
    {
        prepareTestEnvironment(0.001);
        SettingsStore::keepInMemoryOnly();
    }

    // The sandbox is started before SandboxSettings::configure takes its endpoints. The only
    // preset names the HR job, so the legacy job is known only through the ledger.
    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        m_sandbox = std::make_unique<ServiceSandbox>();
        QVERIFY(m_sandbox->start());
        SandboxSettings::configure(*m_sandbox, SettingsStore::shared());
        SettingsStore::shared().setPresets({ProjectPreset(hrName, QStringLiteral("q7lab/tavrobank-api-hr-app"), hrJob,
                                                          QStringLiteral("main"), QString())});
        writeLedger();
    }

    void cleanup()
    {
        // Puts the wait timeout scale back to 1.0 before the sandbox and home are torn down.
        Waits::setTimeoutScaleForTests(1.0);
        m_sandbox.reset();
        m_home.reset();
    }

    // With default options the output is four non-empty lines: a header, a row per job and one
    // summary line for the HR project.
    void teamTable()
    {
        TeamView team;
        const Printed printed = status({}, team);
        QCOMPARE(printed.exitCode, std::optional<int>(ExitCode::Success));
        QCOMPARE(printed.err, QString());
        const QStringList lines = printed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(columns(lines.at(0)),
                 QStringList({QStringLiteral("PROJECT"), QStringLiteral("DEV"), QStringLiteral("UAT")}));
        // The preset's job, then the ledger's other job.
        const QStringList hr = columns(lines.at(1));
        QCOMPARE(hr.size(), 3);
        QCOMPARE(hr.at(0), hrName);
        // DEV shows the sandbox's latest build #42 rather than the ledger's own v1.0.3.
        QCOMPARE(hr.at(1), QStringLiteral("v1.0.4 (85fd35c) • build #42 • 5 h ago • Lena Kovacs"));
        // The commit in UAT is matched by pattern, not literally. After the semicolon the cell
        // also reports a later failed build, #41.
        QVERIFY2(QRegularExpression(QStringLiteral("^v1\\.0\\.2 \\([0-9a-f]{7}\\) • build #40 • 3 d ago • Marek Novak; "
                                                   "Newer attempt FAILURE \\(build #41, 1 d ago\\)$"))
                     .match(hr.at(2))
                     .hasMatch(),
                 qPrintable(hr.at(2)));
        // A job Jenkins does not know says so in its own row.
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("Legacy")), qPrintable(lines.at(2)));
        // A 404 for the legacy job stays in that job's row and does not fail the whole command.
        QVERIFY2(lines.at(2).contains(QStringLiteral("Could not read legacy/api (HTTP 404")), qPrintable(lines.at(2)));
        // uat agrees by build number; dev runs another commit than this machine's last.
        QCOMPARE(lines.at(3), hrName + QStringLiteral(": DEV runs v1.0.4 (85fd35c), deployed 5 h ago by Lena Kovacs, "
                                                      "build #42; your last: v1.0.3 (e4a1b02), deployment #8"));
        // One request per job asked for.
        QCOMPARE(jenkinsRequests(), 2);
    }

    // Options {true, false} ask for JSON without --local, the same pair that
    // localViewWithoutJenkins passes as {json, local}. The JSON lists all three ledger records
    // under local and both jobs under team, in table order.
    void teamJson()
    {
        TeamView team;
        const Printed printed = status({true, false}, team);
        QCOMPARE(printed.exitCode, std::optional<int>(ExitCode::Success));
        const QJsonObject object = QJsonDocument::fromJson(printed.out.toUtf8()).object();
        QVERIFY(!object.contains(QStringLiteral("note")));
        QCOMPARE(object.value(QStringLiteral("local")).toArray().size(), 3);
        const QJsonArray jobs = object.value(QStringLiteral("team")).toArray();
        QCOMPARE(jobs.size(), 2);

        const QJsonObject hr = jobs.at(0).toObject();
        QCOMPARE(hr.value(QStringLiteral("job")).toString(), hrJob);
        // A job Jenkins answered has a null error rather than an empty string.
        QVERIFY(hr.value(QStringLiteral("error")).isNull());
        const QJsonArray environments = hr.value(QStringLiteral("environments")).toArray();
        QCOMPARE(environments.size(), 2);
        const QJsonObject dev = environments.at(0).toObject();
        QCOMPARE(dev.value(QStringLiteral("environment")).toString(), QStringLiteral("DEV"));
        // Dev disagrees because build #42's commit is not record 8's commit.
        QCOMPARE(dev.value(QStringLiteral("agreement")).toString(), QStringLiteral("disagree"));
        const QJsonObject devBuild = dev.value(QStringLiteral("deployed")).toObject();
        QCOMPARE(devBuild.value(QStringLiteral("build")).toInteger(), 42);
        QCOMPARE(devBuild.value(QStringLiteral("commit")).toString(), tagged);
        QCOMPARE(devBuild.value(QStringLiteral("started_by")).toString(), QStringLiteral("Lena Kovacs"));
        QVERIFY(dev.value(QStringLiteral("newer_attempt")).isNull());
        const QJsonObject uat = environments.at(1).toObject();
        // Uat agrees on build #40, yet still carries the newer failed attempt.
        QCOMPARE(uat.value(QStringLiteral("agreement")).toString(), QStringLiteral("agree"));
        QCOMPARE(uat.value(QStringLiteral("newer_attempt")).toObject().value(QStringLiteral("state")).toString(),
                 QStringLiteral("FAILURE"));

        const QJsonObject legacy = jobs.at(1).toObject();
        // The legacy job's error text starts at the HTTP status, and it has no environments.
        QVERIFY(legacy.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("HTTP 404")));
        QVERIFY(legacy.value(QStringLiteral("environments")).toArray().isEmpty());
    }

    // Without Jenkins the ledger's view is printed after a note, and the command still succeeds.
    void localViewWithoutJenkins_data()
    {
        // setup picks what is broken before the runs, local is the --local flag, and note is the
        // expected first line of text output. For "not reachable" the note is only a prefix,
        // because the reason follows the parenthesis.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("note");
        QTest::newRow("--local") << "" << true << "";
        QTest::newRow("not set up") << "no token" << false
                                    << "Note: Jenkins is not set up; showing this machine's deployments only.";
        QTest::newRow("not reachable") << "reset" << false << "Note: Jenkins could not be reached (";
        QTest::newRow("no job") << "no job" << false
                                << "Note: no preset or deployment record names a Jenkins job; showing this "
                                   "machine's deployments only.";
    }

    // Each row's setup is applied once, then the command runs twice, as text and as JSON. Requests
    // are cleared before each run, so the Jenkins count belongs to that run alone.
    void localViewWithoutJenkins()
    {
        QFETCH(QString, setup);
        QFETCH(bool, local);
        QFETCH(QString, note);
        // "no token" clears the Jenkins API token. "reset" makes the sandbox reset every /jenkins/
        // request. "no job" empties the presets and deletes the ledger, so nothing names a job.
        if (setup == QLatin1String("no token")) {
            SettingsStore::shared().setJenkinsApiToken(QString());
        } else if (setup == QLatin1String("reset")) {
            SandboxFault reset;
            reset.kind = SandboxFault::Kind::Reset;
            m_sandbox->setFault(QStringLiteral("^/jenkins/"), reset);
        } else if (setup == QLatin1String("no job")) {
            SettingsStore::shared().setPresets({});
            QFile::remove(QDir(m_home->dataDirectory()).filePath(QStringLiteral("data.json")));
        }
        // Only the reset row is expected to reach Jenkins; the other rows must fall back before
        // sending anything.
        const bool readsJenkins = setup == QLatin1String("reset");

        for (const bool json : {false, true}) {
            TeamView team;
            m_sandbox->clearRequests();
            const Printed printed = status({json, local}, team);
            QCOMPARE(printed.exitCode, std::optional<int>(ExitCode::Success));
            QCOMPARE(jenkinsRequests() > 0, readsJenkins);
            if (json) {
                const QJsonObject object = QJsonDocument::fromJson(printed.out.toUtf8()).object();
                QCOMPARE(object.contains(QStringLiteral("team")), !local);
                // This holds whether team is present or absent, because toArray on a missing key
                // yields an empty array.
                QVERIFY(object.value(QStringLiteral("team")).toArray().isEmpty());
                QCOMPARE(object.contains(QStringLiteral("note")), !note.isEmpty());
                // mid(6) drops the six-character "Note: " prefix that the JSON note lacks. For
                // --local, both the expected note and the missing value's toString are empty, and
                // startsWith of an empty string is true.
                QVERIFY(object.value(QStringLiteral("note")).toString().startsWith(note.mid(6)));
                QCOMPARE(object.value(QStringLiteral("local")).toArray().size(),
                         setup == QLatin1String("no job") ? 0 : 3);
                continue;
            }
            QStringList lines = printed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (!note.isEmpty()) {
                QVERIFY2(lines.first().startsWith(note), qPrintable(lines.first()));
                lines.removeFirst();
            }
            // The ledger's table: one row per project, its cells the ledger's own texts.
            if (setup == QLatin1String("no job")) {
                // With no ledger the table is a bare header with no environment columns.
                QCOMPARE(lines, QStringList{QStringLiteral("PROJECT")});
                continue;
            }
            QCOMPARE(columns(lines.first()),
                     QStringList({QStringLiteral("PROJECT"), QStringLiteral("DEV"), QStringLiteral("UAT")}));
            // A header and one row per project: Legacy and the HR project.
            QCOMPARE(lines.size(), 3);
            // The HR project comes second here. Its UAT cell uses the ledger's own wording, "#40"
            // without the word build.
            QVERIFY2(lines.at(2).contains(QStringLiteral("v1.0.2 • #40 • ")), qPrintable(lines.at(2)));
        }
    }
};

// Builds a main on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(StatusCommandTest)
#include "tst_statuscommand.moc"
