/*
 * Checks how TeamDeploymentText relates Jenkins' view of an environment to this machine's ledger.
 * compare classifies a Jenkins run and a local DeploymentRecord for the same job into an
 * Agreement, agreementText turns the same pair into a sentence, and preflightLine summarises a
 * whole Job read, or its failure, for one environment. All ages are measured against a fixed now,
 * so hour offsets give stable texts such as "2 h ago" or "1 d ago". The helpers fill every field
 * with defaults so each row passes only what it varies.
 */
#include "model/TeamDeploymentText.h"

#include <QStandardPaths>
#include <QTest>

namespace {

const QString shaDeployed = QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01");
const QString shaOther = QStringLiteral("e4a1b02f6c9d3e8a7b5f1c0d2e4a6b8c9d0e1f23");
const QString job = QStringLiteral("tavro/tavrobank-api-hr-app");
// A fixed UTC instant keeps the relative ages in every expected text deterministic.
const QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

// startedAt is hoursAgo before now: 2 renders "2 h ago", 26 "1 d ago", 72 "3 d ago" and 0 "just
// now".
TeamDeployment::Run teamRun(qint64 build, const QString& ref, const QString& commit, int hoursAgo = 2,
                            const QString& by = QStringLiteral("Marek Novak"),
                            const QString& state = QStringLiteral("SUCCESS"))
{
    return {build, state, ref, commit, by, now.addSecs(-hoursAgo * 3600)};
}

// Commit and build number are optional so rows can test a ledger that lacks them; jobPath defaults
// to the tested job so build numbers are comparable, and createdAt sits three hours before now.
DeploymentRecord ledgerRecord(qint64 id, const QString& ref, const std::optional<QString>& commit,
                              std::optional<qint64> build, const QString& jobPath = job)
{
    DeploymentRecord record;
    record.id = id;
    record.environment = QStringLiteral("uat");
    record.projectName = QStringLiteral("HR API");
    record.gitRef = ref;
    record.commitHash = commit;
    record.jenkinsJobPath = jobPath;
    record.jenkinsBuildNumber = build;
    record.status = QStringLiteral("SUCCESS");
    record.createdAt = now.addSecs(-3 * 3600).toString(Qt::ISODateWithMs);
    return record;
}

using Agreement = TeamDeploymentText::Agreement;

} // namespace

// Declaring the optional types as metatypes lets them be QTest columns and pass through QVariant.
Q_DECLARE_METATYPE(std::optional<TeamDeployment::Run>)
Q_DECLARE_METATYPE(std::optional<DeploymentRecord>)
Q_DECLARE_METATYPE(std::optional<TeamDeployment::Job>)

// What Jenkins says runs where, compared with this machine's ledger and put into words.
class TestTeamDeploymentText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void agreement_data()
    {
        QTest::addColumn<std::optional<TeamDeployment::Run>>("team");
        QTest::addColumn<std::optional<DeploymentRecord>>("local");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("text");

        // Same job and same build number agree even though neither side knows a commit; the text
        // gives ref and build.
        QTest::newRow("same job and build, commits unknown")
            << std::optional(teamRun(41, QStringLiteral("v1.0.4"), QString()))
            << std::optional(ledgerRecord(9, QStringLiteral("v1.0.4"), std::nullopt, 41)) << int(Agreement::Agree)
            << "UAT runs your deployment #9: v1.0.4, build #41";
        // A rollback sends the commit as GIT_REF: the refs differ, the commits agree.
        QTest::newRow("rollback: ref is the hash, same commit")
            << std::optional(teamRun(44, shaDeployed, shaDeployed))
            << std::optional(ledgerRecord(9, QStringLiteral("v1.0.4"), shaDeployed, 41)) << int(Agreement::Agree)
            << "UAT runs your deployment #9: 85fd35c, build #44";
        // The ledger's seven-character upper-case commit matches the full lower-case hash, and the
        // ledger has no build number, so the commit alone decides.
        QTest::newRow("short ledger commit matches the full one")
            << std::optional(teamRun(50, QStringLiteral("main"), shaDeployed))
            << std::optional(ledgerRecord(3, QStringLiteral("v1.0.4"), QStringLiteral("85FD35C"), std::nullopt))
            << int(Agreement::Agree) << "UAT runs your deployment #3: main (85fd35c), build #50";
        // The same ref names do not make the same deployment.
        QTest::newRow("same ref, other build and commit")
            << std::optional(teamRun(43, QStringLiteral("v1.0.4"), shaOther))
            << std::optional(ledgerRecord(9, QStringLiteral("v1.0.4"), shaDeployed, 41)) << int(Agreement::Disagree)
            << "UAT runs v1.0.4 (e4a1b02), deployed 2 h ago by Marek Novak, build #43; your last: v1.0.4 (85fd35c), "
               "deployment #9";
        // The same build number of another job is another build.
        QTest::newRow("same build number, another job")
            << std::optional(teamRun(41, QStringLiteral("v1.0.5"), shaOther))
            << std::optional(ledgerRecord(9, QStringLiteral("v1.0.4"), shaDeployed, 41, QStringLiteral("other/job")))
            << int(Agreement::Disagree)
            << "UAT runs v1.0.5 (e4a1b02), deployed 2 h ago by Marek Novak, build #41; your last: v1.0.4 (85fd35c), "
               "deployment #9";
        // A ref name in the commit field pins nothing.
        QTest::newRow("ledger commit field holds a ref")
            << std::optional(teamRun(43, QStringLiteral("main"), shaOther))
            << std::optional(ledgerRecord(2, QStringLiteral("main"), QStringLiteral("main"), std::nullopt))
            << int(Agreement::Disagree)
            << "UAT runs main (e4a1b02), deployed 2 h ago by Marek Novak, build #43; your last: main, deployment #2";
        // No ledger record, so the verdict is TeamOnly; a run started by a non-user shows its
        // cause in parentheses instead of "by".
        QTest::newRow("started by a remote host")
            << std::optional(teamRun(43, QStringLiteral("v1.0.5"), QString(), 26,
                                     QStringLiteral("Started by remote host 10.20.0.7")))
            << std::optional<DeploymentRecord>() << int(Agreement::TeamOnly)
            << "UAT runs v1.0.5, deployed 1 d ago (Started by remote host 10.20.0.7), build #43; not deployed from "
               "this machine";
        // Only a ledger record: the text reports that Jenkins has no success and repeats the local
        // deployment.
        QTest::newRow("only the ledger")
            << std::optional<TeamDeployment::Run>()
            << std::optional(ledgerRecord(9, QStringLiteral("v1.0.4"), shaDeployed, 41)) << int(Agreement::LocalOnly)
            << "Jenkins shows no successful deployment to UAT in its recent builds; your last: v1.0.4 (85fd35c), "
               "deployment #9";
        // With neither side, the text is empty.
        QTest::newRow("nobody") << std::optional<TeamDeployment::Run>() << std::optional<DeploymentRecord>()
                                << int(Agreement::Neither) << QString();
    }

    void agreement()
    {
        QFETCH(std::optional<TeamDeployment::Run>, team);
        QFETCH(std::optional<DeploymentRecord>, local);
        QFETCH(int, verdict);
        QFETCH(QString, text);
        // Agreement values are compared as int because the data column stores the verdict as int.
        QCOMPARE(int(TeamDeploymentText::compare(job, team, local)), verdict);
        QCOMPARE(TeamDeploymentText::agreementText(QStringLiteral("UAT"), job, team, local, now), text);
    }

    void preflightLine_data()
    {
        QTest::addColumn<std::optional<TeamDeployment::Job>>("read");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("line");

        // UAT has a deployment three days old and a newer failed attempt a day old; only the
        // attempt's number, state, age and starter appear in the line.
        TeamDeployment uat;
        uat.environment = QStringLiteral("uat");
        uat.deployed = teamRun(40, QStringLiteral("v1.0.2"), shaOther, 72);
        uat.newerAttempt = teamRun(41, QStringLiteral("v1.0.4"), shaDeployed, 26, QStringLiteral("Lena Kovacs"),
                                   QStringLiteral("FAILURE"));
        TeamDeployment dev;
        dev.environment = QStringLiteral("dev");
        dev.deployed = teamRun(42, QStringLiteral("v1.0.4"), shaDeployed, 5, QStringLiteral("Lena Kovacs"));
        // Only a running attempt, spelt "UAT", which the lower-case "uat" request still finds.
        TeamDeployment running;
        running.environment = QStringLiteral("UAT");
        running.newerAttempt = teamRun(7, QStringLiteral("main"), QString(), 0, QStringLiteral("Ana Petrova"),
                                       TeamDeployment::Run::running);

        // Aggregate order is hasEnvironment, count of builds without an environment, then the
        // environment list.
        const TeamDeployment::Job both{true, 1, {dev, uat}};
        const TeamDeployment::Job devOnly{true, 0, {dev}};
        const TeamDeployment::Job runningOnly{true, 0, {running}};
        // No build named an environment; the line reports the count of three builds instead of a
        // deployment.
        const TeamDeployment::Job unnamed{false, 3, {}};

        QTest::newRow("deployed, newer attempt failed")
            << std::optional(both) << QString()
            << "[Velm] UAT currently runs v1.0.2 (e4a1b02), deployed 3 d ago by Marek Novak, build #40; newer attempt: "
               "build #41 FAILURE, 1 d ago by Lena Kovacs";
        // The job names dev only, so UAT has no successful deployment.
        QTest::newRow("never deployed there")
            << std::optional(devOnly) << QString()
            << "[Velm] Jenkins shows no successful deployment to UAT in the recent builds of "
               "tavro/tavrobank-api-hr-app";
        QTest::newRow("first deployment still running")
            << std::optional(runningOnly) << QString()
            << "[Velm] Jenkins shows no successful deployment to UAT in the recent builds of "
               "tavro/tavrobank-api-hr-app; newer attempt: build #7 RUNNING, just now by Ana Petrova";
        QTest::newRow("no build names an environment")
            << std::optional(unnamed) << QString()
            << "[Velm] Could not tell what UAT runs now: no recent build of tavro/tavrobank-api-hr-app names an "
               "ENVIRONMENT (3 builds)";
        // A failed read is passed as nullopt and its failure text is quoted in the line.
        QTest::newRow("read failed") << std::optional<TeamDeployment::Job>() << "HTTP 404 Not Found"
                                     << "[Velm] Could not read what UAT runs now (HTTP 404 Not Found)";
    }

    void preflightLine()
    {
        QFETCH(std::optional<TeamDeployment::Job>, read);
        QFETCH(QString, failure);
        QFETCH(QString, line);
        // The environment is passed lower-case, while every expected line names it upper-case.
        QCOMPARE(TeamDeploymentText::preflightLine(QStringLiteral("uat"), job, read, failure, now), line);
    }
};

QTEST_GUILESS_MAIN(TestTeamDeploymentText)
#include "tst_teamdeploymenttext.moc"
