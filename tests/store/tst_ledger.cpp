#include "StoreTestHelpers.h"
#include "TestSupport.h"

#include "platform/Platform.h"
#include "store/NativeStorageService.h"
#include "store/StorageContainer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <limits>

using namespace StoreTest;

namespace {

std::optional<DeploymentRecord> deploy(const NativeStorageService& ledger, const QString& project,
                                       const QString& gitRef, const QString& environment = QStringLiteral("dev"),
                                       const std::optional<QString>& commit = std::nullopt)
{
    return ledger.recordDeployment(environment, project, QStringLiteral("w/") + project, gitRef, commit, std::nullopt,
                                   QStringLiteral("f/") + project, std::nullopt, QStringLiteral("SUCCESS"),
                                   std::nullopt, 3, QStringLiteral("tester"));
}

QJsonObject fileObject(const NativeStorageService& ledger)
{
    return QJsonDocument::fromJson(readAll(ledger.storageFile())).object();
}

} // namespace

class LedgerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareTestEnvironment();
        Platform::setCurrentDateTimeOverride(QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC));
    }

    void firstRecordsStartBothCounters()
    {
        TemporaryHome home;
        NativeStorageService ledger;
        QCOMPARE(ledger.storageFile(), home.dataDirectory() + QStringLiteral("/data.json"));
        QVERIFY(ledger.getDeployments().isEmpty());

        const auto record =
            ledger.recordDeployment(QStringLiteral("uat"), QStringLiteral("Checkout API"), QStringLiteral("w/checkout"),
                                    QStringLiteral("release-7"), QStringLiteral("abc123"), QStringLiteral("CHK-1"),
                                    QStringLiteral("f/checkout"), 42, QStringLiteral("SUCCESS"),
                                    QStringLiteral("line 1\nline 2"), 95, QStringLiteral("Ana"));
        QVERIFY(record);
        QCOMPARE(record->id, 1);
        QCOMPARE(record->createdAt, QStringLiteral("2025-03-01T09:30:00Z"));
        QCOMPARE(record->jenkinsBuildNumber, std::optional<qint64>(42));
        QCOMPARE(record->logs, std::optional<QString>(QStringLiteral("line 1\nline 2")));

        const QByteArray raw = readAll(ledger.storageFile());
        QVERIFY(!raw.contains('\n'));
        const QJsonObject object = fileObject(ledger);
        QCOMPARE(object.value(QStringLiteral("nextDeploymentId")).toInteger(), 2);
        QCOMPARE(object.value(QStringLiteral("nextAuditId")).toInteger(), 1);

        const auto audit = ledger.recordAudit(QStringLiteral("DEPLOY"), QStringLiteral("Jenkins"), QStringLiteral("m"));
        QVERIFY(audit);
        QCOMPARE(audit->id, 1);
        QCOMPARE(ledger.getAuditLogs().size(), 1);
        const QList<DeploymentRecord> stored = ledger.getDeployments();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).toJson(), record->toJson());
    }

    void listsAreCappedAt500()
    {
        TemporaryHome home;
        NativeStorageService ledger;
        // 499 records already recorded, ids 1 to 499, newest first.
        StorageContainer container;
        for (qint64 id = 499; id >= 1; --id) {
            DeploymentRecord deployment;
            deployment.id = id;
            deployment.createdAt = QStringLiteral("2025-01-01T00:00:00Z");
            container.deployments.append(deployment);
            AuditLogRecord audit;
            audit.id = id;
            audit.createdAt = deployment.createdAt;
            container.auditLogs.append(audit);
        }
        container.nextDeploymentId = 500;
        container.nextAuditId = 500;
        QVERIFY(writeAll(ledger.storageFile(), container.toJson()));

        // The 500th record still fits; the 501st pushes out the oldest.
        for (qint64 expected : {500, 501}) {
            QCOMPARE(deploy(ledger, QStringLiteral("p"), QString::number(expected))->id, expected);
            QCOMPARE(ledger.recordAudit(QStringLiteral("E"), QStringLiteral("S"), QStringLiteral("m"))->id, expected);
            QCOMPARE(ledger.getDeployments().size(), 500);
            QCOMPARE(ledger.getAuditLogs().size(), 500);
            QCOMPARE(ledger.getDeployments().last().id, expected - 499);
            QCOMPARE(ledger.getAuditLogs().last().id, expected - 499);
        }
        const QList<DeploymentRecord> deployments = ledger.getDeployments();
        QCOMPARE(deployments.first().id, 501);
        QCOMPARE(deployments.at(1).id, 500);
        QCOMPARE(deployments.at(2).id, 499);
        QCOMPARE(ledger.getAuditLogs().first().id, 501);
        QCOMPARE(fileObject(ledger).value(QStringLiteral("nextDeploymentId")).toInteger(), 502);
        QCOMPARE(fileObject(ledger).value(QStringLiteral("nextAuditId")).toInteger(), 502);
    }

    void environmentFilter_data()
    {
        QTest::addColumn<std::optional<QString>>("environment");
        QTest::addColumn<QList<qint64>>("ids");
        const QList<qint64> all{4, 3, 2, 1};
        QTest::newRow("absent") << std::optional<QString>() << all;
        QTest::newRow("empty") << std::optional<QString>(QString()) << all;
        QTest::newRow("ALL") << std::optional<QString>(QStringLiteral("ALL")) << all;
        QTest::newRow("aLl") << std::optional<QString>(QStringLiteral("aLl")) << all;
        QTest::newRow("UAT") << std::optional<QString>(QStringLiteral("UAT")) << QList<qint64>{3, 2};
        QTest::newRow("dev") << std::optional<QString>(QStringLiteral("dev")) << QList<qint64>{1};
        QTest::newRow("none") << std::optional<QString>(QStringLiteral("prod")) << QList<qint64>{};
    }

    void environmentFilter()
    {
        QFETCH(std::optional<QString>, environment);
        QFETCH(QList<qint64>, ids);
        TemporaryHome home;
        NativeStorageService ledger;
        QVERIFY(deploy(ledger, QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("dev")));
        QVERIFY(deploy(ledger, QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("uat")));
        QVERIFY(deploy(ledger, QStringLiteral("a"), QStringLiteral("3"), QStringLiteral("Uat")));
        QVERIFY(deploy(ledger, QStringLiteral("a"), QStringLiteral("4"), QStringLiteral("staging")));
        QList<qint64> found;
        for (const DeploymentRecord& record : ledger.getDeployments(environment))
            found.append(record.id);
        QCOMPARE(found, ids);
    }

    void recentTargets()
    {
        TemporaryHome home;
        NativeStorageService ledger;
        QVERIFY(deploy(ledger, QStringLiteral("Checkout API"), QStringLiteral("release-7"), QStringLiteral("dev"),
                       QStringLiteral("c1")));
        QVERIFY(deploy(ledger, QStringLiteral("Checkout API"), QStringLiteral("release-7"), QStringLiteral("uat"),
                       QStringLiteral("c2")));
        Platform::setCurrentDateTimeOverride(QDateTime(QDate(2025, 3, 2), QTime(8, 0, 0), Qt::UTC));
        QVERIFY(deploy(ledger, QStringLiteral("Checkout API"), QStringLiteral("release-7"), QStringLiteral("dev"),
                       QStringLiteral("c3")));
        QVERIFY(deploy(ledger, QStringLiteral("Billing"), QStringLiteral("main")));
        Platform::setCurrentDateTimeOverride(QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC));

        const QList<RecentTarget> targets = ledger.getRecentTargets();
        QCOMPARE(targets.size(), 2);
        QCOMPARE(targets.at(0), (RecentTarget{QStringLiteral("Billing"), QStringLiteral("w/Billing"),
                                              QStringLiteral("main"), QStringLiteral("main"), QString(),
                                              QStringLiteral("f/Billing"), QStringLiteral("2025-03-02T08:00:00Z")}));
        QCOMPARE(targets.at(1).commitHash, QStringLiteral("c3"));
        QCOMPARE(targets.at(1).timestamp, QStringLiteral("2025-03-02T08:00:00Z"));

        for (int i = 0; i < 5; ++i)
            QVERIFY(deploy(ledger, QStringLiteral("p"), QString::number(i)));
        QCOMPARE(ledger.getRecentTargets().size(), 4);
        QCOMPARE(ledger.getRecentTargets().at(0).gitRef, QStringLiteral("4"));
        QCOMPARE(ledger.getRecentTargets(10).size(), 7);
        QVERIFY(ledger.getRecentTargets(0).isEmpty());
    }

    void undecodableFileReadsEmptyAndIsMovedAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("malformed") << QByteArray(R"({"deployments": [)");
        QTest::newRow("missing member") << QByteArray(R"({"deployments": [], "auditLogs": [], "nextDeploymentId": 4})");
        QTest::newRow("counter as text") << QByteArray(
            R"({"deployments": [], "auditLogs": [], "nextDeploymentId": "4", "nextAuditId": 1})");
        QTest::newRow("record lacks a field")
            << QByteArray(R"({"deployments": [{"id": 3, "environment": "dev", "project_name": "p",
                "repository_slug": "r", "git_ref": "g", "jenkins_job_path": "j", "status": "S",
                "triggered_by": "t", "duration_seconds": 1, "created_at": "c"},
               {"id": 2, "environment": "dev", "project_name": "p", "repository_slug": "r", "git_ref": "g",
                "jenkins_job_path": "j", "status": "S", "triggered_by": "t", "duration_seconds": 1}],
               "auditLogs": [], "nextDeploymentId": 4, "nextAuditId": 1})");
        QTest::newRow("camel-case key") << QByteArray(
            R"({"deployments": [{"id": 3, "environment": "dev", "projectName": "p",
                "repository_slug": "r", "git_ref": "g", "jenkins_job_path": "j", "status": "S",
                "triggered_by": "t", "duration_seconds": 1, "created_at": "c"}],
               "auditLogs": [], "nextDeploymentId": 4, "nextAuditId": 1})");
    }

    void undecodableFileReadsEmptyAndIsMovedAside()
    {
        QFETCH(QByteArray, content);
        TemporaryHome home;
        NativeStorageService ledger;
        QVERIFY(writeAll(ledger.storageFile(), content));
        QVERIFY(ledger.getDeployments().isEmpty());
        QVERIFY(ledger.getRecentTargets().isEmpty());
        QCOMPARE(readAll(ledger.storageFile()), content);

        const auto record = deploy(ledger, QStringLiteral("p"), QStringLiteral("r"));
        QVERIFY(record);
        QCOMPARE(record->id, 1);
        QCOMPARE(readAll(home.dataDirectory() + QStringLiteral("/data.json.unreadable-20250301T093000Z")), content);
        QCOMPARE(ledger.getDeployments().size(), 1);
    }

    void exhaustedCounterRefusesAndWritesNothing()
    {
        TemporaryHome home;
        NativeStorageService ledger;
        const qint64 max = std::numeric_limits<qint64>::max();
        StorageContainer container;
        container.nextDeploymentId = max - 1;
        container.nextAuditId = max;
        QVERIFY(writeAll(ledger.storageFile(), container.toJson()));

        const auto last = deploy(ledger, QStringLiteral("p"), QStringLiteral("r"));
        QVERIFY(last);
        QCOMPARE(last->id, max - 1);
        const QByteArray before = readAll(ledger.storageFile());
        QCOMPARE(fileObject(ledger).value(QStringLiteral("nextDeploymentId")).toInteger(), max);

        QVERIFY(!deploy(ledger, QStringLiteral("p"), QStringLiteral("r")));
        QVERIFY(!ledger.recordAudit(QStringLiteral("E"), QStringLiteral("S"), QStringLiteral("m")));
        QCOMPARE(readAll(ledger.storageFile()), before);
        QCOMPARE(ledger.getDeployments().size(), 1);
    }

    void recordWaitsForAnotherInstancesLock()
    {
        TemporaryHome home;
        NativeStorageService ledger;
        QVERIFY(deploy(ledger, QStringLiteral("p"), QStringLiteral("r")));
        const QByteArray before = readAll(ledger.storageFile());
        QLockFile held(home.dataDirectory() + QStringLiteral("/data.json.lock"));
        QVERIFY(held.lock());
        QVERIFY(!deploy(ledger, QStringLiteral("p"), QStringLiteral("r")));
        QCOMPARE(readAll(ledger.storageFile()), before);
        held.unlock();
        QCOMPARE(deploy(ledger, QStringLiteral("p"), QStringLiteral("r"))->id, 2);
    }

    void concurrentInstancesLoseNothing()
    {
        TemporaryHome home;
        const QString directory = home.dataDirectory();
        QProcess first;
        QProcess second;
        for (QProcess* writer : {&first, &second}) {
            writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer->start(QStringLiteral(LEDGER_WRITER_PATH),
                          {directory, QStringLiteral("200"), QStringLiteral("64"),
                           writer == &first ? QStringLiteral("first") : QStringLiteral("second")});
        }
        for (QProcess* writer : {&first, &second}) {
            QVERIFY(writer->waitForFinished(60000));
            QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer->exitCode(), 0);
        }
        NativeStorageService ledger(directory);
        const QList<DeploymentRecord> records = ledger.getDeployments();
        QCOMPARE(records.size(), 400);
        QSet<qint64> ids;
        for (const DeploymentRecord& record : records)
            ids.insert(record.id);
        QCOMPARE(ids.size(), 400);
        QCOMPARE(*std::min_element(ids.begin(), ids.end()), 1);
        QCOMPARE(*std::max_element(ids.begin(), ids.end()), 400);
        QCOMPARE(fileObject(ledger).value(QStringLiteral("nextDeploymentId")).toInteger(), 401);
    }

    void writerKilledMidWriteLeavesADecodableFile()
    {
        TemporaryHome home;
        const QString directory = home.dataDirectory();
        NativeStorageService ledger(directory);
        QRandomGenerator random(20261213);
        for (int round = 0; round < 6; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(LEDGER_WRITER_PATH),
                         {directory, QStringLiteral("-1"), QStringLiteral("20000"), QStringLiteral("killed")});
            QVERIFY(writer.waitForReadyRead(20000));
            QTest::qWait(static_cast<int>(random.bounded(20, 250)));
            writer.kill();
            QVERIFY(writer.waitForFinished(10000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            const std::optional<StorageContainer> container = StorageContainer::fromJson(readAll(ledger.storageFile()));
            QVERIFY2(container, qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY(!container->deployments.isEmpty());
            QCOMPARE(container->nextDeploymentId, container->deployments.first().id + 1);
        }
        // A lock left by the killed writer does not block the next record.
        const qint64 next = fileObject(ledger).value(QStringLiteral("nextDeploymentId")).toInteger();
        const auto record = deploy(ledger, QStringLiteral("after"), QStringLiteral("kill"));
        QVERIFY(record);
        QCOMPARE(record->id, next);
        QVERIFY(entries(directory, QStringLiteral("data.json.unreadable")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(LedgerTest)
#include "tst_ledger.moc"
