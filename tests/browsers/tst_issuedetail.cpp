/*
 * Tests IssueDetailState, the state behind an issue detail dialog, against a sandboxed Jira that
 * the SandboxFixture sets up before each test and tears down after it. Each test builds a Fixture
 * whose reload callback only counts its calls. It opens an issue and waits with QTRY_ macros for
 * the loading or adding flags to drop. Sandbox faults, set before or partway through a test, delay
 * or refuse matching requests by path. This lets the tests check failure texts, retries, and that
 * a late answer for an earlier opening never changes the current one.
 */
#include "../connectors/SandboxFixture.h"
#include "BrowserTestMain.h"

#include "browsers/jira/IssueDetailState.h"
#include "browsers/jira/JiraSamples.h"
#include "connectors/HttpClient.h"
#include "connectors/NativeJiraService.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSignalSpy>

namespace {

// Only id and key are set, both to the given key; every other field keeps its JiraIssue default.
JiraIssue issue(const QString& key)
{
    JiraIssue value;
    value.id = key;
    value.key = key;
    return value;
}

// Keeps list order, so comparing the result with QCOMPARE checks both the names and their order.
QStringList names(const QList<JiraTransition>& transitions)
{
    QStringList list;
    for (const JiraTransition& transition : transitions)
        list << transition.name;
    return list;
}

// The detail state with a reload that counts how often it ran.
struct Fixture
{
    // Held through a shared_ptr so the lambda handed to the state and the test read the same
    // counter; the lambda captures its own copy of the pointer.
    std::shared_ptr<int> reloads = std::make_shared<int>(0);
    std::shared_ptr<IssueDetailState> state;

    Fixture()
    {
        // The state gets a callback that returns a coroutine task; the pointer is passed by value
        // so the coroutine holds its own reference to the counter.
        state = IssueDetailState::create(SettingsStore::shared(), [reloads = reloads] { return countReload(reloads); });
    }

    // Counts the call and finishes without any network work, so the tests see only how often the
    // state asked for a reload.
    static QCoro::Task<> countReload(std::shared_ptr<int> reloads)
    {
        ++*reloads;
        co_return;
    }
};

// Sets a latency with times set to 1; the late-answer test sets the same fault again before its
// second delayed request.
SandboxFault delayed(int latencyMs)
{
    SandboxFault fault;
    fault.latencyMs = latencyMs;
    fault.times = 1;
    return fault;
}

// An empty method is the default; refusedTransitionKeepsTheDialog passes "POST" to narrow the
// fault to the transition request.
SandboxFault refused(int status, const QByteArray& method = {})
{
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Status;
    fault.status = status;
    fault.method = method;
    return fault;
}

} // namespace

class TestIssueDetail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void samplesOnlyWithoutJira();
    void jiraTransitionsInJiraOrder();
    void noTransitionsIsSaidNotFaked();
    void failedListingIsSaidAndRetried();
    void lateAnswerNeverLandsUnderAnotherIssue();
    void executedTransitionReloadsThenCloses();
    void refusedTransitionKeepsTheDialog();
    void refusalSaysJirasReasonUntilTheNextAction();
    void postButtonRule_data();
    void postButtonRule();
    void postedCommentEmptiesAndCloses();
    void refusedCommentKeepsTextAndDialog();
    void commentSurvivesCloseAndEarlierPostLeavesNewOpening();

private:
    SandboxFixture m_fixture;
};

void TestIssueDetail::samplesOnlyWithoutJira()
{
    // With no API token the state reports itself unconfigured and falls back to sample
    // transitions.
    SettingsStore::shared().setJiraApiToken(QString());
    Fixture f;
    QVERIFY(!f.state->isConfigured());
    f.state->open(issue(QStringLiteral("TBHS-340")));
    QVERIFY(f.state->isOpen());
    QTRY_VERIFY(!f.state->isTransitionLoading());
    QCOMPARE(names(f.state->transitions()),
             (QStringList{QStringLiteral("In Progress"), QStringLiteral("Ready for Test"), QStringLiteral("Done")}));
    QVERIFY(f.state->showsSampleTransitions());
    // The sample list is built locally, so the sandbox receives no request.
    QVERIFY(m_fixture.sandbox().requests().isEmpty());

    // Pressing a sample sends nothing and says why the issue did not move.
    f.state->executeTransition(f.state->transitions().first());
    QTRY_VERIFY(!f.state->isTransitionLoading());
    QVERIFY(f.state->isOpen());
    QVERIFY2(f.state->executeFailureText().contains(QStringLiteral("Jira is not connected")),
             qPrintable(f.state->executeFailureText()));
    // A sample transition that could not be sent does not trigger a reload.
    QCOMPARE(*f.reloads, 0);
    QVERIFY(m_fixture.sandbox().requests().isEmpty());
}

void TestIssueDetail::jiraTransitionsInJiraOrder()
{
    Fixture f;
    f.state->open(issue(QStringLiteral("TBHS-341")));
    // Loading is already set when open returns, and the list stays empty until the answer arrives.
    QVERIFY(f.state->isTransitionLoading());
    QVERIFY(f.state->transitions().isEmpty());
    QTRY_VERIFY(!f.state->isTransitionLoading());
    // These are the sandbox's transitions for TBHS-341, kept in the order Jira returned them.
    QCOMPARE(names(f.state->transitions()), (QStringList{QStringLiteral("Start Progress"),
                                                         QStringLiteral("Ready for Deploy"), QStringLiteral("Done")}));
    QVERIFY(!f.state->showsSampleTransitions());
    QVERIFY(f.state->transitionsFailureText().isEmpty());
}

void TestIssueDetail::noTransitionsIsSaidNotFaked()
{
    SandboxFault none;
    none.kind = SandboxFault::Kind::Body;
    none.status = 200;
    // A successful answer with an empty transitions array; the checks below show this is neither
    // an error nor a reason to show samples.
    none.body = R"({"expand":"transitions","transitions":[]})";
    m_fixture.sandbox().setFault(QStringLiteral("/transitions$"), none);
    Fixture f;
    f.state->open(issue(QStringLiteral("TBHS-330")));
    QTRY_VERIFY(!f.state->isTransitionLoading());
    QVERIFY(f.state->transitions().isEmpty());
    QVERIFY(!f.state->showsSampleTransitions());
    QVERIFY(f.state->transitionsFailureText().isEmpty());
}

void TestIssueDetail::failedListingIsSaidAndRetried()
{
    // No method is given, so any request whose path ends in /transitions gets a 401.
    m_fixture.sandbox().setFault(QStringLiteral("/transitions$"), refused(401));
    Fixture f;
    f.state->open(issue(QStringLiteral("TBHS-341")));
    QTRY_VERIFY(!f.state->isTransitionLoading());
    QVERIFY(f.state->transitions().isEmpty());
    QVERIFY(!f.state->showsSampleTransitions());
    QVERIFY2(f.state->transitionsFailureText().startsWith(QStringLiteral("HTTP 401")),
             qPrintable(f.state->transitionsFailureText()));
    // Without the fault, reloadTransitions runs the listing again and the earlier failure text is
    // cleared.
    m_fixture.sandbox().clearFaults();
    f.state->reloadTransitions();
    QTRY_VERIFY(!f.state->isTransitionLoading());
    QCOMPARE(f.state->transitions().size(), 3);
    QVERIFY(f.state->transitionsFailureText().isEmpty());
}

void TestIssueDetail::lateAnswerNeverLandsUnderAnotherIssue()
{
    // Every answer the connectors receive, counted where they receive it.
    QSignalSpy replies(&HttpClient::manager(), &QNetworkAccessManager::finished);
    // Only TBHS-341's listing is slowed, so TBHS-340's listing, sent later, answers first.
    m_fixture.sandbox().setFault(QStringLiteral("TBHS-341/transitions$"), delayed(800));
    Fixture f;
    f.state->open(issue(QStringLiteral("TBHS-341"))); // slow
    // Waits until the slow request has reached the sandbox, so both listings are in flight at
    // once.
    QTRY_COMPARE(m_fixture.sandbox().requests().size(), 1);
    f.state->open(issue(QStringLiteral("TBHS-340"))); // fast, opened later
    QTRY_VERIFY(!f.state->isTransitionLoading());
    const QStringList forTbhs340{QStringLiteral("To Do"), QStringLiteral("Ready for Deploy"), QStringLiteral("Done")};
    QCOMPARE(names(f.state->transitions()), forTbhs340);
    // TBHS-341's answer arrives now and is dropped.
    QTRY_COMPARE(replies.count(), 2);
    // The stale reply neither switched the selected issue nor replaced the list.
    QCOMPARE(f.state->selectedIssue()->key, QStringLiteral("TBHS-340"));
    QCOMPARE(names(f.state->transitions()), forTbhs340);

    // Closed while loading: the answer does not fill a later opening either.
    m_fixture.sandbox().setFault(QStringLiteral("TBHS-341/transitions$"), delayed(800));
    f.state->open(issue(QStringLiteral("TBHS-341")));
    // Closed while the slow listing is pending; closing drops the loading flag at once.
    f.state->close();
    QVERIFY(!f.state->isOpen());
    QVERIFY(!f.state->isTransitionLoading());
    // The third reply is that slow listing; the list stays empty, so the reply was dropped.
    QTRY_COMPARE(replies.count(), 3);
    QVERIFY(f.state->transitions().isEmpty());
    QVERIFY(!f.state->isTransitionLoading());
}

void TestIssueDetail::executedTransitionReloadsThenCloses()
{
    Fixture f;
    f.state->open(issue(QStringLiteral("TBHS-341")));
    QTRY_VERIFY(!f.state->isTransitionLoading());
    f.state->executeTransition(f.state->transitions().first()); // Start Progress
    // Loading is set at once while the transition request is pending.
    QVERIFY(f.state->isTransitionLoading());
    // On success the dialog closes and the reload runs once, and the sandbox now shows TBHS-341
    // moved from To Do to In Progress.
    QTRY_VERIFY(!f.state->isOpen());
    QCOMPARE(*f.reloads, 1);
    QCOMPARE(m_fixture.sandbox().jiraIssueStatus(QStringLiteral("TBHS-341")), QStringLiteral("In Progress"));
}

void TestIssueDetail::refusedTransitionKeepsTheDialog()
{
    Fixture f;
    f.state->open(issue(QStringLiteral("TBHS-341")));
    QTRY_VERIFY(!f.state->isTransitionLoading());
    // The fault is set only after the listing has loaded, so only the attempt to execute is
    // refused.
    m_fixture.sandbox().setFault(QStringLiteral("/transitions$"), refused(400, "POST"));
    f.state->executeTransition(f.state->transitions().at(2)); // Done
    QTRY_VERIFY(!f.state->isTransitionLoading());
    QVERIFY(f.state->isOpen());
    QVERIFY2(f.state->executeFailureText().startsWith(QStringLiteral("HTTP 400")),
             qPrintable(f.state->executeFailureText()));
    QCOMPARE(f.state->transitions().size(), 3); // still there to try again
    // QTRY because the reload may finish after the failure text is shown.
    QTRY_COMPARE(*f.reloads, 1);                // the list follows whatever Jira holds now
    QCOMPARE(m_fixture.sandbox().jiraIssueStatus(QStringLiteral("TBHS-341")), QStringLiteral("To Do"));
}

// The issue moved elsewhere after the dialog listed its transitions: Jira's own reason is shown,
// the list is reloaded, and the red line goes once the operator does something else.
void TestIssueDetail::refusalSaysJirasReasonUntilTheNextAction()
{
    Fixture f;
    f.state->open(issue(QStringLiteral("TBHS-341")));
    QTRY_VERIFY(!f.state->isTransitionLoading());
    const QList<JiraTransition> offered = f.state->transitions();
    QCOMPARE(names(offered), (QStringList{QStringLiteral("Start Progress"), QStringLiteral("Ready for Deploy"),
                                          QStringLiteral("Done")}));
    // Moves the issue to Done through the service directly, bypassing the state, so the state's
    // offered list goes stale.
    const auto elsewhere =
        awaitTask(NativeJiraService::shared().executeTransitionDetailed(QStringLiteral("TBHS-341"), offered.at(2).id));
    QVERIFY(elsewhere && elsewhere->ok());

    f.state->executeTransition(offered.at(2)); // Done, where the issue already is
    QTRY_VERIFY(!f.state->isTransitionLoading());
    // The failure text carries the HTTP status and the reason from the sandbox's error body.
    QCOMPARE(f.state->executeFailureText(),
             QStringLiteral("HTTP 400 Bad Request: Transition id '31' is not valid for this issue."));
    QTRY_COMPARE(*f.reloads, 1);
    QVERIFY(f.state->isOpen());

    // Choosing another transition starts without the old line.
    m_fixture.sandbox().setFault(QStringLiteral("/transitions$"), delayed(300));
    f.state->executeTransition(offered.at(0));
    QVERIFY(f.state->executeFailureText().isEmpty());
    QTRY_VERIFY(!f.state->isOpen());
    QCOMPARE(*f.reloads, 2);

    // Posting a comment does too; a failed comment keeps its own line only.
    f.state->open(issue(QStringLiteral("TBHS-341")));
    QTRY_VERIFY(!f.state->isTransitionLoading());
    f.state->executeTransition(offered.at(0)); // Start Progress, where the issue now is
    QTRY_VERIFY(!f.state->isTransitionLoading());
    QVERIFY(!f.state->executeFailureText().isEmpty());
    // Posting clears the transition failure text right away, before the answer, and the comment's
    // refusal goes only to commentFailureText.
    f.state->setNewComment(QStringLiteral("   ")); // refused by Jira
    f.state->postComment();
    QVERIFY(f.state->executeFailureText().isEmpty());
    QTRY_VERIFY(!f.state->isAddingComment());
    QVERIFY(f.state->executeFailureText().isEmpty());
    QVERIFY2(f.state->commentFailureText().startsWith(QStringLiteral("HTTP 400 Bad Request: ")),
             qPrintable(f.state->commentFailureText()));
}

// Only the empty string disables posting; a single space enables it, so the state does not trim
// the text.
void TestIssueDetail::postButtonRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("a single space") << QStringLiteral(" ") << true;
    QTest::newRow("text") << QStringLiteral("Deployed to UAT") << true;
}

void TestIssueDetail::postButtonRule()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    Fixture f;
    f.state->open(issue(QStringLiteral("TBHS-341")));
    f.state->setNewComment(text);
    QCOMPARE(f.state->canPostComment(), enabled);
    // With empty text nothing starts; otherwise adding begins and canPostComment stays false until
    // it ends.
    f.state->postComment();
    QCOMPARE(f.state->isAddingComment(), enabled);
    QVERIFY(!f.state->canPostComment()); // never twice at once
    // Waits for any post to finish before the test ends.
    QTRY_VERIFY(!f.state->isAddingComment());
}

void TestIssueDetail::postedCommentEmptiesAndCloses()
{
    Fixture f;
    f.state->open(issue(QStringLiteral("TBHS-341")));
    f.state->setNewComment(QStringLiteral("Deployed to UAT\nbuild #43"));
    f.state->postComment();
    QTRY_VERIFY(!f.state->isOpen());
    QVERIFY(f.state->newComment().isEmpty());
    QVERIFY(!f.state->isAddingComment());
    QCOMPARE(m_fixture.sandbox().jiraComments(QStringLiteral("TBHS-341")).size(), 1);
    // Posting a comment closes the dialog and clears the draft but never calls the reload
    // callback.
    QCOMPARE(*f.reloads, 0); // a comment does not reload the list
}

void TestIssueDetail::refusedCommentKeepsTextAndDialog()
{
    Fixture f;
    f.state->open(issue(QStringLiteral("TBHS-341")));
    // Jira refuses a comment of only spaces; the text is sent as typed all the same.
    f.state->setNewComment(QStringLiteral("   "));
    f.state->postComment();
    QTRY_VERIFY(!f.state->isAddingComment());
    QVERIFY(f.state->isOpen());
    // The refused text is kept exactly as typed so it can be edited and sent again.
    QCOMPARE(f.state->newComment(), QStringLiteral("   "));
    QVERIFY2(f.state->commentFailureText().startsWith(QStringLiteral("HTTP 400")),
             qPrintable(f.state->commentFailureText()));
    // The sandbox stored no comment for the refused post.
    QVERIFY(m_fixture.sandbox().jiraComments(QStringLiteral("TBHS-341")).isEmpty());
}

void TestIssueDetail::commentSurvivesCloseAndEarlierPostLeavesNewOpening()
{
    QSignalSpy replies(&HttpClient::manager(), &QNetworkAccessManager::finished);
    Fixture f;
    f.state->open(issue(QStringLiteral("TBHS-341")));
    f.state->setNewComment(QStringLiteral("half a thought"));
    // The draft is held by the state, not by the issue, so closing and opening TBHS-340 keeps it.
    f.state->close();
    f.state->open(issue(QStringLiteral("TBHS-340")));
    QCOMPARE(f.state->newComment(), QStringLiteral("half a thought"));
    QTRY_VERIFY(!f.state->isTransitionLoading());

    // A comment still on its way when another issue is opened neither closes that issue nor
    // takes away what is typed for it.
    m_fixture.sandbox().setFault(QStringLiteral("/comment$"), delayed(600));
    f.state->postComment();
    QVERIFY(f.state->isAddingComment());
    f.state->open(issue(QStringLiteral("TBHS-341")));
    // Opening another issue drops the adding flag at once, though the earlier post is still
    // pending.
    QVERIFY(!f.state->isAddingComment());
    f.state->setNewComment(QStringLiteral("for TBHS-341"));
    // Two listings, the comment and the last listing have all been answered.
    QTRY_COMPARE(replies.count(), 4);
    // The comment landed on TBHS-340, the issue that was open when it was posted.
    QCOMPARE(m_fixture.sandbox().jiraComments(QStringLiteral("TBHS-340")).size(), 1);
    QVERIFY(f.state->isOpen());
    // The late success neither closed TBHS-341 nor cleared the text typed for it.
    QCOMPARE(f.state->selectedIssue()->key, QStringLiteral("TBHS-341"));
    QCOMPARE(f.state->newComment(), QStringLiteral("for TBHS-341"));
    QVERIFY(!f.state->isAddingComment());
}

// Builds the test's main function with a QCoreApplication as the event loop.
BROWSER_TEST_MAIN(TestIssueDetail, QCoreApplication)
#include "tst_issuedetail.moc"
