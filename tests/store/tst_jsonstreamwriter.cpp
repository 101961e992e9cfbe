/*
 * Checks that JsonStreamWriter, writing one value into a QBuffer, produces exactly the bytes of
 * QJsonDocument's compact form. The values include strings with quotes, backslashes, control
 * characters, unpaired surrogates, a surrogate pair straddling 4096 UTF-16 units and very long
 * runs, plus numbers and nested containers. A second test builds a small ledger in a
 * StorageContainer. Its serialization must equal a QJsonDocument built from the records' own
 * toJson, and decoding and writing it again must give the same bytes.
 */
#include "TestSupport.h"

#include "store/JsonStreamWriter.h"
#include "store/StorageContainer.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Any failure reported by finish yields an empty array. The expected bytes are never empty, so a
// failed writer fails the comparison.
QByteArray streamed(const QJsonValue& value)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    JsonStreamWriter writer(buffer);
    writer.value(value);
    if (!writer.finish())
        return {};
    return buffer.data();
}

QByteArray byQt(const QJsonValue& value)
{
    // QJsonDocument accepts only an object or an array, so the value is wrapped in a one-element
    // array and the outer brackets are cut from the compact text: ["x"] becomes "x", and [1,2]
    // inside the wrapper becomes [1,2].
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
}

} // namespace

// The ledger is written as it is serialized; the file must stay byte for byte what
// QJsonDocument writes, so files from other installations and this one stay interchangeable.
class JsonStreamWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }

    void writesWhatQJsonDocumentWrites_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("plain") << QJsonValue(QStringLiteral("[Jenkins] | Step 3/14 : RUN npm ci"));
        QTest::newRow("quotes and backslashes") << QJsonValue(QStringLiteral(R"(say "hi" C:\build\cache 'x')"));
        // The short escapes, a raw control byte below 0x20, DEL and a trailing NUL. Whatever Qt
        // does with each of them, the writer must do byte for byte.
        QTest::newRow("control characters")
            << QJsonValue(QString::fromUtf16(u"a\nb\rc\td\be\ff\x01g\x1fh\x7f") + QChar(0));
        QTest::newRow("non-ASCII") << QJsonValue(
            QStringLiteral("Zürich — 日本語 “déployé” ✓ 🟢 배포"));
        // A high surrogate and a low surrogate, each without its partner, separated by a plain
        // character. They have no valid UTF-8 form, so the writer must handle them the way Qt
        // does.
        QTest::newRow("lone surrogates") << QJsonValue(QString(QChar(0xd83d)) + QStringLiteral("x") + QChar(0xdc00));
        // The 4095 'a's put the emoji's high surrogate at index 4095 and its low surrogate at
        // 4096, straddling that boundary. The 5000 'é' that follow take two UTF-8 bytes each.
        QTest::newRow("pair at a piece boundary")
            << QJsonValue(QString(4095, QLatin1Char('a')) + QStringLiteral("🟢") + QString(5000, QChar(0x00e9)));
        // 300000 quote characters, each escaped to two bytes, so the output is about twice the
        // input length.
        QTest::newRow("long line") << QJsonValue(QString(300000, QLatin1Char('\"')));
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. Whatever Qt writes for
        // it, the stream must write the same, alongside a large double, both booleans and null.
        QTest::newRow("numbers") << QJsonValue(
            QJsonArray{0, -1, qint64(9007199254740993), 1.5, 1e300, true, false, QJsonValue::Null});
        // The keys are given in reverse order and one contains a quote. QJsonObject keeps keys
        // sorted, so both writers must put "a\"key" first, and empty objects and arrays must match
        // too.
        QTest::newRow("nested") << QJsonValue(QJsonObject{
            {QStringLiteral("b"), QJsonArray{QJsonObject{}, QJsonArray{}}},
            {QStringLiteral("a\"key"), QStringLiteral("v")},
        });
    }
    void writesWhatQJsonDocumentWrites()
    {
        QFETCH(QJsonValue, value);
        QCOMPARE(streamed(value), byQt(value));
    }

    // Three deployments, appended with ids 3 to 1. One has no commit hash, another no build
    // number, and every log holds quotes, tabs and characters outside ASCII.
    void ledgerBytesUnchanged()
    {
        StorageContainer container;
        for (int i = 3; i >= 1; --i) {
            DeploymentRecord record;
            record.id = i;
            record.environment = QStringLiteral("uat");
            record.projectName = QStringLiteral("Tavro Bank (HR System API)");
            record.repositorySlug = QStringLiteral("q7lab/tavrobank-api-hr-app");
            record.gitRef = QStringLiteral("release-%1").arg(i);
            record.commitHash = i == 2 ? std::nullopt : std::optional(QStringLiteral("85fd35c"));
            record.jenkinsJobPath = QStringLiteral("tavro/hr-api");
            record.jenkinsBuildNumber = i == 3 ? std::nullopt : std::optional<qint64>(40 + i);
            record.status = QStringLiteral("SUCCESS");
            record.logs =
                QStringLiteral("[Jenkins] | \"image\": \"hr-api:%1\"\n[Jira] “vérifié” ✓\t🟢\n").arg(i);
            record.triggeredBy = QStringLiteral("operator");
            record.durationSeconds = 61;
            record.createdAt = QStringLiteral("2025-03-01T09:30:00Z");
            container.deployments.append(record);
        }
        AuditLogRecord audit;
        audit.id = 1;
        audit.eventType = QStringLiteral("deploy");
        audit.sourceSystem = QStringLiteral("Velm");
        // The audit message needs escaping for a newline, a backslash and a quote.
        audit.message = QStringLiteral("line\nwith \\ and \"");
        audit.createdAt = QStringLiteral("2025-03-01T09:30:00Z");
        container.auditLogs.append(audit);
        container.nextDeploymentId = 4;
        container.nextAuditId = 2;

        // The expected document is built only from each record's toJson and the two counters, with
        // no use of the container's own writer.
        QJsonArray deployments;
        for (const DeploymentRecord& record : std::as_const(container.deployments))
            deployments.append(record.toJson());
        const QJsonObject object{{QStringLiteral("deployments"), deployments},
                                 {QStringLiteral("auditLogs"), QJsonArray{audit.toJson()}},
                                 {QStringLiteral("nextDeploymentId"), 4},
                                 {QStringLiteral("nextAuditId"), 2}};
        // The container's bytes must equal the compact QJsonDocument of the same lists and
        // counters. Decoding those bytes and writing them again must give the same bytes.
        const QByteArray written = container.toJson();
        QCOMPARE(written, QJsonDocument(object).toJson(QJsonDocument::Compact));
        const std::optional<StorageContainer> read = StorageContainer::fromJson(written);
        QVERIFY(read);
        QCOMPARE(read->toJson(), written);
    }
};

QTEST_GUILESS_MAIN(JsonStreamWriterTest)
#include "tst_jsonstreamwriter.moc"
