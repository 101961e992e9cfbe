/*
 * Checks the model records on their own: the fixed raw values and icons of the tab and theme
 * enums, fresh ids for project presets, and what each record's fromJson accepts or rejects. It
 * also checks that what toJson writes reads back through fromJson as the same record, and how
 * recent and workflow targets compare and hash. The data-driven tests pair a JSON text with a
 * decodes flag, and each row that decodes is also round-tripped.
 */
#include "TestSupport.h"

#include "model/AuditLogRecord.h"
#include "model/DeploymentRecord.h"
#include "model/JiraIssue.h"
#include "model/NavTab.h"
#include "model/ProjectPreset.h"
#include "model/RecentTarget.h"
#include "model/ThemeMode.h"
#include "model/WorkflowTarget.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace {

// Invalid JSON or a non-object top level gives an empty object, so every literal passed here must
// be a well-formed JSON object or the record under test sees no keys at all.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Sorting makes the key comparisons independent of the order in which the object hands its keys
// back.
QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace

class RecordsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test slot.
    void initTestCase() { prepareTestEnvironment(); }

    // The order of allCases is checked as well as its contents: the six titles must come back in
    // exactly this sequence.
    void navTabRawValues()
    {
        QCOMPARE(NavTabs::allCases().size(), 6);
        QStringList titles;
        for (NavTab tab : NavTabs::allCases())
            titles << NavTabs::rawValue(tab);
        QCOMPARE(titles, QStringList({QStringLiteral("Workflow"), QStringLiteral("Bitbucket"), QStringLiteral("Jira"),
                                      QStringLiteral("Jenkins"), QStringLiteral("History & Audit"),
                                      QStringLiteral("Settings & Status")}));
        QCOMPARE(NavTabs::fromRawValue(QStringLiteral("History & Audit")), std::optional(NavTab::History));
        // Matching is exact: a change of case or a trailing space finds no tab.
        QCOMPARE(NavTabs::fromRawValue(QStringLiteral("history & audit")), std::nullopt);
        QCOMPARE(NavTabs::fromRawValue(QStringLiteral("Workflow ")), std::nullopt);
        QCOMPARE(NavTabs::iconName(NavTab::Jenkins), QStringLiteral("gearshape.2.fill"));
        QCOMPARE(NavTabs::iconName(NavTab::Settings), QStringLiteral("slider.horizontal.3"));
    }

    void themeModeRawValues()
    {
        // As with tabs, raw values are case-sensitive: "dark" is not a theme.
        QCOMPARE(ThemeModes::fromRawValue(QStringLiteral("Dark")), std::optional(ThemeMode::Dark));
        QCOMPARE(ThemeModes::fromRawValue(QStringLiteral("dark")), std::nullopt);
        QCOMPARE(ThemeModes::icon(ThemeMode::System), QStringLiteral("circle.righthalf.filled"));
        QCOMPARE(ThemeModes::allCases(), QList<ThemeMode>({ThemeMode::Light, ThemeMode::Dark, ThemeMode::System}));
    }

    // Two presets built from identical arguments still get different ids, and they compare
    // unequal, so equality includes the generated id.
    void presetIdsAreFreshUpperCaseUuids()
    {
        const ProjectPreset a(QStringLiteral("A"), QStringLiteral("r"), QStringLiteral("j"), QStringLiteral("main"),
                              QString());
        const ProjectPreset b(QStringLiteral("A"), QStringLiteral("r"), QStringLiteral("j"), QStringLiteral("main"),
                              QString());
        QVERIFY(a.id != b.id);
        // Anchored at both ends, so braces, lower-case hex or any surrounding text make the match
        // fail.
        static const QRegularExpression canonical(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        QVERIFY2(canonical.match(a.id).hasMatch(), qPrintable(a.id));
        QVERIFY(a != b);
    }

    void presetJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<bool>("hasHealthUrl");
        // Rows where decodes is true must also survive the round trip in presetJson; hasHealthUrl
        // says whether healthCheckUrl ends up present.
        QTest::newRow("all keys")
            << QByteArray(
                   R"({"id":"1","name":"n","repo":"r","jobPath":"j","defaultRef":"m", "defaultJira":"K-1","healthCheckUrl":"https:\/\/h\/health"})")
            << true << true;
        QTest::newRow("null health url")
            << QByteArray(
                   R"({"id":"1","name":"n","repo":"r","jobPath":"j", "defaultRef":"m","defaultJira":"","healthCheckUrl":null})")
            << true << false;
        QTest::newRow("extra keys ignored")
            << QByteArray(
                   R"({"id":"1","name":"n","repo":"r","jobPath":"j", "defaultRef":"m","defaultJira":"","colour":"red"})")
            << true << false;
        // A missing required key, a required key of the wrong type, or an optional key of the
        // wrong type each reject the whole preset rather than falling back to a default.
        QTest::newRow("missing jobPath")
            << QByteArray(R"({"id":"1","name":"n","repo":"r","defaultRef":"m", "defaultJira":""})") << false << false;
        QTest::newRow("number for name")
            << QByteArray(R"({"id":"1","name":5,"repo":"r","jobPath":"j", "defaultRef":"m","defaultJira":""})") << false
            << false;
        QTest::newRow("health url of wrong type")
            << QByteArray(
                   R"({"id":"1","name":"n","repo":"r","jobPath":"j", "defaultRef":"m","defaultJira":"","healthCheckUrl":7})")
            << false << false;
    }

    void presetJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(bool, hasHealthUrl);
        const auto preset = ProjectPreset::fromJson(QJsonDocument::fromJson(json).object());
        // The decode outcome is compared first, so a row that wrongly fails to decode is reported
        // here, not by the later field checks.
        QCOMPARE(preset.has_value(), decodes);
        if (!preset)
            return;
        QCOMPARE(preset->healthCheckUrl.has_value(), hasHealthUrl);
        // Round trip: what we write reads back as the same record.
        QCOMPARE(ProjectPreset::fromJson(preset->toJson()), preset);
    }

    // With no health URL, toJson leaves the key out entirely instead of writing null, leaving
    // exactly six keys.
    void presetWithoutHealthUrlOmitsKey()
    {
        const ProjectPreset preset(QStringLiteral("ID"), QStringLiteral("n"), QStringLiteral("r"), QStringLiteral("j"),
                                   QStringLiteral("m"), QStringLiteral(""), std::nullopt);
        QCOMPARE(sortedKeys(preset.toJson()),
                 QStringList({QStringLiteral("defaultJira"), QStringLiteral("defaultRef"), QStringLiteral("id"),
                              QStringLiteral("jobPath"), QStringLiteral("name"), QStringLiteral("repo")}));
    }

    // Only id, environment and createdAt are set; the other required keys are still written from
    // their defaults, while unset optional fields are left out.
    void deploymentRecordMinimalKeys()
    {
        DeploymentRecord record;
        record.id = 3;
        record.environment = QStringLiteral("dev");
        record.createdAt = QStringLiteral("2025-03-01T09:30:00Z");
        const QJsonObject json = record.toJson();
        QCOMPARE(sortedKeys(json), QStringList({QStringLiteral("created_at"), QStringLiteral("duration_seconds"),
                                                QStringLiteral("environment"), QStringLiteral("git_ref"),
                                                QStringLiteral("id"), QStringLiteral("jenkins_job_path"),
                                                QStringLiteral("project_name"), QStringLiteral("repository_slug"),
                                                QStringLiteral("status"), QStringLiteral("triggered_by")}));
        // Nine fields plus the id.
        QCOMPARE(json.size(), 10);
    }

    // base holds every required key except project_name, so each row decides how that key, and any
    // optionals, appear.
    void deploymentRecordJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        const QByteArray base =
            R"("id":7,"environment":"uat","repository_slug":"w/r","git_ref":"v1", "jenkins_job_path":"a/b","status":"SUCCESS","triggered_by":"op","duration_seconds":12, "created_at":"2025-03-01T09:30:00Z")";
        QTest::newRow("required only") << ("{" + base + R"(,"project_name":"P"})") << true;
        QTest::newRow("optionals null")
            << ("{" + base +
                R"(,"project_name":"P","commit_hash":null, "jira_issue_key":null,"jenkins_build_number":null,"logs":null})")
            << true;
        QTest::newRow("all optionals")
            << ("{" + base +
                R"(,"project_name":"P","commit_hash":"abc", "jira_issue_key":"K-1","jenkins_build_number":42,"logs":"a\nb"})")
            << true;
        // Keys are snake_case: projectName does not stand in for project_name.
        QTest::newRow("camel case project name") << ("{" + base + R"(,"projectName":"P"})") << false;
        // The build number must be a whole number stored as a JSON number; 4.5 and the text "42"
        // are both rejected.
        QTest::newRow("fractional build number")
            << ("{" + base + R"(,"project_name":"P", "jenkins_build_number":4.5})") << false;
        // A string id with nothing else present must fail.
        QTest::newRow("string id") << QByteArray(R"({"id":"7"})") << false;
        QTest::newRow("build number as text")
            << ("{" + base + R"(,"project_name":"P", "jenkins_build_number":"42"})") << false;
    }

    void deploymentRecordJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const auto record = DeploymentRecord::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(record.has_value(), decodes);
        // The JSON is compared rather than the records, so the check holds even when the record
        // type has no equality operator.
        if (record) // what we write reads back unchanged
            QCOMPARE(DeploymentRecord::fromJson(record->toJson())->toJson(), record->toJson());
    }

    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so a decode that went
    // through a double would come back as 9007199254740992. The build number is the largest
    // qint64, 9223372036854775807.
    void deploymentRecordKeepsLargeIds()
    {
        const auto record = DeploymentRecord::fromJson(parse(
            R"({"id":9007199254740993,"environment":"dev","project_name":"P","repository_slug":"r","git_ref":"g", "jenkins_job_path":"j","status":"S","triggered_by":"t","duration_seconds":0,"created_at":"c", "jenkins_build_number":9223372036854775807})"));
        QVERIFY(record);
        QCOMPARE(record->id, Q_INT64_C(9007199254740993));
        QCOMPARE(record->jenkinsBuildNumber, std::optional<qint64>(std::numeric_limits<qint64>::max()));
        QCOMPARE(record->toJson().value(QStringLiteral("id")).toInteger(), Q_INT64_C(9007199254740993));
    }

    // A null metadata decodes as absent, and toJson then omits the key rather than writing null.
    void auditRecordJson()
    {
        const auto record = AuditLogRecord::fromJson(
            parse(R"({"id":1,"event_type":"E","source_system":"S","message":"M","created_at":"c","metadata":null})"));
        QVERIFY(record);
        QVERIFY(!record->metadata);
        QVERIFY(!record->toJson().contains(QStringLiteral("metadata")));
        // The camelCase eventType does not stand in for event_type, so this record fails to
        // decode.
        QVERIFY(!AuditLogRecord::fromJson(
            parse(R"({"id":1,"eventType":"E","source_system":"S","message":"M", "created_at":"c"})")));
    }

    // Two records that differ only in commitHash share an id built as project name, a hyphen, then
    // the ref, here "Checkout API-release-7", yet compare unequal. That is why the set of a, b, a
    // holds two entries.
    void recentTargetIdentity()
    {
        RecentTarget a{QStringLiteral("Checkout API"),
                       QStringLiteral("w/c"),
                       QStringLiteral("release-7"),
                       QStringLiteral("aaa"),
                       QString(),
                       QStringLiteral("c/d"),
                       QStringLiteral("t")};
        RecentTarget b = a;
        b.commitHash = QStringLiteral("bbb");
        QCOMPARE(a.id(), QStringLiteral("Checkout API-release-7"));
        QCOMPARE(a.id(), b.id());
        QVERIFY(a != b);
        QCOMPARE(QSet<RecentTarget>({a, b, a}).size(), 2);
        QCOMPARE(RecentTarget::fromJson(a.toJson()), std::optional(a));
        QJsonObject missing = a.toJson();
        // Without its jiraKey key the record is rejected, even though every other key is still
        // present.
        missing.remove(QStringLiteral("jiraKey"));
        QCOMPARE(RecentTarget::fromJson(missing), std::nullopt);
    }

    // Setting issueKey to an empty string engages the optional, and that must differ from an unset
    // one in both equality and hash.
    void workflowTargetEquality()
    {
        WorkflowTarget a;
        WorkflowTarget b;
        QCOMPARE(a, b);
        b.issueKey = QString();
        QVERIFY(a != b); // absent differs from empty
        QVERIFY(qHash(a) != qHash(b));
    }

    // Built from eight values, the issue keeps the default type "Task".
    void jiraIssueDefaultsToTask()
    {
        const JiraIssue issue{QStringLiteral("1"),    QStringLiteral("K-1"),  QStringLiteral("s"),
                              QStringLiteral("Open"), QStringLiteral("High"), QStringLiteral("r"),
                              QStringLiteral("a"),    QStringLiteral("d")};
        QCOMPARE(issue.issueType, QStringLiteral("Task"));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
