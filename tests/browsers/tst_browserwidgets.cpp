/*
 * Checks the browser UI kit's shared widgets one at a time. A screen subclass that counts
 * refreshes, restyles and disappearances, a delegate with two buttons per row, and a list model
 * with unselectable header rows serve as fixtures. Each test slot builds its widgets on the stack
 * and drives them with simulated mouse and keys, emitted singleton signals or posted
 * notifications. It then checks visibility, signal counts, selection, cursor shapes and accessible
 * names. Data-driven slots pair a `_data` function that fills columns with a body that fetches
 * them.
 */
#include "BrowserTestMain.h"
#include "TestSupport.h"

#include "ui/BrowserScreen.h"
#include "ui/BrowserToolbar.h"
#include "ui/BusyIndicator.h"
#include "ui/CardRowDelegate.h"
#include "ui/DialogHeader.h"
#include "ui/InlineNotice.h"
#include "ui/ListStatusView.h"
#include "ui/NotificationCenter.h"
#include "ui/RowListView.h"
#include "ui/RowPainter.h"
#include "ui/SearchField.h"
#include "ui/SidebarList.h"
#include "ui/SidebarListModel.h"
#include "ui/Theme.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A screen on the kit with two pages of rows, counting what the kit asks of it.
class CountingScreen : public BrowserScreen
{
public:
    // The object names given to the base are the ones the tests later look up, such as
    // "countingNotice" through findChild and "countingContent" on the content stack.
    CountingScreen()
        : BrowserScreen({QStringLiteral("countingView"), QStringLiteral("countingToolbar"),
                         QStringLiteral("countingNotice"), QStringLiteral("countingStatus"),
                         QStringLiteral("countingContent")},
                        nullptr)
    {
        first = new QListView(this);
        second = new QListView(this);
        // Pages are numbered in the order added, so first is page 0 and second is page 1, which is
        // what ListContent::rows(1) selects.
        addListPage(first);
        addListPage(second);
        setRefreshAction([this] { ++refreshes; });
        // Captures a copy of the shared counter rather than this, so the increment still lands in
        // live memory if the action runs while the screen is being destroyed. The default member
        // initializer has already run before the constructor body, so the copy is never empty.
        setDisappearAction([count = disappearances] { ++*count; });
    }

    QListView* first = nullptr;
    QListView* second = nullptr;
    int refreshes = 0;
    // Bumped by restyleContent; the theme test expects one call per Theme::changed emission.
    int restyles = 0;
    // Outlives the screen, so the count made by its destructor can be read.
    std::shared_ptr<int> disappearances = std::make_shared<int>(0);

protected:
    void restyleContent() override { ++restyles; }
};

// Rows with two buttons: "left" at the row's left end, "right" at its right end.
class TwoButtonDelegate : public CardRowDelegate
{
public:
    using CardRowDelegate::CardRowDelegate;

    // Both button rects derive from the row's rect. For a 300-wide, 40-high row at y=40, left
    // spans x 4..43 and right starts at 299-44=255, both at y 44 and 32 high.
    QList<Action> actions(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const QRect row = option.rect;
        return {{QStringLiteral("left"),
                 QRect(row.left() + 4, row.top() + 4, 40, row.height() - 8),
                 QString(),
                 QStringLiteral("Left"),
                 {}},
                {QStringLiteral("right"),
                 QRect(row.right() - 44, row.top() + 4, 40, row.height() - 8),
                 QString(),
                 QStringLiteral("Right"),
                 {}}};
    }
    // A fixed 40-pixel row height keeps each button's 32-pixel height (40-8) inside its row.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 40}; }
};

// Names in a list; those starting with "#" are headers, which cannot be selected.
class HeadedListModel : public QStringListModel
{
public:
    // Headers keep only enabled and no-children flags, dropping the selectable and editable flags
    // that QStringListModel gives by default; RowListView's arrow keys rely on that missing
    // selectable flag to skip them.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (index.data().toString().startsWith(QLatin1Char('#')))
            return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        return QStringListModel::flags(index);
    }
};

} // namespace

// The pieces every browser screen shares.
class TestBrowserWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all slots.
    void initTestCase() { prepareTestEnvironment(); }
    // Runs before every slot, so any warning a test did not expect fails that test.
    void init() { failOnUnexpectedWarnings(); }

    void screenShowsWhatItIsGiven_data()
    {
        QTest::addColumn<ListContent>("content");
        // Stored as int so the enum needs no metatype registration for the data table.
        QTest::addColumn<int>("mode"); // of the status pane; -1 when a page of rows shows
        QTest::addColumn<int>("page");
        QTest::newRow("loading") << ListContent::loading(QStringLiteral("Loading..."))
                                 << int(ListStatusView::Mode::Loading) << -1;
        // A not-connected screen shows the status pane in Empty mode rather than a mode of its
        // own.
        QTest::newRow("not connected") << ListContent::notConnected(QStringLiteral("lock.fill"), QStringLiteral("Off"),
                                                                    QStringLiteral("Connect it"))
                                       << int(ListStatusView::Mode::Empty) << -1;
        QTest::newRow("failure") << ListContent::failure(QStringLiteral("Broke"), QStringLiteral("HTTP 500"))
                                 << int(ListStatusView::Mode::Failure) << -1;
        QTest::newRow("empty") << ListContent::empty(QStringLiteral("shippingbox"), QStringLiteral("None"))
                               << int(ListStatusView::Mode::Empty) << -1;
        // Pages map to -1 mode; statuses map to -1 page, and the body branches on page.
        QTest::newRow("first page") << ListContent::rows() << -1 << 0;
        QTest::newRow("second page") << ListContent::rows(1) << -1 << 1;
    }

    void screenShowsWhatItIsGiven()
    {
        QFETCH(ListContent, content);
        QFETCH(int, mode);
        QFETCH(int, page);
        CountingScreen screen;
        // Start from the other side: a page after a status, a status after a page.
        screen.showContent(page < 0 ? ListContent::rows(1) : ListContent::failure(QStringLiteral("x"), {}));
        screen.showContent(content);
        QStackedWidget* stack = screen.contentStack();
        QCOMPARE(stack->objectName(), QStringLiteral("countingContent"));
        if (page >= 0) {
            // The stack's page is the list view's parent widget, not the view itself.
            QCOMPARE(stack->currentWidget(), (page == 0 ? screen.first : screen.second)->parentWidget());
            return;
        }
        QCOMPARE(stack->currentWidget(), screen.statusView());
        QCOMPARE(int(screen.statusView()->mode()), mode);
        // Loading carries only a title, so title and detail are compared only for the other status
        // kinds.
        if (content.kind != ListContent::Kind::Loading) {
            QCOMPARE(screen.statusView()->title(), content.title);
            QCOMPARE(screen.statusView()->detail(), content.detail);
        }
    }

    void screenNotice()
    {
        CountingScreen screen;
        screen.show();
        auto* notice = screen.findChild<InlineNotice*>(QStringLiteral("countingNotice"));
        // The notice starts hidden even though the screen is shown.
        QVERIFY(notice && !notice->isVisible());
        screen.showNotice(ScreenNotice::warning(QStringLiteral("Only part arrived")));
        QVERIFY(notice->isVisible());
        // A warning is drawn as an error; the info notice below is not.
        QVERIFY(notice->isError());
        QCOMPARE(notice->text(), QStringLiteral("Only part arrived"));
        screen.showNotice(
            ScreenNotice::info(QStringLiteral("Samples"), QStringLiteral("exclamationmark.triangle.fill")));
        QVERIFY(!notice->isError());
        QCOMPARE(notice->text(), QStringLiteral("Samples"));
        // An empty optional hides the notice.
        screen.showNotice(std::nullopt);
        QVERIFY(!notice->isVisible());
    }

    // Refresh, Retry and Ctrl+R reach the one action; Ctrl+R only while the screen is shown.
    void screenRefreshesFromEveryControl()
    {
        CountingScreen screen;
        // Posted before show: the notification only refreshes a visible screen, so the count stays
        // 0.
        NotificationCenter::instance().post(Notifications::RefreshActiveView);
        QCOMPARE(screen.refreshes, 0); // built, never shown
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTest::mouseClick(screen.toolbar()->refreshButton(), Qt::LeftButton);
        QCOMPARE(screen.refreshes, 1);
        screen.showContent(ListContent::failure(QStringLiteral("Broke"), {}));
        // Retry on the failure pane calls the same refresh action as the toolbar button.
        QTest::mouseClick(screen.statusView()->retryButton(), Qt::LeftButton);
        QCOMPARE(screen.refreshes, 2);
        NotificationCenter::instance().post(Notifications::RefreshActiveView);
        QCOMPARE(screen.refreshes, 3);
        // Notifications with other names are ignored.
        NotificationCenter::instance().post(QStringLiteral("SomethingElse"));
        QCOMPARE(screen.refreshes, 3);
    }

    void screenRestylesOncePerThemeChange()
    {
        CountingScreen screen;
        // Emitting the same dark flag twice restyles twice, so changes are not filtered by value.
        emit Theme::instance().changed(Theme::isDark());
        QCOMPARE(screen.restyles, 1);
        emit Theme::instance().changed(Theme::isDark());
        QCOMPARE(screen.restyles, 2);
    }

    // The state is told once that its screen went: when the owner hides it before dropping it,
    // or when it is destroyed.
    void screenDisappearsOnce()
    {
        std::shared_ptr<int> destroyed;
        {
            CountingScreen screen;
            // The screen's own counter is kept alive here so it can be read after the scope ends.
            destroyed = screen.disappearances;
            screen.show();
            QCOMPARE(*destroyed, 0);
        }
        // Destruction of a shown screen counts exactly one disappearance.
        QCOMPARE(*destroyed, 1);

        QWidget window;
        auto* screen = new CountingScreen;
        // Reparented so hiding the window is distinct from hiding the screen itself.
        screen->setParent(&window);
        const std::shared_ptr<int> hidden = screen->disappearances;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window hidden to the tray and shown again: the screen is still the one in front.
        window.hide();
        window.show();
        // Hiding and showing the top-level window does not count, because the screen itself was
        // never hidden.
        QCOMPARE(*hidden, 0);
        screen->hide(); // the tab switch
        QCOMPARE(*hidden, 1);
        // Already counted at hide, so destroying it afterwards adds nothing.
        delete screen;
        QCOMPARE(*hidden, 1);
    }

    void sidebarModelKeepsRowsWhenOnlyCountsMove()
    {
        SidebarListModel model;
        // The tester checks the model's structural invariants on every signal and reports breaches
        // as test failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const QList<SidebarEntry> entries{
            {QStringLiteral("ALL"), QStringLiteral("All"), {}, {}, {}, 3, {}},
            {QStringLiteral("K"), QStringLiteral("Key"), {}, {}, QStringLiteral("K"), 1, {}}};
        // The first fill always resets.
        model.setEntries(entries);
        QCOMPARE(reset.count(), 1);

        QList<SidebarEntry> counted = entries;
        counted[1].count = 2;
        // Same entries with only the count changed: no reset, and one dataChanged limited to row
        // 1.
        model.setEntries(counted);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 1);
        QCOMPARE(model.index(1).data(SidebarListModel::CountRole).toLongLong(), 2);

        // A different entry list forces a reset; the remaining entry "K" is now row 0.
        model.setEntries(counted.mid(1)); // another set of entries
        QCOMPARE(reset.count(), 2);

        model.setSelectedValue(QStringLiteral("K"));
        QVERIFY(model.index(0).data(SidebarListModel::SelectedRole).toBool());
        // An unknown value clears the selection instead of keeping the old one.
        model.setSelectedValue(QStringLiteral("gone"));
        QVERIFY(!model.index(0).data(SidebarListModel::SelectedRole).toBool());
    }

    void sidebarChoosesByClickAndKey()
    {
        SidebarList list;
        list.resize(260, 300);
        list.sidebarModel()->setEntries(
            {{QStringLiteral("A"), QStringLiteral("Alpha"), {}, {}, {}, 0, {}},
             {QStringLiteral("B"), QStringLiteral("Beta"), QStringLiteral("Key: B"), {}, QStringLiteral("B"), 4, {}}});
        list.show();
        QSignalSpy chosen(&list, &SidebarList::entryChosen);
        // Clicking the centre of B's rect chooses it through entryChosen, carrying "B".
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.entryRect(QStringLiteral("B")).center());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.last().first().toString(), QStringLiteral("B"));
        list.setFocus();
        list.setCurrentIndex(list.model()->index(0, 0));
        // Return on the current row chooses it just as a click does.
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.last().first().toString(), QStringLiteral("A"));
    }

    // What every card's buttons share: a click is a press and a release on the same button of
    // the same row, pressing one selects nothing, and the pointer over one shows the hand.
    void cardButtonsClickHoverAndLeaveTheRowAlone()
    {
        QListView view;
        QStringListModel model({QStringLiteral("one"), QStringLiteral("two")});
        view.setModel(&model);
        auto* delegate = new TwoButtonDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy triggered(delegate, &CardRowDelegate::actionTriggered);
        const QModelIndex first = model.index(0);
        const QModelIndex second = model.index(1);
        // actionRect places the buttons in view coordinates, which the next check confirms fall
        // inside the second row.
        const QPoint left = delegate->actionRect(second, QStringLiteral("left")).center();
        const QPoint right = delegate->actionRect(second, QStringLiteral("right")).center();
        QVERIFY(view.visualRect(second).contains(left) && view.visualRect(second).contains(right));
        QCOMPARE(delegate->actionAt(second, right)->id, QStringLiteral("right"));
        // Off any button, actionAt yields nothing.
        QVERIFY(!delegate->actionAt(second, view.visualRect(second).center()));

        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, right);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(triggered.last().at(0).value<QModelIndex>(), second);
        QCOMPARE(triggered.last().at(1).toString(), QStringLiteral("right"));
        // A button click triggers the action without selecting its row.
        QVERIFY(!view.selectionModel()->isSelected(second));

        // Released on the other button, on the same button of another row, or with the other
        // mouse button: no click.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, left);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, right);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {},
                          delegate->actionRect(first, QStringLiteral("right")).center());
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, right);
        QTest::mouseClick(view.viewport(), Qt::RightButton, {}, left);
        QCOMPARE(triggered.count(), 1);

        // Off the buttons the row behaves as any row.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(second).center());
        QCOMPARE(triggered.count(), 1);
        QVERIFY(view.selectionModel()->isSelected(second));

        QTest::mouseMove(view.viewport(), left);
        // Hover state follows mouse-move events, so it is polled with QTRY rather than read at
        // once.
        QTRY_VERIFY(delegate->isHovered(second, QStringLiteral("left")));
        QCOMPARE(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!delegate->isHovered(second, QStringLiteral("right")));
        QTest::mouseMove(view.viewport(), view.visualRect(second).center());
        // Moving off the button clears hover and restores the arrow cursor.
        QTRY_VERIFY(!delegate->isHovered(second, QStringLiteral("left")));
        QCOMPARE(view.viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    // Every dialog's header: texts from a service stay text, an empty subtitle takes no room,
    // badges stand on the title's line in the order asked, and the dismiss button rejects.
    void dialogHeaderShowsTextsBadgesAndDismisses()
    {
        QDialog dialog;
        // Dismiss button is created by the header itself; the test uses it below.
        auto* header = new DialogHeader(&dialog, QStringLiteral("terminal"), QStringLiteral("Close"));
        (new QVBoxLayout(&dialog))->addWidget(header);
        dialog.resize(500, 120);
        auto* extra = new QPushButton(QStringLiteral("Refresh"));
        header->addButton(extra);
        auto* before = new QLabel(QStringLiteral("BUG"));
        auto* after = new QLabel(QStringLiteral("Done"));
        // Added after-then-before on purpose, so the layout order must come from the side asked,
        // not from insertion order.
        header->addBesideTitle(after, DialogHeader::Side::AfterTitle);
        header->addBesideTitle(before, DialogHeader::Side::BeforeTitle);
        // Markup in the title must stay literal, and the empty subtitle must leave its label
        // hidden.
        header->setTexts(QStringLiteral("Fix <b>login</b>"), QString());
        dialog.show();

        QCOMPARE(header->titleLabel()->textFormat(), Qt::PlainText);
        QVERIFY(!header->subtitleLabel()->isVisible());
        header->setTexts(QStringLiteral("INFRA-1"), QStringLiteral("<i>summary</i>"));
        QVERIFY(header->subtitleLabel()->isVisible());
        QCOMPARE(header->subtitleLabel()->textFormat(), Qt::PlainText);
        // Before badge, title and after badge read left to right.
        QVERIFY(before->x() < header->titleLabel()->x() && header->titleLabel()->x() < after->x());
        // Added buttons sit left of the dismiss button.
        QVERIFY(extra->x() < header->dismissButton()->x());

        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::mouseClick(header->dismissButton(), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        // Dismissing goes through reject, so finished carries Rejected.
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    }

    void searchFieldClears()
    {
        SearchField field(QStringLiteral("Search..."));
        field.show();
        QSignalSpy edits(&field, &QLineEdit::textChanged);
        QVERIFY(!field.clearAction()->isVisible());
        // Each typed character emits one textChanged.
        QTest::keyClicks(&field, QStringLiteral("ab"));
        QCOMPARE(edits.count(), 2);
        // The clear action is visible only while there is text.
        QVERIFY(field.clearAction()->isVisible());
        field.clearAction()->trigger();
        QCOMPARE(field.text(), QString());
        QVERIFY(!field.clearAction()->isVisible());
        QTest::keyClicks(&field, QStringLiteral("x"));
        // Escape clears the field as the clear action does.
        QTest::keyClick(&field, Qt::Key_Escape);
        QCOMPARE(field.text(), QString());
    }

    // What a screen reader hears for the icon-only controls of the toolbar and a search field.
    void toolbarAndSearchFieldAreNamed()
    {
        CountingScreen screen;
        screen.toolbar()->setRefreshName(QStringLiteral("Refresh rows"));
        SearchField* search =
            screen.toolbar()->addSearchField(QStringLiteral("rowSearch"), QStringLiteral("Find..."), 200);
        search->setName(QStringLiteral("Search rows"));
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const auto spoken = [](QObject* object) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
            return face ? face->text(QAccessible::Name) : QStringLiteral("<none>");
        };
        QCOMPARE(spoken(screen.toolbar()->refreshButton()), QStringLiteral("Refresh rows"));
        // The tooltip begins with the name, followed by a parenthesised suffix.
        QVERIFY(screen.toolbar()->refreshButton()->toolTip().startsWith(QStringLiteral("Refresh rows (")));
        QCOMPARE(spoken(search), QStringLiteral("Search rows"));
        // Text is typed first so the clear button is in its shown state when its name is read.
        QTest::keyClicks(search, QStringLiteral("x"));
        QStringList buttons;
        // findChildren order follows creation, so names are sorted before comparing.
        for (QToolButton* button : search->findChildren<QToolButton*>())
            buttons << spoken(button);
        buttons.sort();
        // The clear button's name is built from the field's name: "Search rows" becomes "Clear
        // search rows".
        QCOMPARE(buttons, (QStringList{QStringLiteral("Clear search rows"), QStringLiteral("Search")}));
    }

    // The arrows pass over headers (rows a model does not let be selected), and the current row
    // is found again by its identity when the model is rebuilt.
    void rowListPassesHeadersAndKeepsItsPlace()
    {
        HeadedListModel model;
        const auto fill = [&model](const QStringList& names) {
            model.setStringList(names);
        };
        // Rows are 0 #one, 1 a, 2 b, 3 #two, 4 c.
        fill({QStringLiteral("#one"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("#two"),
              QStringLiteral("c")});
        RowListView list;
        list.setModel(&model);
        // Rows are matched by their display text when the model resets.
        list.setIdentityRole(Qt::DisplayRole);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const auto current = [&list] {
            return list.currentIndex().data().toString();
        };
        list.setCurrentIndex(model.index(2, 0));
        // From b, Down skips header #two at row 3 and lands on c.
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(current(), QStringLiteral("c"));
        QTest::keyClick(&list, Qt::Key_Down);
        // At the last row Down stays put.
        QCOMPARE(current(), QStringLiteral("c"));
        QTest::keyClick(&list, Qt::Key_Up);
        QCOMPARE(current(), QStringLiteral("b"));
        QTest::keyClick(&list, Qt::Key_Home);
        // Home skips the header in row 0 and stops on a.
        QCOMPARE(current(), QStringLiteral("a"));
        QTest::keyClick(&list, Qt::Key_Up);
        // No selectable row above a, so Up stays.
        QCOMPARE(current(), QStringLiteral("a"));
        QTest::keyClick(&list, Qt::Key_End);
        QCOMPARE(current(), QStringLiteral("c"));

        list.setCurrentIndex(model.index(2, 0));
        // setStringList resets the model; b moves from row 2 to row 3.
        fill({QStringLiteral("#two"), QStringLiteral("c"), QStringLiteral("#one"), QStringLiteral("b"),
              QStringLiteral("a")});
        // The view finds b again by identity instead of keeping row 2.
        QCOMPARE(list.currentIndex().row(), 3);
        QCOMPARE(current(), QStringLiteral("b"));
    }

    void outsideTextFitsOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringLiteral("payment-gateway") << QStringLiteral("payment-gateway");
        QTest::newRow("line breaks") << QStringLiteral("Fix\r\nlogin\u2028now") << QStringLiteral("Fix  login now");
        // Long text is cut to 500 characters plus an ellipsis.
        QTest::newRow("huge") << QString(100000, QLatin1Char('x'))
                              << QString(500, QLatin1Char('x')) + QStringLiteral("…");
    }

    void outsideTextFitsOneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(RowPainter::singleLine(text), line);
    }

    void statusViewModes()
    {
        ListStatusView status;
        status.show();
        QSignalSpy retry(&status, &ListStatusView::retryRequested);
        status.showLoading(QStringLiteral("Loading..."));
        QVERIFY(status.busyIndicator()->isVisible());
        // Loading both shows and spins the busy indicator, with retry hidden.
        QVERIFY(status.busyIndicator()->isSpinning());
        QVERIFY(!status.retryButton()->isVisible());

        status.showFailure(QStringLiteral("Could not load"), QStringLiteral("HTTP 500"));
        QCOMPARE(status.mode(), ListStatusView::Mode::Failure);
        // Switching to failure stops the spinner.
        QVERIFY(!status.busyIndicator()->isSpinning()); // never left turning
        QVERIFY(status.retryButton()->isVisible());
        QTest::mouseClick(status.retryButton(), Qt::LeftButton);
        // Retry emits retryRequested once per click.
        QCOMPARE(retry.count(), 1);

        status.showEmpty(QStringLiteral("shippingbox"), QStringLiteral("Nothing"), QStringLiteral("Try again"));
        QVERIFY(!status.retryButton()->isVisible());
        // Empty mode hides both spinner and retry, and its third argument becomes the detail.
        QVERIFY(!status.busyIndicator()->isVisible());
        QCOMPARE(status.detail(), QStringLiteral("Try again"));

        status.showLoading(QStringLiteral("Loading..."));
        status.hide();
        // Hiding the view while loading stops the spinner.
        QVERIFY(!status.busyIndicator()->isSpinning());
    }
};

// Creates the application object and runs every private slot in declaration order, with init
// before each.
QTEST_MAIN(TestBrowserWidgets)
#include "tst_browserwidgets.moc"
