/*
 * Checks JenkinsState, JenkinsItemModel and the palette and delegate helpers against the sandboxed
 * HTTP service that SandboxFixture gives, set up in init and torn down in cleanup for every test.
 * Some tests let the state fetch by itself through appear, refresh, drillIntoFolder or loadItems,
 * then wait for isLoading to clear or for a load task to finish. Others pass a prepared Result
 * straight to presentItems, so no request is sent. Sandbox faults are set per path pattern, and
 * the request log is counted to check how many listings went out. Waits scale factors shorten
 * timeouts and reload intervals so the reload loops finish within the test.
 */
#include "../connectors/SandboxFixture.h"
#include "BrowserTestMain.h"

#include "browsers/jenkins/JenkinsItemDelegate.h"
#include "browsers/jenkins/JenkinsItemModel.h"
#include "browsers/jenkins/JenkinsPalette.h"
#include "browsers/jenkins/JenkinsState.h"
#include "browsers/jenkins/JenkinsView.h"
#include "connectors/HttpClient.h"
#include "platform/Waits.h"
#include "store/SettingsStore.h"
#include "ui/Color.h"
#include "ui/NotificationCenter.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>

namespace {

// Keeps the order of the list, so comparing against a QStringList checks the order as well as the
// names.
QStringList names(const QList<JenkinsItem>& items)
{
    QStringList list;
    for (const JenkinsItem& item : items)
        list << item.name;
    return list;
}

// The name is the last path segment, so "team/ledger" becomes "ledger". A folder's status is
// always forced to IDLE whatever status is passed, and the weather is always "sunny".
JenkinsItem item(const QString& path, bool isFolder = false, const QString& status = QStringLiteral("SUCCESS"))
{
    JenkinsItem made;
    made.name = path.section(QLatin1Char('/'), -1);
    made.path = path;
    made.isFolder = isFolder;
    made.status = isFolder ? QStringLiteral("IDLE") : status;
    made.weather = QStringLiteral("sunny");
    return made;
}

// Only the value is set and the error is left at its default, which these tests expect
// presentItems to treat as a successful listing.
Result<QList<JenkinsItem>> listed(const QList<JenkinsItem>& items)
{
    Result<QList<JenkinsItem>> result;
    result.value = items;
    return result;
}

// Returns the first item with that name. If none matches it returns a default JenkinsItem, which
// the caller would then pass on unchanged.
JenkinsItem findItem(const JenkinsState& state, const QString& name)
{
    for (const JenkinsItem& candidate : state.items()) {
        if (candidate.name == name)
            return candidate;
    }
    return {};
}

// Listing requests of one folder (api/json of a folder with the jobs tree).
qsizetype listings(ServiceSandbox& sandbox, const QString& path)
{
    // Counts only requests whose path matches exactly and whose query mentions "jobs", so other
    // requests to the same path are left out of the count.
    qsizetype count = 0;
    for (const SandboxRequest& request : sandbox.requests()) {
        if (request.path == path && request.query.contains(QLatin1String("jobs")))
            ++count;
    }
    return count;
}

} // namespace

// Each slot gets a freshly set up fixture, so the sandbox's faults, request log and settings start
// over in every test.
class TestJenkinsState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { m_fixture.setUp(); }
    // Puts both wait scales back to fixed values after every test, so a test that changes them
    // does not slow down or speed up the next one.
    void cleanup()
    {
        Waits::setTimeoutScaleForTests(1.0);
        Waits::setScaleForTests(0.01);
        m_fixture.tearDown();
    }

    void breadcrumbNavigation();
    void filter_data();
    void filter();
    void statusColorsAndWeather_data();
    void statusColorsAndWeather();
    void failedLoadSaysWhyAndRetryRecovers_data();
    void failedLoadSaysWhyAndRetryRecovers();
    void notConnectedAsksNothing();
    void lateAnswerForAnotherFolderIsDiscarded();
    void failedBackgroundReloadKeepsTheList();
    void twoNotificationsRestartTheReloadLoop();
    void droppedScreenDuringReloadsNeverCrashes();
    void droppedScreenStopsReloading();
    void whatTheScreenShows_data();
    void whatTheScreenShows();
    void itemModelUpdatesInPlace();

private:
    SandboxFixture m_fixture;
};

// Root → norvik-labor → norvik-labor-uat, back to norvik-labor, then Root: breadcrumbs, the path
// and the folder listed follow each step.
void TestJenkinsState::breadcrumbNavigation()
{
    // appear() starts the first load of the root folder, which is why the test waits for isLoading
    // to clear before reading the items.
    auto state = JenkinsState::create();
    state->appear();
    QTRY_VERIFY(!state->isLoading());
    QVERIFY(names(state->items()).contains(QStringLiteral("norvik-labor")));

    // The breadcrumbs and the path are checked before waiting, so they must change at once, while
    // the folder's listing arrives later.
    state->drillIntoFolder(findItem(*state, QStringLiteral("norvik-labor")));
    QCOMPARE(state->breadcrumbs(), (QStringList{QStringLiteral("Root"), QStringLiteral("norvik-labor")}));
    QCOMPARE(state->currentPath(), QStringLiteral("norvik-labor"));
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(names(state->items()), QStringList{QStringLiteral("norvik-labor-uat")});

    state->drillIntoFolder(findItem(*state, QStringLiteral("norvik-labor-uat")));
    QCOMPARE(state->breadcrumbs(),
             (QStringList{QStringLiteral("Root"), QStringLiteral("norvik-labor"), QStringLiteral("norvik-labor-uat")}));
    QCOMPARE(state->currentPath(), QStringLiteral("norvik-labor/norvik-labor-uat"));
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(names(state->items()),
             (QStringList{QStringLiteral("norvik-labor-api"), QStringLiteral("norvik-labor-web")}));
    // An item's path runs from the root, not from the folder being listed.
    QCOMPARE(state->items().first().path, QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-api"));

    // Index 1 keeps the crumbs up to and including that index, so the third crumb is dropped and
    // its parent folder is listed again.
    state->navigateToBreadcrumb(1);
    QCOMPARE(state->breadcrumbs(), (QStringList{QStringLiteral("Root"), QStringLiteral("norvik-labor")}));
    QCOMPARE(state->currentPath(), QStringLiteral("norvik-labor"));
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(names(state->items()), QStringList{QStringLiteral("norvik-labor-uat")});

    // Clears the log first, so the count below sees only the reload that this navigation caused.
    m_fixture.sandbox().clearRequests();
    state->navigateToBreadcrumb(1); // the last crumb reloads the folder shown
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(listings(m_fixture.sandbox(), QStringLiteral("/jenkins/job/norvik-labor/api/json")), 1);

    state->navigateToBreadcrumb(0);
    QCOMPARE(state->breadcrumbs(), QStringList{QStringLiteral("Root")});
    // The root's path is an empty string, even though its crumb reads "Root".
    QCOMPARE(state->currentPath(), QString());
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->items().first().name, QStringLiteral("tavro"));
}

void TestJenkinsState::filter_data()
{
    // Each row gives a query and the names it should leave, in their loaded order.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    const QStringList all{QStringLiteral("payments-API"), QStringLiteral("Api Gateway"), QStringLiteral("ledger"),
                          QStringLiteral("apis")};
    // An empty query, or one made only of whitespace, filters nothing out.
    QTest::newRow("empty lists all") << QString() << all;
    QTest::newRow("spaces only list all") << QStringLiteral("   ") << all;
    QTest::newRow("tabs and spaces list all") << QStringLiteral(" \t ") << all;
    QTest::newRow("any case") << QStringLiteral("API")
                              << QStringList{QStringLiteral("payments-API"), QStringLiteral("Api Gateway"),
                                             QStringLiteral("apis")};
    // The trailing space is kept, so only a name with "api" followed by a space matches.
    // "payments-API" ends after the match and "apis" has an "s" there.
    QTest::newRow("untrimmed query") << QStringLiteral("api ") << QStringList{QStringLiteral("Api Gateway")};
    // "team" is in every item's path but in no name, so nothing matches.
    QTest::newRow("names only, never paths") << QStringLiteral("team") << QStringList();
    QTest::newRow("folders filtered too") << QStringLiteral("led") << QStringList{QStringLiteral("ledger")};
}

void TestJenkinsState::filter()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    auto state = JenkinsState::create();
    // The empty path stands for the root. The items are shown straight away, with no request sent.
    state->presentItems(QString(),
                        listed({item(QStringLiteral("team/payments-API")), item(QStringLiteral("team/Api Gateway")),
                                item(QStringLiteral("team/ledger"), true), item(QStringLiteral("team/apis"))}));
    state->setSearchQuery(query);
    QCOMPARE(names(state->filteredItems()), expected);
    QCOMPARE(state->items().size(), 4); // the filter never changes what was loaded
}

// Each row gives a status, the theme, the expected text colour and the expected fill in ARGB hex.
void TestJenkinsState::statusColorsAndWeather_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fill");
    // statusColors returns a pair: first the text colour, second the fill colour.
    QTest::newRow("success") << "SUCCESS" << true << "#22c55e"
                             << "#2e22c55e";
    QTest::newRow("failed") << "FAILED" << true << "#ef4444"
                            << "#2eef4444";
    QTest::newRow("in progress") << "IN_PROGRESS" << true << "#eab308"
                                 << "#2eeab308";
    // In the light theme only the text colour of SUCCESS differs from the dark row above; the fill
    // is the same.
    QTest::newRow("success, light") << "SUCCESS" << false << "#15803d"
                                    << "#2e22c55e";
    // An unknown status gets the neutral pair, whose fill is fully opaque rather than translucent.
    QTest::newRow("idle") << "IDLE" << true << "#b3b3b3"
                          << "#ff262626";
    // The lowercase "success" gets the neutral pair, so status names must match exactly, case
    // included.
    QTest::newRow("compared exactly") << "success" << false << "#b3b3b3"
                                      << "#ff262626";
}

void TestJenkinsState::statusColorsAndWeather()
{
    QFETCH(QString, status);
    QFETCH(bool, dark);
    QFETCH(QString, text);
    QFETCH(QString, fill);
    const auto colors = JenkinsPalette::statusColors(status, dark);
    QCOMPARE(colors.first.name(), text);
    QCOMPARE(colors.second.name(QColor::HexArgb), fill); // 18 % is alpha 0x2e

    // Only the exact string "sunny" gets the sun glyph. A different word, different case or an
    // empty string all get the storm glyph.
    QCOMPARE(JenkinsItemDelegate::weatherGlyph(QStringLiteral("sunny")), QStringLiteral("☀️"));
    for (const char* other : {"storm", "Sunny", ""})
        QCOMPARE(JenkinsItemDelegate::weatherGlyph(QString::fromLatin1(other)), QStringLiteral("⛈️"));
}

void TestJenkinsState::failedLoadSaysWhyAndRetryRecovers_data()
{
    // The fault kind is stored as an int in the table and cast back to SandboxFault::Kind in the
    // test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("401") << int(SandboxFault::Kind::Status) << 401
                         << QStringLiteral("HTTP 401 Unauthorized — check the Jenkins user name and API token in "
                                           "Settings");
    QTest::newRow("404") << int(SandboxFault::Kind::Status) << 404
                         << QStringLiteral("HTTP 404 Not Found — check the Jenkins server address in Settings");
    // A stall gives no HTTP status, so the status stays 0 and the expected message is the timeout
    // message.
    QTest::newRow("no answer") << int(SandboxFault::Kind::Stall) << 0
                               << QStringLiteral("Timed out after 15 s — Jenkins did not answer in time");
}

void TestJenkinsState::failedLoadSaysWhyAndRetryRecovers()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, text);
    SandboxFault fault;
    fault.kind = SandboxFault::Kind(kind);
    fault.status = status;
    // With times set to 1, only the first root request fails, so the Retry below reaches a working
    // server.
    fault.times = 1;
    m_fixture.sandbox().setFault(QStringLiteral("^/jenkins/api/json$"), fault);
    Waits::setTimeoutScaleForTests(0.02); // 15 s become 300 ms
    auto state = JenkinsState::create();
    state->appear();
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->origin(), JenkinsState::Origin::Failure);
    QVERIFY(state->items().isEmpty());
    // The check uses startsWith, so more detail may follow the expected text.
    QVERIFY2(state->failureText().startsWith(text), qPrintable(state->failureText()));
    // The failure text must never echo the credential that the fixture configured.
    QVERIFY(!SandboxFixture::containsSecret(state->failureText()));

    state->refresh(); // Retry
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->origin(), JenkinsState::Origin::Server);
    QVERIFY(state->failureText().isEmpty());
    QCOMPARE(state->items().first().name, QStringLiteral("tavro"));
}

void TestJenkinsState::notConnectedAsksNothing()
{
    // With an empty API token the state counts as not configured. appear() then reports
    // NotConnected without sending any request, which the empty log confirms.
    SettingsStore::shared().setJenkinsApiToken(QString());
    m_fixture.sandbox().clearRequests();
    auto state = JenkinsState::create();
    QVERIFY(!state->isConfigured());
    state->appear();
    QTRY_COMPARE(state->origin(), JenkinsState::Origin::NotConnected);
    QVERIFY(state->items().isEmpty());
    QVERIFY(m_fixture.sandbox().requests().isEmpty());
}

// The root's answer is held back until the operator has entered a folder: it arrives late and is
// dropped, and the folder's own items stay under the folder's breadcrumbs.
void TestJenkinsState::lateAnswerForAnotherFolderIsDiscarded()
{
    auto state = JenkinsState::create();
    // Seeds the root list, so the slow refresh below replaces an already listed root.
    state->presentItems(QString(), listed({item(QStringLiteral("tavro"), true)}));
    SandboxFault slow;
    slow.latencyMs = 600;
    slow.times = 1;
    // Holds back only the next root answer by 600 ms, so the folder's own listing comes back
    // first.
    m_fixture.sandbox().setFault(QStringLiteral("^/jenkins/api/json$"), slow);
    state->refresh();
    // Waits until the root request has really reached the sandbox, so drilling in truly overlaps a
    // root load still in flight.
    QTRY_VERIFY(!m_fixture.sandbox().requestsMatching(QStringLiteral("^/jenkins/api/json$")).isEmpty());
    state->drillIntoFolder(item(QStringLiteral("tavro"), true));
    QTRY_COMPARE(names(state->items()),
                 (QStringList{QStringLiteral("tavrobank-api-hr-app"), QStringLiteral("tavrobank-api-recruitment")}));
    // The root's load ending is the next change; it must leave the folder as it is.
    QSignalSpy changes(state.get(), &JenkinsState::itemsChanged);
    // 5 s leaves plenty of room for the 600 ms delay.
    QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), 5000);
    QVERIFY(!state->isLoading());
    QCOMPARE(state->currentPath(), QStringLiteral("tavro"));
    QCOMPARE(names(state->items()),
             (QStringList{QStringLiteral("tavrobank-api-hr-app"), QStringLiteral("tavrobank-api-recruitment")}));
}

// loadItems with false is a background reload. On failure it keeps the origin and the listed items
// and only fills refreshFailureText; the next successful load clears that text.
void TestJenkinsState::failedBackgroundReloadKeepsTheList()
{
    auto state = JenkinsState::create();
    state->appear();
    QTRY_VERIFY(!state->isLoading() && !state->items().isEmpty());
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Status;
    fault.status = 502;
    fault.times = 1;
    // Only one request fails, so the second loadItems below succeeds.
    m_fixture.sandbox().setFault(QStringLiteral("^/jenkins/api/json$"), fault);
    const qsizetype before = state->items().size();
    QSignalSpy changes(state.get(), &JenkinsState::itemsChanged);
    // awaitVoidTask blocks until the load task has ended, so the state can be read at once with no
    // QTRY.
    awaitVoidTask(state->loadItems(QString(), false));
    QCOMPARE(state->origin(), JenkinsState::Origin::Server);
    QCOMPARE(state->items().size(), before);
    QVERIFY2(state->refreshFailureText().startsWith(QStringLiteral("HTTP 502")),
             qPrintable(state->refreshFailureText()));
    awaitVoidTask(state->loadItems(QString(), false));
    QVERIFY(state->refreshFailureText().isEmpty());
}

// Two notifications: one immediate reload for each, then six reloads counted from the second;
// the first loop is woken from its first wait and ends without reloading.
void TestJenkinsState::twoNotificationsRestartTheReloadLoop()
{
    Waits::setScaleForTests(0.1); // reloads 300 ms apart
    auto state = JenkinsState::create();
    state->appear();
    QTRY_VERIFY(!state->isLoading());
    ServiceSandbox& sandbox = m_fixture.sandbox();
    sandbox.clearRequests();
    const QString root = QStringLiteral("/jenkins/api/json");

    // Each notification makes one reload at once and then starts a reload loop that waits between
    // reloads.
    state->deploymentTriggered();
    // pollLoopsRunning counts the loops that are alive. It reads 1 here once the first reload is
    // done and the loop is waiting.
    QTRY_COMPARE(state->pollLoopsRunning(), 1); // its reload done, the first loop waits
    QCOMPARE(listings(sandbox, root), 1);
    // The second notification wakes the first loop, which ends without reloading, and starts a new
    // loop.
    state->deploymentTriggered();
    QTRY_COMPARE(listings(sandbox, root), 2);
    QTRY_COMPARE(state->pollLoopsRunning(), 1); // the first loop has ended
    // The new loop makes PollCount reloads 300 ms apart and then ends. 10 s allows for all of
    // them.
    QTRY_COMPARE_WITH_TIMEOUT(state->pollLoopsRunning(), 0, 10000);
    // The total is the two immediate reloads plus PollCount from the second loop, and none from
    // the first.
    QCOMPARE(listings(sandbox, root), 2 + JenkinsState::PollCount);
}

void TestJenkinsState::droppedScreenDuringReloadsNeverCrashes()
{
    Waits::setScaleForTests(0.05);
    auto state = JenkinsState::create();
    // Starts the loop without appear(), so every root listing counted below comes from the loop.
    state->startAutoPolling();
    std::weak_ptr<JenkinsState> weak = state;
    // Drops the test's own reference. The loop's reference alone must keep the state alive.
    state.reset();
    QVERIFY(!weak.expired()); // the loop keeps the state until it ends
    QTRY_VERIFY_WITH_TIMEOUT(weak.expired(), 10000);
    // The loop runs all PollCount reloads even with no other owner, and only then frees the state.
    QCOMPARE(listings(m_fixture.sandbox(), QStringLiteral("/jenkins/api/json")), JenkinsState::PollCount);
}

// A deployment starts the reload loop; the screen that shows the folder goes (a tab switch
// destroys it): the loop ends at once and Jenkins is asked nothing more.
void TestJenkinsState::droppedScreenStopsReloading()
{
    Waits::setScaleForTests(0.1); // reloads 300 ms apart
    auto state = JenkinsState::create();
    // The view shares ownership of the state. It is created with new and deleted by hand below.
    auto* view = new JenkinsView(state, {}, {});
    state->appear();
    QTRY_VERIFY(!state->isLoading());
    // Posting through NotificationCenter reaches the state and starts one reload loop, just as
    // deploymentTriggered does.
    NotificationCenter::instance().post(Notifications::KorvaneDeploymentTriggered);
    QTRY_COMPARE(state->pollLoopsRunning(), 1); // its reload done, the loop waits
    delete view;
    const QString jenkins = QStringLiteral("^/jenkins/");
    // The request count is taken right after the view goes; any later request would make the final
    // comparison fail.
    const qsizetype sent = m_fixture.sandbox().requestsMatching(jenkins).size();
    QTRY_COMPARE(state->pollLoopsRunning(), 0);
    // A use count of 1 means only the test still holds the state, so no loop or pending load keeps
    // a reference.
    QTRY_COMPARE(state.use_count(), 1); // nothing of the state runs any more
    QCOMPARE(m_fixture.sandbox().requestsMatching(jenkins).size(), sent);
}

// Each row names a situation and gives the ListContent kind and title it should produce, plus how
// describeNotice must begin. "none" is the prefix expected when there is nothing to warn about.
void TestJenkinsState::whatTheScreenShows_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("notice"); // how describeNotice() starts
    const int empty = int(ListContent::Kind::Empty);
    const QString none = QStringLiteral("none");
    QTest::newRow("loading") << QStringLiteral("loading") << int(ListContent::Kind::Loading)
                             << QStringLiteral("Fetching items from Jenkins server...") << none;
    QTest::newRow("not connected") << QStringLiteral("not connected") << int(ListContent::Kind::NotConnected)
                                   << QStringLiteral("Jenkins is not connected") << none;
    QTest::newRow("failure") << QStringLiteral("failure") << int(ListContent::Kind::Failure)
                             << QStringLiteral("Could not load this Jenkins folder") << none;
    QTest::newRow("empty folder") << QStringLiteral("empty") << empty
                                  << QStringLiteral("No jobs or folders found in this path") << none;
    QTest::newRow("filter finds nothing")
        << QStringLiteral("no match") << empty << QStringLiteral("No results matching 'zzz'") << none;
    QTest::newRow("rows") << QStringLiteral("rows") << int(ListContent::Kind::Rows) << QString() << none;
    // A failed background reload keeps showing the rows and adds a warning notice that carries the
    // error.
    QTest::newRow("background reload failed")
        << QStringLiteral("reload failed") << int(ListContent::Kind::Rows) << QString()
        << QStringLiteral("warning: Could not refresh this folder; showing what was listed before: HTTP 502");
}

void TestJenkinsState::whatTheScreenShows()
{
    QFETCH(QString, situation);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, notice);
    auto state = JenkinsState::create();
    // A single HTTP 502 failure is used both for the first-load failure and for the failed
    // background reload.
    Result<QList<JenkinsItem>> failed;
    failed.error = ServiceError::httpStatus(502);
    if (situation == QLatin1String("loading")) {
        // refresh() alone leaves a load running, so listContent is read while it is in flight. The
        // final QTRY waits for that load to end before the state is destroyed.
        state->refresh();
    } else if (situation == QLatin1String("not connected")) {
        Result<QList<JenkinsItem>> notConnected;
        notConnected.error = ServiceError::noCredentials();
        state->presentItems(QString(), notConnected);
    } else if (situation == QLatin1String("failure")) {
        state->presentItems(QString(), failed);
    } else if (situation == QLatin1String("empty")) {
        state->presentItems(QString(), listed({}));
    } else {
        // The rows are shown first, so the later steps act on an already listed folder.
        state->presentItems(QString(), listed({item(QStringLiteral("api")), item(QStringLiteral("ops"), true)}));
        if (situation == QLatin1String("no match"))
            state->setSearchQuery(QStringLiteral("zzz"));
        else if (situation == QLatin1String("reload failed"))
            state->presentItems(QString(), failed, false);
    }

    const ListContent content = state->listContent();
    QCOMPARE(int(content.kind), kind);
    QCOMPARE(content.title, title);
    // For a failure, the detail line starts with the error's own description.
    if (content.kind == ListContent::Kind::Failure)
        QVERIFY2(content.detail.startsWith(QStringLiteral("HTTP 502")), qPrintable(content.detail));
    if (content.kind == ListContent::Kind::NotConnected)
        QVERIFY(content.detail.contains(QStringLiteral("Settings & Status")));
    const QString shown = describeNotice(state->notice());
    QVERIFY2(shown.startsWith(notice), qPrintable(shown));
    QTRY_VERIFY(!state->isLoading());
}

// setItems keeps the rows when the same paths come back in the same order and sends dataChanged
// for each row that changed. Any other list resets the model.
void TestJenkinsState::itemModelUpdatesInPlace()
{
    JenkinsItemModel model;
    // The tester checks the model's consistency after every signal and reports through QtTest, so
    // a wrong row count or index fails the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setItems(
        {item(QStringLiteral("a/one")), item(QStringLiteral("a/two"), false, QStringLiteral("IN_PROGRESS"))});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // The same folder again, the running job now green: one row changes, nothing is reset.
    model.setItems({item(QStringLiteral("a/one")), item(QStringLiteral("a/two"))});
    QCOMPARE(resets.size(), 0);
    QCOMPARE(changes.size(), 1);
    // The first argument of dataChanged is the top-left index, and row 1 is "a/two", the job whose
    // status changed.
    QCOMPARE(changes.first().first().value<QModelIndex>().row(), 1);
    QCOMPARE(model.index(1).data(JenkinsItemModel::StatusRole).toString(), QStringLiteral("SUCCESS"));
    // Other items: the rows are replaced.
    model.setItems({item(QStringLiteral("b/three"), true)});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.index(0).data(JenkinsItemModel::IsFolderRole).toBool());
    // item() never sets a last success, so that role returns an invalid QVariant rather than an
    // empty string.
    QVERIFY(!model.index(0).data(JenkinsItemModel::LastSuccessRole).isValid());
}

// A full QApplication is used because JenkinsView and the delegate are widget classes.
BROWSER_TEST_MAIN(TestJenkinsState, QApplication)
#include "tst_jenkinsstate.moc"
