/*
 * Tests NativeStorageService, the ledger of deployment and audit records kept as one JSON file in
 * a data directory, together with StorageContainer's decoding and LedgerFile's append. Each test
 * runs in its own TemporaryHome with the clock fixed through Platform's override, so identifiers,
 * timestamps and set-aside file names are predictable. init drops StoreEvents' pending events
 * between tests. The helpers at the top block on the service's coroutines through awaitTask and
 * compare records by their JSON form. The tests cover counters, the 500-record cap, file modes,
 * record-by-record decoding that keeps bad records' bytes, locking between instances and
 * processes, reloads after outside changes, and the files left by writers that were killed or ran
 * out of disk.
 */
#include "StoreTestHelpers.h"
#include "TestSupport.h"

#include "platform/Platform.h"
#include "store/LedgerFile.h"
#include "store/NativeStorageService.h"
#include "store/StorageContainer.h"
#include "store/StoreEvents.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>

#include <algorithm>
#include <limits>

using namespace StoreTest;

namespace {

using DeploymentWrite = LedgerWrite<DeploymentRecord>;
using AuditWrite = LedgerWrite<AuditLogRecord>;

// A task that awaitTask gives up on becomes a refusal with no record and the error "never
// finished", so callers need only test ok() or record.
template <typename T> LedgerWrite<T> outcomeOf(QCoro::Task<LedgerWrite<T>> task)
{
    return awaitTask(std::move(task)).value_or(LedgerWrite<T>{std::nullopt, QStringLiteral("never finished")});
}

// Records a deployment with only the fields the tests vary. The repository and job paths are built
// from the project name: project "Billing" gives "w/Billing" and "f/Billing". The duration is 3,
// and the status and operator are fixed.
DeploymentWrite deploy(NativeStorageService& ledger, const QString& project, const QString& gitRef,
                       const QString& environment = QStringLiteral("dev"),
                       const std::optional<QString>& commit = std::nullopt)
{
    return outcomeOf(ledger.recordDeployment(environment, project, QStringLiteral("w/") + project, gitRef, commit,
                                             std::nullopt, QStringLiteral("f/") + project, std::nullopt,
                                             QStringLiteral("SUCCESS"), std::nullopt, 3, QStringLiteral("tester")));
}

AuditWrite audit(NativeStorageService& ledger)
{
    return outcomeOf(ledger.recordAudit(QStringLiteral("E"), QStringLiteral("S"), QStringLiteral("m")));
}

// True when load ran to completion within awaitVoidTask's wait.
bool loaded(NativeStorageService& ledger)
{
    return awaitVoidTask(ledger.load());
}

// The file as parsed by Qt. A missing or undecodable file gives an empty object, and toInteger on
// a missing counter then reads 0.
QJsonObject fileObject(const NativeStorageService& ledger)
{
    return QJsonDocument::fromJson(readAll(ledger.storageFile())).object();
}

// Records compare by their JSON form.
template <typename Record> QList<QJsonObject> json(const QList<Record>& records)
{
    QList<QJsonObject> result;
    for (const Record& record : records)
        result.append(record.toJson());
    return result;
}

template <typename Record> QList<qint64> ids(const QList<Record>& records)
{
    QList<qint64> result;
    for (const Record& record : records)
        result.append(record.id);
    return result;
}

// A container with deployments `ids` (newest first) and the counter after the first of them.
QByteArray ledgerWith(const QList<qint64>& deploymentIds)
{
    StorageContainer container;
    for (qint64 id : deploymentIds) {
        DeploymentRecord deployment;
        deployment.id = id;
        deployment.projectName = QStringLiteral("p");
        deployment.createdAt = QStringLiteral("2025-01-01T00:00:00Z");
        container.deployments.append(deployment);
    }
    // Only the first id sets the counter. {9, 8, 7} gives next id 10, {7, 6} gives 8, and an empty
    // list gives 1.
    container.nextDeploymentId = deploymentIds.isEmpty() ? 1 : deploymentIds.first() + 1;
    return container.toJson();
}

} // namespace

class LedgerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareTestEnvironment();
        // Every createdAt value and every set-aside suffix in these tests comes from this fixed
        // instant. A test that moves the clock sets it back before it ends.
        Platform::setCurrentDateTimeOverride(QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC));
    }

    // Takes and discards what StoreEvents still holds pending, so a QSignalSpy in the next test
    // sees only that test's events.
    void init() { StoreEvents::shared().takePending(); }

    void firstRecordsStartBothCounters()
    {
        TemporaryHome home;
        NativeStorageService ledger;
        // With no directory given, the service keeps data.json in the temporary home's data
        // directory.
        QCOMPARE(ledger.storageFile(), home.dataDirectory() + QStringLiteral("/data.json"));
        QVERIFY(loaded(ledger));
        QVERIFY(ledger.isLoaded());
        QVERIFY(ledger.getDeployments().isEmpty());

        const DeploymentWrite written = outcomeOf(
            ledger.recordDeployment(QStringLiteral("uat"), QStringLiteral("Checkout API"), QStringLiteral("w/checkout"),
                                    QStringLiteral("release-7"), QStringLiteral("abc123"), QStringLiteral("CHK-1"),
                                    QStringLiteral("f/checkout"), 42, QStringLiteral("SUCCESS"),
                                    QStringLiteral("line 1\nline 2"), 95, QStringLiteral("Ana")));
        QVERIFY2(written.ok(), qPrintable(written.error));
        const DeploymentRecord& record = *written.record;
        // The first deployment gets id 1. The file's deployment counter moves to 2, while the
        // audit counter stays at 1 until the first audit is written.
        QCOMPARE(record.id, 1);
        QCOMPARE(record.createdAt, QStringLiteral("2025-03-01T09:30:00Z"));
        QCOMPARE(record.jenkinsBuildNumber, std::optional<qint64>(42));
        QCOMPARE(record.logs, std::optional<QString>(QStringLiteral("line 1\nline 2")));

        const QByteArray raw = readAll(ledger.storageFile());
        // The file is compact JSON: the two-line log is stored with an escaped newline, so the raw
        // bytes contain no newline at all.
        QVERIFY(!raw.contains('\n'));
        const QJsonObject object = fileObject(ledger);
        QCOMPARE(object.value(QStringLiteral("nextDeploymentId")).toInteger(), 2);
        QCOMPARE(object.value(QStringLiteral("nextAuditId")).toInteger(), 1);

        const AuditWrite first = audit(ledger);
        QVERIFY(first.ok());
        QCOMPARE(first.record->id, 1);
        QCOMPARE(ledger.getAuditLogs().size(), 1);
        const QList<DeploymentRecord> stored = ledger.getDeployments();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).toJson(), record.toJson());

        // Another instance reads the same records from the file.
        NativeStorageService other(home.dataDirectory());
        // A second instance given the same directory explicitly decodes the same deployments and
        // audits from the file alone.
        QVERIFY(loaded(other));
        QCOMPARE(json(other.getDeployments()), json(stored));
        QCOMPARE(json(other.getAuditLogs()), json(ledger.getAuditLogs()));
    }

    void filesAreOwnerOnly()
    {
        TemporaryHome home;
        // A data directory made by hand, readable by everyone, with a ledger in it.
        QVERIFY(QDir().mkpath(home.dataDirectory()));
        // Mode 0755, readable and searchable by everyone.
        QVERIFY(QFile::setPermissions(home.dataDirectory(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                                QFileDevice::ExeOther));
        QVERIFY(writeAll(home.dataDirectory() + QStringLiteral("/data.json"), ledgerWith({1})));
        // A 022 umask alone would leave new files readable by group and others, so 0600 below must
        // come from the service itself.
        const mode_t previous = umask(022);
        NativeStorageService ledger;
        // Merely constructing the service tightens an existing data directory to 0700, before any
        // write.
        QCOMPARE(mode(home.dataDirectory()), ownerAll);
        QVERIFY(deploy(ledger, QStringLiteral("p"), QStringLiteral("r")).ok());
        umask(previous);
        QCOMPARE(mode(ledger.storageFile()), ownerReadWrite);
        // The new record takes id 2 after the hand-written id 1, so the existing ledger was read
        // and extended, not replaced.
        QCOMPARE(ids(ledger.getDeployments()), (QList<qint64>{2, 1}));

        // A new ledger is owner-only from its first byte.
        TemporaryHome fresh;
        // With umask 0 nothing masks the create mode, so the resulting 0600 cannot come from the
        // umask.
        const mode_t again = umask(0);
        NativeStorageService empty;
        QVERIFY(deploy(empty, QStringLiteral("p"), QStringLiteral("r")).ok());
        umask(again);
        QCOMPARE(mode(empty.storageFile()), ownerReadWrite);
    }

    void listsAreCappedAt500()
    {
        TemporaryHome home;
        // 499 records already recorded, ids 1 to 499, newest first.
        StorageContainer container;
        // Both lists hold ids 499 down to 1 with counters at 500, so the next record of each kind
        // is the 500th.
        for (qint64 id = 499; id >= 1; --id) {
            DeploymentRecord deployment;
            deployment.id = id;
            deployment.createdAt = QStringLiteral("2025-01-01T00:00:00Z");
            container.deployments.append(deployment);
            AuditLogRecord auditRecord;
            auditRecord.id = id;
            auditRecord.createdAt = deployment.createdAt;
            container.auditLogs.append(auditRecord);
        }
        container.nextDeploymentId = 500;
        container.nextAuditId = 500;
        QVERIFY(writeAll(home.dataDirectory() + QStringLiteral("/data.json"), container.toJson()));
        NativeStorageService ledger;

        // The 500th record still fits; the 501st pushes out the oldest.
        for (qint64 expected : {500, 501}) {
            // First pass: id 500 makes 500 records with the oldest still 1. Second pass: id 501
            // pushes out id 1, leaving 501 down to 2. In both cases the last id is expected - 499.
            QCOMPARE(deploy(ledger, QStringLiteral("p"), QString::number(expected)).record->id, expected);
            QCOMPARE(audit(ledger).record->id, expected);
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
        // Both counters reach 502 whatever the cap dropped; dropping records never lowers them.
        QCOMPARE(fileObject(ledger).value(QStringLiteral("nextDeploymentId")).toInteger(), 502);
        QCOMPARE(fileObject(ledger).value(QStringLiteral("nextAuditId")).toInteger(), 502);
    }

    // Matching ignores case, so UAT finds both uat (2) and Uat (3). No filter, an empty filter or
    // ALL in any case lists every record, and an unknown environment lists none.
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
        // Four deployments, ids 1 to 4, in dev, uat, Uat and staging.
        QVERIFY(deploy(ledger, QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("dev")).ok());
        QVERIFY(deploy(ledger, QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("uat")).ok());
        QVERIFY(deploy(ledger, QStringLiteral("a"), QStringLiteral("3"), QStringLiteral("Uat")).ok());
        QVERIFY(deploy(ledger, QStringLiteral("a"), QStringLiteral("4"), QStringLiteral("staging")).ok());
        // The qualified ::ids calls the helper, because the fetched list named ids hides it inside
        // this function.
        QCOMPARE(::ids(ledger.getDeployments(environment)), ids);
    }

    void recentTargets()
    {
        TemporaryHome home;
        NativeStorageService ledger;
        QVERIFY(deploy(ledger, QStringLiteral("Checkout API"), QStringLiteral("release-7"), QStringLiteral("dev"),
                       QStringLiteral("c1"))
                    .ok());
        QVERIFY(deploy(ledger, QStringLiteral("Checkout API"), QStringLiteral("release-7"), QStringLiteral("uat"),
                       QStringLiteral("c2"))
                    .ok());
        // The clock moves a day on, so the third deployment and Billing carry a later timestamp
        // than the first two.
        Platform::setCurrentDateTimeOverride(QDateTime(QDate(2025, 3, 2), QTime(8, 0, 0), Qt::UTC));
        QVERIFY(deploy(ledger, QStringLiteral("Checkout API"), QStringLiteral("release-7"), QStringLiteral("dev"),
                       QStringLiteral("c3"))
                    .ok());
        QVERIFY(deploy(ledger, QStringLiteral("Billing"), QStringLiteral("main")).ok());
        Platform::setCurrentDateTimeOverride(QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC));

        // There is one entry per project and ref, newest first. Checkout API's three deployments
        // of release-7, in dev, uat and dev again, give one entry: the latest, with commit c3 and
        // the later timestamp.
        const QList<RecentTarget> targets = ledger.getRecentTargets();
        QCOMPARE(targets.size(), 2);
        QCOMPARE(targets.at(0), (RecentTarget{QStringLiteral("Billing"), QStringLiteral("w/Billing"),
                                              QStringLiteral("main"), QStringLiteral("main"), QString(),
                                              QStringLiteral("f/Billing"), QStringLiteral("2025-03-02T08:00:00Z")}));
        QCOMPARE(targets.at(1).commitHash, QStringLiteral("c3"));
        QCOMPARE(targets.at(1).timestamp, QStringLiteral("2025-03-02T08:00:00Z"));

        for (int i = 0; i < 5; ++i)
            QVERIFY(deploy(ledger, QStringLiteral("p"), QString::number(i)).ok());
        // Five more refs of project p make 7 distinct targets. The default returns 4 of them,
        // newest first, so ref 4 leads; a limit of 10 returns all 7 and a limit of 0 none.
        QCOMPARE(ledger.getRecentTargets().size(), 4);
        QCOMPARE(ledger.getRecentTargets().at(0).gitRef, QStringLiteral("4"));
        QCOMPARE(ledger.getRecentTargets(10).size(), 7);
        QVERIFY(ledger.getRecentTargets(0).isEmpty());
    }

    // The document itself does not decode: nothing is listed, the reason is kept, and the first
    // write moves the file aside. The new file counts on above whatever identifier could be read.
    void undecodableFileReadsEmptyAndIsMovedAside_data()
    {
        // Rows for documents that fail as a whole. The truncated text is exactly 17 bytes, so the
        // parse error points at offset 17. A counter that could be read still sets the next id: 4
        // when only nextAuditId is missing, but 1 when nextDeploymentId is text.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<QString>("reasonPart");
        QTest::addColumn<qint64>("nextId");
        QTest::newRow("malformed") << QByteArray(R"({"deployments": [)") << false << QStringLiteral("at offset 17")
                                   << qint64(1);
        QTest::newRow("missing member") << QByteArray(R"({"deployments": [], "auditLogs": [], "nextDeploymentId": 4})")
                                        << false << QStringLiteral("\"nextAuditId\" is missing") << qint64(4);
        QTest::newRow("counter as text")
            << QByteArray(R"({"deployments": [], "auditLogs": [], "nextDeploymentId": "4", "nextAuditId": 1})") << false
            << QStringLiteral("\"nextDeploymentId\" is not an integer") << qint64(1);
        // A link is never followed, not even to a ledger that decodes.
        QTest::newRow("link to a valid ledger")
            << ledgerWith({7, 6}) << true << QStringLiteral("symbolic link") << qint64(1);
    }

    void undecodableFileReadsEmptyAndIsMovedAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, throughLink);
        QFETCH(QString, reasonPart);
        QFETCH(qint64, nextId);
        TemporaryHome home;
        const QString file = home.dataDirectory() + QStringLiteral("/data.json");
        const QString target = home.path() + QStringLiteral("/elsewhere.json");
        if (throughLink) {
            QVERIFY(QDir().mkpath(home.dataDirectory()));
            QVERIFY(writeAll(target, content));
            QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::ReadOther));
            // data.json is made a symbolic link to a ledger that would decode, placed outside the
            // data directory with mode 0644, to show that the link is refused and its target left
            // alone.
            QVERIFY(QFile::link(target, file));
        } else {
            QVERIFY(writeAll(file, content));
        }
        NativeStorageService ledger;
        QVERIFY(loaded(ledger));
        // The whole document is undecodable: the reason is kept, no record counts as undecoded
        // because none was reached, and nothing is listed.
        QVERIFY(ledger.isUndecodable());
        QVERIFY2(ledger.unreadableReason().contains(reasonPart), qPrintable(ledger.unreadableReason()));
        QCOMPARE(ledger.undecodedRecords(), 0);
        QVERIFY(ledger.getDeployments().isEmpty());
        QVERIFY(ledger.getRecentTargets().isEmpty());
        // Loading alone changes nothing on disk; the move happens only on the first write.
        QCOMPARE(readAll(file), content);

        QSignalSpy setAside(&StoreEvents::shared(), &StoreEvents::fileSetAside);
        const DeploymentWrite written = deploy(ledger, QStringLiteral("p"), QStringLiteral("r"));
        QVERIFY(written.ok());
        QCOMPARE(written.record->id, nextId);
        // The set-aside name is data.json, then .unreadable-, then the fixed clock in compact UTC
        // form.
        const QString kept = home.dataDirectory() + QStringLiteral("/data.json.unreadable-20250301T093000Z");
        QCOMPARE(readAll(kept), content);
        QCOMPARE(setAside.size(), 1);
        // fileSetAside is emitted once, carrying the old path and the new one.
        QCOMPARE(setAside.first(), (QVariantList{file, kept}));
        QCOMPARE(ledger.getDeployments().size(), 1);
        QVERIFY(!ledger.isUndecodable());
        QVERIFY(ledger.unreadableReason().isEmpty());
        // The new ledger is a regular file. For a link, the link itself was renamed, so the kept
        // name still points at the untouched target, which keeps its bytes and mode.
        QVERIFY(!QFileInfo(file).isSymLink());
        if (throughLink) {
            QCOMPARE(linkTarget(kept), target);
            QCOMPARE(readAll(target), content);
            QCOMPARE(mode(target), 0644);
        }
    }

    // The ledger decodes record by record: what decodes is listed; a record that does not is
    // left out, counted, and kept in the file byte for byte at its place on every rewrite; the
    // file is set aside only when the document itself does not decode. New identifiers lie above
    // every identifier the file holds, in a record that decodes or not, and above its counters.
    void recordsDecodeOneByOne_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArrayList>("undecodedDeployments"); // their bytes, as the file has them
        QTest::addColumn<QByteArrayList>("undecodedAudits");
        QTest::addColumn<QList<qint64>>("deploymentIds"); // listed, newest first
        QTest::addColumn<QList<qint64>>("auditIds");
        QTest::addColumn<bool>("documentDecodes");
        QTest::addColumn<QString>("reasonPart");
        QTest::addColumn<qint64>("nextDeploymentId");
        QTest::addColumn<qint64>("nextAuditId");

        // Written by hand (spaces, key order, escapes, a number in exponent form) so that a
        // rewrite in Velm's own form would show.
        const QByteArray good3 =
            R"({"id": 3, "environment": "uat", "project_name": "Checkout", "repository_slug": "w/c",
            "git_ref": "release-3", "jenkins_job_path": "f/c", "status": "SUCCESS", "triggered_by": "ana",
            "duration_seconds": 40, "created_at": "2025-02-01T10:00:00Z"})";
        // good3 and good1 decode. Their ids, 3 and 1, lie below the counters used with them.
        const QByteArray good1 =
            R"({"id": 1, "environment": "dev", "project_name": "Checkout", "repository_slug": "w/c",
            "git_ref": "release-1", "jenkins_job_path": "f/c", "status": "FAILED", "triggered_by": "ana",
            "duration_seconds": 12, "created_at": "2025-01-01T10:00:00Z"})";
        // No "triggered_by", as another tool wrote it; escapes, brackets inside strings, a number
        // in exponent form. (Not a raw string: moc misreads a backslash in one.)
        const QByteArray noOperator =
            "{ \"created_at\" : \"2025-01-15T10:00:00Z\", \"id\" : 2, \"environment\": \"dev\",\n"
            "  \"project_name\": \"Caf\\u00e9 \\\"API\\\"\", \"repository_slug\": \"w/c\", \"git_ref\": \"main]}\",\n"
            "  \"jenkins_job_path\": \"f/c\", \"status\": \"SUCCESS\", \"duration_seconds\": 1.0e1,\n"
            "  \"extra\": [1, {\"nested\": \"\\\\\\\"}]\"}] }";
        const QByteArray goodAudit = R"({"id": 4, "event_type": "E", "source_system": "S", "message": "m",
            "created_at": "2025-01-01T10:00:00Z"})";
        // Lacks "message", so this audit entry does not decode. Its id of 5 still counts toward
        // the next identifier.
        const QByteArray noMessage =
            R"({"id": 5, "event_type": "E", "source_system": "S", "created_at": "2025-01-02"})";
        // Builds a pretty-printed document from raw record bytes, so every record sits in the file
        // exactly as written. Deployments are joined by a comma, a newline and four spaces; audits
        // by a comma and a space.
        const auto ledger = [](const QByteArrayList& deployments, const QByteArrayList& audits, qint64 nextDeployment,
                               qint64 nextAudit) -> QByteArray {
            return "{\n  \"deployments\": [\n    " + deployments.join(",\n    ") + "\n  ],\n  \"auditLogs\": [" +
                   audits.join(", ") + "],\n  \"nextDeploymentId\": " + QByteArray::number(nextDeployment) +
                   ", \"nextAuditId\": " + QByteArray::number(nextAudit) + "\n}\n";
        };
        using Ids = QList<qint64>;

        // A clean file. The counters 4 and 5 lie above every id, so the next records get exactly
        // those ids.
        QTest::newRow("good file") << ledger({good3, good1}, {goodAudit}, 4, 5) << QByteArrayList() << QByteArrayList()
                                   << Ids{3, 1} << Ids{4} << true << QString() << qint64(4) << qint64(5);
        // noOperator lacks triggered_by, so it is counted and kept but not listed. Its id 2 lies
        // below the counter, so the next deployment id stays 4.
        QTest::newRow("one bad deployment")
            << ledger({good3, noOperator, good1}, {goodAudit}, 4, 5) << QByteArrayList{noOperator} << QByteArrayList()
            << Ids{3, 1} << Ids{4} << true << QString() << qint64(4) << qint64(5);
        // The bad audit's id 5 equals the audit counter, so the next audit id rises to 6.
        QTest::newRow("one bad audit") << ledger({good3, good1}, {noMessage, goodAudit}, 4, 5) << QByteArrayList()
                                       << QByteArrayList{noMessage} << Ids{3, 1} << Ids{4} << true << QString()
                                       << qint64(4) << qint64(6);
        // The same bad record with id 41 lifts the next deployment id to 42, though the file's
        // counter says 4.
        const QByteArray highest = QByteArray(noOperator).replace("\"id\" : 2", "\"id\" : 41");
        QTest::newRow("bad record with the highest id")
            << ledger({highest, good3, good1}, {goodAudit}, 4, 5) << QByteArrayList{highest} << QByteArrayList()
            << Ids{3, 1} << Ids{4} << true << QString() << qint64(42) << qint64(5);
        const QByteArray notAnObject = "[\"not\", \"a record\"]";
        // Nothing decodes, yet ids are read where a record has one: noOperator's 2 gives next
        // deployment 3 and noMessage's 5 gives next audit 6. The array and the bare 7 contribute
        // no id; if the 7 counted, the next id would be 8.
        QTest::newRow("bad records of every kind, all of them")
            << ledger({noOperator, notAnObject, "7"}, {noMessage}, 1, 1) << QByteArrayList{noOperator, notAnObject, "7"}
            << QByteArrayList{noMessage} << Ids{} << Ids{} << true << QString() << qint64(3) << qint64(6);
        // A counter of 2 below record 3 is overruled, and the next deployment id is 4.
        QTest::newRow("a counter below a record")
            << ledger({good3, good1}, {}, 2, 1) << QByteArrayList() << QByteArrayList() << Ids{3, 1} << Ids{} << true
            << QString() << qint64(4) << qint64(1);
        // Truncated text fails as a document, so nothing is listed and both counters start at 1.
        QTest::newRow("not JSON") << QByteArray("{\"deployments\": [" + good3 + ", {\"id\": 9,") << QByteArrayList()
                                  << QByteArrayList() << Ids{} << Ids{} << false << QStringLiteral(" at offset ")
                                  << qint64(1) << qint64(1);
        QTest::newRow("not an object") << QByteArray("[" + good3 + "]") << QByteArrayList() << QByteArrayList() << Ids{}
                                       << Ids{} << false << QStringLiteral("not a JSON object") << qint64(1)
                                       << qint64(1);
        // Both list errors are reported in one reason, joined by a semicolon. The counters that
        // could be read still give next ids 40 and 2.
        QTest::newRow("lists not arrays")
            << QByteArray(R"({"deployments": {"3": 1}, "auditLogs": "none", "nextDeploymentId": 40, "nextAuditId": 2})")
            << QByteArrayList() << QByteArrayList() << Ids{} << Ids{} << false
            << QStringLiteral("\"deployments\" is not an array; \"auditLogs\" is not an array") << qint64(40)
            << qint64(2);
    }

    void recordsDecodeOneByOne()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArrayList, undecodedDeployments);
        QFETCH(QByteArrayList, undecodedAudits);
        QFETCH(QList<qint64>, deploymentIds);
        QFETCH(QList<qint64>, auditIds);
        QFETCH(bool, documentDecodes);
        QFETCH(QString, reasonPart);
        QFETCH(qint64, nextDeploymentId);
        QFETCH(qint64, nextAuditId);
        TemporaryHome home;
        const QString file = home.dataDirectory() + QStringLiteral("/data.json");
        QVERIFY(writeAll(file, content));
        // Qt's own parse of the input, used below to compare lists. It is null when the input is
        // not JSON, and in that case it is never used.
        const QJsonDocument original = QJsonDocument::fromJson(content);

        NativeStorageService ledger;
        QVERIFY(loaded(ledger));
        // isUndecodable is true only when the document fails as a whole, never because some
        // records failed.
        QCOMPARE(ledger.isUndecodable(), !documentDecodes);
        QVERIFY2(ledger.unreadableReason().contains(reasonPart), qPrintable(ledger.unreadableReason()));
        QCOMPARE(ids(ledger.getDeployments()), deploymentIds);
        QCOMPARE(ids(ledger.getAuditLogs()), auditIds);
        QCOMPARE(ledger.undecodedDeployments(), undecodedDeployments.size());
        QCOMPARE(ledger.undecodedAuditLogs(), undecodedAudits.size());
        QCOMPARE(ledger.undecodedRecords(), undecodedDeployments.size() + undecodedAudits.size());
        // Each expected bad record occurs verbatim in the input, so the byte comparisons after the
        // rewrite are meaningful.
        for (const QByteArray& bad : undecodedDeployments + undecodedAudits)
            QVERIFY(content.contains(bad));

        // Two rewrites: the bad records survive each, as they were and where they were.
        const DeploymentWrite first = deploy(ledger, QStringLiteral("after"), QStringLiteral("1"));
        QVERIFY2(first.ok(), qPrintable(first.error));
        QCOMPARE(first.record->id, nextDeploymentId);
        const AuditWrite event = audit(ledger);
        QVERIFY2(event.ok(), qPrintable(event.error));
        QCOMPARE(event.record->id, nextAuditId);
        // Only an undecodable document is moved aside, and only once; a document with some bad
        // records keeps its name.
        QCOMPARE(entries(home.dataDirectory(), QStringLiteral("data.json.unreadable")).size(), documentDecodes ? 0 : 1);

        const QByteArray rewritten = readAll(file);
        // The rewritten file must decode fully: new records first, then the listed ones, and the
        // undecoded records as the exact bytes they had in the input.
        const StorageContainer::Decoded decoded = StorageContainer::decode(rewritten);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error));
        const StorageContainer& container = decoded.container;
        QCOMPARE(ids(container.deployments), QList<qint64>{nextDeploymentId} + deploymentIds);
        QCOMPARE(ids(container.auditLogs), QList<qint64>{nextAuditId} + auditIds);
        QCOMPARE(container.nextDeploymentId, nextDeploymentId + 1);
        QCOMPARE(container.nextAuditId, nextAuditId + 1);
        QCOMPARE(container.undecodedDeployments.size(), undecodedDeployments.size());
        QCOMPARE(container.undecodedAuditLogs.size(), undecodedAudits.size());
        for (qsizetype i = 0; i < undecodedDeployments.size(); ++i) {
            QCOMPARE(container.undecodedDeployments.at(i).json, undecodedDeployments.at(i));
            QVERIFY(rewritten.contains(undecodedDeployments.at(i)));
        }
        for (qsizetype i = 0; i < undecodedAudits.size(); ++i)
            QCOMPARE(container.undecodedAuditLogs.at(i).json, undecodedAudits.at(i));
        if (documentDecodes) {
            // The lists as JSON values: the file's, with the new record in front of each.
            const QJsonObject before = original.object();
            const QJsonObject after = QJsonDocument::fromJson(rewritten).object();
            // Holds only when the original decoded. In Qt's view, each list must be the original
            // list with only the new record in front, so no hand-written record was re-encoded.
            for (const QString& key : {QStringLiteral("deployments"), QStringLiteral("auditLogs")}) {
                QJsonArray expected = before.value(key).toArray();
                expected.prepend(after.value(key).toArray().first());
                QCOMPARE(after.value(key).toArray(), expected);
            }
        }

        // A second rewrite starts from the file this instance just wrote, and the bad records must
        // survive that round too.
        const DeploymentWrite second = deploy(ledger, QStringLiteral("after"), QStringLiteral("2"));
        QVERIFY(second.ok());
        QCOMPARE(second.record->id, nextDeploymentId + 1);
        const std::optional<StorageContainer> again = StorageContainer::fromJson(readAll(file));
        QVERIFY(again);
        QCOMPARE(again->undecodedDeployments.size(), undecodedDeployments.size());
        for (qsizetype i = 0; i < undecodedDeployments.size(); ++i)
            QCOMPARE(again->undecodedDeployments.at(i).json, undecodedDeployments.at(i));

        // Another instance reads the same.
        NativeStorageService other(home.dataDirectory());
        QVERIFY(loaded(other));
        // A fresh instance sees both new deployments ahead of the original listed ones and counts
        // the same undecoded records.
        QCOMPARE(ids(other.getDeployments()), (QList<qint64>{nextDeploymentId + 1, nextDeploymentId} + deploymentIds));
        QCOMPARE(other.undecodedRecords(), undecodedDeployments.size() + undecodedAudits.size());
    }

    // The cap counts the records that decode; one that does not is never dropped by it.
    void undecodedRecordsOutliveTheCap()
    {
        TemporaryHome home;
        StorageContainer container;
        // 500 decodable deployments fill the cap, with the counter at 501.
        for (qint64 id = 500; id >= 1; --id) {
            DeploymentRecord deployment;
            deployment.id = id;
            deployment.createdAt = QStringLiteral("2025-01-01T00:00:00Z");
            container.deployments.append(deployment);
        }
        container.nextDeploymentId = 501;
        QByteArray bytes = container.toJson();
        // The oldest record, written by a tool that leaves out the operator.
        const QByteArray oldest = R"({"id":0,"created_at":"2024-12-31T00:00:00Z"})";
        // In the compact form keys are sorted, so the deployments array is followed directly by
        // "nextAuditId". This replacement therefore appends the bad record as the array's last
        // element.
        bytes.replace("],\"nextAuditId\"", QByteArray("," + oldest + "],\"nextAuditId\""));
        QVERIFY(writeAll(home.dataDirectory() + QStringLiteral("/data.json"), bytes));
        NativeStorageService ledger;
        QVERIFY(loaded(ledger));
        QCOMPARE(ledger.getDeployments().size(), 500);
        QCOMPARE(ledger.undecodedDeployments(), 1);

        for (qint64 expected : {501, 502}) {
            // Each new record pushes out the oldest decodable one, id 1 and then id 2. The
            // undecoded record stays last in the file and is never counted toward the 500.
            QCOMPARE(deploy(ledger, QStringLiteral("p"), QString::number(expected)).record->id, expected);
            QCOMPARE(ledger.getDeployments().size(), 500);
            QCOMPARE(ledger.getDeployments().last().id, expected - 499);
            const QByteArray file = readAll(ledger.storageFile());
            QVERIFY(file.contains(QByteArray("," + oldest + "]")));
            QCOMPARE(ledger.undecodedDeployments(), 1);
        }
    }

    // The bytes of an undecoded record are found whatever the document looks like around it;
    // decoding what the container writes gives the same container back.
    void undecodedRecordsKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArrayList>("kept");
        QTest::addColumn<QList<qsizetype>>("positions");
        // A bad record whose strings hold escaped quotes, brackets, braces and a backslash, so a
        // scan for its end must track strings and escapes.
        const QByteArray bad =
            "{\"id\": 7, \"note\": \"a \\\"quoted\\\" ] and } and \\\\\", \"list\": [[], {}, \"[{\"]}";
        const QByteArray good = R"({"id":2,"environment":"dev","project_name":"p","repository_slug":"r","git_ref":"g",)"
                                R"("jenkins_job_path":"j","status":"S","triggered_by":"t","duration_seconds":1,)"
                                R"("created_at":"c"})";
        const QByteArray tail = R"(, "auditLogs": [], "nextDeploymentId": 8, "nextAuditId": 1})";
        // position is the number of decoded records before the bad one in its array: 0 when the
        // bad record comes first, 1 after one good record.
        QTest::newRow("compact") << QByteArray("{\"deployments\":[" + bad + "," + good + "]" + tail)
                                 << QByteArrayList{bad} << QList<qsizetype>{0};
        QTest::newRow("after a record, pretty")
            << QByteArray("{\n\t\"deployments\" : [\r\n  " + good + " ,\n  " + bad + "\n ]" + tail)
            << QByteArrayList{bad} << QList<qsizetype>{1};
        // A UTF-8 byte order mark comes before the document and must not shift the scan or its
        // result.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"deployments\":[" + bad + "]" + tail)
                                         << QByteArrayList{bad} << QList<qsizetype>{0};
        QTest::newRow("escaped member name")
            << QByteArray("{\"other\": {\"deployments\": [1]}, \"deploy\\u006dents\":[" + good + "," + bad + "," + bad +
                          "]" + tail)
            << QByteArrayList{bad, bad} << QList<qsizetype>{1, 1};
        // QJsonDocument keeps the last of two members of the same name, and so does the scan.
        QTest::newRow("member named twice")
            << QByteArray("{\"deployments\":[{\"id\": 1}], \"deployments\":[" + bad + "]" + tail) << QByteArrayList{bad}
            << QList<qsizetype>{0};
    }

    void undecodedRecordsKeepTheirBytes()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArrayList, kept);
        QFETCH(QList<qsizetype>, positions);
        const StorageContainer::Decoded decoded = StorageContainer::decode(content);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error));
        QCOMPARE(decoded.container.undecodedDeployments.size(), kept.size());
        for (qsizetype i = 0; i < kept.size(); ++i) {
            QCOMPARE(decoded.container.undecodedDeployments.at(i).json, kept.at(i));
            QCOMPARE(decoded.container.undecodedDeployments.at(i).position, positions.at(i));
        }
        // The counter is 8 in every row, read from the shared tail.
        QCOMPARE(decoded.container.nextDeploymentId, 8);
        const QByteArray written = decoded.container.toJson();
        const std::optional<StorageContainer> again = StorageContainer::fromJson(written);
        QVERIFY(again);
        // Writing and decoding again keeps the bytes and positions of the undecoded records. The
        // written form is a fixed point of writing and decoding.
        QCOMPARE(again->undecodedDeployments, decoded.container.undecodedDeployments);
        QCOMPARE(again->toJson(), written);
    }

    void exhaustedCounterRefusesAndWritesNothing()
    {
        TemporaryHome home;
        const qint64 max = std::numeric_limits<qint64>::max();
        StorageContainer container;
        // The deployment counter has exactly one usable id left, max - 1; the audit counter, at
        // max, has none.
        container.nextDeploymentId = max - 1;
        container.nextAuditId = max;
        QVERIFY(writeAll(home.dataDirectory() + QStringLiteral("/data.json"), container.toJson()));
        NativeStorageService ledger;

        const DeploymentWrite last = deploy(ledger, QStringLiteral("p"), QStringLiteral("r"));
        QVERIFY(last.ok());
        QCOMPARE(last.record->id, max - 1);
        const QByteArray before = readAll(ledger.storageFile());
        // After max - 1 is used, the stored counter reads max, which can no longer be handed out.
        QCOMPARE(fileObject(ledger).value(QStringLiteral("nextDeploymentId")).toInteger(), max);

        const DeploymentWrite refused = deploy(ledger, QStringLiteral("p"), QStringLiteral("r"));
        QVERIFY(!refused.record);
        // The refused deployment and the refused audit both leave the file byte for byte as before
        // and the list at one record.
        QVERIFY(refused.error.contains(QLatin1String("No identifiers are left for deployment records")));
        QVERIFY(!audit(ledger).ok());
        QCOMPARE(readAll(ledger.storageFile()), before);
        QCOMPARE(ledger.getDeployments().size(), 1);
    }

    void recordWaitsForAnotherInstancesLock()
    {
        TemporaryHome home;
        NativeStorageService ledger;
        QVERIFY(deploy(ledger, QStringLiteral("p"), QStringLiteral("r")).ok());
        const QByteArray before = readAll(ledger.storageFile());
        // Holding data.json.lock from this process keeps the service from taking the ledger's
        // lock.
        QLockFile held(home.dataDirectory() + QStringLiteral("/data.json.lock"));
        QVERIFY(held.lock());
        const DeploymentWrite refused = deploy(ledger, QStringLiteral("p"), QStringLiteral("r"));
        QVERIFY(!refused.record);
        // The refusal writes nothing. After the unlock, the next record gets id 2, so the refused
        // one used up no identifier.
        QVERIFY2(refused.error.startsWith(QLatin1String("Another Velm instance kept ")), qPrintable(refused.error));
        QCOMPARE(readAll(ledger.storageFile()), before);
        held.unlock();
        QCOMPARE(deploy(ledger, QStringLiteral("p"), QStringLiteral("r")).record->id, 2);
    }

    void failedWriteReportsWhy_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("read-only data directory") << QStringLiteral("directory");
        QTest::newRow("read-only ledger") << QStringLiteral("file");
        // Three ways a write can fail: a read-only directory, a read-only ledger file, or a
        // regular file sitting where the data directory should be.
        QTest::newRow("a file where the directory belongs") << QStringLiteral("notADirectory");
    }

    void failedWriteReportsWhy()
    {
        QFETCH(QString, obstacle);
        TemporaryHome home;
        const QString directory = home.dataDirectory();
        std::optional<NativeStorageService> ledger;
        std::unique_ptr<ReadOnlyPath> readOnly;
        if (obstacle == QLatin1String("notADirectory")) {
            // The data directory's path is taken by a regular file, so nothing can be created
            // under it.
            QVERIFY(writeAll(directory, "not a directory"));
            ledger.emplace(directory);
        } else {
            ledger.emplace(directory);
            QVERIFY(deploy(*ledger, QStringLiteral("p"), QStringLiteral("before")).ok());
            readOnly = std::make_unique<ReadOnlyPath>(obstacle == QLatin1String("directory") ? directory
                                                                                             : ledger->storageFile());
            // When neither cleared write bits nor the immutable flag stop this process, for
            // instance as root without that flag, there is no obstacle to test against.
            if (!readOnly->effective())
                QSKIP("this process can write whatever the mode says");
        }
        const QByteArray before = readAll(ledger->storageFile());
        const QList<DeploymentRecord> shown = ledger->getDeployments();
        QSignalSpy failures(&StoreEvents::shared(), &StoreEvents::saveFailed);

        const DeploymentWrite written = deploy(*ledger, QStringLiteral("p"), QStringLiteral("after"));
        QVERIFY(!written.ok());
        QVERIFY(!written.record);
        // The error names the data directory, and saveFailed is emitted once with the kind of
        // record and that same text.
        QVERIFY2(written.error.contains(directory), qPrintable(written.error));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first(), (QVariantList{QStringLiteral("deployment record"), written.error}));
        QCOMPARE(readAll(ledger->storageFile()), before);
        // The failed write leaves both the file and the listed records exactly as they were.
        QCOMPARE(json(ledger->getDeployments()), json(shown));
    }

    // A deployment record and the event that closes it go into one write; the event is made from
    // the record as saved. Counters that ran out refuse what they must, and nothing more.
    void recordAndClosingEventShareOneWrite_data()
    {
        QTest::addColumn<qint64>("nextDeploymentId");
        QTest::addColumn<qint64>("nextAuditId");
        QTest::addColumn<bool>("recordSaved");
        QTest::addColumn<bool>("eventSaved");
        const qint64 max = std::numeric_limits<qint64>::max();
        // When audit ids run out, the record is still saved and only the event is refused. When
        // deployment ids run out, both are refused with one error, because the event is made from
        // the saved record.
        QTest::newRow("both") << qint64(7) << qint64(3) << true << true;
        QTest::newRow("no audit identifiers left") << qint64(7) << max << true << false;
        QTest::newRow("no deployment identifiers left") << max << qint64(3) << false << false;
    }

    void recordAndClosingEventShareOneWrite()
    {
        QFETCH(qint64, nextDeploymentId);
        QFETCH(qint64, nextAuditId);
        QFETCH(bool, recordSaved);
        QFETCH(bool, eventSaved);
        TemporaryHome home;
        StorageContainer container;
        container.nextDeploymentId = nextDeploymentId;
        container.nextAuditId = nextAuditId;
        QVERIFY(writeAll(home.dataDirectory() + QStringLiteral("/data.json"), container.toJson()));
        NativeStorageService ledger;
        QVERIFY(loaded(ledger));
        const QByteArray before = readAll(ledger.storageFile());

        DeploymentRecord record;
        record.projectName = QStringLiteral("Checkout API");
        record.status = QStringLiteral("SUCCESS");
        // The event is built from the record as saved, so its message carries the assigned id and
        // creation time: "Deployment #7 Checkout API " followed by the fixed clock in UTC form.
        const auto closing = [](const DeploymentRecord& saved) {
            AuditLogRecord event;
            event.eventType = QStringLiteral("DEPLOYMENT_SUCCEEDED");
            event.message = QStringLiteral("Deployment #") + QString::number(saved.id) + QLatin1Char(' ') +
                            saved.projectName + QLatin1Char(' ') + saved.createdAt;
            return event;
        };
        const std::optional<NativeStorageService::DeploymentWrite> written =
            awaitTask(ledger.recordDeployment(record, closing));
        QVERIFY(written);
        QCOMPARE(written->record.ok(), recordSaved);
        QCOMPARE(written->event.ok(), eventSaved);
        // The event's error is empty exactly when the event was saved.
        QCOMPARE(written->event.error.isEmpty(), eventSaved);
        const std::optional<StorageContainer> file = StorageContainer::fromJson(readAll(ledger.storageFile()));
        QVERIFY(file);
        if (!recordSaved) {
            QVERIFY(written->record.error.contains(QLatin1String("No identifiers are left for deployment")));
            QCOMPARE(written->event.error, written->record.error);
            // A refused record leaves the file byte for byte as before; nothing is half written.
            QCOMPARE(readAll(ledger.storageFile()), before);
            return;
        }
        QCOMPARE(ids(file->deployments), QList<qint64>{nextDeploymentId});
        QCOMPARE(json(file->deployments), json(ledger.getDeployments()));
        if (!eventSaved) {
            QVERIFY(written->event.error.contains(QLatin1String("No identifiers are left for audit")));
            QVERIFY(file->auditLogs.isEmpty());
            return;
        }
        QCOMPARE(ids(file->auditLogs), QList<qint64>{nextAuditId});
        QCOMPARE(file->auditLogs.first().message, QStringLiteral("Deployment #7 Checkout API 2025-03-01T09:30:00Z"));
        // The saved event equals the one returned, including the id it was given.
        QCOMPARE(json(file->auditLogs), json(QList<AuditLogRecord>{*written->event.record}));
    }

    void changedFileIsReadAgain()
    {
        TemporaryHome home;
        const QString directory = home.dataDirectory();
        NativeStorageService ledger;
        QVERIFY(deploy(ledger, QStringLiteral("mine"), QStringLiteral("1")).ok());

        // Another instance writes; a reload brings its record in, and the next write here keeps it.
        NativeStorageService other(directory);
        QVERIFY(deploy(other, QStringLiteral("theirs"), QStringLiteral("2")).ok());
        QVERIFY(loaded(ledger));
        // Loading again brings in the other instance's record 2.
        QCOMPARE(ids(ledger.getDeployments()), (QList<qint64>{2, 1}));
        QVERIFY(deploy(other, QStringLiteral("theirs"), QStringLiteral("3")).ok());
        // The other instance's record 3 is not loaded here yet. The write re-reads the file under
        // the lock, so it takes id 4 and keeps 3.
        QCOMPARE(deploy(ledger, QStringLiteral("mine"), QStringLiteral("4")).record->id, 4);
        QCOMPARE(ids(ledger.getDeployments()), (QList<qint64>{4, 3, 2, 1}));
        QVERIFY(loaded(other));
        QCOMPARE(ids(other.getDeployments()), (QList<qint64>{4, 3, 2, 1}));

        // The same size, modification time and inode count as the same file: it is not parsed
        // again (here its bytes were changed in place and its time put back, which no writer does).
        const QString file = ledger.storageFile();
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(file).constData(), &info) == 0);
        QByteArray bytes = readAll(file);
        // "mine" with its quotes is six bytes and is replaced by six bytes, so the file size does
        // not change.
        const qsizetype at = bytes.indexOf("\"mine\"");
        QVERIFY(at > 0);
        bytes.replace(at, 6, "\"MINE\"");
        QFile inPlace(file);
        QVERIFY(inPlace.open(QIODevice::ReadWrite));
        QCOMPARE(inPlace.write(bytes), bytes.size());
        inPlace.close();
        const timespec times[2] = {info.st_atim, info.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0);
        QVERIFY(loaded(ledger));
        // This instance keeps its cached "mine" while a new instance parses the file and reads
        // "MINE", which shows the load skipped the parse.
        QCOMPARE(ledger.getDeployments().first().projectName, QStringLiteral("mine"));
        NativeStorageService fresh(directory);
        QVERIFY(loaded(fresh));
        QCOMPARE(fresh.getDeployments().first().projectName, QStringLiteral("MINE"));
    }

    // Writes reuse each record's encoding from the last read; whatever mix of writes and reads
    // came before, the file holds exactly the records the instance holds, in QJsonDocument's form.
    void fileMatchesMemoryAfterMixedWrites()
    {
        TemporaryHome home;
        NativeStorageService ledger;
        NativeStorageService other(home.dataDirectory());
        QVERIFY(loaded(ledger));
        // Quotes, a non-ASCII mark and a newline in the names put escaping into the comparison.
        QVERIFY(deploy(ledger, QStringLiteral("mine \"quoted\" ✓"), QStringLiteral("1")).ok());
        QVERIFY(audit(ledger).ok());
        QVERIFY(deploy(other, QStringLiteral("theirs\nsecond line"), QStringLiteral("2")).ok());
        QVERIFY(audit(other).ok());
        QVERIFY(deploy(ledger, QStringLiteral("mine again"), QStringLiteral("3")).ok()); // re-read under the lock
        QVERIFY(audit(ledger).ok());
        QVERIFY(deploy(ledger, QStringLiteral("mine at last"), QStringLiteral("4")).ok());

        const QByteArray bytes = readAll(ledger.storageFile());
        const std::optional<StorageContainer> file = StorageContainer::fromJson(bytes);
        QVERIFY(file);
        // The bytes must be a fixed point of both StorageContainer and Qt's compact form, so no
        // reused record encoding went stale between the writes.
        QCOMPARE(file->toJson(), bytes);
        QCOMPARE(QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Compact), bytes);
        QCOMPARE(json(file->deployments), json(ledger.getDeployments()));
        QCOMPARE(json(file->auditLogs), json(ledger.getAuditLogs()));
        QCOMPARE(ids(file->deployments), (QList<qint64>{4, 3, 2, 1}));
        // Four deployments and three audits, with ids continuing across both instances.
        QCOMPARE(ids(file->auditLogs), (QList<qint64>{3, 2, 1}));
    }

    void externalWriteIsNoticed()
    {
        TemporaryHome home;
        NativeStorageService ledger;
        QVERIFY(loaded(ledger));
        QVERIFY(ledger.getDeployments().isEmpty());
        QSignalSpy changed(&ledger, &NativeStorageService::changed);

        // Another process records a deployment.
        QProcess writer;
        // The writer process records one deployment with 64 bytes of logs. Its tag "elsewhere"
        // becomes the project name.
        writer.start(QStringLiteral(LEDGER_WRITER_PATH),
                     {home.dataDirectory(), QStringLiteral("1"), QStringLiteral("64"), QStringLiteral("elsewhere")});
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), 0);
        // QTRY keeps the event loop running while it polls for up to ten seconds, which is what
        // lets the service notice the change and emit changed.
        QTRY_COMPARE_WITH_TIMEOUT(ledger.getDeployments().size(), 1, 10000);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(ledger.getDeployments().first().projectName, QStringLiteral("elsewhere"));

        // And by hand, in place.
        changed.clear();
        // A hand-written file with ids 9, 8 and 7 replaces the ledger outright, and the service
        // must list exactly these.
        QVERIFY(writeAll(ledger.storageFile(), ledgerWith({9, 8, 7})));
        QTRY_COMPARE_WITH_TIMEOUT(ids(ledger.getDeployments()), (QList<qint64>{9, 8, 7}), 10000);
        QVERIFY(!changed.isEmpty());
    }

    void concurrentInstancesLoseNothing()
    {
        TemporaryHome home;
        const QString directory = home.dataDirectory();
        QProcess first;
        QProcess second;
        // Two writer processes with 200 records each start together, so their writes contend for
        // the lock. Their error output is forwarded to the test's own.
        for (QProcess* writer : {&first, &second}) {
            writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer->start(QStringLiteral(LEDGER_WRITER_PATH),
                          {directory, QStringLiteral("200"), QStringLiteral("64"),
                           writer == &first ? QStringLiteral("first") : QStringLiteral("second")});
        }
        // Every write under contention first re-reads what the other wrote: on a loaded machine
        // under the sanitizers the 400 writes take minutes.
        const QDeadlineTimer deadline(240000);
        for (QProcess* writer : {&first, &second}) {
            // Both waits share one deadline; the remaining time is clamped to at least one
            // millisecond.
            QVERIFY(writer->waitForFinished(int(std::max<qint64>(1, deadline.remainingTime()))));
            QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
            // Exit code 0 means the writer had no record refused after its 20 attempts.
            QCOMPARE(writer->exitCode(), 0);
        }
        NativeStorageService ledger(directory);
        QVERIFY(loaded(ledger));
        const QList<DeploymentRecord> records = ledger.getDeployments();
        QCOMPARE(records.size(), 400);
        const QList<qint64> all = ids(records);
        const QSet<qint64> unique(all.begin(), all.end());
        // 400 distinct ids from 1 to 400 with the counter at 401: no record lost, none duplicated,
        // no gap.
        QCOMPARE(unique.size(), 400);
        QCOMPARE(*std::min_element(unique.begin(), unique.end()), 1);
        QCOMPARE(*std::max_element(unique.begin(), unique.end()), 400);
        QCOMPARE(fileObject(ledger).value(QStringLiteral("nextDeploymentId")).toInteger(), 401);
    }

    void writerKilledMidWriteLeavesADecodableFile()
    {
        TemporaryHome home;
        const QString directory = home.dataDirectory();
        NativeStorageService ledger(directory);
        QRandomGenerator random(20261213);
        // Each round starts an endless writer with 20000-byte logs, waits for its first output,
        // then kills it after a random 20 to 250 ms.
        for (int round = 0; round < 6; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(LEDGER_WRITER_PATH),
                         {directory, QStringLiteral("-1"), QStringLiteral("20000"), QStringLiteral("killed")});
            // The writer prints "started" only after its first record, so every round has at least
            // one record to find.
            QVERIFY(writer.waitForReadyRead(20000));
            QTest::qWait(static_cast<int>(random.bounded(20, 250)));
            writer.kill();
            QVERIFY(writer.waitForFinished(10000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            const std::optional<StorageContainer> container = StorageContainer::fromJson(readAll(ledger.storageFile()));
            QVERIFY2(container, qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY(!container->deployments.isEmpty());
            // A counter exactly one above the newest id shows the file is one complete write, not
            // a mix of two.
            QCOMPARE(container->nextDeploymentId, container->deployments.first().id + 1);
        }
        // A lock left by the killed writer does not block the next record.
        const qint64 next = fileObject(ledger).value(QStringLiteral("nextDeploymentId")).toInteger();
        const DeploymentWrite written = deploy(ledger, QStringLiteral("after"), QStringLiteral("kill"));
        QVERIFY(written.ok());
        QCOMPARE(written.record->id, next);
        // No round left a file that had to be set aside.
        QVERIFY(entries(directory, QStringLiteral("data.json.unreadable")).isEmpty());
    }

    // Many more kills than the cross-process test above can afford: each writer is a fork that
    // appends through the same file operation the service runs on its worker thread.
    void writesKilledAtRandomPointsAlwaysLeaveADecodableFile()
    {
        TemporaryHome home;
        const QString directory = home.dataDirectory();
        // Only the ledger's path is taken from a temporary service. The writes below call
        // LedgerFile::append directly, the same operation the service runs.
        const QString path = NativeStorageService(directory).storageFile();
        const QString logs = QStringLiteral("[Jenkins] | Step \"build\" → ok ✓\n").repeated(60);
        const auto write = [&](int i) {
            DeploymentRecord record;
            record.environment = QStringLiteral("dev");
            record.projectName = QStringLiteral("killed");
            record.gitRef = QString::number(i);
            record.status = QStringLiteral("SUCCESS");
            record.logs = logs;
            // Each append gets the directory, the path and the current clock directly, so the
            // forked child needs no service and no event loop.
            const LedgerFile::AppendInput input{directory, path, nullptr, Platform::currentDateTimeUtc()};
            return LedgerFile::append(input, record).record.has_value();
        };
        // A first record, written in this process, gives the intact check a newest id to test from
        // the first round on.
        QVERIFY(write(0));
        const auto intact = [&](int) {
            const std::optional<StorageContainer> container = StorageContainer::fromJson(readAll(path));
            return container && !container->deployments.isEmpty() &&
                   container->nextDeploymentId == container->deployments.first().id + 1 &&
                   entries(directory, QStringLiteral("data.json.unreadable")).isEmpty();
        };
        // 200 rounds with pauses of up to 40 ms. Every round must kill a live writer and leave a
        // decodable file with a consistent counter and no set-aside copy.
        const int kills = killWritersRepeatedly(200, 40000, write, intact);
        QCOMPARE(kills, 200);
        const std::optional<StorageContainer> last = StorageContainer::fromJson(readAll(path));
        QVERIFY(last);
        // Whether later writers got through depends on Qt's lock file: a writer killed while it
        // creates the lock (or removes a stale one) leaves an empty file that only ages out.
        qInfo("200 writers killed; the ledger holds %lld records and decodes", qlonglong(last->deployments.size()));
    }

    // A disk that fills up mid-write (the file size limit makes the write fail with EFBIG).
    void fullDiskKeepsTheOldFileAndSaysWhy()
    {
        TemporaryHome home;
        const QString directory = home.dataDirectory();
        NativeStorageService ledger(directory);
        QVERIFY(deploy(ledger, QStringLiteral("kept"), QStringLiteral("main")).ok());
        const QByteArray before = readAll(ledger.storageFile());
        const QStringList filesBefore = entries(directory, QString());

        // The child's files may not grow past the current size plus 512 bytes, while the new
        // record carries 64 × 1024 = 65536 bytes of logs, so the new file cannot be written in
        // full.
        const bool refused = inChildWithFileLimit(before.size() + 512, [&] {
            DeploymentRecord record;
            record.projectName = QStringLiteral("too big");
            record.logs = QString(64 * 1024, QLatin1Char('x'));
            const LedgerFile::AppendInput input{directory, ledger.storageFile(), nullptr,
                                                Platform::currentDateTimeUtc()};
            const LedgerFile::AppendOutcome<DeploymentRecord> outcome = LedgerFile::append(input, record);
            // The child reports success only if append refused and its error names the ledger
            // file.
            return !outcome.record && outcome.error.contains(ledger.storageFile());
        });
        QVERIFY2(refused, "the write on a full disk did not fail with a reason");
        QCOMPARE(readAll(ledger.storageFile()), before);
        // The refused write leaves no temporary or partial file next to the ledger.
        QCOMPARE(entries(directory, QString()), filesBefore);
    }
};

// Runs the slots without a GUI application object; the service's coroutines run on the core event
// loop.
QTEST_GUILESS_MAIN(LedgerTest)
#include "tst_ledger.moc"
