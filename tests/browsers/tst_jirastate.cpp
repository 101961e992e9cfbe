/*
 * Exercises the Jira browser state against an emulated service sandbox. Each slot builds a
 * JiraState, then either lets it load through appear(), chooseSpace() and chooseFilter(), or feeds
 * it answers directly with presentFullLoad(). It then checks the origin, the lists, the sections,
 * the counts, the notices and the failure texts. init() clears the persisted stars and sets up the
 * fixture, and cleanup() resets the timeout scale and tears the fixture down, so each slot starts
 * connected with the emulator's stock data unless it calls disconnectJira() or loadScaleDataset().
 * Faults set by path regex inject status errors, malformed or replaced bodies, stalls and latency,
 * and the recorded requests let tests count searches, totals and transitions.
 */
#include "../connectors/SandboxFixture.h"
#include "BrowserTestMain.h"

#include "browsers/jira/IssueDetailState.h"
#include "browsers/jira/IssueListModel.h"
#include "browsers/jira/JiraSamples.h"
#include "browsers/jira/JiraState.h"
#include "connectors/HttpClient.h"
#include "connectors/NativeJiraService.h"
#include "platform/Waits.h"
#include "store/Preferences.h"
#include "store/SettingsStore.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

using namespace JiraIssueRules;

namespace {

// Matches the issue search path. It is used both to aim faults at issue loads alone, leaving the
// spaces request alone, and to count how many issue loads the state sent.
const QString IssueSearch = QStringLiteral("/search/jql$");

// Keeps the issues' own order, so comparisons against a key list check sorting as well as
// membership.
QStringList keys(const QList<JiraIssue>& issues)
{
    QStringList list;
    for (const JiraIssue& issue : issues)
        list << issue.key;
    return list;
}

// "KEY: issue issue | KEY: issue" for the sections of the "ALL" view.
QString describeSections(const QList<JiraState::Section>& sections)
{
    QStringList parts;
    for (const JiraState::Section& section : sections)
        parts << section.space.key + QStringLiteral(": ") + keys(section.issues).join(QLatin1Char(' '));
    return parts.join(QStringLiteral(" | "));
}

// Clearing the stored e-mail is how these tests make the state report itself unconfigured. After
// this, appear() falls back to the bundled samples and the sandbox records no request.
void disconnectJira()
{
    SettingsStore::shared().setJiraEmail(QString());
}

// Builds a successful issues result whose id and key are both the given key and whose status field
// is "new". No error is set, so presentFullLoad treats it as an answer. An empty key list yields
// an answered-but-empty result, which must not count as a failure.
Result<QList<JiraState::AssignedIssue>> answered(const QStringList& issueKeys)
{
    Result<QList<JiraState::AssignedIssue>> result;
    for (const QString& key : issueKeys) {
        JiraIssue issue;
        issue.id = key;
        issue.key = key;
        result.value.append({issue, QStringLiteral("new")});
    }
    return result;
}

// Loads finish through the event loop, so after appear(), chooseSpace(), chooseFilter() or
// refresh() the test polls here for up to 10 s before reading anything the load fills in.
void waitForLoads(const JiraState& state)
{
    QTRY_VERIFY_WITH_TIMEOUT(!state.isLoading(), 10000);
}

// Quick transitions are looked up as offered for an issue in status "Open", matched by their
// label. An unknown label returns a default-constructed QuickTransition.
QuickTransition quickButton(const QString& label)
{
    for (const QuickTransition& quick : quickTransitionsFor(QStringLiteral("Open"))) {
        if (quick.label == label)
            return quick;
    }
    return {};
}

// Matches the path of the separate total request the state sends after a page of issues.
const QString CountSearch = QStringLiteral("/search/approximate-count$");

// The JQL of every count request sent, in order.
QStringList countQueries(const ServiceSandbox& sandbox)
{
    QStringList list;
    for (const SandboxRequest& request : sandbox.requestsMatching(CountSearch))
        list << request.json().value(QStringLiteral("jql")).toString();
    return list;
}

} // namespace

// Every slot shares one SandboxFixture, which init() and cleanup() bring up and tear down around
// each test.
class TestJiraState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        // Stars persist through Preferences across JiraState instances, so a star left by one test
        // would reorder another test's lists. They are cleared before the fixture starts.
        Preferences().setStarredJiraKeys({});
        m_fixture.setUp();
    }
    void cleanup()
    {
        // Tests that shrink waits (0.02 turns 15 s into 300 ms) must not leak that scale into the
        // next slot.
        Waits::setTimeoutScaleForTests(1.0);
        m_fixture.tearDown();
    }

    void unconfiguredShowsLabelledSamples();
    void sampleSpaceFallsBackToItsIssues();
    void starringPinsPersistsAndCounts();
    void searches_data();
    void searches();
    void keysSortAsTextStarredFirst();
    void issuesOfUnlistedSpacesAreShown();
    void configuredButFailingShowsTheFailure_data();
    void configuredButFailingShowsTheFailure();
    void jiraIssuesAreListed();
    void emptyAnswerIsNotAFailure();
    void failedReloadFallsBackToHeldIssues_data();
    void failedReloadFallsBackToHeldIssues();
    void refreshWithOneSpaceReplacesTheCache();
    void lateAnswerNeverLandsUnderAnotherSpace();
    void whatTheScreenShows_data();
    void whatTheScreenShows();
    void failedSpacesAreSaid();
    void quickTransitionByLabel_data();
    void quickTransitionByLabel();
    void refusedQuickTransitionChangesNothing();
    void refusedDialogTransitionReloadsTheList();
    void quickTransitionWithoutJiraSendsNothing();
    void cardsFindTheirBranch();
    void droppedStateMidWorkNeverCrashes();
    void listModelFollowsTheState();
    void countTexts_data();
    void countTexts();
    void pageCappedListSaysSoAndLoadsMore();
    void totalIsAskedForTheChosenSpaceAndChipOnly();
    void failedCountLeavesThePlainWording();
    void failedLoadMoreKeepsTheListAndItsPage();
    void spacesPageSaysSoAndLoadsMore();

private:
    // Owns the emulated services together with their faults and recorded requests. Tests reach
    // them through sandbox().
    SandboxFixture m_fixture;
};

// Without credentials the state shows the bundled samples, labelled as such, and sends nothing.
void TestJiraState::unconfiguredShowsLabelledSamples()
{
    disconnectJira();
    auto state = JiraState::create();
    QVERIFY(!state->isConfigured());
    state->appear();
    waitForLoads(*state);
    QCOMPARE(state->origin(), JiraState::Origin::Samples);
    QCOMPARE(state->spaces(), JiraSamples::spaces());
    QCOMPARE(state->issues(), JiraSamples::issues());
    // All six samples count as loaded; this is the set the sidebar counts and sections are built
    // from.
    QCOMPARE(state->allLoadedIssues().size(), 6);
    QVERIFY(m_fixture.sandbox().requests().isEmpty());

    // Counts are read in sidebar order. TBHS and VESTRIL hold two samples each and PAY and INFRA
    // one each, which the sections below repeat issue by issue.
    const QHash<QString, int> counts = state->issueCountBySpace();
    QList<int> sidebarCounts;
    for (const JiraSpace& space : state->filteredSpaces())
        sidebarCounts << counts.value(space.key);
    QCOMPARE(sidebarCounts, (QList<int>{2, 2, 1, 1}));
    QCOMPARE(describeSections(state->sections()),
             QStringLiteral("TBHS: TBHS-341 TBHS-340 | VESTRIL: VESTRIL-1748 VESTRIL-1743 | PAY: PAY-204 | INFRA: "
                            "INFRA-501"));
}

// In samples mode, choosing a space or a chip filters the held samples locally instead of asking
// Jira.
void TestJiraState::sampleSpaceFallsBackToItsIssues()
{
    disconnectJira();
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    // "PAY" keeps only PAY-204, and selectedSpaceRecord() resolves the key to the full sample
    // space record.
    state->chooseSpace(QStringLiteral("PAY"));
    waitForLoads(*state);
    QCOMPARE(keys(state->filteredIssues()), QStringList{QStringLiteral("PAY-204")});
    QCOMPARE(state->selectedSpaceRecord()->name, QStringLiteral("Mobile Payment Gateway"));
    // The chip filters the samples like Jira would filter fresh issues.
    state->chooseSpace(JiraState::AllSpaces);
    state->chooseFilter(BugsFilter);
    waitForLoads(*state);
    QCOMPARE(keys(state->filteredIssues()), (QStringList{QStringLiteral("VESTRIL-1743"), QStringLiteral("TBHS-341")}));
    QCOMPARE(state->allLoadedIssues().size(), 6); // the counts stay those of every sample
    QVERIFY(m_fixture.sandbox().requests().isEmpty());
}

// A star pins the issue to the top of its lists, survives the state's destruction through
// Preferences, and is counted in the Starred chip.
void TestJiraState::starringPinsPersistsAndCounts()
{
    disconnectJira();
    const QString key = QStringLiteral("TBHS-340");
    {
        auto state = JiraState::create();
        state->appear();
        waitForLoads(*state);
        // The starred pseudo-space lists only starred issues, so it is empty before any toggle.
        state->chooseSpace(JiraState::StarredSpaces);
        waitForLoads(*state);
        QVERIFY(state->filteredIssues().isEmpty()); // nothing starred yet
        state->chooseSpace(JiraState::AllSpaces);
        waitForLoads(*state);

        // One toggle must emit starsChanged exactly once.
        QSignalSpy stars(state.get(), &JiraState::starsChanged);
        state->toggleStar(key);
        QCOMPARE(stars.count(), 1);
        // Without the star, TBHS-341 would come first both in the flat list and in its section;
        // the starred TBHS-340 now leads both.
        QCOMPARE(keys(state->filteredIssues()).first(), key);
        QCOMPARE(keys(state->sections().first().issues), (QStringList{key, QStringLiteral("TBHS-341")}));
        // filterChips() takes the starred count, so the Starred chip reads "(1)" after one toggle.
        QCOMPARE(filterChips(state->starredIssueKeys().size()).first().label, QStringLiteral("⭐️ Starred (1)"));
        state->chooseFilter(StarredFilter);
        waitForLoads(*state);
        QCOMPARE(keys(state->filteredIssues()), QStringList{key});
    }
    // The block has ended and its state is gone, yet the star is still stored.
    QCOMPARE(Preferences().starredJiraKeys(), QSet<QString>{key});
    auto next = JiraState::create(); // the next visit of the tab
    QVERIFY(next->isStarred(key));
    // Unstarring through the new instance writes the empty set back at once.
    next->toggleStar(key);
    QVERIFY(Preferences().starredJiraKeys().isEmpty());
}

// Each row pairs a query typed into the search field with the keys filteredIssues() must return,
// in display order, over the samples.
void TestJiraState::searches_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("type or text containing story")
        << QStringLiteral("story") << QStringList{QStringLiteral("VESTRIL-1748")}; // the Story sample
    // A query of blanks filters nothing: all six samples stay, in the same order as with no query.
    QTest::newRow("only spaces keeps everything")
        << QStringLiteral("   ")
        << QStringList{QStringLiteral("VESTRIL-1748"), QStringLiteral("VESTRIL-1743"), QStringLiteral("TBHS-341"),
                       QStringLiteral("TBHS-340"),     QStringLiteral("PAY-204"),      QStringLiteral("INFRA-501")};
    QTest::newRow("untrimmed: a space before api")
        << QStringLiteral(" api") << QStringList{QStringLiteral("TBHS-340")}; // "calculation API for"
    // A lower-case, partial key matches, so key matching ignores case and accepts prefixes.
    QTest::newRow("key in any case") << QStringLiteral("tbhs-34")
                                     << QStringList{QStringLiteral("TBHS-341"), QStringLiteral("TBHS-340")};
    // Status text is searched too: two samples have a status containing "ready for".
    QTest::newRow("status") << QStringLiteral("ready for")
                            << QStringList{QStringLiteral("VESTRIL-1743"), QStringLiteral("TBHS-341")};
}

void TestJiraState::searches()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // Samples keep the search local and deterministic, with no request involved.
    disconnectJira();
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    state->setSearchQuery(query);
    QCOMPARE(state->searchQuery(), query); // kept as typed
    QCOMPARE(keys(state->filteredIssues()), expected);
    // The sections hold exactly what each space's list holds.
    for (const JiraState::Section& section : state->sections())
        QCOMPARE(section.issues, state->issuesForSpacePrefix(section.space.key));
}

// Keys sort descending as text, not by number. "TBHS-99" beats "TBHS-341" because '9' > '3', and
// "TBHS-341" beats "TBHS-340", so 99, 341, 340 is the order.
void TestJiraState::keysSortAsTextStarredFirst()
{
    auto state = JiraState::create();
    // Passing currentRequest() marks this as the answer to the newest load, so it is presented
    // without any request being sent. The default spaces result leaves no spaces listed.
    state->presentFullLoad(
        {}, answered({QStringLiteral("TBHS-340"), QStringLiteral("TBHS-99"), QStringLiteral("TBHS-341")}),
        state->currentRequest());
    QCOMPARE(keys(state->filteredIssues()),
             (QStringList{QStringLiteral("TBHS-99"), QStringLiteral("TBHS-341"), QStringLiteral("TBHS-340")}));
    // The starred key moves ahead of the others, which keep their text order.
    state->toggleStar(QStringLiteral("TBHS-340"));
    QCOMPARE(keys(state->filteredIssues()),
             (QStringList{QStringLiteral("TBHS-340"), QStringLiteral("TBHS-99"), QStringLiteral("TBHS-341")}));
}

// Every issue counted in the subtitle is listed: one whose key names no listed space goes under
// a last section instead of vanishing.
void TestJiraState::issuesOfUnlistedSpacesAreShown()
{
    // Only TBHS is a listed space. OPS-7 matches none, and "tbhs-2" matches TBHS despite its case.
    auto state = JiraState::create();
    Result<QList<JiraSpace>> spaces;
    spaces.value = {JiraSpace{QStringLiteral("1"), QStringLiteral("TBHS"), QStringLiteral("Tavro"), QString()}};
    state->presentFullLoad(spaces,
                           answered({QStringLiteral("OPS-7"), QStringLiteral("TBHS-1"), QStringLiteral("tbhs-2")}),
                           state->currentRequest());
    // tbhs-2 lands under TBHS, ahead of TBHS-1 in descending key order. OPS-7 goes to a trailing
    // section whose space key is empty.
    QCOMPARE(describeSections(state->sections()), QStringLiteral("TBHS: tbhs-2 TBHS-1 | : OPS-7"));
    QCOMPARE(state->sections().last().space.name, QStringLiteral("Other Projects"));
    QCOMPARE(state->filteredIssues().size(), 3);
}

// Fault kinds travel through the QTest column as int and are cast back in the test. The status
// column only matters for Kind::Status.
void TestJiraState::configuredButFailingShowsTheFailure_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("401") << int(SandboxFault::Kind::Status) << 401
                         << QStringLiteral("HTTP 401 Unauthorized — check the Jira e-mail and API token in Settings");
    QTest::newRow("404") << int(SandboxFault::Kind::Status) << 404
                         << QStringLiteral(
                                "HTTP 404 Not Found: Injected failure — check the Jira site address in Settings");
    QTest::newRow("500") << int(SandboxFault::Kind::Status) << 500 << QStringLiteral("HTTP 500");
    QTest::newRow("malformed") << int(SandboxFault::Kind::Malformed) << 0 << QStringLiteral("Malformed reply");
    // A stall never answers, so the state's own timeout message is what the user sees.
    QTest::newRow("no answer") << int(SandboxFault::Kind::Stall) << 0
                               << QStringLiteral("Timed out after 15 s — Jira did not answer in time");
}

void TestJiraState::configuredButFailingShowsTheFailure()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, text);
    SandboxFault fault;
    fault.kind = SandboxFault::Kind(kind);
    fault.status = status;
    // The "/jira/" pattern hits every Jira request, both spaces and issues, so nothing loads.
    m_fixture.sandbox().setFault(QStringLiteral("/jira/"), fault);
    Waits::setTimeoutScaleForTests(0.02); // 15 s become 300 ms
    auto state = JiraState::create();
    // The fixture leaves Jira configured, so a failure must show as a failure and never as the
    // samples.
    QVERIFY(state->isConfigured());
    state->appear();
    waitForLoads(*state);
    QCOMPARE(state->origin(), JiraState::Origin::Failure);
    QVERIFY(state->issues().isEmpty()); // never the samples
    QVERIFY(state->spaces().isEmpty());
    QVERIFY(!state->isShowingCache());
    // Only the prefix is fixed, since details can follow it. On mismatch the full text is printed.
    QVERIFY2(state->issuesFailureText().startsWith(text), qPrintable(state->issuesFailureText()));
    // The text shown to the user must not contain any of the fixture's credentials.
    QVERIFY(!SandboxFixture::containsSecret(state->issuesFailureText()));
    // Nothing loaded has no count, least of all a zero.
    QVERIFY(state->shownCount().failed);
    QCOMPARE(state->shownCount().text(), QString());
    // The "ALL" and per-space counts are empty optionals here, not zeros.
    QVERIFY(!state->allSpacesCount());
    QVERIFY(!state->spaceCount(QStringLiteral("TBHS")));
}

// The emulator's stock data gives five spaces and four issues, listed in the order Jira answered.
void TestJiraState::jiraIssuesAreListed()
{
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    QCOMPARE(state->origin(), JiraState::Origin::Jira);
    QCOMPARE(state->spaces().size(), 5);
    QCOMPARE(keys(state->issues()), (QStringList{QStringLiteral("TBHS-340"), QStringLiteral("TBHS-341"),
                                                 QStringLiteral("VESTRIL-1748"), QStringLiteral("TBHS-330")}));
    // With all spaces chosen and no chip, the held cache is exactly the shown list.
    QCOMPARE(state->allLoadedIssues(), state->issues());
    // Only spaces that hold issues get a section: three of the five spaces have none and are left
    // out of the "ALL" view.
    QCOMPARE(describeSections(state->sections()),
             QStringLiteral("TBHS: TBHS-341 TBHS-340 TBHS-330 | VESTRIL: VESTRIL-1748"));
    // Spaces and issues were asked for together.
    QCOMPARE(m_fixture.sandbox().requests().size(), 2);
}

// A successful empty answer keeps the origin Jira, with no failure text and no cached fallback.
void TestJiraState::emptyAnswerIsNotAFailure()
{
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    // Jira answers "none" for the bugs of VESTRIL; VESTRIL-1748 is held but is no bug.
    state->chooseFilter(BugsFilter);
    waitForLoads(*state);
    state->chooseSpace(QStringLiteral("VESTRIL"));
    waitForLoads(*state);
    QCOMPARE(state->origin(), JiraState::Origin::Jira);
    QVERIFY(state->issues().isEmpty());
    QVERIFY(!state->isShowingCache());
    QVERIFY(state->issuesFailureText().isEmpty());
    state->chooseFilter(AllFilter);
    waitForLoads(*state);
    // Switching back to the "All" chip reloads and brings the held issue back.
    QCOMPARE(keys(state->issues()), QStringList{QStringLiteral("VESTRIL-1748")});
}

// While the issue search fails, the shown list is derived from the four issues already held,
// filtered locally by the chosen space and chip. The expected keys are that derived result.
void TestJiraState::failedReloadFallsBackToHeldIssues_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("bugs only") << JiraState::AllSpaces << BugsFilter << QStringList{QStringLiteral("TBHS-341")};
    QTest::newRow("in progress by category") << JiraState::AllSpaces << InProgressFilter
                                             << QStringList{QStringLiteral("VESTRIL-1748"), QStringLiteral("TBHS-340")};
    QTest::newRow("ready for deploy") << JiraState::AllSpaces << ReadyDeployFilter
                                      << QStringList{QStringLiteral("VESTRIL-1748")};
    QTest::newRow("one space") << QStringLiteral("TBHS") << AllFilter
                               << QStringList{QStringLiteral("TBHS-341"), QStringLiteral("TBHS-340"),
                                              QStringLiteral("TBHS-330")};
    QTest::newRow("one space, bugs") << QStringLiteral("TBHS") << BugsFilter << QStringList{QStringLiteral("TBHS-341")};
    // "Reported" cannot be worked out from assigned issues, so the fallback lists nothing rather
    // than guessing.
    QTest::newRow("reported: not known from assigned issues")
        << JiraState::AllSpaces << ReportedFilter << QStringList();
}

// Both the space and the chip are changed under a failing search, and each must be applied to the
// held issues.
void TestJiraState::failedReloadFallsBackToHeldIssues()
{
    QFETCH(QString, space);
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    QCOMPARE(state->allLoadedIssues().size(), 4);

    SandboxFault unavailable;
    unavailable.kind = SandboxFault::Kind::Status;
    unavailable.status = 503;
    // Only the issue search fails with 503. The spaces request keeps answering, so origin stays
    // Jira.
    m_fixture.sandbox().setFault(IssueSearch, unavailable);
    state->chooseFilter(filter);
    state->chooseSpace(space);
    waitForLoads(*state);
    QCOMPARE(keys(state->filteredIssues()), expected);
    // isShowingCache() tells the screen this list comes from held issues, not from the answer just
    // refused.
    QCOMPARE(state->isShowingCache(), true);
    QCOMPARE(state->origin(), JiraState::Origin::Jira);
    QVERIFY2(state->issuesFailureText().startsWith(QStringLiteral("HTTP 503")), qPrintable(state->issuesFailureText()));
    QCOMPARE(state->allLoadedIssues().size(), 4); // the cache is not replaced by what it stood in for

    // The next answer replaces the stand-in and the failure.
    m_fixture.sandbox().clearFaults();
    state->chooseFilter(filter);
    waitForLoads(*state);
    QVERIFY(!state->isShowingCache());
    QVERIFY(state->issuesFailureText().isEmpty());
}

// chooseSpace() reloads only the shown list and leaves the held set alone. refresh() with one
// space chosen rewrites the held set to that space, so other spaces' sidebar counts drop to zero
// until an all-spaces load refills it.
void TestJiraState::refreshWithOneSpaceReplacesTheCache()
{
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    state->chooseSpace(QStringLiteral("VESTRIL"));
    waitForLoads(*state);
    QCOMPARE(state->allLoadedIssues().size(), 4); // an issue reload of one space keeps the cache
    state->refresh();
    waitForLoads(*state);
    QCOMPARE(keys(state->allLoadedIssues()), QStringList{QStringLiteral("VESTRIL-1748")});
    QCOMPARE(state->issueCountBySpace().value(QStringLiteral("VESTRIL")), 1);
    QCOMPARE(state->issueCountBySpace().value(QStringLiteral("TBHS")), 0);
    // Back on all spaces, the load refills the held set: four issues, three of them TBHS's.
    state->chooseSpace(JiraState::AllSpaces);
    waitForLoads(*state);
    QCOMPARE(state->allLoadedIssues().size(), 4);
    QCOMPARE(state->issueCountBySpace().value(QStringLiteral("TBHS")), 3);
}

// A slow answer for a space the user has already left must be dropped, not shown.
void TestJiraState::lateAnswerNeverLandsUnderAnotherSpace()
{
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    SandboxFault slow;
    // times = 1 delays just the next issue search by 1.2 s; later searches answer at once.
    slow.latencyMs = 1200;
    slow.times = 1;
    m_fixture.sandbox().setFault(IssueSearch, slow);
    state->chooseSpace(QStringLiteral("TBHS")); // slow
    // Two searches means appear()'s load plus the slow TBHS one, so the TBHS request is in flight
    // before VESTRIL is chosen.
    QTRY_COMPARE(m_fixture.sandbox().requestsMatching(IssueSearch).size(), 2);
    state->chooseSpace(QStringLiteral("VESTRIL")); // fast, chosen later
    QTRY_COMPARE(keys(state->issues()), QStringList{QStringLiteral("VESTRIL-1748")});
    // The newest load has ended, and the screen with it, while TBHS's answer is on its way ...
    QVERIFY(!state->isLoading());
    // Pending work holds a shared reference to the state (see droppedStateMidWorkNeverCrashes), so
    // the count falls to 1 only once the slow TBHS answer has arrived and been handled.
    QTRY_COMPARE(state.use_count(), 1);
    QVERIFY(!state->isLoading());
    // ... and when it lands, the list is still VESTRIL's.
    QCOMPARE(keys(state->issues()), QStringList{QStringLiteral("VESTRIL-1748")});
    QCOMPARE(state->selectedSpace(), QStringLiteral("VESTRIL"));
}

// "situation" selects the sequence of presentFullLoad calls made in whatTheScreenShows. An empty
// title goes with the Rows kind. "notice" is the prefix describeNotice() must produce; "none" is
// the prefix expected when nothing is noted.
void TestJiraState::whatTheScreenShows_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("notice"); // how describeNotice() starts
    const int rows = int(ListContent::Kind::Rows);
    const int failure = int(ListContent::Kind::Failure);
    const QString none = QStringLiteral("none");
    QTest::newRow("loading") << QStringLiteral("loading") << int(ListContent::Kind::Loading)
                             << QStringLiteral("Fetching issues from Jira Cloud...") << none;
    // noCredentials on both halves turns the state to samples: rows are shown, with an info notice
    // naming them as samples.
    QTest::newRow("samples") << QStringLiteral("samples") << rows << QString()
                             << QStringLiteral("info: These are sample issues: Jira is not connected.");
    QTest::newRow("issues failed") << QStringLiteral("issues failed") << failure
                                   << QStringLiteral("Could not load the Jira issues") << none;
    QTest::newRow("spaces failed") << QStringLiteral("spaces failed") << failure
                                   << QStringLiteral("Could not load the Jira spaces") << none;
    QTest::newRow("nothing assigned") << QStringLiteral("empty") << int(ListContent::Kind::Empty)
                                      << QStringLiteral("No Jira issues found in this space matching current filter.")
                                      << none;
    QTest::newRow("rows") << QStringLiteral("rows") << rows << QString() << none;
    // A good load followed by a failed issues reload keeps the rows and warns with the refused
    // status. The spaces row below does the same for spaces.
    QTest::newRow("held issues") << QStringLiteral("held issues") << rows << QString()
                                 << QStringLiteral("warning: The issues could not be reloaded: HTTP 503");
    QTest::newRow("held spaces") << QStringLiteral("held spaces") << rows << QString()
                                 << QStringLiteral("warning: The spaces could not be reloaded: HTTP 500");
}

// Every case starts from the same single TBHS space and two issues, with 503 and 500 errors
// prepared for the failure rows.
void TestJiraState::whatTheScreenShows()
{
    QFETCH(QString, situation);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, notice);
    auto state = JiraState::create();
    Result<QList<JiraSpace>> spaces;
    spaces.value = {JiraSpace{QStringLiteral("1"), QStringLiteral("TBHS"), QStringLiteral("Tavro"), QString()}};
    const auto issues = answered({QStringLiteral("TBHS-1"), QStringLiteral("TBHS-2")});
    Result<QList<JiraState::AssignedIssue>> failedIssues;
    failedIssues.error = ServiceError::httpStatus(503);
    Result<QList<JiraSpace>> failedSpaces;
    failedSpaces.error = ServiceError::httpStatus(500);
    if (situation == QLatin1String("loading")) {
        // refresh() starts a real load, and listContent() is read while it is still running.
        state->refresh();
    } else if (situation == QLatin1String("samples")) {
        Result<QList<JiraSpace>> noSpaces;
        noSpaces.error = ServiceError::noCredentials();
        Result<QList<JiraState::AssignedIssue>> noIssues;
        noIssues.error = ServiceError::noCredentials();
        state->presentFullLoad(noSpaces, noIssues, state->currentRequest());
    } else if (situation == QLatin1String("issues failed")) {
        state->presentFullLoad(spaces, failedIssues, state->currentRequest());
    } else if (situation == QLatin1String("spaces failed")) {
        state->presentFullLoad(failedSpaces, issues, state->currentRequest());
    } else if (situation == QLatin1String("empty")) {
        // An answered empty list gives the Empty kind with its message, not a Failure.
        state->presentFullLoad(spaces, answered({}), state->currentRequest());
    } else {
        // The held cases present a good load first, so the failed second load has something to
        // keep.
        state->presentFullLoad(spaces, issues, state->currentRequest());
        if (situation == QLatin1String("held issues"))
            state->presentFullLoad(spaces, failedIssues, state->currentRequest());
        else if (situation == QLatin1String("held spaces"))
            state->presentFullLoad(failedSpaces, issues, state->currentRequest());
    }

    const ListContent content = state->listContent();
    QCOMPARE(int(content.kind), kind);
    QCOMPARE(content.title, title);
    // Both failing statuses, 503 and 500, begin with "HTTP 50", so one check fits both failure
    // rows.
    if (content.kind == ListContent::Kind::Failure)
        QVERIFY2(content.detail.startsWith(QStringLiteral("HTTP 50")), qPrintable(content.detail));
    const QString shown = describeNotice(state->notice());
    QVERIFY2(shown.startsWith(notice), qPrintable(shown));
    // Lets the refresh started for the loading row end before cleanup tears the sandbox down.
    waitForLoads(*state);
}

// A spaces failure on first load is shown as a failure even though the issues answered. A later
// spaces failure keeps the spaces listed before and reports it.
void TestJiraState::failedSpacesAreSaid()
{
    SandboxFault refused;
    refused.kind = SandboxFault::Kind::Status;
    refused.status = 500;
    // times = 1 refuses only the first spaces request, so the refresh below succeeds.
    refused.times = 1;
    m_fixture.sandbox().setFault(QStringLiteral("/project/search$"), refused);
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    // Without spaces the "ALL" view has nowhere to list the issues: the failure is shown.
    QCOMPARE(state->origin(), JiraState::Origin::Failure);
    // The issues answered; the failure text belongs to the spaces alone.
    QVERIFY(state->issuesFailureText().isEmpty());
    QVERIFY(state->spacesFailureText().startsWith(QStringLiteral("HTTP 500")));
    state->refresh();
    waitForLoads(*state);
    QCOMPARE(state->origin(), JiraState::Origin::Jira);
    QCOMPARE(state->spaces().size(), 5);

    // Spaces failing later keep the ones listed before, and say so.
    m_fixture.sandbox().setFault(QStringLiteral("/project/search$"), refused);
    state->refresh();
    waitForLoads(*state);
    QCOMPARE(state->origin(), JiraState::Origin::Jira);
    QCOMPARE(state->spaces().size(), 5);
    QVERIFY(!state->spacesFailureText().isEmpty());
}

// sentId is the transition id expected in the POST body, and statusAfter is the emulator's status
// once the press is done. failed is the finished signal's failure flag.
void TestJiraState::quickTransitionByLabel_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("sentId"); // empty: nothing executed
    QTest::addColumn<QString>("statusAfter");
    QTest::addColumn<bool>("failed");
    // The button is found by its target status, which maps to the workflow transition whose id
    // appears in sentId.
    QTest::newRow("start progress by its target status") << "TBHS-341"
                                                         << "➔ Start Progress"
                                                         << "21"
                                                         << "In Progress" << false;
    QTest::newRow("done") << "TBHS-340"
                          << "➔ Done"
                          << "31"
                          << "Done" << false;
    // The emulated workflow has no "Ready for Test": nothing moves, and the press says so.
    QTest::newRow("no matching transition, no fallback") << "TBHS-341"
                                                         << "➔ Ready for Test" << QString() << "To Do" << true;
}

// A press marks the issue busy until quickTransitionFinished fires. When a move is executed, the
// list is reloaded once so the card shows the new status.
void TestJiraState::quickTransitionByLabel()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QFETCH(QString, sentId);
    QFETCH(QString, statusAfter);
    QFETCH(bool, failed);
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    // Clearing the records after the initial load leaves only requests caused by this press to be
    // counted.
    m_fixture.sandbox().clearRequests();
    QSignalSpy finished(state.get(), &JiraState::quickTransitionFinished);
    // isUpdating() is already true before any answer, and is false again once the finished signal
    // has fired.
    state->quickTransition(key, quickButton(label));
    QVERIFY(state->isUpdating(key));
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!state->isUpdating(key));
    // Argument 2 of quickTransitionFinished is the failure flag and argument 1 the message, as
    // used here and below.
    QCOMPARE(finished.first().at(2).toBool(), failed);
    QCOMPARE(m_fixture.sandbox().jiraIssueStatus(key), statusAfter);

    QList<SandboxRequest> posts;
    // Requests on the transitions path are narrowed to POSTs, since only a POST executes a move.
    for (const SandboxRequest& request : m_fixture.sandbox().requestsMatching(QStringLiteral("/transitions$"))) {
        if (request.method == "POST")
            posts << request;
    }
    if (sentId.isEmpty()) {
        QVERIFY(posts.isEmpty());
        const QString message = finished.first().at(1).toString();
        QVERIFY2(message.contains(QStringLiteral("offers no transition to “Ready for Test”")), qPrintable(message));
        QVERIFY(m_fixture.sandbox().requestsMatching(IssueSearch).isEmpty()); // nothing reloaded
    } else {
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().json().value(QStringLiteral("transition")).toObject().value(QStringLiteral("id")),
                 QJsonValue(sentId));
        // The list shows the new status once the transition is done.
        QCOMPARE(m_fixture.sandbox().requestsMatching(IssueSearch).size(), 1);
        // After the reload, the state's own copy of the issue carries the emulator's new status.
        QCOMPARE(state->issue(key)->status, statusAfter);
    }
}

// The emulator refuses the POST with 400. The press reports failure with that status, the issue
// stays "To Do", and the list is still read again once.
void TestJiraState::refusedQuickTransitionChangesNothing()
{
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    SandboxFault refused;
    refused.kind = SandboxFault::Kind::Status;
    refused.status = 400;
    // The fault hits POSTs only, so reading the available transitions still answers and the move
    // itself is what gets refused.
    refused.method = "POST";
    m_fixture.sandbox().setFault(QStringLiteral("/transitions$"), refused);
    // This baseline lets the reload after the refusal be counted as exactly one more search.
    const qsizetype searches = m_fixture.sandbox().requestsMatching(IssueSearch).size();
    QSignalSpy finished(state.get(), &JiraState::quickTransitionFinished);
    state->quickTransition(QStringLiteral("TBHS-341"), quickButton(QStringLiteral("➔ Done")));
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(finished.first().at(2).toBool());
    QVERIFY2(finished.first().at(1).toString().contains(QStringLiteral("HTTP 400")),
             qPrintable(finished.first().at(1).toString()));
    QCOMPARE(m_fixture.sandbox().jiraIssueStatus(QStringLiteral("TBHS-341")), QStringLiteral("To Do"));
    // Refused too, the list is read again: the card shows where the issue is now.
    QCOMPARE(m_fixture.sandbox().requestsMatching(IssueSearch).size(), searches + 1);
}

// Jira refuses a move to where the issue already went behind the screen's back: the dialog says
// Jira's reason and the card shows where the issue is now.
void TestJiraState::refusedDialogTransitionReloadsTheList()
{
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    const QString key = QStringLiteral("TBHS-341");
    QCOMPARE(state->issue(key)->status, QStringLiteral("To Do"));
    // The detail state is held here before the dialog opens, and the same object is checked after
    // the refused move.
    const std::shared_ptr<IssueDetailState> detail = state->detail();
    state->openTransitions(*state->issue(key));
    QTRY_VERIFY(!detail->isTransitionLoading());
    JiraTransition done;
    for (const JiraTransition& transition : detail->transitions()) {
        if (transition.name == QLatin1String("Done"))
            done = transition;
    }
    QVERIFY(!done.id.isEmpty());
    // The issue is moved to Done straight through the service, outside the state, so the
    // transition the dialog offers is now invalid. awaitTask waits for that call to finish.
    QVERIFY(awaitTask(NativeJiraService::shared().executeTransitionDetailed(key, done.id))->ok());
    const qsizetype searches = m_fixture.sandbox().requestsMatching(IssueSearch).size();

    // The emulator answers 400 to the stale transition. The list is read once more and shows Done,
    // while the dialog stays open with Jira's own message.
    detail->executeTransition(done);
    QTRY_COMPARE(state->issue(key)->status, QStringLiteral("Done"));
    QCOMPARE(m_fixture.sandbox().requestsMatching(IssueSearch).size(), searches + 1);
    QVERIFY(detail->isOpen());
    QCOMPARE(detail->executeFailureText(),
             QStringLiteral("HTTP 400 Bad Request: Transition id '%1' is not valid for this issue.").arg(done.id));
}

// With Jira disconnected, a press fails at once with a "not connected" message, and the sandbox
// records no request.
void TestJiraState::quickTransitionWithoutJiraSendsNothing()
{
    disconnectJira();
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    QSignalSpy finished(state.get(), &JiraState::quickTransitionFinished);
    state->quickTransition(QStringLiteral("TBHS-340"), quickButton(QStringLiteral("➔ Done")));
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(finished.first().at(2).toBool());
    QVERIFY(finished.first().at(1).toString().contains(QStringLiteral("Jira is not connected")));
    QVERIFY(m_fixture.sandbox().requests().isEmpty());
}

// A scan emits gitTargetFound once. After that, gitTarget() returns the matched repository slug
// and branch ref for the card.
void TestJiraState::cardsFindTheirBranch()
{
    auto state = JiraState::create();
    QSignalSpy found(state.get(), &JiraState::gitTargetFound);
    state->scanGitCorrelation(QStringLiteral("TBHS-341"));
    QTRY_COMPARE(found.count(), 1);
    const auto target = state->gitTarget(QStringLiteral("TBHS-341"));
    QCOMPARE(target->repoSlug, QStringLiteral("q7lab/tavrobank-api-recruitment"));
    QCOMPARE(target->ref, QStringLiteral("feature/TBHS-341-email"));
}

// Loads, a quick transition, a git scan and a transitions dialog are all started, and then the
// only local owner goes out of scope. Nothing may crash, and the state is freed only after the
// work is done.
void TestJiraState::droppedStateMidWorkNeverCrashes()
{
    SandboxFault slow;
    slow.latencyMs = 300;
    // 300 ms of latency on both services keeps every request pending when the block ends.
    m_fixture.sandbox().setFault(QStringLiteral("/(jira|bitbucket)/"), slow);
    std::weak_ptr<JiraState> watch;
    std::weak_ptr<IssueDetailState> detail;
    {
        auto state = JiraState::create();
        watch = state;
        detail = state->detail();
        state->appear();
        state->chooseFilter(BugsFilter);
        state->quickTransition(QStringLiteral("TBHS-341"), quickButton(QStringLiteral("➔ Start Progress")));
        state->scanGitCorrelation(QStringLiteral("PAY-204"));
        JiraIssue issue;
        issue.key = QStringLiteral("TBHS-340");
        // An issue with only its key set is enough to open the transitions dialog.
        state->openTransitions(issue);
    }
    // The running work keeps the state alive and releases it once done.
    QVERIFY(!watch.expired());
    // The generous limit gives every delayed request time to finish and drop its reference to the
    // state and the detail.
    QTRY_VERIFY_WITH_TIMEOUT(watch.expired() && detail.expired(), 15000);
    // The quick transition went through to its end.
    QCOMPARE(m_fixture.sandbox().jiraIssueStatus(QStringLiteral("TBHS-341")), QStringLiteral("In Progress"));
}

// IssueListModel turns the state into rows, with a section header before each space in the "ALL"
// view, and updates a single row when a card's branch is found.
void TestJiraState::listModelFollowsTheState()
{
    disconnectJira();
    auto state = JiraState::create();
    IssueListModel model;
    // The tester checks the model's consistency on each change and reports any breach as a QtTest
    // failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    state->appear();
    waitForLoads(*state);
    model.setRows(IssueListModel::rowsFor(*state));
    // Four section headers (TBHS, VESTRIL, PAY, INFRA) plus the six samples make ten rows.
    QCOMPARE(model.rowCount(), 4 + 6); // four section headers
    QCOMPARE(model.index(0).data(IssueListModel::KindRole).toInt(), int(IssueListModel::RowKind::Section));
    QCOMPARE(model.index(0).data(IssueListModel::SectionKeyRole).toString(), QStringLiteral("TBHS"));
    // The TBHS header carries its issue count, 2, in its own role.
    QCOMPARE(model.index(0).data(IssueListModel::SectionCountRole).toLongLong(), 2);
    QCOMPARE(model.index(1).data(IssueListModel::KeyRole).toString(), QStringLiteral("TBHS-341"));
    // No branch has been scanned yet, so the card has no matched ref.
    QVERIFY(!model.index(1).data(IssueListModel::MatchedRefRole).isValid());

    state->toggleStar(QStringLiteral("TBHS-340"));
    model.setRows(IssueListModel::rowsFor(*state));
    // Row 1, the first row under the TBHS header, is now the starred TBHS-340.
    QCOMPARE(model.rowOfIssue(QStringLiteral("TBHS-340")), 1);
    QVERIFY(model.index(1).data(IssueListModel::StarredRole).toBool());

    // A branch found for a card changes that row alone.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    state->scanGitCorrelation(QStringLiteral("TBHS-341"));
    QTRY_VERIFY(state->gitTarget(QStringLiteral("TBHS-341")));
    // refreshIssue() returns true when that row changed and false when nothing new applies, so
    // exactly one dataChanged fires and no reset.
    QVERIFY(model.refreshIssue(QStringLiteral("TBHS-341"), *state));
    QVERIFY(!model.refreshIssue(QStringLiteral("TBHS-341"), *state));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reset.count(), 0);
    const int row = model.rowOfIssue(QStringLiteral("TBHS-341"));
    QCOMPARE(model.index(row).data(IssueListModel::MatchedRefRole).toString(),
             QStringLiteral("feature/TBHS-341-email"));

    state->chooseSpace(QStringLiteral("VESTRIL"));
    waitForLoads(*state);
    model.setRows(IssueListModel::rowsFor(*state));
    QCOMPARE(model.rowCount(), 2); // no section headers outside the "ALL" view
    // "zzz" matches no sample, so the model is left with no rows at all.
    state->setSearchQuery(QStringLiteral("zzz"));
    model.setRows(IssueListModel::rowsFor(*state));
    QCOMPARE(model.rowCount(), 0);
}

// These rows work through ListCount::text(). 50 loaded with more to come and a total of 254 gives
// "50 of 254". An unknown total gives "first 30". An estimate of 40 below the 50 loaded is ignored
// and gives "first 50". With no more pages the text is the loaded number alone. A failure gives
// empty text whatever else is set.
void TestJiraState::countTexts_data()
{
    QTest::addColumn<qint64>("loaded");
    QTest::addColumn<bool>("more");
    QTest::addColumn<qint64>("total"); // -1: not known
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("text");
    QTest::newRow("total known") << qint64(50) << true << qint64(254) << false << QStringLiteral("50 of 254");
    QTest::newRow("total unknown") << qint64(30) << true << qint64(-1) << false << QStringLiteral("first 30");
    QTest::newRow("estimate under what is loaded")
        << qint64(50) << true << qint64(40) << false << QStringLiteral("first 50");
    QTest::newRow("all loaded") << qint64(254) << false << qint64(-1) << false << QStringLiteral("254");
    QTest::newRow("all loaded, total told") << qint64(25) << false << qint64(25) << false << QStringLiteral("25");
    QTest::newRow("nothing there") << qint64(0) << false << qint64(-1) << false << QStringLiteral("0");
    QTest::newRow("failed") << qint64(0) << false << qint64(-1) << true << QString();
    QTest::newRow("failed after a page") << qint64(30) << true << qint64(100) << true << QString();
}

void TestJiraState::countTexts()
{
    QFETCH(qint64, loaded);
    QFETCH(bool, more);
    QFETCH(qint64, total);
    QFETCH(bool, failed);
    ListCount count;
    count.loaded = loaded;
    count.more = more;
    // A total of -1 leaves the optional empty, which is the "not known" case.
    if (total >= 0)
        count.total = total;
    count.failed = failed;
    // QTEST compares text() with the row's "text" column.
    QTEST(count.text(), "text");
}

// With the large dataset, loads stop at pages of 50. The total arrives from a separate count, and
// each further page is requested with the previous page's token until none is left.
void TestJiraState::pageCappedListSaysSoAndLoadsMore()
{
    m_fixture.sandbox().loadScaleDataset();
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    QCOMPARE(state->issues().size(), 50);
    QVERIFY(state->canLoadMore());
    // The total arrives after the page: until then, "first 50".
    QTRY_VERIFY(state->shownCount().total.has_value());
    const qint64 total = *state->shownCount().total;
    QVERIFY2(total > 200, qPrintable(QString::number(total)));
    const QString fifty = QStringLiteral("50 of ") + QString::number(total);
    QCOMPARE(state->shownCount().text(), fifty);
    QCOMPARE(state->allSpacesCount().value_or(ListCount{}).text(), fifty);
    // A space whose issues the cap cut off has no count rather than a wrong one.
    QVERIFY(!state->spaceCount(QStringLiteral("SCJ")));

    // The first page's keys are kept to check that later pages append behind them without
    // reordering.
    const QStringList firstPage = keys(state->issues());
    int pages = 1;
    while (state->canLoadMore()) {
        const qsizetype before = state->issues().size();
        state->loadMore();
        QTRY_VERIFY(!state->isLoadingMore());
        ++pages;
        QVERIFY(state->issues().size() > before);
        // Appended: what was listed stays in its place.
        QCOMPARE(keys(state->issues()).mid(0, firstPage.size()), firstPage);
        if (state->canLoadMore())
            QCOMPARE(state->shownCount().text(),
                     QString::number(state->issues().size()) + QStringLiteral(" of ") + QString::number(total));
        // The page count is capped so that a canLoadMore() that never turns false fails the test
        // instead of hanging it.
        QVERIFY(pages < 20);
    }
    // Every page read: the count is the list's own, and it is the total Jira estimated.
    const QStringList all = keys(state->issues());
    // No key may appear twice across pages.
    QCOMPARE(qsizetype(QSet<QString>(all.begin(), all.end()).size()), all.size());
    // Once every page is read, the estimated total must equal the number of issues actually
    // listed.
    QCOMPARE(qint64(all.size()), total);
    QCOMPARE(state->shownCount().text(), QString::number(total));
    QCOMPARE(state->allSpacesCount().value_or(ListCount{}).text(), QString::number(total));
    QCOMPARE(state->allLoadedIssues().size(), all.size());
    // With every space's issues in hand, each space has its count again.
    QCOMPARE(state->spaceCount(QStringLiteral("SCJ")).value_or(ListCount{}).text(), QStringLiteral("25"));
    // Each further page asked with the token of the one before.
    const QList<SandboxRequest> searches = m_fixture.sandbox().requestsMatching(IssueSearch);
    // There is one search per page; only the first carries no token.
    QCOMPARE(searches.size(), pages);
    QVERIFY(!searches.first().json().contains(QStringLiteral("nextPageToken")));
    for (qsizetype i = 1; i < searches.size(); ++i)
        QVERIFY(!searches.at(i).json().value(QStringLiteral("nextPageToken")).toString().isEmpty());
    // Paging never asks for the total again: one count request covers the whole run.
    QCOMPARE(countQueries(m_fixture.sandbox()).size(), 1);
}

// A total is requested for the shown list only, not for each sidebar space. A space whose issues
// fit one page gets none, and a new chip over all spaces gets its own.
void TestJiraState::totalIsAskedForTheChosenSpaceAndChipOnly()
{
    m_fixture.sandbox().loadScaleDataset();
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    // One count for the list shown, not one per space of the sidebar.
    QTRY_COMPARE(countQueries(m_fixture.sandbox()),
                 QStringList{NativeJiraService::buildCountJql(QStringLiteral("ALL"), AllFilter)});

    // A space whose issues fit one page needs no estimate: its count is its list's.
    m_fixture.sandbox().clearRequests();
    // The records are cleared first so that only the counts sent after this point are listed
    // below.
    state->chooseSpace(QStringLiteral("SCC"));
    waitForLoads(*state);
    // SCC's 25 issues fit one page, so its count is simply its list's length and no further page
    // is offered.
    QCOMPARE(state->issues().size(), 25);
    QCOMPARE(state->spaceCount(QStringLiteral("SCC")).value_or(ListCount{}).text(), QStringLiteral("25"));
    QCOMPARE(state->shownCount().text(), QStringLiteral("25"));
    QVERIFY(!state->canLoadMore());

    // Another chip over every space is cut again: its own total is asked, for that chip.
    state->chooseSpace(JiraState::AllSpaces);
    waitForLoads(*state);
    state->chooseFilter(QStringLiteral("IN_PROGRESS"));
    waitForLoads(*state);
    QTRY_VERIFY(state->shownCount().total.has_value());
    const QStringList asked = countQueries(m_fixture.sandbox());
    // Two counts were sent since the clear. The last is for IN_PROGRESS over every space, with no
    // project clause in its JQL.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.last(), NativeJiraService::buildCountJql(QStringLiteral("ALL"), QStringLiteral("IN_PROGRESS")));
    QVERIFY(!asked.last().contains(QLatin1String("project")));
    // The chip's total exceeds one page of 50, so this list is capped too.
    QVERIFY(*state->shownCount().total > 50);
}

// A refused count must leave the list, its wording and the failure texts exactly as they were.
void TestJiraState::failedCountLeavesThePlainWording()
{
    m_fixture.sandbox().loadScaleDataset();
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Status;
    fault.status = 500;
    m_fixture.sandbox().setFault(CountSearch, fault);
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    QTRY_COMPARE(m_fixture.sandbox().requestsMatching(CountSearch).size(), 1);
    // The refused count changes nothing the screen shows.
    QSignalSpy changed(state.get(), &JiraState::issuesChanged);
    // No issuesChanged may fire within 300 ms of the refused count.
    QVERIFY(!changed.wait(300));
    // Without a total, a capped page keeps the plain "first 50".
    QCOMPARE(state->shownCount().text(), QStringLiteral("first 50"));
    QCOMPARE(state->allSpacesCount().value_or(ListCount{}).text(), QStringLiteral("first 50"));
    QCOMPARE(state->issuesFailureText(), QString());
}

// A failed further page keeps the listed issues and the page token. It sets loadMoreFailureText()
// without turning the screen into a failure, and asking again fetches the same page.
void TestJiraState::failedLoadMoreKeepsTheListAndItsPage()
{
    m_fixture.sandbox().loadScaleDataset();
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    const QStringList firstPage = keys(state->issues());
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Status;
    fault.status = 503;
    m_fixture.sandbox().setFault(IssueSearch, fault);
    state->loadMore();
    QTRY_VERIFY(!state->isLoadingMore());
    QCOMPARE(keys(state->issues()), firstPage);
    QVERIFY(!state->loadMoreFailureText().isEmpty());
    // Origin stays Jira: a load-more failure is reported on its own and does not replace the list
    // with a failure screen.
    QCOMPARE(state->origin(), JiraState::Origin::Jira);
    // The same page can be asked again, and then it comes.
    QVERIFY(state->canLoadMore());
    m_fixture.sandbox().clearFaults();
    state->loadMore();
    // The retried page appends 50 more to the first 50, and the load-more failure text clears.
    QTRY_COMPARE(state->issues().size(), 100);
    QCOMPARE(state->loadMoreFailureText(), QString());
}

// The spaces request is paged too: a first page that claims more follow offers a further load,
// which continues from where the first page ended.
void TestJiraState::spacesPageSaysSoAndLoadsMore()
{
    m_fixture.sandbox().loadScaleDataset();
    // A first page of one space that says more follow; the rest is the emulator's own.
    SandboxFault firstPage;
    firstPage.kind = SandboxFault::Kind::Body;
    firstPage.status = 200;
    firstPage.times = 1;
    // The replaced body lists the single space ONE, claims a total of 16 and says it is not the
    // last page.
    firstPage.body = QByteArrayLiteral(
        R"({"startAt":0,"maxResults":100,"total":16,"isLast":false,"values":[{"id":"1","key":"ONE","name":"One"}]})");
    m_fixture.sandbox().setFault(QStringLiteral("/project/search$"), firstPage);
    auto state = JiraState::create();
    state->appear();
    waitForLoads(*state);
    QCOMPARE(state->spaces().size(), 1);
    // One loaded out of a claimed 16 gives "1 of 16".
    QCOMPARE(state->spacesCount().text(), QStringLiteral("1 of 16"));
    QVERIFY(state->canLoadMoreSpaces());

    state->loadMoreSpaces();
    // The second page is the emulator's 15 spaces from index 1 on, which is 14 spaces. Added to
    // ONE that makes 15, and since that page is the last, no more are offered.
    QTRY_COMPARE(state->spaces().size(), 15);
    QVERIFY(!state->canLoadMoreSpaces());
    const QList<SandboxRequest> asked = m_fixture.sandbox().requestsMatching(QStringLiteral("/project/search$"));
    QCOMPARE(asked.size(), 2);
    // startAt=1 continues right after the single space already loaded.
    QVERIFY2(asked.last().query.contains(QLatin1String("startAt=1")), qPrintable(asked.last().query));
    // The emulator holds 15: the second page is the rest from the second on, appended.
    QCOMPARE(state->spaces().first().key, QStringLiteral("ONE"));
    // With every page read, the count is the list's own 15, no longer the 16 claimed by the first
    // page.
    QCOMPARE(state->spacesCount().text(), QStringLiteral("15"));
}

BROWSER_TEST_MAIN(TestJiraState, QCoreApplication)
#include "tst_jirastate.moc"
