/*
 * Qt Test suite that drives RepoInspectorState through BitbucketState against a sandboxed HTTP
 * emulator. It checks how the four per-repository lists (tags, commits, branches and pull
 * requests) load, fail, page and hand a ref off to a workflow. Each test builds a fresh
 * BitbucketState and opens the inspector on a seeded repository. It then waits with QTRY_* until
 * isDetailLoading turns false before it reads counts, tab labels and failure text. SandboxFault
 * rules on the fixture add latency, HTTP status errors or replacement bodies to requests whose
 * path matches a pattern, and init and cleanup set up and tear down the sandbox around every test
 * function.
 */
#include "../connectors/SandboxFixture.h"
#include "BrowserTestMain.h"

#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/RepoDetailModel.h"
#include "browsers/bitbucket/RepoInspectorState.h"
#include "connectors/HttpClient.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>

using Tabs = RepoInspectorState;

namespace {

// Builds a BitbucketRepo whose first two fields both hold the slug, with the given key and "main"
// in the fifth field; the header hand-off row expects "main" as the ref sent to the workflow.
// Tests can open the inspector with this value without first requesting the repository listing.
BitbucketRepo seededRepo(const QString& slug, const QString& key = QStringLiteral("TAVRO"))
{
    return {slug, slug, key, QString(), QStringLiteral("main"), QString()};
}

// The tests expect HrApp to answer with 2 tags, 6 commits, 4 branches and 2 pull requests, and
// LaborApi with 2, 4, 2 and 0. Data from the wrong repository therefore shows up as different
// counts.
const QString HrApp = QStringLiteral("tavrobank-api-hr-app");
const QString LaborApi = QStringLiteral("norvik-labor-api");

// Snapshot of the four list sizes. The defaulted operator== lets QCOMPARE compare snapshots field
// by field, and Counts{} means every list is empty.
struct Counts
{
    qsizetype tags = 0, commits = 0, branches = 0, pullRequests = 0;
    bool operator==(const Counts&) const = default;
};

// Reads the sizes in the order tags, commits, branches, pull requests, which matches the member
// order, so brace expectations such as {2, 6, 4, 2} line up.
Counts countsOf(const RepoInspectorState& inspector)
{
    return {inspector.tags().size(), inspector.commits().size(), inspector.branches().size(),
            inspector.pullRequests().size()};
}

} // namespace

class TestRepoInspector : public QObject
{
    Q_OBJECT

private slots:
    // prepareTestEnvironment runs once before any test. init and cleanup run around each test
    // function and each data row, so faults and recorded requests start fresh every time.
    void initTestCase() { prepareTestEnvironment(); }
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void loadsFourListsConcurrentlyAndAssignsThemTogether();
    void tabIsRememberedForTheLifeOfTheScreen();
    void handOffs_data();
    void handOffs();
    void lateAnswerNeverLandsUnderAnotherRepository();
    void sendToWorkflowWhileLoading();
    void failedListSaysWhyAndRetryLoadsAgain();
    void notConnectedSaysSoOnEveryTab();
    void failedTabShowsNoNumber_data();
    void failedTabShowsNoNumber();
    void loadMoreAppendsTheNextPage();
    void pageWithoutTotalSaysFirst();
    void failedLoadMoreKeepsTheRowsAndThePage();
    void detailModelRows_data();
    void detailModelRows();

private:
    // Owns the emulator; tests reach it through sandbox() to set faults, load datasets and read
    // the requests it recorded.
    SandboxFixture m_fixture;
};

void TestRepoInspector::loadsFourListsConcurrentlyAndAssignsThemTogether()
{
    // Only the tags request is delayed by 1500 ms. That keeps one list outstanding long enough to
    // see the other three answered while nothing has been assigned yet.
    SandboxFault slowTags;
    slowTags.latencyMs = 1500;
    m_fixture.sandbox().setFault(QStringLiteral("/refs/tags$"), slowTags);
    auto state = BitbucketState::create();
    auto inspector = state->inspector();
    QList<Counts> seen;
    // Records a Counts snapshot on every changed signal, so the test can show that no emission
    // ever carried partly filled lists.
    connect(inspector.get(), &RepoInspectorState::changed, this, [&] { seen.append(countsOf(*inspector)); });

    state->openInspector(seededRepo(HrApp));
    QVERIFY(inspector->isOpen());
    QVERIFY(inspector->isDetailLoading());
    // The other three requests are answered while the tags are still on their way: all four
    // were sent at once, and nothing is shown before the last one is in.
    QTRY_VERIFY(m_fixture.sandbox().requestsMatching(QStringLiteral("/pullrequests$")).size() == 1 &&
                m_fixture.sandbox().requestsMatching(QStringLiteral("/refs/branches$")).size() == 1 &&
                m_fixture.sandbox().requestsMatching(QStringLiteral("/commits$")).size() == 1);
    // The tags request was already sent even though its answer is delayed, which shows the four
    // requests went out together rather than one after another.
    QCOMPARE(m_fixture.sandbox().requestsMatching(QStringLiteral("/refs/tags$")).size(), 1);
    QVERIFY(inspector->isDetailLoading());
    QCOMPARE(countsOf(*inspector), Counts{});

    // Waits longer than the default QTRY timeout to cover the injected 1500 ms latency.
    QTRY_VERIFY_WITH_TIMEOUT(!inspector->isDetailLoading(), 10000);
    const Counts expected{2, 6, 4, 2};
    QCOMPARE(countsOf(*inspector), expected);
    // One change empties the lists when the inspector opens, one brings all four.
    QCOMPARE(seen, (QList<Counts>{Counts{}, expected}));
    // When a whole list fits one page, its label appends the loaded count in parentheses.
    QCOMPARE(inspector->tabLabel(Tabs::TagsTab), QStringLiteral("Tags (2)"));
    QCOMPARE(inspector->tabLabel(Tabs::CommitsTab), QStringLiteral("Recent Commits (6)"));
    QCOMPARE(inspector->tabLabel(Tabs::BranchesTab), QStringLiteral("Branches (4)"));
    QCOMPARE(inspector->tabLabel(Tabs::PullRequestsTab), QStringLiteral("Pull Requests (2)"));
}

// The selected tab belongs to the inspector owned by one BitbucketState. It survives close and
// reopening on another repository, and unknown names leave it as is. A new BitbucketState starts
// again on TagsTab.
void TestRepoInspector::tabIsRememberedForTheLifeOfTheScreen()
{
    auto state = BitbucketState::create();
    auto inspector = state->inspector();
    QCOMPARE(inspector->inspectorTab(), Tabs::TagsTab);
    state->openInspector(seededRepo(HrApp));
    inspector->setInspectorTab(Tabs::BranchesTab);
    inspector->close();
    QVERIFY(!inspector->isOpen());
    state->openInspector(seededRepo(LaborApi, QStringLiteral("NORVIK")));
    QCOMPARE(inspector->inspectorTab(), Tabs::BranchesTab);
    // An unknown tab name neither switches nor resets the current tab.
    inspector->setInspectorTab(QStringLiteral("nonsense"));
    QCOMPARE(inspector->inspectorTab(), Tabs::BranchesTab);
    // Lets the loads started by the second open finish before the test ends.
    QTRY_VERIFY(!inspector->isDetailLoading());

    // A new visit of the tab starts from the tags.
    QCOMPARE(BitbucketState::create()->inspector()->inspectorTab(), Tabs::TagsTab);
}

// Each row gives the tab, the row to deploy and the ref expected in sendToWorkflowRequested. An
// empty ref means no hand-off should happen.
void TestRepoInspector::handOffs_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("row"); // -1: the header's "Send to Workflow ➔"
    QTest::addColumn<QString>("ref");
    QTest::newRow("header: default branch") << QString() << -1 << QStringLiteral("main");
    QTest::newRow("tag: its name") << Tabs::TagsTab << 0 << QStringLiteral("v1.0.4");
    QTest::newRow("commit: the short hash") << Tabs::CommitsTab << 0 << QStringLiteral("85fd35c");
    QTest::newRow("branch: its name") << Tabs::BranchesTab << 2 << QStringLiteral("feature/TBHS-340-login");
    // Pull request rows carry no deployable ref. handOffs then checks that no signal was emitted
    // and that the inspector is still open.
    QTest::newRow("pull request: none") << Tabs::PullRequestsTab << 0 << QString();
}

void TestRepoInspector::handOffs()
{
    QFETCH(QString, tab);
    QFETCH(int, row);
    QFETCH(QString, ref);
    auto state = BitbucketState::create();
    auto inspector = state->inspector();
    QSignalSpy handOff(state.get(), &BitbucketState::sendToWorkflowRequested);
    state->openInspector(seededRepo(HrApp));
    QTRY_VERIFY(!inspector->isDetailLoading());
    // A negative row selects the header action, which sends the repository's default branch;
    // otherwise deployRow takes the ref from that row of the given tab.
    if (row < 0)
        inspector->sendToWorkflow();
    else
        inspector->deployRow(tab, row);
    if (ref.isEmpty()) {
        QCOMPARE(handOff.count(), 0);
        QVERIFY(inspector->isOpen());
        return;
    }
    // A hand-off emits once, with the slug as the first argument and the ref as the second, and
    // closes the inspector.
    QCOMPARE(handOff.count(), 1);
    QCOMPARE(handOff.at(0).at(0).toString(), HrApp);
    QCOMPARE(handOff.at(0).at(1).toString(), ref);
    QVERIFY(!inspector->isOpen());
}

// Delays every request under HrApp's path by 800 ms, then closes and opens LaborApi at once. The
// late HrApp replies must not overwrite LaborApi's lists.
void TestRepoInspector::lateAnswerNeverLandsUnderAnotherRepository()
{
    SandboxFault slow;
    slow.latencyMs = 800;
    m_fixture.sandbox().setFault(QStringLiteral("/") + HrApp + QStringLiteral("/"), slow);
    // Spying on the shared QNetworkAccessManager's finished signal counts every reply, including
    // those that arrive after the inspector has moved on.
    QSignalSpy finished(&HttpClient::manager(), &QNetworkAccessManager::finished);
    auto state = BitbucketState::create();
    auto inspector = state->inspector();
    QSignalSpy handOff(state.get(), &BitbucketState::sendToWorkflowRequested);

    state->openInspector(seededRepo(HrApp));
    inspector->close();
    state->openInspector(seededRepo(LaborApi, QStringLiteral("NORVIK")));
    QTRY_VERIFY(!inspector->isDetailLoading());
    const Counts labor{2, 4, 2, 0};
    QCOMPARE(countsOf(*inspector), labor);

    // Every reply is in, the slow ones of the first repository included.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 8, 10000);
    QCOMPARE(inspector->selectedRepo()->slug, LaborApi);
    QCOMPARE(countsOf(*inspector), labor);
    QVERIFY(!inspector->isDetailLoading());
    QVERIFY(
        inspector->commits().first().message.startsWith(QStringLiteral("NL-102"))); // the Norvik API's newest commit
    // Deploying the first commit now hands off LaborApi, so the stale replies did not replace the
    // commit list.
    inspector->deployRow(Tabs::CommitsTab, 0);
    QCOMPARE(handOff.count(), 1);
    QCOMPARE(handOff.at(0).at(0).toString(), LaborApi);
}

// Slows every Bitbucket request by 600 ms so the header action runs while all four lists are still
// loading. It must hand off "main" at once, close the inspector and clear the loading flag.
void TestRepoInspector::sendToWorkflowWhileLoading()
{
    SandboxFault slow;
    slow.latencyMs = 600;
    m_fixture.sandbox().setFault(QStringLiteral("/bitbucket/"), slow);
    QSignalSpy finished(&HttpClient::manager(), &QNetworkAccessManager::finished);
    auto state = BitbucketState::create();
    auto inspector = state->inspector();
    QSignalSpy handOff(state.get(), &BitbucketState::sendToWorkflowRequested);
    state->openInspector(seededRepo(HrApp));
    QVERIFY(inspector->isDetailLoading());
    inspector->sendToWorkflow();
    QCOMPARE(handOff.count(), 1);
    QCOMPARE(handOff.at(0).at(1).toString(), QStringLiteral("main"));
    QVERIFY(!inspector->isOpen());
    QVERIFY(!inspector->isDetailLoading());
    // After the four delayed replies arrive, the lists stay empty and the inspector stays closed,
    // so answers for a closed inspector are discarded.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 4, 10000);
    QCOMPARE(countsOf(*inspector), Counts{});
    QVERIFY(!inspector->isOpen());
}

// A single 500 on branches leaves the other lists loaded. The branches tab's failure text starts
// with "HTTP 500", and the failure does not count as not connected.
void TestRepoInspector::failedListSaysWhyAndRetryLoadsAgain()
{
    SandboxFault fail;
    fail.kind = SandboxFault::Kind::Status;
    fail.status = 500;
    // times = 1 limits the fault to the first matching request, so the reload reaches the normal
    // branch data.
    fail.times = 1;
    m_fixture.sandbox().setFault(QStringLiteral("/refs/branches$"), fail);
    auto state = BitbucketState::create();
    auto inspector = state->inspector();
    state->openInspector(seededRepo(HrApp));
    QTRY_VERIFY(!inspector->isDetailLoading());
    QVERIFY(inspector->branches().isEmpty());
    QVERIFY2(inspector->failureText(Tabs::BranchesTab).startsWith(QStringLiteral("HTTP 500")),
             qPrintable(inspector->failureText(Tabs::BranchesTab)));
    QVERIFY(inspector->failureText(Tabs::TagsTab).isEmpty());
    QVERIFY(!inspector->isNotConnected());
    QCOMPARE(inspector->tags().size(), 2);

    // reload raises the loading flag before returning and fetches again; on success the branch
    // failure text is cleared and the 4 branches appear.
    inspector->reload();
    QVERIFY(inspector->isDetailLoading());
    QTRY_VERIFY(!inspector->isDetailLoading());
    QCOMPARE(inspector->branches().size(), 4);
    QVERIFY(inspector->failureText(Tabs::BranchesTab).isEmpty());
}

void TestRepoInspector::failedTabShowsNoNumber_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("label");
    QTest::newRow("tags") << QStringLiteral("/refs/tags$") << Tabs::TagsTab << QStringLiteral("Tags");
    QTest::newRow("commits") << QStringLiteral("/commits$") << Tabs::CommitsTab << QStringLiteral("Recent Commits");
    QTest::newRow("branches") << QStringLiteral("/refs/branches$") << Tabs::BranchesTab << QStringLiteral("Branches");
    QTest::newRow("pull requests") << QStringLiteral("/pullrequests$") << Tabs::PullRequestsTab
                                   << QStringLiteral("Pull Requests");
}

// A 500 on one list's path removes the count from that tab's label and turns canLoadMore off for
// it, while the other three tabs keep their counted labels.
void TestRepoInspector::failedTabShowsNoNumber()
{
    QFETCH(QString, path);
    QFETCH(QString, tab);
    SandboxFault fail;
    fail.kind = SandboxFault::Kind::Status;
    fail.status = 500;
    m_fixture.sandbox().setFault(path, fail);
    auto state = BitbucketState::create();
    auto inspector = state->inspector();
    state->openInspector(seededRepo(HrApp));
    QTRY_VERIFY(!inspector->isDetailLoading());
    QVERIFY(!inspector->failureText(tab).isEmpty());
    // QTEST compares against the current data row's "label" column, which is the tab name with no
    // count.
    QTEST(inspector->tabLabel(tab), "label");
    QVERIFY(!inspector->canLoadMore(tab));
    // The tabs that loaded keep their numbers.
    const QHash<QString, QString> loaded{{Tabs::TagsTab, QStringLiteral("Tags (2)")},
                                         {Tabs::CommitsTab, QStringLiteral("Recent Commits (6)")},
                                         {Tabs::BranchesTab, QStringLiteral("Branches (4)")},
                                         {Tabs::PullRequestsTab, QStringLiteral("Pull Requests (2)")}};
    // Tabs::tabs() yields all four tab names; the loop checks every tab except the failed one.
    for (const QString& other : Tabs::tabs()) {
        if (other != tab)
            QCOMPARE(inspector->tabLabel(other), loaded.value(other));
    }
}

// The scale dataset gives service-005 100 branches. The first load shows 30, and each loadMore
// appends one page, so the labels read 30, 60 and 90 "of 100" and then the plain "(100)" once
// everything is in. That takes 4 branch requests in all, and the seen.size() < 10 bound ends the
// loop even if canLoadMore never turns false.
void TestRepoInspector::loadMoreAppendsTheNextPage()
{
    m_fixture.sandbox().loadScaleDataset();
    const QString slug = QStringLiteral("service-005"); // one of the scale set's repositories of 100 branches
    auto state = BitbucketState::create();
    auto inspector = state->inspector();
    state->openInspector(seededRepo(slug, QStringLiteral("P05")));
    QTRY_VERIFY(!inspector->isDetailLoading());
    QStringList seen{inspector->tabLabel(Tabs::BranchesTab)};
    while (inspector->canLoadMore(Tabs::BranchesTab) && seen.size() < 10) {
        const qsizetype before = inspector->branches().size();
        inspector->loadMore(Tabs::BranchesTab);
        // isLoadingMore is true as soon as loadMore returns and false once the page arrives, and
        // each page must add rows.
        QVERIFY(inspector->isLoadingMore(Tabs::BranchesTab));
        QTRY_VERIFY(!inspector->isLoadingMore(Tabs::BranchesTab));
        QVERIFY(inspector->branches().size() > before);
        seen << inspector->tabLabel(Tabs::BranchesTab);
    }
    QCOMPARE(seen, (QStringList{QStringLiteral("Branches (30 of 100)"), QStringLiteral("Branches (60 of 100)"),
                                QStringLiteral("Branches (90 of 100)"), QStringLiteral("Branches (100)")}));
    // Expected names run from feature/branch-000 to feature/branch-099 in order, showing that
    // pages are appended, not replaced or reordered.
    QStringList expected;
    for (int b = 0; b < 100; ++b)
        expected << QStringLiteral("feature/branch-%1").arg(b, 3, 10, QLatin1Char('0'));
    QStringList names;
    for (const BitbucketBranch& branch : inspector->branches())
        names << branch.name;
    QCOMPARE(names, expected);
    QCOMPARE(m_fixture.sandbox().requestsMatching(QStringLiteral("/refs/branches$")).size(), 4);
    // The other tabs fit one page: plain numbers, nothing more to load.
    QVERIFY(!inspector->canLoadMore(Tabs::TagsTab));
    QVERIFY(!inspector->canLoadMore(Tabs::PullRequestsTab));
}

// The first branch page is replaced by a two-entry body with pagelen and next but no size, so the
// total is unknown and the label says "first 2". The emulator's page 2 then adds 30 entries
// starting at feature/branch-030 and reports the total, giving 2 + 30 = 32 of 100.
void TestRepoInspector::pageWithoutTotalSaysFirst()
{
    m_fixture.sandbox().loadScaleDataset();
    const QString slug = QStringLiteral("service-005");
    // A first page that tells no "size", as Bitbucket may answer; the next is the emulator's own.
    const QString next = m_fixture.sandbox().bitbucketBaseUrl() + QStringLiteral("/repositories/") +
                         ServiceSandbox::workspace() + QLatin1Char('/') + slug +
                         QStringLiteral("/refs/branches?pagelen=30&page=2");
    QJsonArray values;
    for (const QString& name : {QStringLiteral("main"), QStringLiteral("develop")})
        values.append(QJsonObject{
            {QStringLiteral("name"), name},
            {QStringLiteral("target"), QJsonObject{{QStringLiteral("hash"), QStringLiteral("abcdef1234567")}}}});
    SandboxFault firstPage;
    firstPage.kind = SandboxFault::Kind::Body;
    // Kind::Body with status 200 serves this body once in place of the emulator's answer; the
    // later loadMore request reaches the emulator itself.
    firstPage.status = 200;
    firstPage.times = 1;
    firstPage.body = QJsonDocument(QJsonObject{{QStringLiteral("values"), values},
                                               {QStringLiteral("pagelen"), 30},
                                               {QStringLiteral("next"), next}})
                         .toJson(QJsonDocument::Compact);
    m_fixture.sandbox().setFault(QStringLiteral("/refs/branches$"), firstPage);
    auto state = BitbucketState::create();
    auto inspector = state->inspector();
    state->openInspector(seededRepo(slug, QStringLiteral("P05")));
    QTRY_VERIFY(!inspector->isDetailLoading());
    QCOMPARE(inspector->tabLabel(Tabs::BranchesTab), QStringLiteral("Branches (first 2)"));
    inspector->loadMore(Tabs::BranchesTab);
    QTRY_VERIFY(!inspector->isLoadingMore(Tabs::BranchesTab));
    QCOMPARE(inspector->branches().size(), 32);
    QCOMPARE(inspector->branches().at(2).name, QStringLiteral("feature/branch-030"));
    QCOMPARE(inspector->tabLabel(Tabs::BranchesTab), QStringLiteral("Branches (32 of 100)"));
}

// The fault is set only after the first page has loaded, so just the loadMore fails with 503.
void TestRepoInspector::failedLoadMoreKeepsTheRowsAndThePage()
{
    m_fixture.sandbox().loadScaleDataset();
    auto state = BitbucketState::create();
    auto inspector = state->inspector();
    state->openInspector(seededRepo(QStringLiteral("service-005"), QStringLiteral("P05")));
    QTRY_VERIFY(!inspector->isDetailLoading());
    SandboxFault fail;
    fail.kind = SandboxFault::Kind::Status;
    fail.status = 503;
    fail.times = 1;
    m_fixture.sandbox().setFault(QStringLiteral("/refs/branches$"), fail);
    inspector->loadMore(Tabs::BranchesTab);
    QTRY_VERIFY(!inspector->isLoadingMore(Tabs::BranchesTab));
    // The 30 rows stay and the error appears in loadMoreFailureText, not failureText.
    QCOMPARE(inspector->branches().size(), 30);
    QVERIFY(!inspector->loadMoreFailureText(Tabs::BranchesTab).isEmpty());
    // The list itself loaded: it keeps its count and its tab label.
    QVERIFY(inspector->failureText(Tabs::BranchesTab).isEmpty());
    QCOMPARE(inspector->tabLabel(Tabs::BranchesTab), QStringLiteral("Branches (30 of 100)"));
    // Because the page position did not move, the retry appends rows 30 to 59 and clears the
    // load-more error.
    QVERIFY(inspector->canLoadMore(Tabs::BranchesTab));
    inspector->loadMore(Tabs::BranchesTab);
    QTRY_COMPARE(inspector->branches().size(), 60);
    QCOMPARE(inspector->branches().at(30).name, QStringLiteral("feature/branch-030"));
    QCOMPARE(inspector->loadMoreFailureText(Tabs::BranchesTab), QString());
}

// With the stored password cleared, appear() falls back to Origin::Samples. Opening a sample
// repository then reports "Bitbucket is not connected" on every tab with zero counts, and no
// request reaches the sandbox.
void TestRepoInspector::notConnectedSaysSoOnEveryTab()
{
    SettingsStore::shared().setBitbucketPassword(QString());
    // Clears the recorded requests so the final isEmpty check covers only what this test triggers.
    m_fixture.sandbox().clearRequests();
    auto state = BitbucketState::create();
    state->appear();
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->origin(), BitbucketState::Origin::Samples);
    auto inspector = state->inspector();
    state->openInspector(state->repos().first());
    QTRY_VERIFY(!inspector->isDetailLoading());
    for (const QString& tab : Tabs::tabs()) {
        QVERIFY2(inspector->failureText(tab).startsWith(QStringLiteral("Bitbucket is not connected")),
                 qPrintable(inspector->failureText(tab)));
        QCOMPARE(inspector->count(tab), 0);
    }
    QVERIFY(inspector->isNotConnected());
    QVERIFY(m_fixture.sandbox().requests().isEmpty());
}

void TestRepoInspector::detailModelRows_data()
{
    QTest::addColumn<QString>("tab");
    // Empty strings mark roles a tab leaves blank. For example, pull requests have no deploy text,
    // which matches the no-hand-off row in handOffs_data.
    QTest::addColumn<QStringList>("firstRow"); // title, hash, second line, button
    QTest::addColumn<int>("rows");
    QTest::newRow("tags") << Tabs::TagsTab
                          << QStringList{QStringLiteral("v1.0.4"), QStringLiteral("85fd35c"),
                                         QStringLiteral("Release 1.0.4"), QStringLiteral("Deploy Tag ➔")}
                          << 2;
    QTest::newRow("commits") << Tabs::CommitsTab
                             << QStringList{QStringLiteral("TBHS-340 Fix login timeout"), QString(),
                                            QStringLiteral("85fd35c • Ana Petrova"), QStringLiteral("Deploy Commit ➔")}
                             << 6;
    QTest::newRow("branches") << Tabs::BranchesTab
                              << QStringList{QStringLiteral("main"), QString(), QString(),
                                             QStringLiteral("Deploy Branch ➔")}
                              << 4;
    QTest::newRow("pull requests") << Tabs::PullRequestsTab
                                   << QStringList{QStringLiteral("#12 TBHS-340 Fix login timeout"), QString(),
                                                  QStringLiteral("feature/TBHS-340-login ➔ main • Author: Ana Petrova"),
                                                  QString()}
                                   << 2;
}

// Switches the inspector to the row's tab and builds model rows from it with
// RepoDetailModel::rowsFor. It then checks the row count and the first row's display text,
// HashRole, SecondLineRole and DeployTextRole.
void TestRepoInspector::detailModelRows()
{
    QFETCH(QString, tab);
    QFETCH(QStringList, firstRow);
    QFETCH(int, rows);
    auto state = BitbucketState::create();
    auto inspector = state->inspector();
    state->openInspector(seededRepo(HrApp));
    QTRY_VERIFY(!inspector->isDetailLoading());
    inspector->setInspectorTab(tab);
    RepoDetailModel model;
    // QAbstractItemModelTester watches the model through setRows and reports any breach of the
    // model contract as a QtTest failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(RepoDetailModel::rowsFor(*inspector));
    QCOMPARE(model.rowCount(), rows);
    const QModelIndex first = model.index(0);
    QCOMPARE((QStringList{first.data().toString(), first.data(RepoDetailModel::HashRole).toString(),
                          first.data(RepoDetailModel::SecondLineRole).toString(),
                          first.data(RepoDetailModel::DeployTextRole).toString()}),
             firstRow);
}

BROWSER_TEST_MAIN(TestRepoInspector, QCoreApplication)
#include "tst_repoinspector.moc"
