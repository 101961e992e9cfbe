/*
 * Checks the History screen's state and the models and detail sheet fed from it, against ledger
 * files written into a fresh temporary home for each test. stateWith() writes records through
 * HistoryFixture, and stateWithFile() writes raw bytes so that malformed files reach the loader.
 * Both then open a NativeStorageService over the directory, create a HistoryState over it and wait
 * until it has loaded. Tests then drive the filters, search, tab, environment source and
 * notifications, and compare the resulting lists, matrix cells, titles, empty texts and notices.
 * Model tests pass the state's output into list models watched by QAbstractItemModelTester.
 */
#include "BrowserTestMain.h"
#include "HistoryFixture.h"

#include "browsers/history/AuditListModel.h"
#include "browsers/history/DeploymentDetailState.h"
#include "browsers/history/DeploymentListModel.h"
#include "browsers/history/EnvironmentMatrixModel.h"
#include "browsers/history/HistoryState.h"
#include "platform/Platform.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "ui/NotificationCenter.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimeZone>

using HistoryFixture::audit;
using HistoryFixture::deployment;

namespace {

// Builds a QStringList from UTF-8 literals, so data rows can list expected texts briefly; the
// texts include "•" and "…".
QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

// Record ids in list order, so whole filtered lists compare in one QCOMPARE.
QList<qint64> ids(const QList<DeploymentRecord>& records)
{
    QList<qint64> result;
    for (const DeploymentRecord& r : records)
        result.append(r.id);
    return result;
}

} // namespace

// The History screen's state over a ledger written beforehand: the filters, the search, the
// matrix of what is deployed where, the detail sheet and the reloads.
class HistoryStateTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    // The state is created over *m_ledger, so the service is kept in a member and lives through
    // the whole test function that uses the state.
    std::unique_ptr<NativeStorageService> m_ledger;

    // A state over a ledger holding `deployments` (newest first) and `audits`.
    std::shared_ptr<HistoryState> stateWith(const QList<DeploymentRecord>& deployments,
                                            const QList<AuditLogRecord>& audits = {})
    {
        // A failed write gives nullptr, which each caller's QVERIFY(state) turns into a test
        // failure.
        if (!HistoryFixture::writeLedger(m_home->dataDirectory(), deployments, audits))
            return nullptr;
        // Replacing the member destroys the previous service, if there was one.
        m_ledger = std::make_unique<NativeStorageService>(m_home->dataDirectory());
        auto state = HistoryState::create(*m_ledger);
        // A small file can be read before the state exists; the state then starts loaded.
        if (!QTest::qWaitFor([&] { return state->isLoaded(); }, 10000))
            return nullptr;
        return state;
    }

    // A state over a ledger file holding exactly `content`.
    std::shared_ptr<HistoryState> stateWithFile(const QByteArray& content)
    {
        // The data directory may not exist yet; the bytes are written unchanged to data.json so
        // that broken JSON reaches the loader as it is.
        QDir().mkpath(m_home->dataDirectory());
        QFile file(QDir(m_home->dataDirectory()).filePath(QStringLiteral("data.json")));
        // A short write counts as a failure, just like a failed open.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return nullptr;
        file.close();
        m_ledger = std::make_unique<NativeStorageService>(m_home->dataDirectory());
        auto state = HistoryState::create(*m_ledger);
        if (!QTest::qWaitFor([&] { return state->isLoaded(); }, 10000))
            return nullptr;
        return state;
    }

private slots:
    void initTestCase()
    {
        prepareTestEnvironment();
        // English month names and number forms, so texts such as "01 Mar 11:30:00" and "12 min
        // ago" compare as literals.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // A new home for every test function and every data row, so no ledger carries over.
    void init() { m_home = std::make_unique<TemporaryHome>(); }

    void cleanup()
    {
        // The service goes first, before the directory it reads is removed.
        m_ledger.reset();
        m_home.reset();
    }

    // What runs where, from the ledger alone: the last success per project and environment,
    // a marker where a newer attempt did not succeed, columns for every environment seen.
    void environmentMatrix()
    {
        // Newest first: ids 8 down to 1, mixing the letter cases of one environment.
        auto state = stateWith({
            deployment(8, QStringLiteral("Billing"), QStringLiteral("staging"), QStringLiteral("ABORTED")),
            deployment(7, QStringLiteral("Checkout"), QStringLiteral("prod"), QStringLiteral("SUCCESS")),
            deployment(6, QStringLiteral("Checkout"), QStringLiteral("UAT"), QStringLiteral("FAILED")),
            deployment(5, QStringLiteral("Checkout"), QStringLiteral("dev"), QStringLiteral("SUCCESS")),
            deployment(4, QStringLiteral("Checkout"), QStringLiteral("uat"), QStringLiteral("SUCCESS")),
            deployment(3, QStringLiteral("payroll"), QStringLiteral("dev"), QStringLiteral("SUCCESS")),
            deployment(2, QStringLiteral("Checkout"), QStringLiteral("dev"), QStringLiteral("FAILED")),
            deployment(1, QStringLiteral("Checkout"), QStringLiteral("uat"), QStringLiteral("SUCCESS")),
        });
        QVERIFY(state);
        const EnvironmentMatrix& matrix = state->matrix();
        // Names are upper-cased, so "UAT" and "uat" share a column; STAGING comes last although it
        // is in the newest record.
        QCOMPARE(matrix.environments(), QStringList({QStringLiteral("DEV"), QStringLiteral("UAT"),
                                                     QStringLiteral("PROD"), QStringLiteral("STAGING")}));
        // One row per project: Billing, Checkout and payroll.
        QCOMPARE(matrix.rows().size(), 3);
        QCOMPARE(matrix.rows().at(0).projectName, QStringLiteral("Billing"));
        QCOMPARE(matrix.rows().at(1).projectName, QStringLiteral("Checkout"));
        QCOMPARE(matrix.rows().at(2).projectName, QStringLiteral("payroll"));

        const QList<DeploymentRecord>& records = state->deployments();
        // Cells hold positions into deployments(); this maps a position to its record id, and a
        // negative position, which marks an absent record, to -1.
        auto idOf = [&](qsizetype position) {
            return position < 0 ? qint64(-1) : records.at(position).id;
        };
        // One expected cell: its row and column, the ids of its last success and latest attempt,
        // and whether hasNewerAttempt() holds.
        struct Expected
        {
            int row;
            int column;
            qint64 lastSuccess;
            qint64 latest;
            bool marker;
        };
        const Expected expected[] = {
            {0, 3, -1, 8, true},   // Billing never succeeded on STAGING; its stopped attempt is marked
            {0, 0, -1, -1, false}, // never deployed to DEV
            {1, 0, 5, 5, false},   // DEV: the newest is a success, the older failure is history
            {1, 1, 4, 6, true},    // UAT: #4 still runs there, #6 failed since
            {1, 2, 7, 7, false},   // PROD
            {2, 0, 3, 3, false},   // lower-case "dev" is the same column
            {2, 1, -1, -1, false},
        };
        for (const Expected& e : expected) {
            const EnvironmentMatrix::Cell cell = matrix.rows().at(e.row).cells.at(e.column);
            // Project/environment label, so a failing row names its cell.
            const QString where =
                matrix.rows().at(e.row).projectName + QLatin1Char('/') + matrix.environments().at(e.column);
            QVERIFY2(idOf(cell.lastSuccess) == e.lastSuccess, qPrintable(where));
            QVERIFY2(idOf(cell.latest) == e.latest, qPrintable(where));
            QVERIFY2(cell.hasNewerAttempt() == e.marker, qPrintable(where));
        }
        // A cell opens its last success, or the attempt when nothing succeeded there.
        QCOMPARE(idOf(matrix.rows().at(1).cells.at(1).shownRecord()), 6 - 2);
        QCOMPARE(idOf(matrix.rows().at(0).cells.at(3).shownRecord()), 8);

        // The search keeps the projects whose shown deployments match.
        state->setSearchQuery(QStringLiteral("release-6"));
        QCOMPARE(state->matrixRows(), QList<qsizetype>({1}));
        state->setSearchQuery(QStringLiteral("release-2"));
        QVERIFY(state->matrixRows().isEmpty()); // #2 is no longer shown anywhere
    }

    void matrixAges_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("age");
        // Relative to the fixed now of 12:00 UTC: 30 s before is "just now", 12 min before is "12
        // min ago", 5 h and 3 d likewise.
        QTest::newRow("seconds") << "2025-03-01T11:59:30Z"
                                 << "just now";
        QTest::newRow("minutes") << "2025-03-01T11:48:00Z"
                                 << "12 min ago";
        QTest::newRow("hours") << "2025-03-01T07:00:00Z"
                               << "5 h ago";
        QTest::newRow("days") << "2025-02-26T12:00:00Z"
                              << "3 d ago";
        // A stamp a day ahead is also "just now", not a negative age.
        QTest::newRow("in the future") << "2025-03-02T12:00:00Z"
                                       << "just now";
        // Text that is no time stamp comes back shortened to "yesterday afternoon", not as an age.
        QTest::newRow("not a time stamp") << "yesterday afternoon, around four"
                                          << "yesterday afternoon";
    }

    void matrixAges()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, age);
        // A fixed now, so the ages do not depend on when the test runs.
        const QDateTime now(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
        QCOMPARE(EnvironmentMatrix::ageText(createdAt, now), age);
    }

    void environmentFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<qint64>>("expected");
        // "ALL" keeps all six records; "UAT" matches uat, Uat and UAT (#5, #4, #3).
        QTest::newRow("all") << "ALL" << QList<qint64>{6, 5, 4, 3, 2, 1};
        QTest::newRow("uat in any letter case") << "UAT" << QList<qint64>{5, 4, 3};
        // "DEV" matches "dev" but not "development", so the comparison is whole-name equality, not
        // a prefix; "prod" shows only under ALL.
        QTest::newRow("dev") << "DEV" << QList<qint64>{2};
    }

    // The record side is upper-cased; environments other than DEV and UAT show only under "All Envs".
    void environmentFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QList<qint64>, expected);
        auto state = stateWith({
            deployment(6, QStringLiteral("A"), QStringLiteral("prod"), QStringLiteral("SUCCESS")),
            deployment(5, QStringLiteral("A"), QStringLiteral("uat"), QStringLiteral("SUCCESS")),
            deployment(4, QStringLiteral("A"), QStringLiteral("Uat"), QStringLiteral("FAILED")),
            deployment(3, QStringLiteral("A"), QStringLiteral("UAT"), QStringLiteral("SUCCESS")),
            deployment(2, QStringLiteral("A"), QStringLiteral("dev"), QStringLiteral("SUCCESS")),
            deployment(1, QStringLiteral("A"), QStringLiteral("development"), QStringLiteral("SUCCESS")),
        });
        QVERIFY(state);
        QSignalSpy filters(state.get(), &HistoryState::filtersChanged);
        state->setEnvFilter(filter);
        // Only a filter equal to HistoryState::AllEnvironments is expected to emit no
        // filtersChanged; DEV and UAT emit it once.
        QCOMPARE(filters.size(), filter == HistoryState::AllEnvironments ? 0 : 1);
        QCOMPARE(ids(state->filteredDeployments()), expected);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("expected");
        // Empty and all-blank queries filter nothing.
        QTest::newRow("none") << "" << QList<qint64>{3, 2, 1};
        QTest::newRow("only blanks") << " \t " << QList<qint64>{3, 2, 1};
        // Leading and trailing blanks are dropped and case is ignored: "  ALICE\t" finds the
        // record triggered by alice.smith.
        QTest::newRow("operator, padded and in capitals") << "  ALICE\t" << QList<qint64>{2};
        QTest::newRow("project") << "checkout" << QList<qint64>{3, 2};
        // The repository slug, the ref and the Jira key are searched as well.
        QTest::newRow("repository") << "q7lab/payroll" << QList<qint64>{1};
        QTest::newRow("ref") << "release-3" << QList<qint64>{3};
        QTest::newRow("jira key") << "pay-204" << QList<qint64>{1};
        // Commit hash, status and job path are not searched.
        QTest::newRow("never the commit") << "c0ffee" << QList<qint64>{};
        QTest::newRow("never the status") << "failed" << QList<qint64>{};
        QTest::newRow("never the job") << "jobs/" << QList<qint64>{};
        // Blanks inside the query are kept, so "rel ease" does not match "release-N".
        QTest::newRow("inner blanks count") << "rel ease" << QList<qint64>{};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, expected);
        // Record 1 carries the Jira key and record 2 the operator that the query rows look for.
        DeploymentRecord withKey =
            deployment(1, QStringLiteral("Payroll"), QStringLiteral("uat"), QStringLiteral("FAILED"));
        withKey.jiraIssueKey = QStringLiteral("PAY-204");
        DeploymentRecord byAlice =
            deployment(2, QStringLiteral("Checkout"), QStringLiteral("dev"), QStringLiteral("SUCCESS"));
        byAlice.triggeredBy = QStringLiteral("alice.smith");
        auto state =
            stateWith({deployment(3, QStringLiteral("Checkout"), QStringLiteral("uat"), QStringLiteral("SUCCESS")),
                       byAlice, withKey});
        QVERIFY(state);
        state->setSearchQuery(query);
        // The query is stored as typed; only matching uses the trimmed form.
        QCOMPARE(state->searchQuery(), query); // kept as typed
        QCOMPARE(ids(state->filteredDeployments()), expected);
    }

    void emptyStates_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        const QString none = QStringLiteral("No deployments recorded locally yet.");
        const QString noMatch = QStringLiteral("No deployments matching search query.");
        // DEV hides the only (uat) record, and with no search the text is the plain "nothing
        // recorded".
        QTest::newRow("filter hides everything, no search") << "DEV"
                                                            << "" << none;
        QTest::newRow("search matches nothing") << "ALL"
                                                << "nothing like it" << noMatch;
        // A blank but non-empty query counts as a search for the empty text, although it filters
        // nothing.
        QTest::newRow("blank search, filter hides everything") << "DEV"
                                                               << "  " << noMatch;
    }

    void emptyStates()
    {
        QFETCH(QString, filter);
        QFETCH(QString, query);
        QFETCH(QString, text);
        // One UAT record, which the DEV filter hides.
        auto state = stateWith({deployment(1, QStringLiteral("A"), QStringLiteral("uat"), QStringLiteral("SUCCESS"))});
        QVERIFY(state);
        state->setEnvFilter(filter);
        state->setSearchQuery(query);
        QVERIFY(state->filteredDeployments().isEmpty());
        QCOMPARE(state->deploymentsEmptyText(), text);
    }

    // A ledger with records that cannot be read still shows the others; the notice says how many
    // could not be read (or why the file cannot be read at all), and no empty list then claims
    // that nothing was recorded.
    void ledgerNoticeAndEmptyTexts_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("notice"); // %1: the ledger file
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("deploymentsTitle");
        QTest::addColumn<QString>("auditTitle");
        QTest::addColumn<QString>("emptyText");      // the deployments list, nothing passing its filter
        QTest::addColumn<QString>("auditEmptyText"); // when the audit trail is empty
        QTest::addColumn<int>("matrixRows");

        // One readable deployment, serialised compactly, to splice into ledger texts.
        const QByteArray good =
            QJsonDocument(
                deployment(3, QStringLiteral("Checkout"), QStringLiteral("uat"), QStringLiteral("SUCCESS")).toJson())
                .toJson(QJsonDocument::Compact);
        QJsonObject withoutOperator =
            deployment(2, QStringLiteral("Payroll"), QStringLiteral("dev"), QStringLiteral("SUCCESS")).toJson();
        // Without triggered_by the record cannot be read, so the operator field is required.
        withoutOperator.remove(QStringLiteral("triggered_by"));
        const QByteArray bad = QJsonDocument(withoutOperator).toJson(QJsonDocument::Compact);
        const QByteArray goodAudit =
            QJsonDocument(audit(4, QStringLiteral("E"), QStringLiteral("S"), QStringLiteral("m")).toJson())
                .toJson(QJsonDocument::Compact);
        // An audit event missing most of its fields, so it cannot be read.
        const QByteArray badAudit = R"({"id": 5, "event_type": "E"})";
        // Joins the serialised records into a full ledger with both lists and the next-id
        // counters.
        const auto ledger = [](const QByteArrayList& deployments, const QByteArrayList& audits) -> QByteArray {
            return "{\"deployments\":[" + deployments.join(',') + "],\"auditLogs\":[" + audits.join(',') +
                   "],\"nextDeploymentId\":10,\"nextAuditId\":10}";
        };
        const QString recorded = QStringLiteral("No deployments recorded locally yet.");
        const QString noAudit = QStringLiteral("No audit events recorded yet.");
        // %1 is filled in by the test with the ledger's native path.
        const QString oneRecord = QStringLiteral("1 record could not be read; it is kept as it is in %1.");

        QTest::newRow("good file") << ledger({good}, {}) << QString() << false << "Deployments (1)"
                                   << "Audit Trail (0)" << recorded << noAudit << 1;
        // Titles count only readable records; the empty text under DEV speaks of readable
        // deployments.
        QTest::newRow("one bad deployment")
            << ledger({good, bad}, {goodAudit}) << oneRecord << false << "Deployments (1)"
            << "Audit Trail (1)" << QStringLiteral("No readable deployments to DEV.")
            << QStringLiteral("No readable audit events in the ledger.") << 1;
        QTest::newRow("every deployment bad")
            << ledger({bad, bad, bad}, {goodAudit})
            << QStringLiteral("3 records could not be read; they are kept as they are in %1.") << false
            << "Deployments (0)"
            << "Audit Trail (1)" << QStringLiteral("No readable deployments in the ledger.")
            << QStringLiteral("No readable audit events in the ledger.") << 0;
        // An unreadable audit event counts among the unreadable records, and the deployment texts
        // also change, although no deployment was bad.
        QTest::newRow("one bad audit") << ledger({}, {badAudit}) << oneRecord << false << "Deployments (0)"
                                       << "Audit Trail (0)" << QStringLiteral("No readable deployments in the ledger.")
                                       << QStringLiteral("No readable audit events in the ledger.") << 0;
        // The prefix {"deployments":[ is 16 bytes, so parsing runs out at offset 16 + good.size(),
        // the end of the content.
        QTest::newRow("not JSON")
            << QByteArray("{\"deployments\":[" + good)
            << QStringLiteral("%1 cannot be read (unterminated array at offset ") + QString::number(16 + good.size()) +
                   QStringLiteral("), so no history is shown. It is kept as it is and set aside, with a time stamp in "
                                  "its name, before the next record is written.")
            << true << "Deployments (0)"
            << "Audit Trail (0)" << QStringLiteral("No deployments can be shown while the ledger cannot be read.")
            << QStringLiteral("No audit events can be shown while the ledger cannot be read.") << 0;
        // Well-formed JSON with an object where a list belongs is reported as unreadable as well.
        QTest::newRow("lists not arrays")
            << QByteArray(R"({"deployments":{},"auditLogs":[],"nextDeploymentId":1,"nextAuditId":1})")
            << QStringLiteral("%1 cannot be read (\"deployments\" is not an array), so no history is shown. It is kept "
                              "as it is and set aside, with a time stamp in its name, before the next record is "
                              "written.")
            << true << "Deployments (0)"
            << "Audit Trail (0)" << QStringLiteral("No deployments can be shown while the ledger cannot be read.")
            << QStringLiteral("No audit events can be shown while the ledger cannot be read.") << 0;
    }

    void ledgerNoticeAndEmptyTexts()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, notice);
        QFETCH(bool, error);
        QFETCH(QString, deploymentsTitle);
        QFETCH(QString, auditTitle);
        QFETCH(QString, emptyText);
        QFETCH(QString, auditEmptyText);
        QFETCH(int, matrixRows);
        auto state = stateWithFile(content);
        QVERIFY(state);
        // Native separators, as in the notice shown to the user.
        const QString file = QDir::toNativeSeparators(state->ledgerFile());
        const HistoryState::LedgerNotice shown = state->ledgerNotice();
        QCOMPARE(shown.text, notice.isEmpty() ? QString() : notice.arg(file));
        QCOMPARE(shown.error, error);
        // The screen's notice: the same words; the unreadable records under a warning sign.
        const std::optional<ScreenNotice> screenNotice = state->notice();
        QCOMPARE(screenNotice.has_value(), !notice.isEmpty());
        if (screenNotice) {
            QCOMPARE(screenNotice->text, shown.text);
            QCOMPARE(screenNotice->error, error);
            // The partial-read notice shows a warning triangle; the whole-file error shows no
            // icon.
            QCOMPARE(screenNotice->iconSymbol, error ? QString() : QStringLiteral("exclamationmark.triangle.fill"));
        }
        QCOMPARE(state->deploymentsTitle(), deploymentsTitle);
        QCOMPARE(state->auditTitle(), auditTitle);
        QCOMPARE(state->matrixRows().size(), matrixRows);

        // Every filter that leaves the list empty: under a notice, never "nothing recorded".
        state->setEnvFilter(QStringLiteral("DEV"));
        QVERIFY(state->filteredDeployments().isEmpty());
        QCOMPARE(state->deploymentsEmptyText(), emptyText);
        // Under any notice, no filter may yield the "nothing recorded" texts, for deployments or
        // audit events.
        if (!shown.text.isEmpty()) {
            for (const QString& filter : {QStringLiteral("ALL"), QStringLiteral("DEV"), QStringLiteral("UAT")}) {
                state->setEnvFilter(filter);
                QVERIFY(state->deploymentsEmptyText() != QLatin1String("No deployments recorded locally yet."));
            }
            QVERIFY(state->auditEmptyText() != QLatin1String("No audit events recorded yet."));
        }
        // The expected audit text is compared only when the audit list is empty or a notice
        // stands.
        if (state->auditLogs().isEmpty() || !shown.text.isEmpty())
            QCOMPARE(state->auditEmptyText(), auditEmptyText);
        // A search that matches nothing says so, whatever the ledger holds.
        state->setSearchQuery(QStringLiteral("zzz"));
        QCOMPARE(state->deploymentsEmptyText(), QStringLiteral("No deployments matching search query."));
    }

    // What the list area shows for each tab: its page of rows, or why it lists nothing.
    void whatTheScreenShows_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("recorded"); // the ledger holds a deployment and an audit event
        QTest::addColumn<QString>("query");
        QTest::addColumn<ListContent>("content");
        // Tabs go through the data column as int and are cast back before use.
        const auto deployments = int(HistoryState::Tab::Deployments);
        const auto auditTrail = int(HistoryState::Tab::AuditTrail);
        const auto environments = int(HistoryState::Tab::Environments);
        const QString clock = QStringLiteral("clock.arrow.circlepath");
        const QString none = QStringLiteral("No deployments recorded locally yet.");
        QTest::newRow("deployments") << deployments << true << QString() << ListContent::rows(0);
        QTest::newRow("deployments, none recorded")
            << deployments << false << QString() << ListContent::empty(clock, none);
        QTest::newRow("deployments, search finds nothing")
            << deployments << true << QStringLiteral("zzz")
            << ListContent::empty(clock, QStringLiteral("No deployments matching search query."));
        // The audit trail is listed despite a query that matches nothing, since it is never
        // searched.
        QTest::newRow("audit trail") << auditTrail << true << QStringLiteral("zzz") << ListContent::rows(1);
        QTest::newRow("audit trail, none recorded")
            << auditTrail << false << QString()
            << ListContent::empty(QStringLiteral("shield.slash"), QStringLiteral("No audit events recorded yet."));
        QTest::newRow("environments") << environments << true << QString() << ListContent::rows(2);
        // With nothing recorded, Environments shows the same clock icon and text as Deployments.
        QTest::newRow("environments, none recorded")
            << environments << false << QString() << ListContent::empty(clock, none);
    }

    // The Environments table opens on the team's deployments where Jenkins is set up, on this
    // machine's otherwise; the team's view without Jenkins says how to connect it.
    void environmentsSourceFollowsJenkins()
    {
        SettingsStore& settings = SettingsStore::shared();
        // SettingsStore::shared() lives for the whole run; the guard clears the Jenkins settings
        // on every exit, a failed check included.
        const auto restore = qScopeGuard([&settings] {
            settings.setJenkinsBaseUrl(QString());
            settings.setJenkinsUser(QString());
            settings.setJenkinsApiToken(QString());
        });
        // With no base URL, a new state opens on this machine's records.
        settings.setJenkinsBaseUrl(QString());
        auto local = stateWith({deployment(1, QStringLiteral("A"), QStringLiteral("uat"), QStringLiteral("SUCCESS"))});
        QVERIFY(local);
        QCOMPARE(local->environmentsSource(), HistoryState::EnvironmentsSource::ThisMachine);
        local->setSelectedTab(HistoryState::Tab::Environments);
        QCOMPARE(local->listContent(), ListContent::rows(2));
        QSignalSpy changed(local.get(), &HistoryState::teamChanged);
        // Switching to Team without Jenkins emits teamChanged once and lists nothing, with a
        // detail that points to the "This machine" choice.
        local->setEnvironmentsSource(HistoryState::EnvironmentsSource::Team);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(local->listContent().kind, ListContent::Kind::NotConnected);
        QVERIFY(local->listContent().detail.contains(QStringLiteral("\"This machine\"")));

        // With URL, user and token set, a new state opens on Team and shows rows at once.
        settings.setJenkinsBaseUrl(QStringLiteral("https://jenkins.example.test"));
        settings.setJenkinsUser(QStringLiteral("ops"));
        settings.setJenkinsApiToken(QStringLiteral("token"));
        auto team = stateWith({deployment(1, QStringLiteral("A"), QStringLiteral("uat"), QStringLiteral("SUCCESS"))});
        QVERIFY(team);
        QCOMPARE(team->environmentsSource(), HistoryState::EnvironmentsSource::Team);
        team->setSelectedTab(HistoryState::Tab::Environments);
        QCOMPARE(team->listContent(), ListContent::rows(2));
    }

    void whatTheScreenShows()
    {
        QFETCH(int, tab);
        QFETCH(bool, recorded);
        QFETCH(QString, query);
        QFETCH(ListContent, content);
        QList<DeploymentRecord> deployments;
        QList<AuditLogRecord> audits;
        if (recorded) {
            deployments.append(deployment(1, QStringLiteral("A"), QStringLiteral("uat"), QStringLiteral("SUCCESS")));
            audits.append(audit(2, QStringLiteral("E"), QStringLiteral("S"), QStringLiteral("m")));
        }
        auto state = stateWith(deployments, audits);
        QVERIFY(state);
        state->setSelectedTab(HistoryState::Tab(tab));
        state->setSearchQuery(query);
        QCOMPARE(state->listContent(), content);
        // A well-formed ledger raises no notice on any tab.
        QVERIFY(!state->notice());
    }

    // The segment titles count every record, whatever the filters hide; the audit trail is
    // never filtered.
    void countsAndAuditIgnoreFilters()
    {
        auto state = stateWith(
            {deployment(2, QStringLiteral("A"), QStringLiteral("uat"), QStringLiteral("SUCCESS")),
             deployment(1, QStringLiteral("B"), QStringLiteral("dev"), QStringLiteral("FAILED"))},
            {audit(3, QStringLiteral("SETTINGS_SAVED"), QStringLiteral("Settings"), QStringLiteral("saved")),
             audit(2, QStringLiteral("PRESET_ADDED"), QStringLiteral("Settings"), QStringLiteral("A added")),
             audit(1, QStringLiteral("DEPLOYMENT_STARTED"), QStringLiteral("Pipeline"), QStringLiteral("B"))});
        QVERIFY(state);
        state->setSelectedTab(HistoryState::Tab::AuditTrail);
        // A filter and a search that together hide both deployments.
        state->setEnvFilter(QStringLiteral("DEV"));
        state->setSearchQuery(QStringLiteral("zzz"));
        QVERIFY(state->filteredDeployments().isEmpty());
        QCOMPARE(state->deploymentsTitle(), QStringLiteral("Deployments (2)"));
        QCOMPARE(state->auditTitle(), QStringLiteral("Audit Trail (3)"));
        // Titles still count both deployments and all three audit events.
        QCOMPARE(state->environmentsTitle(), QStringLiteral("Environments (2)"));
        QCOMPARE(state->auditLogs().size(), 3);

        AuditListModel model;
        // The tester checks the model's invariants on every change and reports through QtTest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setEvents(state->auditLogs());
        QCOMPARE(model.rowCount(), 3);
        // The source "Settings" is shown upper-cased; rows keep the ledger order, newest first.
        QCOMPARE(model.index(0).data(AuditListModel::SourceRole).toString(), QStringLiteral("SETTINGS"));
        QCOMPARE(model.index(2).data(AuditListModel::EventTypeRole).toString(), QStringLiteral("DEPLOYMENT_STARTED"));
        QCOMPARE(model.index(2).data(AuditListModel::DateRole).toString(), QStringLiteral("2025-03-01T09:31:00"));
    }

    void formattedDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Stamps with milliseconds are moved into the given zone and shown as "dd MMM HH:mm:ss":
        // 09:30 UTC + 2 h = 11:30.
        QTest::newRow("milliseconds, UTC") << "2025-03-01T09:30:00.123Z"
                                           << "01 Mar 11:30:00";
        // 23:59:59+01:00 is 22:59:59 UTC, and +2 h gives 00:59:59 on the next day; the year is not
        // shown.
        QTest::newRow("milliseconds, offset") << "2025-12-31T23:59:59.999+01:00"
                                              << "01 Jan 00:59:59";
        // The offset -0130 is read without a colon: 09:30 + 1:30 = 11:00 UTC, + 2 h = 13:00.
        QTest::newRow("milliseconds, offset without colon") << "2025-03-01T09:30:00.000-0130"
                                                            << "01 Mar 13:00:00";
        // Stamps without milliseconds, without a zone or with an impossible date are shown as
        // their first 19 characters, without zone or fraction.
        QTest::newRow("ledger stamp, whole seconds") << "2025-03-01T09:30:00Z"
                                                     << "2025-03-01T09:30:00";
        QTest::newRow("no zone") << "2025-03-01T09:30:00.123"
                                 << "2025-03-01T09:30:00";
        QTest::newRow("impossible date") << "2025-02-30T09:30:00.123Z"
                                         << "2025-02-30T09:30:00";
        // Short or empty text comes back unchanged.
        QTest::newRow("short text") << "Recent"
                                    << "Recent";
        QTest::newRow("empty") << ""
                               << "";
    }

    void formattedDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // A fixed zone two hours east of UTC, so the results do not depend on the machine's zone.
        const QTimeZone twoHoursEast(2 * 3600);
        QCOMPARE(HistoryState::formattedDate(text, twoHoursEast), shown);
    }

    void detailMetaItems_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("every field") << true
                                     << strings({"q7lab/api", "v2", "85fd35c", "API-7", "f/api", "#42", "ops",
                                                 "9 seconds", "2025-03-01T09:30:00Z"});
        QTest::newRow("optional fields absent")
            << false
            << strings({"q7lab/api", "v2", "-", "-", "f/api", "-", "ops", "9 seconds", "2025-03-01T09:30:00Z"});
    }

    // The grid in its order, "Build #" with and without a number, "-" for what is absent, the
    // date exactly as stored.
    void detailMetaItems()
    {
        QFETCH(bool, complete);
        QFETCH(QStringList, values);
        // Filled by hand with an ABORTED status, so isSuccess() is false; optional fields are set
        // only for the complete row.
        DeploymentRecord r;
        r.id = 12;
        r.environment = QStringLiteral("uat");
        r.projectName = QStringLiteral("API");
        r.repositorySlug = QStringLiteral("q7lab/api");
        r.gitRef = QStringLiteral("v2");
        r.jenkinsJobPath = QStringLiteral("f/api");
        r.status = QStringLiteral("ABORTED");
        r.triggeredBy = QStringLiteral("ops");
        r.durationSeconds = 9;
        r.createdAt = QStringLiteral("2025-03-01T09:30:00Z");
        if (complete) {
            r.commitHash = QStringLiteral("85fd35c");
            r.jiraIssueKey = QStringLiteral("API-7");
            r.jenkinsBuildNumber = 42;
            // Windows line endings: the lines come out without their \r.
            r.logs = QStringLiteral("one\r\ntwo");
        }
        DeploymentDetailState detail;
        QSignalSpy changed(&detail, &DeploymentDetailState::changed);
        // Opening emits changed exactly once.
        detail.open(r);
        QCOMPARE(changed.size(), 1);
        QVERIFY(detail.isOpen());
        QCOMPARE(detail.title(), QStringLiteral("Deployment #12"));
        // Project, then the environment upper-cased with " Zone".
        QCOMPARE(detail.subtitle(), QStringLiteral("API • UAT Zone"));
        QVERIFY(!detail.isSuccess());
        QStringList labels;
        QStringList shown;
        // metaItems() yields label and value pairs in grid order.
        for (const auto& [label, value] : detail.metaItems()) {
            labels.append(label);
            shown.append(value);
        }
        QCOMPARE(labels, strings({"Repository", "Git Ref", "Commit Hash", "Jira Issue", "Jenkins Job", "Build #",
                                  "Operator", "Duration", "Date"}));
        QCOMPARE(shown, values);
        QCOMPARE(detail.hasLogs(), complete);
        QCOMPARE(detail.logLines(), complete ? strings({"one", "two"}) : QStringList());
        detail.close();
        QVERIFY(!detail.isOpen());
    }

    // A log from any tool reaches the sheet bounded: its first and last lines, and how many
    // were left out; only those lines are copied out of it.
    void detailLogIsBounded()
    {
        // Far more lines than head + tail, so lines must be left out.
        const qsizetype total = 20000;
        QString logs;
        for (qsizetype i = 1; i <= total; ++i)
            logs += QStringLiteral("line ") + QString::number(i) + QLatin1Char('\n');
        // Drops the final line break, which would otherwise add an empty last line and change the
        // count.
        logs.chop(1);
        const QStringList lines = DeploymentDetailState::boundedLines(logs);
        const qsizetype head = DeploymentDetailState::MaxHeadLines;
        const qsizetype tail = DeploymentDetailState::MaxTailLines;
        // The head lines, one omission line, then the tail lines.
        QCOMPARE(lines.size(), head + 1 + tail);
        QCOMPARE(lines.first(), QStringLiteral("line 1"));
        QCOMPARE(lines.at(head - 1), QStringLiteral("line ") + QString::number(head));
        // Lines left out = total - head - tail.
        QCOMPARE(lines.at(head),
                 QStringLiteral("… ") + QString::number(total - head - tail) + QStringLiteral(" lines omitted …"));
        QCOMPARE(lines.at(head + 1), QStringLiteral("line ") + QString::number(total - tail + 1));
        QCOMPARE(lines.last(), QStringLiteral("line ") + QString::number(total));

        // Exactly at the bound nothing is left out; a log ending in a line break keeps its last, empty line.
        QStringList atBound;
        for (qsizetype i = 0; i < head + tail; ++i)
            atBound.append(QString::number(i));
        // Exactly head + tail lines come back unchanged, with no omission line.
        QCOMPARE(DeploymentDetailState::boundedLines(atBound.join(QLatin1Char('\n'))), atBound);
        QCOMPARE(DeploymentDetailState::boundedLines(QStringLiteral("a\nb\n")), strings({"a", "b", ""}));
    }

    // Every change of the ledger shows: another instance's record arrives through the file,
    // and "KorvaneDeploymentTriggered" reads the ledger again even when no change was announced.
    void reloads()
    {
        auto state = stateWith({deployment(1, QStringLiteral("A"), QStringLiteral("uat"), QStringLiteral("SUCCESS"))});
        QVERIFY(state);

        // A second service over the same directory plays another running instance.
        NativeStorageService other(m_home->dataDirectory());
        QTRY_VERIFY(other.isLoaded());
        // awaitTask gives an optional result; an empty one falls back to a default LedgerWrite
        // before ok() is asked.
        QVERIFY(awaitTask(other.recordDeployment(QStringLiteral("dev"), QStringLiteral("B"), QStringLiteral("w/b"),
                                                 QStringLiteral("main"), std::nullopt, std::nullopt,
                                                 QStringLiteral("b"), std::nullopt, QStringLiteral("SUCCESS"),
                                                 std::nullopt, 3, QStringLiteral("ops")))
                    .value_or(LedgerWrite<DeploymentRecord>{})
                    .ok());
        // The state sees the other instance's write through the file, within 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(state->deployments().size(), 2, 10000);

        // A write this state is not told about.
        {
            // Blocks the service's signals for the write, so the state hears nothing of it.
            const QSignalBlocker quiet(m_ledger.get());
            QVERIFY(awaitTask(m_ledger->recordAudit(QStringLiteral("SETTINGS_SAVED"), QStringLiteral("Settings"),
                                                    QStringLiteral("saved")))
                        .value_or(LedgerWrite<AuditLogRecord>{})
                        .ok());
        }
        // The state has not reloaded: the blocked write is still unseen.
        QCOMPARE(state->auditLogs().size(), 0);
        QSignalSpy lists(state.get(), &HistoryState::listsChanged);
        // The notification is handled before post() returns: listsChanged and the new audit event
        // are there without waiting.
        NotificationCenter::instance().post(Notifications::KorvaneDeploymentTriggered);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(state->auditLogs().size(), 1);
        NotificationCenter::instance().post(Notifications::RefreshActiveView);
        QCOMPARE(lists.size(), 1); // the view, not the state, answers Ctrl+R
    }

    void rollbackAndDetailSelection()
    {
        auto state = stateWith({deployment(2, QStringLiteral("A"), QStringLiteral("uat"), QStringLiteral("SUCCESS")),
                                deployment(1, QStringLiteral("B"), QStringLiteral("dev"), QStringLiteral("FAILED"))});
        QVERIFY(state);
        QSignalSpy rollback(state.get(), &HistoryState::rollbackRequested);
        // Position 1 is id 1, since records are kept newest first; rollbackRequested carries that
        // record.
        state->rollback(state->deployments().at(1));
        QCOMPARE(rollback.size(), 1);
        QCOMPARE(rollback.first().first().value<DeploymentRecord>().id, 1);
        // Asking for a rollback does not open the detail sheet.
        QVERIFY(!state->detail().isOpen());
        // Selecting by position opens the sheet on that record, #2 here.
        state->selectDeployment(qsizetype(0));
        QCOMPARE(state->detail().record()->id, 2);
        state->selectDeployment(qsizetype(9)); // no such position: the sheet keeps its record
        QCOMPARE(state->detail().record()->id, 2);
    }

    // The list models under the tester while the data and the filters change.
    void modelsStayConsistent()
    {
        auto state =
            stateWith({deployment(3, QStringLiteral("A"), QStringLiteral("uat"), QStringLiteral("SUCCESS")),
                       deployment(2, QStringLiteral("Billing"), QStringLiteral("dev"), QStringLiteral("FAILED")),
                       deployment(1, QStringLiteral("A"), QStringLiteral("dev"), QStringLiteral("SUCCESS"))});
        QVERIFY(state);
        DeploymentListModel list;
        EnvironmentMatrixModel matrix;
        QAbstractItemModelTester listTester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester matrixTester(&matrix, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A fixed now: records stamped 09:30 on that day read "3 h ago".
        const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-01T12:30:00Z"), Qt::ISODate);
        // Hands the state's current output to both models, as the screen would after each change.
        auto present = [&] {
            list.setRows(state->deployments(), state->filteredIndexes());
            matrix.setMatrix(state->deployments(), state->matrix(), state->matrixRows(), now);
        };
        present();
        QCOMPARE(list.rowCount(), 3);
        // Row 1 is Billing's failed #2; its environment is shown upper-cased.
        QCOMPARE(list.index(1).data(DeploymentListModel::EnvironmentRole).toString(), QStringLiteral("DEV"));
        // Duration, then the stamp shortened to whole seconds.
        QCOMPARE(list.index(1).data(DeploymentListModel::DurationDateRole).toString(),
                 QStringLiteral("7s • 2025-03-01T09:30:00"));
        QCOMPARE(matrix.rowCount(), 2);
        // Column 0 is the project column and holds no cell, so environments start at 1: DEV at 1
        // and UAT at 2.
        QCOMPARE(matrix.columnCount(), 3);
        QCOMPARE(matrix.headerData(2, Qt::Horizontal).toString(), QStringLiteral("UAT"));
        // A's DEV cell: ref, short hash, build, age and operator of its last success.
        QCOMPARE(matrix.index(0, 1).data().toString(), QStringLiteral("release-1 (01c0ffe) • #101 • 3 h ago • ops"));
        // Billing never succeeded on DEV; its cell names the failed attempt, its id and its age.
        QCOMPARE(matrix.index(1, 1).data().toString(),
                 QStringLiteral("No successful deployment; Newer attempt FAILED (#2, 3 h ago)"));
        // Billing has no record on UAT, so its cell is blank.
        QVERIFY(matrix.index(1, 2).data().toString().isEmpty());
        QVERIFY(!matrix.cellAt(matrix.index(0, 0)));

        // "Bill" matches only Billing's project name: one list row and one matrix row.
        state->setSearchQuery(QStringLiteral("Bill"));
        present();
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(matrix.rowCount(), 1);
        // Billing's only record is on DEV, so the UAT filter leaves the list empty.
        state->setEnvFilter(QStringLiteral("UAT"));
        present();
        QCOMPARE(list.rowCount(), 0);
    }
};

BROWSER_TEST_MAIN(HistoryStateTest, QCoreApplication)
#include "tst_historystate.moc"
