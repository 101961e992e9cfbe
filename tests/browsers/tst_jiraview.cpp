/*
 * Qt Test suite that drives JiraView against a sandboxed, emulated Jira and Bitbucket backend
 * owned by SandboxFixture. Each test builds a ShownView, which creates and shows the view with
 * hand-off callbacks that record into a list. The test then waits with the QTRY macros until the
 * load settles and clicks the painted card buttons at rectangles taken from the delegate. It then
 * checks labels, list and sidebar models, notices and the sandbox's own records. Failures, delays
 * and custom answers come from faults set on the sandbox for request paths that match a pattern.
 * init clears the starred keys and sets up the fixture before each test, and cleanup unsets the
 * URL handlers before tearing the fixture down.
 */
#include "../connectors/SandboxFixture.h"
#include "BrowserTestMain.h"
#include "PaintedText.h"
#include "RowKeys.h"

#include "browsers/jira/IssueCardDelegate.h"
#include "browsers/jira/IssueDetailDialog.h"
#include "browsers/jira/IssueDetailState.h"
#include "browsers/jira/IssueListModel.h"
#include "browsers/jira/JiraState.h"
#include "browsers/jira/JiraView.h"
#include "store/Preferences.h"
#include "ui/Chip.h"
#include "ui/InlineNotice.h"
#include "ui/ListStatusView.h"
#include "ui/NotificationCenter.h"
#include "ui/RowMoveAnimator.h"
#include "ui/SearchField.h"
#include "ui/SidebarList.h"
#include "ui/SidebarListModel.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

// Catches what the screen asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Each address that QDesktopServices handed to open, in order; webOpensOnlyWebAddresses clears
    // it before every data row, so a comparison sees only that row's opens.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this slot by the name "open" given to setUrlHandler, so renaming it
    // would quietly stop every catch.
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

// One recorded call of a hand-off callback. Tests count these to prove that an action handed off
// exactly once and through the expected callback.
struct HandOff
{
    QString kind; // "plain" or "git"
    // The callback's arguments in order: key and summary for "plain"; key, summary, repository and
    // ref for "git".
    QStringList values;
};

// Looks the widget up by object name anywhere under root. On a miss it warns with the name and
// returns null, and callers dereference the result at once, so the warning is what tells which
// widget was absent.
template <typename T> T* find(QWidget* root, const QString& name)
{
    T* widget = root->findChild<T*>(name);
    if (!widget)
        qWarning("missing widget %s", qPrintable(name));
    return widget;
}

// Clears the Jira e-mail in the shared settings. Tests that call it then expect the view to fall
// back to its sample issues and the "Jira is not connected" notice.
void disconnectJira()
{
    SettingsStore::shared().setJiraEmail(QString());
}

// Clears the Bitbucket user name in the shared settings, so no Bitbucket account is set for the
// test that calls it.
void disconnectBitbucket()
{
    SettingsStore::shared().setBitbucketUsername(QString());
}

// Returns the viewport rectangle of one painted button on an issue's card, or an empty rect when
// the key has no row. An empty rect also means the card does not show that button, which
// deployBranchCallsExactlyOneHandOff and quickTransitionButtonMovesTheIssue rely on. The list
// scrolls to the card first so its rectangle lies inside the visible viewport.
QRect actionRect(JiraView& view, const QString& key, const QString& action)
{
    const int row = view.issueModel()->rowOfIssue(key);
    if (row < 0)
        return {};
    const QModelIndex index = view.issueModel()->index(row);
    view.issueList()->scrollTo(index);
    return view.issueDelegate()->actionRect(index, action);
}

// Clicks a painted button of a card.
void clickAction(JiraView& view, const QString& key, const QString& action)
{
    // A failed check here leaves only this helper. The failure is still recorded for the calling
    // test, and its message names the key and the action.
    const QRect rect = actionRect(view, key, action);
    QVERIFY2(!rect.isEmpty(), qPrintable(key + QLatin1Char(' ') + action));
    // The buttons are painted by the delegate, not real widgets, so the click goes to the list's
    // viewport at the centre of the painted rect.
    QTest::mouseClick(view.issueList()->viewport(), Qt::LeftButton, {}, rect.center());
}

// True when the stacked content shows the list's page rather than another page such as the status
// view. This relies on the list sitting in a page that is itself a direct child of the
// QStackedWidget.
bool showsList(JiraView& view)
{
    auto* content = qobject_cast<QStackedWidget*>(view.issueList()->parentWidget()->parentWidget());
    return content->currentWidget() == view.issueList()->parentWidget();
}

// A view over the seeded Jira, its issues in.
struct ShownView
{
    // Filled by the view's callbacks in the order they fire, so size() counts how many hand-offs
    // an action caused.
    QList<HandOff> handOffs;
    std::unique_ptr<JiraView> view;

    // With withGit false the git callback stays an empty std::function, and
    // deployBranchCallsExactlyOneHandOff expects the plain callback to be used instead.
    explicit ShownView(bool withGit = true)
    {
        JiraView::SendToWorkflowWithGit git;
        if (withGit)
            git = [this](const QString& key, const QString& summary, const QString& repo, const QString& ref) {
                handOffs.append({QStringLiteral("git"), {key, summary, repo, ref}});
            };
        // The first callback is the plain hand-off, taking only key and summary; the second is the
        // optional git one.
        view = std::make_unique<JiraView>(
            [this](const QString& key, const QString& summary) {
                handOffs.append({QStringLiteral("plain"), {key, summary}});
            },
            git);
        // A fixed size keeps the layout, and with it the scroll range and card rectangles, the
        // same from run to run; samplesAreLabelledAndListed needs the list to be taller than this.
        view->resize(1180, 760);
        view->show();
    }
};

} // namespace

class TestJiraView : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests: the environment and the theme are in place before any widget is
    // built.
    void initTestCase()
    {
        prepareTestEnvironment();
        Theme::apply(*qApp);
    }
    // Runs before each test. Clearing the starred keys lets tests expect "Starred (0)" and a
    // starred count of 0, and the fixture gives each test a fresh sandbox.
    void init()
    {
        failOnUnexpectedWarnings();
        Preferences().setStarredJiraKeys({});
        m_fixture.setUp();
    }
    // Runs after every test, including tests that set no handler. The scheme list must match the
    // one registered in webOpensOnlyWebAddresses, or a handler would stay pointed at m_urls.
    void cleanup()
    {
        for (const char* scheme : {"http", "https", "ftp", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        // The sandbox is torn down only after the handlers are gone.
        m_fixture.tearDown();
    }

    void samplesAreLabelledAndListed();
    void cardButtonsStarInspectAndDeploy();
    void starSpringsCardsToTheirPlaces();
    void deployBranchCallsExactlyOneHandOff_data();
    void deployBranchCallsExactlyOneHandOff();
    void webOpensOnlyWebAddresses_data();
    void webOpensOnlyWebAddresses();
    void typingChipsAndSidebarFilter();
    void cappedListSaysSoAndLoadMoreAppends();
    void spacesSidebarEndsWithLoadMore();
    void failureShowsWhyAndRetryLoads();
    void refreshShortcutReloads();
    void quickTransitionButtonMovesTheIssue();
    void detailDialogTransitionsAndComment();
    void issueWithoutPriorityShowsADash();
    void droppedScreenMidWorkNeverCrashes();
    void keysAndRowMenuDoWhatTheButtonsDo_data();
    void keysAndRowMenuDoWhatTheButtonsDo();

private:
    // Set up and torn down around every test. Tests reach its sandbox to load datasets, set
    // faults, count requests and read emulated Jira state such as statuses and comments.
    SandboxFixture m_fixture;
    // Outlives every test, so the handlers are unset (in cleanup) before it goes.
    UrlCatcher m_urls;
};

// Unconnected, the view shows samples: 10 list rows for 6 issues, since in the "ALL" view rows
// include section headers. The sidebar counts begin with the starred count (0) and then the 6
// shown issues, followed by per-space counts that sum to 6 across the "4 Spaces".
void TestJiraView::samplesAreLabelledAndListed()
{
    disconnectJira();
    ShownView shown;
    JiraView& view = *shown.view;
    // The notice and labels are filled only once loading ends, so the test waits for that first.
    QTRY_VERIFY(!view.state()->isLoading());
    auto* notice = find<InlineNotice>(&view, QStringLiteral("issueNotice"));
    QVERIFY(notice->isVisible());
    QVERIFY2(notice->text().startsWith(QStringLiteral("These are sample issues: Jira is not connected")),
             qPrintable(notice->text()));
    QVERIFY(showsList(view));
    QCOMPARE(view.issueModel()->rowCount(), 10);
    QCOMPARE(find<QLabel>(&view, QStringLiteral("spaceCountLabel"))->text(), QStringLiteral("4 Spaces"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("issueSubtitleLabel"))->text(),
             QStringLiteral("Assigned to you • Showing 6 Issues"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("issueTitleLabel"))->text(), QStringLiteral("All Spaces & Projects"));
    auto* sidebar = find<SidebarList>(&view, QStringLiteral("spaceList"));
    QList<qint64> counts;
    for (int row = 0; row < sidebar->model()->rowCount(); ++row)
        counts << sidebar->model()->index(row, 0).data(SidebarListModel::CountRole).toLongLong();
    QCOMPARE(counts, (QList<qint64>{0, 6, 2, 2, 1, 1}));
    QVERIFY(view.filterChip(JiraIssueRules::AllFilter)->isChecked());
    QCOMPARE(view.filterChip(JiraIssueRules::StarredFilter)->text(), QStringLiteral("⭐️ Starred (0)"));

    // A reload keeps the place in the list; choosing a chip starts at the top.
    QScrollBar* bar = view.issueList()->verticalScrollBar();
    // A precondition: without a scroll range, keeping the place would pass whether or not it was
    // kept.
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    const int place = bar->value();
    // The same refresh notification that refreshShortcutReloads uses; the list page must come back
    // with the scroll position unchanged.
    NotificationCenter::instance().post(Notifications::RefreshActiveView);
    QTRY_VERIFY(showsList(view));
    QCOMPARE(bar->value(), place);
    QTest::mouseClick(view.filterChip(JiraIssueRules::InProgressFilter), Qt::LeftButton);
    QTRY_VERIFY(showsList(view));
    // By contrast, a new filter chip resets the scroll position to the top.
    QCOMPARE(bar->value(), 0);
}

void TestJiraView::cardButtonsStarInspectAndDeploy()
{
    disconnectJira();
    ShownView shown;
    JiraView& view = *shown.view;
    QTRY_VERIFY(showsList(view));

    clickAction(view, QStringLiteral("PAY-204"), IssueCardDelegate::DeployAction);
    // The Deploy button uses the plain hand-off even though this ShownView also supplied the git
    // one.
    QCOMPARE(shown.handOffs.size(), 1);
    QCOMPARE(shown.handOffs.first().kind, QStringLiteral("plain"));
    QCOMPARE(shown.handOffs.first().values,
             (QStringList{QStringLiteral("PAY-204"),
                          QStringLiteral("QR Norvik Payment webhook integration and verification")}));

    const int before = view.issueModel()->rowOfIssue(QStringLiteral("TBHS-340"));
    clickAction(view, QStringLiteral("TBHS-340"), IssueCardDelegate::StarAction);
    QVERIFY(view.state()->isStarred(QStringLiteral("TBHS-340")));
    // Starring moves the card up by exactly one row, so TBHS-340 was second in its section before.
    QCOMPARE(view.issueModel()->rowOfIssue(QStringLiteral("TBHS-340")), before - 1); // first in its section
    QCOMPARE(view.filterChip(JiraIssueRules::StarredFilter)->text(), QStringLiteral("⭐️ Starred (1)"));
    auto* sidebar = find<SidebarList>(&view, QStringLiteral("spaceList"));
    // Row 0 of the sidebar carries the starred count, which follows the single star.
    QCOMPARE(sidebar->model()->index(0, 0).data(SidebarListModel::CountRole).toLongLong(), 1);

    clickAction(view, QStringLiteral("INFRA-501"), IssueCardDelegate::InspectAction);
    QTRY_VERIFY(view.detailDialog() && view.detailDialog()->isVisible());
    QCOMPARE(view.detailDialog()->titleLabel()->text(), QStringLiteral("INFRA-501"));
    // Waits for three transitions to arrive. The note shows because, unconnected, these
    // transitions are samples; detailDialogTransitionsAndComment checks that it is hidden when
    // connected.
    QTRY_COMPARE(view.detailDialog()->transitionButtons().size(), 3);
    QCOMPARE(view.detailDialog()->transitionButtons().first()->text(), QStringLiteral("➔ In Progress"));
    QVERIFY(find<QLabel>(view.detailDialog(), QStringLiteral("sampleTransitionsNote"))->isVisible());
    // Opening the detail dialog hands nothing off: the count is still the single Deploy.
    QCOMPARE(shown.handOffs.size(), 1);
}

void TestJiraView::starSpringsCardsToTheirPlaces()
{
    disconnectJira();
    ShownView shown;
    JiraView& view = *shown.view;
    QTRY_VERIFY(showsList(view));

    // Row moves are keyed by identity strings, not by row numbers, so both cards are named by
    // identity.
    const QString starred = IssueListModel::issueIdentity(QStringLiteral("TBHS-340"));
    const int row = view.issueModel()->rowOfIssue(QStringLiteral("TBHS-340"));
    // The card just above TBHS-340, which the starred card jumps over and which therefore moves
    // down.
    const QString passed = view.issueModel()->index(row - 1).data(IssueListModel::IdentityRole).toString();
    clickAction(view, QStringLiteral("TBHS-340"), IssueCardDelegate::StarAction);

    QPointer<RowMoveAnimator> moves = view.issueList()->rowMoves();
    // A QPointer, so that the animator's deletion along with the view can be seen later.
    QVERIFY(moves && moves->isRunning());
    moves->setProgress(0);
    // At progress 0 the starred card starts below its new place (positive offset, moving up), and
    // the passed card starts above its own (negative offset).
    QVERIFY(moves->startOffset(starred).value_or(0) > 0);
    QVERIFY(moves->startOffset(passed).value_or(0) < 0);
    // A spring: past its place before it settles (about 0.2 s into half a second).
    const QModelIndex card = view.issueModel()->index(view.issueModel()->rowOfIssue(QStringLiteral("TBHS-340")));
    qreal peak = 0;
    // Samples 101 evenly spaced points from 0 to 1 and keeps the highest change progress. A spring
    // goes beyond 1 before settling, so the peak must land between 1.01 and 1.1.
    for (int step = 0; step <= 100; ++step) {
        moves->setProgress(step / 100.0);
        peak = std::max(peak, moves->changeProgress(card));
        // The offset stays defined for the whole run, so the card never jumps to its place early.
        QVERIFY(moves->offset(starred).has_value());
    }
    QVERIFY2(peak > 1.01 && peak < 1.1, qPrintable(QString::number(peak)));
    // At the end of the run the card rests exactly at its place.
    QCOMPARE(moves->offset(starred), std::optional<int>(0));

    // The screen goes while its cards move.
    moves->setProgress(0.3);
    // Destroying the view mid-animation must destroy the animator too, which the null QPointer
    // confirms.
    shown.view.reset();
    QVERIFY(!moves);
    // Gives any animation timer time to fire after the view is gone; the test passes only if
    // nothing crashes meanwhile.
    QTest::qWait(200);
}

void TestJiraView::deployBranchCallsExactlyOneHandOff_data()
{
    // Each row says whether the git callback exists and which single hand-off, with which
    // arguments, the branch deploy must produce.
    QTest::addColumn<bool>("withGit");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("values");
    const QString summary = QStringLiteral("Adjust overtime calculation API for payroll integration");
    // With git, the repository and ref come from the branch that the emulated Bitbucket matched to
    // the issue key.
    QTest::newRow("with the git hand-off")
        << true << QStringLiteral("git")
        << QStringList{QStringLiteral("TBHS-340"), summary, QStringLiteral("q7lab/tavrobank-api-hr-app"),
                       QStringLiteral("feature/TBHS-340-login")};
    // Without git, the same click falls back to the plain hand-off with only key and summary.
    QTest::newRow("without it") << false << QStringLiteral("plain") << QStringList{QStringLiteral("TBHS-340"), summary};
}

void TestJiraView::deployBranchCallsExactlyOneHandOff()
{
    QFETCH(bool, withGit);
    QFETCH(QString, kind);
    QFETCH(QStringList, values);
    disconnectJira(); // the samples, matched against the emulated Bitbucket
    ShownView shown(withGit);
    JiraView& view = *shown.view;
    QTRY_VERIFY(showsList(view));
    // The card in view asks for its branch; the band and its button appear when it is found.
    QTRY_VERIFY(!actionRect(view, QStringLiteral("TBHS-340"), IssueCardDelegate::DeployBranchAction).isEmpty());
    const int row = view.issueModel()->rowOfIssue(QStringLiteral("TBHS-340"));
    // The model exposes the matched branch, which is the ref the git hand-off receives.
    QCOMPARE(view.issueModel()->index(row).data(IssueListModel::MatchedRefRole).toString(),
             QStringLiteral("feature/TBHS-340-login"));
    clickAction(view, QStringLiteral("TBHS-340"), IssueCardDelegate::DeployBranchAction);
    // Exactly one entry: the click must not call both callbacks.
    QCOMPARE(shown.handOffs.size(), 1);
    QCOMPARE(shown.handOffs.first().kind, kind);
    QCOMPARE(shown.handOffs.first().values, values);
}

void TestJiraView::webOpensOnlyWebAddresses_data()
{
    // Each row pairs a Jira base address with the address expected to open; only the web scheme
    // row opens anything.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("opened"); // empty: nothing
    // The expected address is the base followed by a browse path and the issue key.
    QTest::newRow("https") << QStringLiteral("https://acme.atlassian.net")
                           << QStringLiteral("https://acme.atlassian.net/browse/PAY-204");
    // Non-web schemes and a missing base open nothing; the view shows the action notice instead.
    QTest::newRow("ftp") << QStringLiteral("ftp://acme.example") << QString();
    QTest::newRow("file") << QStringLiteral("file:///home") << QString();
    QTest::newRow("none") << QString() << QString();
}

void TestJiraView::webOpensOnlyWebAddresses()
{
    QFETCH(QString, base);
    QFETCH(QString, opened);
    disconnectJira();
    disconnectBitbucket();
    SettingsStore::shared().setJiraBaseUrl(base);
    UrlCatcher& catcher = m_urls;
    catcher.opened.clear();
    // Handlers go on the non-web schemes as well, so any wrong attempt is caught and counted
    // rather than passed to the real desktop.
    for (const char* scheme : {"http", "https", "ftp", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    ShownView shown;
    JiraView& view = *shown.view;
    QTRY_VERIFY(showsList(view));
    clickAction(view, QStringLiteral("PAY-204"), IssueCardDelegate::WebAction);
    auto* notice = find<InlineNotice>(&view, QStringLiteral("issueActionNotice"));
    // An empty expected address means nothing was opened and the notice explains why; otherwise
    // exactly that one address opened and no notice shows.
    if (opened.isEmpty()) {
        QVERIFY(catcher.opened.isEmpty());
        QVERIFY(notice->isVisible());
    } else {
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(opened)});
        QVERIFY(!notice->isVisible());
    }
}

// Connected to the sandbox Jira here, since the test does not disconnect it; the 6 rows are 2
// section headers plus 4 issues.
void TestJiraView::typingChipsAndSidebarFilter()
{
    ShownView shown;
    JiraView& view = *shown.view;
    QTRY_VERIFY(showsList(view));
    QCOMPARE(view.issueModel()->rowCount(), 2 + 4); // TBHS and VESTRIL sections

    auto* search = find<SearchField>(&view, QStringLiteral("issueSearchField"));
    QTest::keyClicks(search, QStringLiteral("candidate"));
    // Searching narrows to one issue under its header, so TBHS-341 sits in row 1 and the subtitle
    // counts 1.
    QCOMPARE(view.issueModel()->rowCount(), 2);
    QCOMPARE(view.issueModel()->rowAt(1).issue.key, QStringLiteral("TBHS-341"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("issueSubtitleLabel"))->text(),
             QStringLiteral("Assigned to you • Showing 1 Issues"));
    // The search field's clear action restores every row at once.
    search->clearAction()->trigger();
    QCOMPARE(view.issueModel()->rowCount(), 6);

    // A chip asks Jira for its issues; the others are unchecked.
    QTest::mouseClick(view.filterChip(JiraIssueRules::BugsFilter), Qt::LeftButton);
    QCOMPARE(view.state()->selectedFilterType(), JiraIssueRules::BugsFilter);
    QTRY_VERIFY(showsList(view));
    // The chip's reload leaves 2 rows: one header and one bug.
    QCOMPARE(view.issueModel()->rowCount(), 2);
    QVERIFY(view.filterChip(JiraIssueRules::BugsFilter)->isChecked());
    QVERIFY(!view.filterChip(JiraIssueRules::AllFilter)->isChecked());
    // Pressing the chosen chip again keeps it chosen.
    QTest::mouseClick(view.filterChip(JiraIssueRules::BugsFilter), Qt::LeftButton);
    QVERIFY(view.filterChip(JiraIssueRules::BugsFilter)->isChecked());
    // Lets any load started by the second click end before the sidebar steps.
    QTRY_VERIFY(!view.state()->isLoading());

    // A space search narrows the sidebar, not the "ALL" sections.
    auto* sidebar = find<SidebarList>(&view, QStringLiteral("spaceList"));
    QTest::keyClicks(find<SearchField>(&view, QStringLiteral("spaceSearchField")), QStringLiteral("vestril"));
    QCOMPARE(sidebar->model()->rowCount(), 3); // the two fixed entries and VESTRIL
    // The issue list keeps its rows while only the sidebar narrows.
    QCOMPARE(view.issueModel()->rowCount(), 2);
    QTest::mouseClick(view.filterChip(JiraIssueRules::AllFilter), Qt::LeftButton);
    QTRY_VERIFY(!view.state()->isLoading());
    // Sidebar entries are painted, so the click goes to the viewport at the entry's rectangle.
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->entryRect(QStringLiteral("VESTRIL")).center());
    QCOMPARE(view.state()->selectedSpace(), QStringLiteral("VESTRIL"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("issueTitleLabel"))->text(), QStringLiteral("Vestril Norvik"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("issueTitleKeyLabel"))->text(), QStringLiteral("[VESTRIL]"));
    QTRY_VERIFY(showsList(view));
    QCOMPARE(view.issueModel()->rowCount(), 1); // no section headers outside "ALL"

    // The issue search field still holds its object from before; "zzz" matches nothing, so the
    // status view shows the empty state with a message naming the space.
    QTest::keyClicks(search, QStringLiteral("zzz"));
    auto* status = find<ListStatusView>(&view, QStringLiteral("issueStatus"));
    QVERIFY(status->isVisible());
    QCOMPARE(status->mode(), ListStatusView::Mode::Empty);
    QCOMPARE(status->title(), QStringLiteral("No Jira issues found in this space matching current filter."));
}

void TestJiraView::cappedListSaysSoAndLoadMoreAppends()
{
    // The scale dataset holds more issues than one page, so the first load is capped at 50.
    m_fixture.sandbox().loadScaleDataset();
    ShownView shown;
    JiraView& view = *shown.view;
    QTRY_VERIFY(showsList(view));
    // The total may arrive after the rows, so the test waits until it is known before building the
    // expected texts.
    QTRY_VERIFY(view.state()->shownCount().total.has_value());
    const QString total = QString::number(*view.state()->shownCount().total);
    auto* sidebar = find<SidebarList>(&view, QStringLiteral("spaceList"));
    // Reads a sidebar row's count by its value. A value with no row gives an invalid index, and so
    // an invalid variant, just as a row with no count does.
    const auto countOf = [sidebar](const QString& value) {
        return sidebar->model()->index(sidebar->sidebarModel()->rowOf(value), 0).data(SidebarListModel::CountRole);
    };
    auto* subtitle = find<QLabel>(&view, QStringLiteral("issueSubtitleLabel"));
    // A capped count is shown as text, "50 of" the total, not as a number.
    QTRY_COMPARE(countOf(JiraState::AllSpaces).toString(), QStringLiteral("50 of ") + total);
    QCOMPARE(subtitle->text(), QStringLiteral("Assigned to you • Showing 50 of ") + total + QStringLiteral(" Issues"));
    // SCJ shows no count while the list is capped.
    QVERIFY(!countOf(QStringLiteral("SCJ")).isValid());

    auto* loadMore = find<QPushButton>(&view, QStringLiteral("issueLoadMoreButton"));
    QVERIFY(loadMore->isVisible());
    QCOMPARE(loadMore->text(), QStringLiteral("Load more"));
    const int rowsBefore = view.issueModel()->rowCount();
    QTest::mouseClick(loadMore, Qt::LeftButton);
    // Load more appends a second page of 50 rather than replacing the first, so 100 issues are
    // held.
    QTRY_COMPARE(view.state()->issues().size(), 100);
    QTRY_VERIFY(view.issueModel()->rowCount() > rowsBefore);
    QCOMPARE(countOf(JiraState::AllSpaces).toString(), QStringLiteral("100 of ") + total);
    QCOMPARE(subtitle->text(), QStringLiteral("Assigned to you • Showing 100 of ") + total + QStringLiteral(" Issues"));

    // A space that fits one page shows its count and no "Load more".
    sidebar->entryChosen(QStringLiteral("SCC"));
    QTRY_VERIFY(!view.state()->isLoading() && showsList(view));
    // All 25 issues fit one page, so the count is plain and the Load more button hides.
    QCOMPARE(countOf(QStringLiteral("SCC")).toString(), QStringLiteral("25"));
    QCOMPARE(subtitle->text(), QStringLiteral("Assigned to you • Showing 25 Issues"));
    QVERIFY(!loadMore->isVisible());
}

void TestJiraView::spacesSidebarEndsWithLoadMore()
{
    m_fixture.sandbox().loadScaleDataset();
    SandboxFault firstPage;
    firstPage.kind = SandboxFault::Kind::Body;
    firstPage.status = 200;
    firstPage.times = 1;
    // The first space page claims more spaces than it carries and is not the last page, so the
    // sidebar must offer Load more. times = 1 limits the fault to that first request; later pages
    // come from the dataset.
    firstPage.body = QByteArrayLiteral(
        R"({"startAt":0,"maxResults":100,"total":16,"isLast":false,"values":[{"id":"1","key":"ONE","name":"One"}]})");
    m_fixture.sandbox().setFault(QStringLiteral("/project/search$"), firstPage);
    ShownView shown;
    JiraView& view = *shown.view;
    QTRY_VERIFY(!view.state()->isLoading());
    auto* label = find<QLabel>(&view, QStringLiteral("spaceCountLabel"));
    // The label counts loaded spaces against the claimed total.
    QCOMPARE(label->text(), QStringLiteral("1 of 16 Spaces"));
    auto* sidebar = find<SidebarList>(&view, QStringLiteral("spaceList"));
    const QModelIndex last = sidebar->model()->index(sidebar->model()->rowCount() - 1, 0);
    QCOMPARE(last.data().toString(), QStringLiteral("Load more"));
    // The Load more row is not a space, so it carries no count.
    QVERIFY(!last.data(SidebarListModel::CountRole).isValid());
    const QString chosenBefore = view.state()->selectedSpace();

    // Choosing the Load more row's value fetches more spaces instead of selecting it.
    sidebar->entryChosen(last.data(SidebarListModel::ValueRole).toString());
    QTRY_COMPARE(view.state()->spaces().size(), 15);
    QCOMPARE(view.state()->selectedSpace(), chosenBefore); // not a space to choose
    // Once every space is in, the label drops its "of" part and the sidebar no longer ends with
    // Load more.
    QTRY_COMPARE(label->text(), QStringLiteral("15 Spaces"));
    const QModelIndex end = sidebar->model()->index(sidebar->model()->rowCount() - 1, 0);
    QVERIFY(end.data().toString() != QStringLiteral("Load more"));
}

void TestJiraView::failureShowsWhyAndRetryLoads()
{
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Status;
    fault.status = 401;
    // Every request whose path contains /jira/ answers 401, so the very first load fails.
    m_fixture.sandbox().setFault(QStringLiteral("/jira/"), fault);
    ShownView shown;
    JiraView& view = *shown.view;
    auto* status = find<ListStatusView>(&view, QStringLiteral("issueStatus"));
    QTRY_COMPARE(status->mode(), ListStatusView::Mode::Failure);
    QVERIFY(status->isVisible());
    QCOMPARE(status->title(), QStringLiteral("Could not load the Jira issues"));
    QVERIFY2(status->detail().startsWith(QStringLiteral("HTTP 401 Unauthorized — check the Jira e-mail")),
             qPrintable(status->detail()));
    // The failure goes to the status view; the sample notice for an unconnected Jira stays hidden.
    QVERIFY(!find<InlineNotice>(&view, QStringLiteral("issueNotice"))->isVisible());
    QCOMPARE(view.issueModel()->rowCount(), 0);
    // Nothing loaded is not "0": the sidebar and the subtitle show no number.
    auto* sidebar = find<SidebarList>(&view, QStringLiteral("spaceList"));
    const int allRow = sidebar->sidebarModel()->rowOf(JiraState::AllSpaces);
    QVERIFY(allRow >= 0);
    QVERIFY(!sidebar->model()->index(allRow, 0).data(SidebarListModel::CountRole).isValid());
    QCOMPARE(find<QLabel>(&view, QStringLiteral("issueSubtitleLabel"))->text(), QStringLiteral("Assigned to you"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("spaceCountLabel"))->text(), QString());

    // With the faults gone, retry performs a full load of the 4 issues.
    m_fixture.sandbox().clearFaults();
    QTest::mouseClick(status->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(showsList(view));
    QCOMPARE(view.state()->issues().size(), 4);

    // A later failure keeps the issues loaded before, and says so.
    SandboxFault unavailable;
    unavailable.kind = SandboxFault::Kind::Status;
    unavailable.status = 503;
    // Only the issue search now answers 503, so the chip's reload fails while the earlier issues
    // stay.
    m_fixture.sandbox().setFault(QStringLiteral("/search/jql$"), unavailable);
    QTest::mouseClick(view.filterChip(JiraIssueRules::BugsFilter), Qt::LeftButton);
    QTRY_VERIFY(!view.state()->isLoading());
    QVERIFY(showsList(view));
    QCOMPARE(view.issueModel()->rowCount(), 2);
    auto* notice = find<InlineNotice>(&view, QStringLiteral("issueNotice"));
    // The kept list is marked by an error notice that quotes the HTTP status.
    QVERIFY(notice->isVisible() && notice->isError());
    QVERIFY2(notice->text().contains(QStringLiteral("HTTP 503")), qPrintable(notice->text()));
}

void TestJiraView::refreshShortcutReloads()
{
    ShownView shown;
    JiraView& view = *shown.view;
    QTRY_VERIFY(!view.state()->isLoading());
    // Counts the issue searches the sandbox has received so far, which tells each refresh apart.
    const auto searches = [&] {
        return m_fixture.sandbox().requestsMatching(QStringLiteral("/search/jql$")).size();
    };
    QCOMPARE(searches(), 1);
    NotificationCenter::instance().post(Notifications::RefreshActiveView);
    // Posting the notification starts loading at once, so a plain QVERIFY is enough here.
    QVERIFY(view.state()->isLoading());
    QTRY_VERIFY(!view.state()->isLoading());
    QCOMPARE(searches(), 2);
    QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("refreshButton")), Qt::LeftButton);
    // The refresh button causes a third search, just like the notification did.
    QTRY_COMPARE(searches(), 3);
}

void TestJiraView::quickTransitionButtonMovesTheIssue()
{
    ShownView shown;
    JiraView& view = *shown.view;
    QTRY_VERIFY(showsList(view));
    // TBHS-341 is "To Do": all three buttons, "➔ Start Progress" first.
    QVERIFY(!actionRect(view, QStringLiteral("TBHS-341"), IssueCardDelegate::quickAction(2)).isEmpty());
    clickAction(view, QStringLiteral("TBHS-341"), IssueCardDelegate::quickAction(0));
    // The issue is marked as updating as soon as the click lands and stays so until Jira answers.
    QVERIFY(view.state()->isUpdating(QStringLiteral("TBHS-341")));
    QTRY_COMPARE(view.state()->issue(QStringLiteral("TBHS-341"))->status, QStringLiteral("In Progress"));
    QTRY_VERIFY(!view.state()->isUpdating(QStringLiteral("TBHS-341")));
    // The emulated Jira holds the new status too, not only the view's state.
    QCOMPARE(m_fixture.sandbox().jiraIssueStatus(QStringLiteral("TBHS-341")), QStringLiteral("In Progress"));
    // In progress now: "➔ Ready for Test" and "➔ Done" remain.
    QVERIFY(actionRect(view, QStringLiteral("TBHS-341"), IssueCardDelegate::quickAction(2)).isEmpty());

    // "➔ Ready for Test" finds no such transition in the emulated workflow: said, nothing moved.
    clickAction(view, QStringLiteral("TBHS-341"), IssueCardDelegate::quickAction(0));
    auto* notice = find<InlineNotice>(&view, QStringLiteral("issueActionNotice"));
    QTRY_VERIFY(notice->isVisible());
    QVERIFY2(notice->text().contains(QStringLiteral("Ready for Test")), qPrintable(notice->text()));
    QCOMPARE(m_fixture.sandbox().jiraIssueStatus(QStringLiteral("TBHS-341")), QStringLiteral("In Progress"));
}

void TestJiraView::detailDialogTransitionsAndComment()
{
    ShownView shown;
    JiraView& view = *shown.view;
    QTRY_VERIFY(showsList(view));
    clickAction(view, QStringLiteral("TBHS-341"), IssueCardDelegate::InspectAction);
    QTRY_VERIFY(view.detailDialog());
    IssueDetailDialog* dialog = view.detailDialog();
    QTRY_COMPARE(dialog->transitionButtons().size(), 3);
    QCOMPARE(dialog->transitionButtons().at(0)->text(), QStringLiteral("➔ Start Progress"));
    // Connected to Jira, the transitions are real, so the sample note stays hidden.
    QVERIFY(!find<QLabel>(dialog, QStringLiteral("sampleTransitionsNote"))->isVisible());

    // A comment: the button follows the field, the dialog closes once Jira has it.
    auto* post = find<QPushButton>(dialog, QStringLiteral("postCommentButton"));
    // The post button stays disabled while the comment field is empty.
    QVERIFY(!post->isEnabled());
    QTest::keyClicks(find<QLineEdit>(dialog, QStringLiteral("commentField")), QStringLiteral("Deployed to UAT"));
    QVERIFY(post->isEnabled());
    QTest::mouseClick(post, Qt::LeftButton);
    // detailDialog() returns null once the dialog is gone, which is why the check waits for the
    // pointer itself.
    QTRY_VERIFY(!view.detailDialog());
    QCOMPARE(m_fixture.sandbox().jiraComments(QStringLiteral("TBHS-341")).size(), 1);

    // A transition: the list is reloaded and the dialog closes.
    clickAction(view, QStringLiteral("TBHS-341"), IssueCardDelegate::InspectAction);
    QTRY_VERIFY(view.detailDialog());
    dialog = view.detailDialog();
    // A reopened dialog starts with an empty comment field; the posted text does not carry over.
    QVERIFY(find<QLineEdit>(dialog, QStringLiteral("commentField"))->text().isEmpty());
    QTRY_COMPARE(dialog->transitionButtons().size(), 3);
    QTest::mouseClick(dialog->transitionButtons().at(2), Qt::LeftButton); // Done
    QTRY_VERIFY(!view.detailDialog());
    QTRY_COMPARE(view.state()->issue(QStringLiteral("TBHS-341"))->status, QStringLiteral("Done"));

    // With no transition offered the dialog says so.
    SandboxFault none;
    none.kind = SandboxFault::Kind::Body;
    none.status = 200;
    none.body = R"({"transitions":[]})";
    // Every transitions request now answers with an empty list.
    m_fixture.sandbox().setFault(QStringLiteral("/transitions$"), none);
    clickAction(view, QStringLiteral("TBHS-340"), IssueCardDelegate::InspectAction);
    QTRY_VERIFY(view.detailDialog());
    QTRY_VERIFY(find<QLabel>(view.detailDialog(), QStringLiteral("noTransitionsLabel"))->isVisible());
    QVERIFY(view.detailDialog()->transitionButtons().isEmpty());
    QTest::mouseClick(find<QPushButton>(view.detailDialog(), QStringLiteral("issueDetailCloseButton")), Qt::LeftButton);
    QTRY_VERIFY(!view.detailDialog());
    // Closing the dialog also closes the detail state behind it.
    QVERIFY(!view.state()->detail()->isOpen());
}

// An issue Jira sends without a priority (null or left out) shows "—" where the priority goes,
// never one Jira did not set.
void TestJiraView::issueWithoutPriorityShowsADash()
{
    // The fault replaces the answer to POST searches with three issues whose priority is null,
    // missing or set.
    SandboxFault answer;
    answer.kind = SandboxFault::Kind::Body;
    answer.status = 200;
    answer.method = "POST";
    answer.body = R"({"isLast":true,"issues":[
        {"id":"9001","key":"TBHS-901","fields":{"summary":"Priority null","priority":null,
         "status":{"name":"To Do","statusCategory":{"key":"new"}},"issuetype":{"name":"Task"}}},
        {"id":"9002","key":"TBHS-902","fields":{"summary":"Priority left out",
         "status":{"name":"To Do","statusCategory":{"key":"new"}},"issuetype":{"name":"Task"}}},
        {"id":"9003","key":"TBHS-903","fields":{"summary":"Priority set","priority":{"name":"High"},
         "status":{"name":"To Do","statusCategory":{"key":"new"}},"issuetype":{"name":"Task"}}}]})";
    m_fixture.sandbox().setFault(QStringLiteral("/search/jql$"), answer);
    ShownView shown;
    JiraView& view = *shown.view;
    // The painted-text checks below need the view on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(!view.state()->isLoading());
    QTRY_VERIFY(view.issueModel()->rowOfIssue(QStringLiteral("TBHS-903")) >= 0);
    for (const char* key : {"TBHS-901", "TBHS-902"}) {
        const QString issueKey = QString::fromLatin1(key);
        // Both a null and a missing priority leave the state's priority empty.
        QCOMPARE(view.state()->issue(issueKey)->priority, QString());
        const QStringList texts = PaintedText::paintedTexts(
            view.issueList(), view.issueModel()->index(view.issueModel()->rowOfIssue(issueKey)));
        QVERIFY2(texts.contains(issueKey), qPrintable(texts.join(QLatin1Char('|'))));
        // The card paints a dash and never a default such as "Medium".
        QVERIFY2(texts.contains(QStringLiteral("—")) && !texts.contains(QStringLiteral("Medium")),
                 qPrintable(texts.join(QLatin1Char('|'))));
    }
    const QStringList set = PaintedText::paintedTexts(
        view.issueList(), view.issueModel()->index(view.issueModel()->rowOfIssue(QStringLiteral("TBHS-903"))));
    // A set priority is painted as it is, with no dash.
    QVERIFY2(set.contains(QStringLiteral("High")) && !set.contains(QStringLiteral("—")),
             qPrintable(set.join(QLatin1Char('|'))));
}

void TestJiraView::droppedScreenMidWorkNeverCrashes()
{
    SandboxFault slow;
    // 300 ms of latency on every Jira and Bitbucket request keeps the requests started below in
    // flight when the view is deleted.
    slow.latencyMs = 300;
    m_fixture.sandbox().setFault(QStringLiteral("/(jira|bitbucket)/"), slow);
    // A weak_ptr watches the state without keeping it alive.
    std::weak_ptr<JiraState> watch;
    {
        auto* view = new JiraView([](const QString&, const QString&) {});
        view->show();
        watch = view->state();
        QTRY_VERIFY(!view->state()->isLoading());
        // Starts a quick transition, opens the transition list and refreshes, so several requests
        // are pending together.
        view->state()->quickTransition(QStringLiteral("TBHS-341"),
                                       JiraIssueRules::quickTransitionsFor(QStringLiteral("To Do")).first());
        view->state()->openTransitions(*view->state()->issue(QStringLiteral("TBHS-340")));
        QTRY_VERIFY(view->detailDialog());
        view->state()->refresh();
        // The view is deleted while all of that work is still pending.
        delete view;
    }
    // The state outlives its view while its requests run, then must be released within 15 s.
    QVERIFY(!watch.expired());
    QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 15000);
}

// Each way of running a card's action (its button, its key, its entry in the row menu) does the
// same; the menu lists every action of the card with its key.
void TestJiraView::keysAndRowMenuDoWhatTheButtonsDo_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<QString>("effect");
    // Each effect string has the same form as the strings the test builds from the dialog, the
    // hand-offs and the starred keys.
    QTest::newRow("Return inspects") << QStringLiteral("INFRA-501") << IssueCardDelegate::InspectAction
                                     << QKeySequence(Qt::Key_Return) << QStringLiteral("detail INFRA-501");
    QTest::newRow("Ctrl+D deploys") << QStringLiteral("PAY-204") << IssueCardDelegate::DeployAction
                                    << QKeySequence(Qt::CTRL | Qt::Key_D) << QStringLiteral("plain PAY-204");
    QTest::newRow("S stars") << QStringLiteral("TBHS-340") << IssueCardDelegate::StarAction << QKeySequence(Qt::Key_S)
                             << QStringLiteral("starred TBHS-340");
}

void TestJiraView::keysAndRowMenuDoWhatTheButtonsDo()
{
    QFETCH(QString, key);
    QFETCH(QString, action);
    QFETCH(QKeySequence, shortcut);
    QFETCH(QString, effect);
    disconnectJira();
    // Each way runs on a fresh view. The starred keys are cleared every round, so a star from one
    // round cannot show in the next.
    for (const RowKeys::Via via : {RowKeys::Via::Click, RowKeys::Via::Key, RowKeys::Via::Menu}) {
        Preferences().setStarredJiraKeys({});
        ShownView shown;
        JiraView& view = *shown.view;
        QTRY_VERIFY(showsList(view));
        const QModelIndex index = view.issueModel()->index(view.issueModel()->rowOfIssue(key));

        // Runs the action by click, by key or through the row menu, depending on via.
        RowKeys::run(view.issueList(), index, action, shortcut, via);
        QStringList done;
        // Collects every visible effect: an open dialog, each hand-off and each starred key.
        if (view.detailDialog() && view.detailDialog()->isVisible())
            done << QStringLiteral("detail ") + view.detailDialog()->titleLabel()->text();
        for (const HandOff& handOff : std::as_const(shown.handOffs))
            done << handOff.kind + QLatin1Char(' ') + handOff.values.value(0);
        for (const QString& starred : view.state()->starredIssueKeys())
            done << QStringLiteral("starred ") + starred;
        // The joined string must equal the single expected effect, so any extra side effect fails.
        QCOMPARE(done.join(QLatin1Char(',')), effect);

        // The menu layout is checked once per data row, during the click round.
        if (via == RowKeys::Via::Click) {
            // The menu names every button of the card: its quick transitions are keys 1 to 3.
            const QModelIndex card = view.issueModel()->index(view.issueModel()->rowOfIssue(key));
            const QStringList entries = RowKeys::menuEntries(view.issueList(), card);
            const QList<JiraIssueRules::QuickTransition> quick =
                JiraIssueRules::quickTransitionsFor(card.data(IssueListModel::StatusRole).toString());
            // Four fixed entries plus one for each quick transition of the card's status.
            QCOMPARE(entries.size(), 4 + quick.size());
            // The star entry's label follows the card's current starred state, which the "S stars"
            // row has just changed.
            QCOMPARE(entries.first(), card.data(IssueListModel::StarredRole).toBool()
                                          ? QStringLiteral("star=Unstar issue\tS")
                                          : QStringLiteral("star=Star issue\tS"));
            QCOMPARE(entries.at(1), QStringLiteral("web=Open in web browser\tW"));
            // Each quick transition entry names its action, reads "Transition:" and ends with its
            // key, 1 to 3 in order.
            for (int i = 0; i < quick.size(); ++i)
                QVERIFY2(
                    entries.at(2 + i).startsWith(IssueCardDelegate::quickAction(i) + QStringLiteral("=Transition: ")) &&
                        entries.at(2 + i).endsWith(QLatin1Char('\t') + QString::number(i + 1)),
                    qPrintable(entries.at(2 + i)));
            // The last two entries are inspect and deploy, with their keys.
            QCOMPARE(entries.mid(2 + quick.size()),
                     (QStringList{QStringLiteral("inspect=Inspect / Transitions\tReturn"),
                                  QStringLiteral("deploy=Deploy from the Workflow tab\tCtrl+D")}));
        }
    }
}

BROWSER_TEST_MAIN(TestJiraView, QApplication)
#include "tst_jiraview.moc"
