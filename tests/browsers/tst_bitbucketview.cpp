/*
 * Drives BitbucketView through its widgets the way the operator would: object names find the
 * labels, fields and buttons, and clicks land on painted card buttons through the delegates'
 * actionRect(). The view gets a hand-off callback that each test records as HandOff entries or
 * text. Tests pass in a state made by BitbucketState::create() and fill it with the samples, or
 * let the view make its own state, which loads from the SandboxFixture service. They cover
 * labelling and counts, starring with its row animation, the slug line, both searches, failures
 * with Retry, refreshing, the inspector's tabs and paging, repositories without a main branch,
 * lifetime during loads, and the keyboard and row-menu paths from RowKeys that mirror the buttons.
 */
#include "../connectors/SandboxFixture.h"
#include "BrowserTestMain.h"
#include "PaintedText.h"
#include "RowKeys.h"

#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/BitbucketView.h"
#include "browsers/bitbucket/RepoCardDelegate.h"
#include "browsers/bitbucket/RepoDetailDelegate.h"
#include "browsers/bitbucket/RepoInspectorDialog.h"
#include "browsers/bitbucket/RepoInspectorState.h"
#include "browsers/bitbucket/RepoListModel.h"
#include "store/Preferences.h"
#include "ui/InlineNotice.h"
#include "ui/ListStatusView.h"
#include "ui/NotificationCenter.h"
#include "ui/RowMoveAnimator.h"
#include "ui/SearchField.h"
#include "ui/SegmentedControl.h"
#include "ui/SidebarList.h"
#include "ui/SidebarListModel.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// One call of the view's hand-off callback. Both parts are optional, just as the callback receives
// them.
struct HandOff
{
    std::optional<QString> repoSlug;
    std::optional<QString> gitRef;
};

// Logs the name of a missing widget before the test uses the null pointer, so the failure shows
// which lookup failed.
template <typename T> T* find(QWidget* root, const QString& name)
{
    T* widget = root->findChild<T*>(name);
    if (!widget)
        qWarning("missing widget %s", qPrintable(name));
    return widget;
}

// The noCredentials result that makes presentRepositories() show the sample repositories.
Result<QList<BitbucketRepo>> notConnected()
{
    Result<QList<BitbucketRepo>> result;
    result.error = ServiceError::noCredentials();
    return result;
}

// Clicks a painted button of a card.
void clickAction(BitbucketView& view, const QString& slug, const QString& action)
{
    // rowOfRepo() gives a negative row for an unknown slug, so the check stops the test before a
    // click goes to a wrong place.
    const int row = view.repoModel()->rowOfRepo(slug);
    QVERIFY2(row >= 0, qPrintable(slug));
    const QModelIndex index = view.repoModel()->index(row);
    // Scrolls first so that the button's rect lies inside the viewport when it is clicked.
    view.repoList()->scrollTo(index);
    const QRect rect = view.repoDelegate()->actionRect(index, action);
    QVERIFY(!rect.isEmpty());
    QTest::mouseClick(view.repoList()->viewport(), Qt::LeftButton, {}, rect.center());
}

bool showsList(BitbucketView& view)
{
    // The list sits in a page of a stacked widget two parents up. This is true when that page is
    // the current one and not the status view.
    auto* content = view.repoList()->parentWidget()->parentWidget();
    return qobject_cast<QStackedWidget*>(content)->currentWidget() == view.repoList()->parentWidget();
}

} // namespace

class TestBitbucketView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareTestEnvironment();
        // The theme is applied once for the whole run; the selection-ring check compares pixels
        // with ThemeColors::selection().
        Theme::apply(*qApp);
    }
    void init()
    {
        failOnUnexpectedWarnings();
        // Stars persist in Preferences, so each test starts with none.
        Preferences().setStarredBitbucketRepos({});
        m_fixture.setUp();
    }
    void cleanup() { m_fixture.tearDown(); }

    void samplesAreLabelledAndListed();
    void cardButtonsStarInspectAndDeploy();
    void starEasesCardsToTheirPlaces();
    void slugLine_data();
    void slugLine();
    void typingAndSidebarFilterAtOnce();
    void failureShowsWhyAndRetryLoads();
    void refreshShortcutReloads();
    void inspectorTabsAndHandOff();
    void repositoryWithoutMainBranch();
    void inspectorFailedTabAndLoadMore();
    void droppedScreenMidLoadNeverCrashes();
    void keysAndRowMenuDoWhatTheButtonsDo_data();
    void keysAndRowMenuDoWhatTheButtonsDo();
    void keyboardWalksTheCardsAndComesBackFromTheInspector();

private:
    SandboxFixture m_fixture;
};

void TestBitbucketView::samplesAreLabelledAndListed()
{
    // With no user name Bitbucket counts as not configured, so the view's own load shows the
    // samples.
    SettingsStore::shared().setBitbucketUsername(QString());
    BitbucketView view([](const auto&, const auto&) {});
    view.resize(1100, 700);
    view.show();
    QTRY_VERIFY(!view.state()->isLoading());
    auto* notice = find<InlineNotice>(&view, QStringLiteral("repoNotice"));
    QVERIFY(notice->isVisible());
    QVERIFY2(notice->text().startsWith(QStringLiteral("These are sample repositories")), qPrintable(notice->text()));
    QVERIFY(notice->text().contains(QStringLiteral("Settings & Status")));
    QVERIFY(showsList(view));
    // 11 rows: four section headers and the seven sample repositories.
    QCOMPARE(view.repoModel()->rowCount(), 11);
    QCOMPARE(find<QLabel>(&view, QStringLiteral("projectCountLabel"))->text(), QStringLiteral("4 Projects"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("repoSubtitleLabel"))->text(),
             QStringLiteral("Bitbucket Workspace: q7lab • 7 Repositories Available"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("repoTitleLabel"))->text(), QStringLiteral("All Projects"));
}

void TestBitbucketView::cardButtonsStarInspectAndDeploy()
{
    QList<HandOff> handOffs;
    auto state = BitbucketState::create();
    // The view shares this state, so presentRepositories() below fills the view without any
    // network load.
    BitbucketView view(state, [&](const auto& slug, const auto& ref) { handOffs.append({slug, ref}); });
    view.resize(1100, 700);
    view.show();
    state->presentRepositories(notConnected());
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    clickAction(view, QStringLiteral("payment-gateway"), RepoCardDelegate::DeployAction);
    QCOMPARE(handOffs.size(), 1);
    QCOMPARE(handOffs.first().repoSlug, std::optional<QString>(QStringLiteral("payment-gateway")));
    // Deploy hands over the slug and the repository's default branch as the ref.
    QCOMPARE(handOffs.first().gitRef, std::optional<QString>(QStringLiteral("develop")));

    const int before = view.repoModel()->rowOfRepo(QStringLiteral("auth-sso-gateway"));
    clickAction(view, QStringLiteral("auth-sso-gateway"), RepoCardDelegate::StarAction);
    QVERIFY(state->isStarred(QStringLiteral("auth-sso-gateway")));
    QCOMPARE(Preferences().starredBitbucketRepos(), QSet<QString>{QStringLiteral("auth-sso-gateway")});
    // Starring moves the card up one row, to the head of its section.
    QCOMPARE(view.repoModel()->rowOfRepo(QStringLiteral("auth-sso-gateway")), before - 1); // first in its section
    auto* sidebar = find<SidebarList>(&view, QStringLiteral("projectList"));
    // The sidebar's first entry counts one repository after the single star.
    QCOMPARE(sidebar->model()->index(0, 0).data(SidebarListModel::CountRole).toLongLong(), 1);

    clickAction(view, QStringLiteral("norvik-labor-web"), RepoCardDelegate::InspectAction);
    QTRY_VERIFY(view.inspectorDialog() && view.inspectorDialog()->isVisible());
    QCOMPARE(view.inspectorDialog()->titleLabel()->text(), QStringLiteral("norvik-labor-web [NL]"));
    QCOMPARE(view.inspectorDialog()->subtitleLabel()->text(),
             QStringLiteral("q7lab/norvik-labor-web • Default: v1.0.2"));
    // Inspect opens the dialog and makes no hand-off.
    QCOMPARE(handOffs.size(), 1);
}

void TestBitbucketView::starEasesCardsToTheirPlaces()
{
    auto state = BitbucketState::create();
    // Made on the heap so that the test can delete the view while the cards are still moving.
    auto* view = new BitbucketView(state, [](const auto&, const auto&) {});
    view->resize(1100, 700);
    view->show();
    state->presentRepositories(notConnected());
    QVERIFY(QTest::qWaitForWindowExposed(view));

    // The identities are taken before the click. The card above is the one the starred card
    // passes, and row 0 is the first section header.
    const QString starred = RepoListModel::repoIdentity(QStringLiteral("auth-sso-gateway"));
    const int row = view->repoModel()->rowOfRepo(QStringLiteral("auth-sso-gateway"));
    const QString passed = view->repoModel()->index(row - 1).data(RepoListModel::IdentityRole).toString();
    const QString header = view->repoModel()->index(0).data(RepoListModel::IdentityRole).toString();
    clickAction(*view, QStringLiteral("auth-sso-gateway"), RepoCardDelegate::StarAction);

    QPointer<RowMoveAnimator> moves = view->repoList()->rowMoves();
    QVERIFY(moves && moves->isRunning());
    // At progress 0 each row sits at its start offset, measured from its new place: a positive
    // offset means drawn below its new place.
    moves->setProgress(0);
    QVERIFY(moves->startOffset(starred).value_or(0) > 0); // it rises within its section...
    QVERIFY(moves->startOffset(passed).value_or(0) < 0);  // ...past the card above it
    // The header does not move, so its offset is exactly 0, not missing.
    QCOMPARE(moves->startOffset(header), std::optional<int>(0));
    // An ease-in-out: half the way at half the time, never past the end.
    moves->setProgress(0.5);
    const QModelIndex card = view->repoModel()->index(view->repoModel()->rowOfRepo(QStringLiteral("auth-sso-gateway")));
    QVERIFY(std::abs(moves->changeProgress(card) - 0.5) < 0.01);
    // Painting halfway through the move must still give an image.
    QVERIFY(!view->repoList()->viewport()->grab().isNull());

    // The screen goes while its cards move.
    delete view;
    // Deleting the view takes the animator with it, and the QPointer turns null.
    QVERIFY(!moves);
    QVERIFY(state->isStarred(QStringLiteral("auth-sso-gateway")));
    // Lets any pending timers run after the view is gone; nothing should fire into it.
    QTest::qWait(200);
}

void TestBitbucketView::slugLine_data()
{
    // A full timestamp is cut to its date part, a bare date is kept, and an empty value drops the
    // Updated part with its separator.
    QTest::addColumn<QString>("updatedOn");
    QTest::addColumn<QString>("line");
    QTest::newRow("with a date") << QStringLiteral("2026-11-30T23:10:00.123456+00:00")
                                 << QStringLiteral("slug: q7lab/api • Updated: 2026-11-30");
    QTest::newRow("short date") << QStringLiteral("2026-10-28")
                                << QStringLiteral("slug: q7lab/api • Updated: 2026-10-28");
    QTest::newRow("without a date") << QString() << QStringLiteral("slug: q7lab/api");
}

void TestBitbucketView::slugLine()
{
    QFETCH(QString, updatedOn);
    QFETCH(QString, line);
    BitbucketRepo repo{QStringLiteral("api"), QStringLiteral("API"),  QStringLiteral("K"),
                       QStringLiteral("P"),   QStringLiteral("main"), updatedOn};
    QCOMPARE(RepoCardDelegate::slugLine(QStringLiteral("q7lab"), repo), line);
}

void TestBitbucketView::typingAndSidebarFilterAtOnce()
{
    auto state = BitbucketState::create();
    // An empty callback: no action in this test hands off.
    BitbucketView view(state, {});
    view.resize(1100, 700);
    view.show();
    state->presentRepositories(notConnected());

    auto* search = find<SearchField>(&view, QStringLiteral("repoSearchField"));
    QTest::keyClicks(search, QStringLiteral("infra"));
    QCOMPARE(state->repoSearchQuery(), QStringLiteral("infra"));
    // Two rows: the INFRA header and korvane-core-engine, found through the project key.
    QCOMPARE(view.repoModel()->rowCount(), 2);
    QCOMPARE(view.repoModel()->rowAt(1).repo.slug, QStringLiteral("korvane-core-engine"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("repoSubtitleLabel"))->text(),
             QStringLiteral("Bitbucket Workspace: q7lab • 1 Repositories Available"));
    QVERIFY(search->clearAction()->isVisible());
    search->clearAction()->trigger();
    QCOMPARE(state->repoSearchQuery(), QString());
    // Clearing the field empties the query and brings back all 11 rows.
    QCOMPARE(view.repoModel()->rowCount(), 11);

    auto* sidebar = find<SidebarList>(&view, QStringLiteral("projectList"));
    QTest::keyClicks(find<SearchField>(&view, QStringLiteral("projectSearchField")), QStringLiteral("pay"));
    QCOMPARE(sidebar->model()->rowCount(), 3); // the two fixed entries and PAY
    // The PAY header and its two cards.
    QCOMPARE(view.repoModel()->rowCount(), 3);
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->entryRect(QStringLiteral("PAY")).center());
    QCOMPARE(state->selectedProject(), QStringLiteral("PAY"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("repoTitleLabel"))->text(), QStringLiteral("Mobile Payment Services"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("repoTitleKeyLabel"))->text(), QStringLiteral("[PAY]"));

    // The field was cleared above, so the query is exactly "zzz". The empty-state title speaks of
    // this project because PAY is selected.
    QTest::keyClicks(search, QStringLiteral("zzz"));
    auto* status = find<ListStatusView>(&view, QStringLiteral("repoStatus"));
    QVERIFY(status->isVisible());
    QCOMPARE(status->mode(), ListStatusView::Mode::Empty);
    QCOMPARE(status->title(), QStringLiteral("No repositories found in this project."));
}

void TestBitbucketView::failureShowsWhyAndRetryLoads()
{
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Status;
    fault.status = 401;
    // The listing answers 401 until the faults are cleared.
    m_fixture.sandbox().setFault(QStringLiteral("/repositories/q7lab$"), fault);
    BitbucketView view([](const auto&, const auto&) {});
    view.resize(1100, 700);
    view.show();
    auto* status = find<ListStatusView>(&view, QStringLiteral("repoStatus"));
    QTRY_COMPARE(status->mode(), ListStatusView::Mode::Failure);
    QVERIFY(status->isVisible());
    QVERIFY2(status->detail().contains(QStringLiteral("check the Bitbucket user name and API token in Settings")),
             qPrintable(status->detail()));
    QVERIFY(status->detail().startsWith(QStringLiteral("HTTP 401")));
    // A failure shows in the status view and never as the samples' notice.
    QVERIFY(!find<InlineNotice>(&view, QStringLiteral("repoNotice"))->isVisible());
    QCOMPARE(view.repoModel()->rowCount(), 0);

    // The faults are cleared before Retry so that the new load succeeds and the list returns with
    // all seven repositories.
    m_fixture.sandbox().clearFaults();
    QVERIFY(status->retryButton()->isVisible());
    QTest::mouseClick(status->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(showsList(view));
    QCOMPARE(view.state()->repos().size(), 7);
}

void TestBitbucketView::refreshShortcutReloads()
{
    BitbucketView view([](const auto&, const auto&) {});
    view.show();
    QTRY_VERIFY(!view.state()->isLoading());
    const auto listed = [&] {
        // Counts the listing requests the sandbox has recorded: one per load.
        return m_fixture.sandbox().requestsMatching(QStringLiteral("/repositories/q7lab$")).size();
    };
    QCOMPARE(listed(), 1);
    NotificationCenter::instance().post(Notifications::RefreshActiveView);
    // The notification starts a load before returning, so the state is loading at once.
    QVERIFY(view.state()->isLoading());
    QTRY_VERIFY(!view.state()->isLoading());
    QCOMPARE(listed(), 2);
    QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("refreshButton")), Qt::LeftButton);
    // The refresh button starts a third load.
    QTRY_COMPARE(listed(), 3);
}

void TestBitbucketView::inspectorTabsAndHandOff()
{
    QList<HandOff> handOffs;
    BitbucketView view([&](const auto& slug, const auto& ref) { handOffs.append({slug, ref}); });
    view.resize(1100, 700);
    view.show();
    QTRY_VERIFY(showsList(view));
    clickAction(view, QStringLiteral("tavrobank-api-hr-app"), RepoCardDelegate::InspectAction);
    QTRY_VERIFY(view.inspectorDialog());
    RepoInspectorDialog* dialog = view.inspectorDialog();
    // The status view shows while the inspector's details load.
    QVERIFY(!dialog->statusView()->isHidden());
    QTRY_VERIFY(!view.state()->inspector()->isDetailLoading());
    auto* branches = find<QPushButton>(dialog, QStringLiteral("inspectorBranchesTab"));
    QCOMPARE(branches->text(), QStringLiteral("Branches (4)"));
    QCOMPARE(find<QPushButton>(dialog, QStringLiteral("inspectorTagsTab"))->text(), QStringLiteral("Tags (2)"));
    QTest::mouseClick(branches, Qt::LeftButton);
    QCOMPARE(view.state()->inspector()->inspectorTab(), RepoInspectorState::BranchesTab);
    QListView* list = dialog->detailList();
    QVERIFY(list->isVisible());
    QCOMPARE(list->model()->rowCount(), 4);

    // Row 1 of the branches list is develop, as the hand-off below checks.
    const QModelIndex develop = list->model()->index(1, 0);
    const QRect deploy = dialog->detailDelegate()->actionRect(develop, RepoDetailDelegate::DeployAction);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, deploy.center());
    QCOMPARE(handOffs.size(), 1);
    QCOMPARE(handOffs.first().repoSlug, std::optional<QString>(QStringLiteral("tavrobank-api-hr-app")));
    QCOMPARE(handOffs.first().gitRef, std::optional<QString>(QStringLiteral("develop")));
    // A hand-off from the inspector also closes the dialog and the inspector state.
    QTRY_VERIFY(!view.inspectorDialog());
    QVERIFY(!view.state()->inspector()->isOpen());

    // Reopened on another repository, the branches tab comes first; "Close" closes it.
    clickAction(view, QStringLiteral("norvik-labor-api"), RepoCardDelegate::InspectAction);
    QTRY_VERIFY(view.inspectorDialog());
    QVERIFY(view.inspectorDialog()->tabControl()->segment(2)->isChecked());
    QTest::mouseClick(find<QPushButton>(view.inspectorDialog(), QStringLiteral("inspectorCloseButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(!view.inspectorDialog());
    QVERIFY(!view.state()->inspector()->isOpen());
}

// A repository Bitbucket sends without a main branch shows "—" where the branch goes, never a
// branch it lacks, and its Deploy hands no ref to the Workflow form.
void TestBitbucketView::repositoryWithoutMainBranch()
{
    // The listing answers with this body; one repository has a null mainbranch and the other names
    // develop.
    SandboxFault answer;
    answer.kind = SandboxFault::Kind::Body;
    answer.status = 200;
    answer.body = R"({"pagelen":100,"page":1,"size":2,"values":[
        {"type":"repository","slug":"bare-repo","name":"bare-repo","project":{"key":"BR","name":"Bare"},
         "mainbranch":null,"updated_on":"2026-10-28T09:00:00.000000+00:00"},
        {"type":"repository","slug":"with-main","name":"with-main","project":{"key":"BR","name":"Bare"},
         "mainbranch":{"type":"branch","name":"develop"},"updated_on":"2026-10-27T09:00:00.000000+00:00"}]})";
    m_fixture.sandbox().setFault(QStringLiteral("/repositories/q7lab$"), answer);
    QList<HandOff> handOffs;
    BitbucketView view([&](const auto& slug, const auto& ref) { handOffs.append({slug, ref}); });
    view.resize(1100, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(!view.state()->isLoading());
    RepoListModel* model = view.repoModel();
    const int bare = model->rowOfRepo(QStringLiteral("bare-repo"));
    QVERIFY(bare >= 0 && model->rowOfRepo(QStringLiteral("with-main")) >= 0);
    // A null mainbranch becomes an empty default branch.
    QCOMPARE(model->rowAt(bare).repo.defaultBranch, QString());

    // paintedTexts() gathers the strings the delegate paints for that row.
    const QStringList bareTexts = PaintedText::paintedTexts(view.repoList(), model->index(bare));
    QVERIFY2(bareTexts.contains(QStringLiteral("bare-repo")), qPrintable(bareTexts.join(QLatin1Char('|'))));
    QVERIFY2(bareTexts.contains(QStringLiteral("—")) && !bareTexts.contains(QStringLiteral("master")),
             qPrintable(bareTexts.join(QLatin1Char('|'))));
    const QStringList mainTexts =
        PaintedText::paintedTexts(view.repoList(), model->index(model->rowOfRepo(QStringLiteral("with-main"))));
    QVERIFY2(mainTexts.contains(QStringLiteral("develop")) && !mainTexts.contains(QStringLiteral("—")),
             qPrintable(mainTexts.join(QLatin1Char('|'))));

    clickAction(view, QStringLiteral("bare-repo"), RepoCardDelegate::DeployAction);
    QCOMPARE(handOffs.size(), 1);
    QCOMPARE(handOffs.first().repoSlug, std::optional<QString>(QStringLiteral("bare-repo")));
    // value_or() lets either no ref or an empty ref pass the check.
    QVERIFY2(handOffs.first().gitRef.value_or(QString()).isEmpty(), qPrintable(*handOffs.first().gitRef));
}

void TestBitbucketView::inspectorFailedTabAndLoadMore()
{
    // A larger data set whose service-005 has 100 branches.
    m_fixture.sandbox().loadScaleDataset();
    SandboxFault fail;
    fail.kind = SandboxFault::Kind::Status;
    fail.status = 500;
    // Only the pull-request requests fail; branches and tags load.
    m_fixture.sandbox().setFault(QStringLiteral("/pullrequests$"), fail);
    BitbucketView view([](const auto&, const auto&) {});
    view.resize(1100, 700);
    view.show();
    QTRY_VERIFY(!view.state()->isLoading());
    // One of the scale set's repositories of 100 branches.
    view.state()->openInspector({QStringLiteral("service-005"), QStringLiteral("service-005"), QStringLiteral("P05"),
                                 QString(), QStringLiteral("main"), QString()});
    QTRY_VERIFY(view.inspectorDialog());
    RepoInspectorDialog* dialog = view.inspectorDialog();
    QTRY_VERIFY(!view.state()->inspector()->isDetailLoading());

    // The pull requests failed: their tab has no number, their page says why.
    auto* pullRequests = find<QPushButton>(dialog, QStringLiteral("inspectorPullRequestsTab"));
    QCOMPARE(pullRequests->text(), QStringLiteral("Pull Requests"));
    QTest::mouseClick(pullRequests, Qt::LeftButton);
    QCOMPARE(dialog->statusView()->mode(), ListStatusView::Mode::Failure);
    QCOMPARE(dialog->statusView()->title(), QStringLiteral("Could not load the pull requests"));

    auto* branches = find<QPushButton>(dialog, QStringLiteral("inspectorBranchesTab"));
    // Branches arrive 30 to a page, and the tab shows how many are loaded of the total.
    QCOMPARE(branches->text(), QStringLiteral("Branches (30 of 100)"));
    QTest::mouseClick(branches, Qt::LeftButton);
    auto* loadMore = find<QPushButton>(dialog, QStringLiteral("inspectorLoadMoreButton"));
    QVERIFY(loadMore->isVisible());
    QCOMPARE(loadMore->text(), QStringLiteral("Load more"));
    QCOMPARE(dialog->detailList()->model()->rowCount(), 30);
    QTest::mouseClick(loadMore, Qt::LeftButton);
    QTRY_COMPARE(dialog->detailList()->model()->rowCount(), 60);
    QCOMPARE(branches->text(), QStringLiteral("Branches (60 of 100)"));
    // The button is disabled while a page loads; waiting for it avoids a click that would be
    // ignored.
    QTRY_VERIFY(loadMore->isEnabled());
    QTest::mouseClick(loadMore, Qt::LeftButton);
    QTRY_COMPARE(dialog->detailList()->model()->rowCount(), 90);
    QTest::mouseClick(loadMore, Qt::LeftButton);
    // The fourth page holds the last 10, giving 100 in all.
    QTRY_COMPARE(dialog->detailList()->model()->rowCount(), 100);
    QCOMPARE(branches->text(), QStringLiteral("Branches (100)"));
    // With every branch loaded the tab drops "of 100" and the button hides.
    QVERIFY(!loadMore->isVisible());
}

void TestBitbucketView::droppedScreenMidLoadNeverCrashes()
{
    SandboxFault slow;
    slow.latencyMs = 300;
    // Every request under this path is delayed, so the inspector is still loading when the view is
    // deleted.
    m_fixture.sandbox().setFault(QStringLiteral("/bitbucket/"), slow);
    std::weak_ptr<BitbucketState> watch;
    {
        auto* view = new BitbucketView([](const auto&, const auto&) {});
        view->show();
        watch = view->state();
        // The view's own state loads from the sandbox; the inspector opens on the first sample
        // repository.
        view->state()->openInspector(BitbucketState::sampleRepos().first());
        QTRY_VERIFY(view->inspectorDialog());
        delete view;
    }
    // The view is gone, but the running loads still hold the state.
    QVERIFY(!watch.expired());
    QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 10000);
}

// Each way of running a card's action (its button, its key, its entry in the row menu) does the
// same; the menu lists every action of the card with its key.
void TestBitbucketView::keysAndRowMenuDoWhatTheButtonsDo_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("effect");
    // Return, Enter and Space each open the inspector on the current card.
    QTest::newRow("Return inspects") << QStringLiteral("norvik-labor-web") << RepoCardDelegate::InspectAction
                                     << QKeySequence(Qt::Key_Return)
                                     << QStringLiteral("inspector norvik-labor-web [NL]");
    QTest::newRow("Enter inspects") << QStringLiteral("norvik-labor-web") << RepoCardDelegate::InspectAction
                                    << QKeySequence(Qt::Key_Enter) << QStringLiteral("inspector norvik-labor-web [NL]");
    QTest::newRow("Space inspects") << QStringLiteral("norvik-labor-web") << RepoCardDelegate::InspectAction
                                    << QKeySequence(Qt::Key_Space) << QStringLiteral("inspector norvik-labor-web [NL]");
    // Deploy hands over the slug and the default branch, written as slug@ref.
    QTest::newRow("Ctrl+D deploys") << QStringLiteral("payment-gateway") << RepoCardDelegate::DeployAction
                                    << QKeySequence(Qt::CTRL | Qt::Key_D)
                                    << QStringLiteral("hand-off payment-gateway@develop");
    QTest::newRow("S stars") << QStringLiteral("auth-sso-gateway") << RepoCardDelegate::StarAction
                             << QKeySequence(Qt::Key_S) << QStringLiteral("starred auth-sso-gateway");
}

void TestBitbucketView::keysAndRowMenuDoWhatTheButtonsDo()
{
    QFETCH(QString, slug);
    QFETCH(QString, action);
    QFETCH(QKeySequence, key);
    QFETCH(QString, effect);
    // Each way gets a fresh state, view and empty stars, so the effects of one way never add to
    // those of the next.
    for (const RowKeys::Via via : {RowKeys::Via::Click, RowKeys::Via::Key, RowKeys::Via::Menu}) {
        Preferences().setStarredBitbucketRepos({});
        QStringList done;
        auto state = BitbucketState::create();
        BitbucketView view(state, [&done](const auto& repo, const auto& ref) {
            // Records each hand-off as text, empty parts shown as empty strings.
            done << QStringLiteral("hand-off ") + repo.value_or(QString()) + QLatin1Char('@') + ref.value_or(QString());
        });
        view.resize(1100, 700);
        view.show();
        state->presentRepositories(notConnected());
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QModelIndex index = view.repoModel()->index(view.repoModel()->rowOfRepo(slug));

        RowKeys::run(view.repoList(), index, action, key, via);
        // Hand-offs come first, then an open inspector, then any stars. The effect names exactly
        // one of these, so any extra effect fails the comparison.
        if (view.inspectorDialog() && view.inspectorDialog()->isVisible())
            done << QStringLiteral("inspector ") + view.inspectorDialog()->titleLabel()->text();
        for (const QString& starred : state->starredRepoSlugs())
            done << QStringLiteral("starred ") + starred;
        QCOMPARE(done.join(QLatin1Char(',')), effect);
    }
}

void TestBitbucketView::keyboardWalksTheCardsAndComesBackFromTheInspector()
{
    auto state = BitbucketState::create();
    BitbucketView view(state, [](const auto&, const auto&) {});
    view.resize(1100, 700);
    view.show();
    state->presentRepositories(notConnected());
    // Focus and Tab movement need an active window.
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    RowListView* list = view.repoList();
    RepoListModel* model = view.repoModel();
    QCOMPARE(model->rowAt(0).kind, RepoListModel::RowKind::Section);

    // Tab reaches the list from the search field; the first card, not its section's header,
    // becomes current.
    view.findChild<SearchField*>(QStringLiteral("repoSearchField"))->setFocus(Qt::TabFocusReason);
    // At most 12 Tab presses, enough to reach the list; the loop stops as soon as the list has
    // focus.
    for (int i = 0; i < 12 && QApplication::focusWidget() != list; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentIndex().row(), 1);
    // Headers cannot be selected, which is why Tab lands on row 1, the first card.
    QVERIFY(!(model->index(0).flags() & Qt::ItemIsSelectable));

    // The focused card wears the selection ring in either theme, the card under it does not.
    const auto ringPixels = [list](int row) {
        // Counts the pixels in the row's rect that exactly match the selection colour.
        const QImage image = list->viewport()->grab(list->visualRect(list->model()->index(row, 0))).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y).rgb() == ThemeColors::selection().rgb();
        return count;
    };
    SettingsStore& settings = SettingsStore::shared();
    // The stored theme mode is put back after both themes have been checked.
    const ThemeMode before = settings.themeMode();
    for (const bool dark : {false, true}) {
        settings.setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        QCOMPARE(Theme::isDark(), dark);
        const int focused = ringPixels(1);
        // The card below is not focused, but its own parts can use the same blue; a margin of 1000
        // pixels separates a ring from them.
        const int other = ringPixels(2); // the blue of its own parts
        QVERIFY2(focused > other + 1000, qPrintable(QStringLiteral("%1 / %2").arg(focused).arg(other)));
    }
    settings.setThemeMode(before);

    // The arrows pass over the next section's header.
    int section = 2;
    // Finds the first section header after row 1; the card above it is the last card of the first
    // section.
    while (model->rowAt(section).kind != RepoListModel::RowKind::Section)
        ++section;
    list->setCurrentIndex(model->index(section - 1));
    QTest::keyClick(list, Qt::Key_Down);
    // Down from the last card of a section skips the next header and lands on the card after it;
    // Up skips it going back.
    QCOMPARE(list->currentIndex().row(), section + 1);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), section - 1);
    // No menu on a header.
    QVERIFY(RowKeys::menuEntries(list, model->index(0)).isEmpty());
    // The menu lists each of the card's actions in this order, each with its key.
    QCOMPARE(RowKeys::menuEntries(list, model->index(section - 1)),
             (QStringList{QStringLiteral("star=Star repository\tS"), QStringLiteral("inspect=Inspect details\tReturn"),
                          QStringLiteral("deploy=Deploy from the Workflow tab\tCtrl+D")}));

    // The inspector opened from a card (by its button here, while another card is current)
    // gives the focus back to that card when it closes.
    const QString slug = model->rowAt(section + 1).repo.slug;
    // `{}` gives no key, since a click does not use one.
    RowKeys::run(list, model->index(section + 1), RepoCardDelegate::InspectAction, {}, RowKeys::Via::Click);
    QTRY_VERIFY(view.inspectorDialog() && view.inspectorDialog()->isVisible());
    view.inspectorDialog()->activateWindow();
    // Waits until the focus is inside the dialog, so that Escape goes to the dialog.
    QTRY_VERIFY(view.inspectorDialog()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!view.inspectorDialog());
    // The window manager hands the activation back to the window.
    view.activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), list);
    // Focus returns to the card that was inspected, not to the card that was current before.
    QCOMPARE(model->rowAt(list->currentIndex().row()).repo.slug, slug);
}

// The widget tests need a full QApplication.
BROWSER_TEST_MAIN(TestBitbucketView, QApplication)
#include "tst_bitbucketview.moc"
