/*
 * Drives the History screen through its widgets: each test writes a ledger into a fresh temporary
 * home, opens a NativeStorageService on it, builds a HistoryState and a HistoryView, and waits
 * until the state reports it has loaded. It then clicks, types and reads widgets found by object
 * name. The rollback callback given to each view appends to m_rolledBack, so a test can count the
 * records handed over and see which ones. Order matters: the ledger file is written before the
 * storage service is created on it, and each view is destroyed at the end of its test, before
 * cleanup drops the service and the home.
 */
#include "BrowserTestMain.h"
#include "HistoryFixture.h"
#include "RowKeys.h"

#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "browsers/history/DeploymentDetailDialog.h"
#include "browsers/history/DeploymentDetailState.h"
#include "browsers/history/DeploymentListModel.h"
#include "browsers/history/DeploymentRowDelegate.h"
#include "browsers/history/ElidedValueLabel.h"
#include "browsers/history/EnvironmentMatrixModel.h"
#include "browsers/history/HistoryState.h"
#include "browsers/history/HistoryView.h"
#include "browsers/history/TeamMatrixModel.h"
#include "model/CommitHash.h"
#include "pipeline/TeamView.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "ui/ConsoleView.h"
#include "ui/InlineNotice.h"
#include "ui/ListStatusView.h"
#include "ui/RowPainter.h"
#include "ui/SearchField.h"
#include "ui/SegmentedControl.h"
#include "ui/Theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>

using HistoryFixture::deployment;

namespace {

// Looks the widget up among all descendants of root by object name and returns null when it is
// absent. Callers dereference the result directly, so the warning is what tells which name was
// missing.
template <typename T> T* find(QWidget* root, const QString& name)
{
    T* widget = root->findChild<T*>(name);
    if (!widget)
        qWarning("missing widget %s", qPrintable(name));
    return widget;
}

// Clicks a painted button of a deployment row.
void clickAction(HistoryView& view, int row, const QString& action)
{
    // Builds the model index of the row, then scrolls the row into the viewport, because
    // actionRect gives a rectangle inside the viewport and a click outside the visible area would
    // hit nothing.
    const QModelIndex index = view.deploymentModel()->index(row);
    view.deploymentList()->scrollTo(index);
    const QRect rect = view.deploymentDelegate()->actionRect(index, action);
    // An empty rect means the delegate drew no such button on this row. QVERIFY then returns from
    // this helper only: the failure is recorded, but the calling test carries on.
    QVERIFY(!rect.isEmpty());
    QTest::mouseClick(view.deploymentList()->viewport(), Qt::LeftButton, {}, rect.center());
}

// Tests compare the result with the parent (or grandparent) of a list, matrix or status view to
// tell which page of "historyContent" is in front.
QWidget* shownPage(HistoryView& view)
{
    return find<QStackedWidget>(&view, QStringLiteral("historyContent"))->currentWidget();
}

} // namespace

// The History screen as the operator uses it: painted rows and their buttons, the segments, the
// filters, the matrix and the detail sheet.
class HistoryViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    // Kept as a member so that it lives longer than the view that viewWith returns. Each call to
    // viewWith replaces it with a service on the newly written ledger.
    std::unique_ptr<NativeStorageService> m_ledger;
    // Holds every record the view's rollback callback received, in the order received; init
    // empties it for each test.
    QList<DeploymentRecord> m_rolledBack;

    // Returns null when the ledger cannot be written or the state has not loaded within 10
    // seconds; callers QVERIFY the result. The fixed 1200×760 size keeps layout-dependent checks
    // such as button rects and elision repeatable.
    std::unique_ptr<HistoryView> viewWith(const QList<DeploymentRecord>& deployments)
    {
        if (!HistoryFixture::writeLedger(m_home->dataDirectory(), deployments))
            return nullptr;
        // Created only after writeLedger, so it reads exactly the given deployments.
        m_ledger = std::make_unique<NativeStorageService>(m_home->dataDirectory());
        auto state = HistoryState::create(*m_ledger);
        auto view = std::make_unique<HistoryView>(
            state, [this](const DeploymentRecord& record) { m_rolledBack.append(record); });
        view->resize(1200, 760);
        view->show();
        // qWaitFor keeps processing events while it polls, which lets the state finish loading; a
        // plain check right after show() could find it not yet loaded.
        if (!QTest::qWaitFor([&] { return state->isLoaded(); }, 10000))
            return nullptr;
        return view;
    }

private slots:
    void initTestCase()
    {
        // Runs once before all tests; the theme is applied to the whole application so every view
        // is styled the same way.
        prepareTestEnvironment();
        Theme::apply(*qApp);
    }

    void init()
    {
        failOnUnexpectedWarnings();
        // A new home for each test and for each data row, so ledgers never carry over from one
        // test to the next.
        m_home = std::make_unique<TemporaryHome>();
        m_rolledBack.clear();
    }

    void cleanup()
    {
        // The storage service is dropped before the temporary home whose directory it points into.
        m_ledger.reset();
        m_home.reset();
    }

    // Each way of running a row's action (its button, its key, its entry in the row menu) goes
    // the same way: a rollback by key or menu hands over the record a click hands over, and the
    // sheet gives the focus back to its row when it closes.
    void rowKeysDoWhatTheButtonsDo_data()
    {
        // Each data row pairs a painted action with its key and the expected effect text. That
        // text is built from the sheet's title or from the id of a rolled-back record, and it
        // names deployment 2, the record at row 0.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Return shows the details")
            << DeploymentRowDelegate::DetailsAction << QKeySequence(Qt::Key_Return)
            << QStringLiteral("detail Deployment #2");
        QTest::newRow("R rolls back") << DeploymentRowDelegate::RollbackAction << QKeySequence(Qt::Key_R)
                                      << QStringLiteral("rollback 2");
    }
    void rowKeysDoWhatTheButtonsDo()
    {
        QFETCH(QString, action);
        QFETCH(QKeySequence, key);
        QFETCH(QString, effect);
        // The same row action is run by click, by key and through the row menu. Each pass builds
        // its own view, so one way's effects cannot leak into the next.
        for (const RowKeys::Via via : {RowKeys::Via::Click, RowKeys::Via::Key, RowKeys::Via::Menu}) {
            // m_rolledBack is only cleared by init, which runs once for the whole loop, so it is
            // emptied here for each pass.
            m_rolledBack.clear();
            auto view =
                viewWith({deployment(2, QStringLiteral("Checkout"), QStringLiteral("uat"), QStringLiteral("FAILED")),
                          deployment(1, QStringLiteral("Payroll"), QStringLiteral("dev"), QStringLiteral("SUCCESS"))});
            QVERIFY(view);
            view->activateWindow();
            // Key events and focus only reach the list once its window is active.
            QVERIFY(QTest::qWaitForWindowActive(view.get()));
            auto* list = qobject_cast<RowListView*>(view->deploymentList());
            list->setFocus();
            // Row 1 is made current while the action targets row 0. This shows that the action
            // follows the row it is given, and the later check that row 0 became current shows
            // that running it moves the selection.
            list->setCurrentIndex(view->deploymentModel()->index(1));

            RowKeys::run(list, view->deploymentModel()->index(0), action, key, via);
            QStringList done;
            // Both kinds of effect are gathered into one comma-joined string, so the comparison
            // also fails if one action did two things. For example, Return must yield exactly
            // "detail Deployment #2" with no rollback.
            if (view->detailDialog() && view->detailDialog()->isVisible())
                done << QStringLiteral("detail ") +
                            find<QLabel>(view->detailDialog(), QStringLiteral("detailTitleLabel"))->text();
            for (const DeploymentRecord& record : std::as_const(m_rolledBack))
                done << QStringLiteral("rollback ") + QString::number(record.id);
            QCOMPARE(done.join(QLatin1Char(',')), effect);

            // Only the Return row opens a sheet. Escape closes it, the view drops its dialog
            // pointer, and the focus must come back to the list with row 0 current.
            if (view->detailDialog()) {
                QTest::keyClick(view->detailDialog(), Qt::Key_Escape);
                QTRY_VERIFY(!view->detailDialog());
                view->activateWindow();
                QTRY_COMPARE(QApplication::focusWidget(), list);
                QCOMPARE(list->currentIndex().row(), 0);
            }
            // The row menu is checked once per data row, on the click pass. Each entry reads
            // "id=label\tshortcut", and the rollback label names the zone in upper case, so "uat"
            // appears as UAT.
            if (via == RowKeys::Via::Click)
                QCOMPARE(RowKeys::menuEntries(list, view->deploymentModel()->index(0)),
                         (QStringList{QStringLiteral("rollback=Roll back UAT to this build\tR"),
                                      QStringLiteral("details=Show details\tReturn")}));
        }
    }

    // "Rollback" hands the row's own record over, whatever its status; its tool tip names the
    // zone; the chevron opens the sheet, "Close" shuts it.
    void rowButtonsRollBackAndOpenTheSheet()
    {
        auto view =
            viewWith({deployment(2, QStringLiteral("Checkout"), QStringLiteral("uat"), QStringLiteral("FAILED")),
                      deployment(1, QStringLiteral("Payroll"), QStringLiteral("dev"), QStringLiteral("SUCCESS"))});
        QVERIFY(view);
        QCOMPARE(view->deploymentModel()->rowCount(), 2);
        // The deployment list's page is in front because the ledger has rows.
        QCOMPARE(shownPage(*view), view->deploymentList()->parentWidget());

        // A default style option is enough to ask which actions row 0 has. The first of them is
        // rollback, and its tool tip names the zone taken from the record.
        const auto actions =
            view->deploymentDelegate()->actions(QStyleOptionViewItem(), view->deploymentModel()->index(0));
        QCOMPARE(actions.first().toolTip, QStringLiteral("Re-deploy this historical build to UAT"));

        // Row 0 is FAILED and the rollback still hands over its record, id 2.
        clickAction(*view, 0, DeploymentRowDelegate::RollbackAction);
        QCOMPARE(m_rolledBack.size(), 1);
        QCOMPARE(m_rolledBack.first().id, 2);
        // A rollback opens no sheet.
        QVERIFY(!view->detailDialog());

        clickAction(*view, 1, DeploymentRowDelegate::DetailsAction);
        QTRY_VERIFY(view->detailDialog() && view->detailDialog()->isVisible());
        DeploymentDetailDialog* sheet = view->detailDialog();
        QCOMPARE(find<QLabel>(sheet, QStringLiteral("detailTitleLabel"))->text(), QStringLiteral("Deployment #1"));
        auto* badge = find<QLabel>(sheet, QStringLiteral("detailStatusBadge"));
        QCOMPARE(badge->text(), QStringLiteral("SUCCESS"));
        // The badge carries a lower-case kind next to the status text: SUCCESS gives "success"
        // here, and ABORTED gives "danger" further down.
        QCOMPARE(badge->property("badge").toString(), QStringLiteral("success"));
        // The subtitle is the project, a bullet, and the environment in upper case followed by
        // "Zone".
        QCOMPARE(find<QLabel>(sheet, QStringLiteral("detailSubtitleLabel"))->text(),
                 QStringLiteral("Payroll • DEV Zone"));
        QCOMPARE(find<QLabel>(sheet, QStringLiteral("metaValue5"))->text(), QStringLiteral("#101"));
        // The fixture record's log has two lines, and all of them are shown.
        QCOMPARE(sheet->logView()->consoleModel()->lineCount(), 2);
        QCOMPARE(m_rolledBack.size(), 1); // the sheet has no rollback

        QTest::mouseClick(find<QPushButton>(sheet, QStringLiteral("detailCloseButton")), Qt::LeftButton);
        QTRY_VERIFY(!view->detailDialog());
        // Closing the sheet also closes the state's detail, so the view and the state agree.
        QVERIFY(!view->state()->detail().isOpen());
    }

    // A record with a huge log opens at once with a bounded number of lines; one without a
    // log says so.
    void sheetShowsLargeLogsBounded()
    {
        DeploymentRecord big = deployment(2, QStringLiteral("A"), QStringLiteral("uat"), QStringLiteral("ABORTED"));
        QString logs;
        // 60,000 short lines, each ending in a newline.
        for (int i = 0; i < 60000; ++i)
            logs += QStringLiteral("[Jenkins] | step ") + QString::number(i) + QLatin1Char('\n');
        // The x's have no newline after them, so the log ends in one more line, 60,001 in all.
        big.logs = logs + QString(300000, QLatin1Char('x')); // and one line of 300,000 characters
        DeploymentRecord none = deployment(1, QStringLiteral("B"), QStringLiteral("dev"), QStringLiteral("SUCCESS"));
        // An absent log, which is not the same as an empty string; it must lead to the "no logs"
        // label.
        none.logs.reset();
        auto view = viewWith({big, none});
        QVERIFY(view);

        // Selecting through the state opens the sheet without a click. Position 0 is the ABORTED
        // record, id 2.
        view->state()->selectDeployment(qsizetype(0));
        QTRY_VERIFY(view->detailDialog() && view->detailDialog()->isVisible());
        ConsoleModel* log = view->detailDialog()->logView()->consoleModel();
        // The 60,001 lines are cut down to the head lines, one line in between, and the tail
        // lines, whatever the length of the log.
        QCOMPARE(log->lineCount(), DeploymentDetailState::MaxHeadLines + 1 + DeploymentDetailState::MaxTailLines);
        // The 300,000-character line is shortened to at most MaxLineLength plus one character.
        QVERIFY(log->longestShownLine().size() <= ConsoleModel::MaxLineLength + 1);
        QCOMPARE(find<QLabel>(view->detailDialog(), QStringLiteral("detailStatusBadge"))->property("badge").toString(),
                 QStringLiteral("danger"));

        // The first sheet must be gone before the next selection opens a new one.
        view->state()->detail().close();
        QTRY_VERIFY(!view->detailDialog());
        view->state()->selectDeployment(qsizetype(1));
        QTRY_VERIFY(view->detailDialog() && view->detailDialog()->isVisible());
        auto* noLogs = find<QLabel>(view->detailDialog(), QStringLiteral("detailNoLogsLabel"));
        QVERIFY(noLogs->isVisible());
        QCOMPARE(noLogs->text(), QStringLiteral("> No logs recorded for this deployment."));
    }

    // Segments with their counts, the environment drop-down only on the deployments tab, the
    // empty states, and typing on the audit tab leaves the audit trail alone.
    void segmentsFiltersAndEmptyStates()
    {
        // Two SUCCESS records, one on UAT and one on DEV.
        auto view =
            viewWith({deployment(2, QStringLiteral("Checkout"), QStringLiteral("uat"), QStringLiteral("SUCCESS")),
                      deployment(1, QStringLiteral("Payroll"), QStringLiteral("dev"), QStringLiteral("SUCCESS"))});
        QVERIFY(view);
        auto* deploymentsSegment = find<QPushButton>(view.get(), QStringLiteral("deploymentsSegment"));
        auto* auditSegment = find<QPushButton>(view.get(), QStringLiteral("auditSegment"));
        // The segment labels count records: two deployments, and an empty audit trail.
        QCOMPARE(deploymentsSegment->text(), QStringLiteral("Deployments (2)"));
        QCOMPARE(auditSegment->text(), QStringLiteral("Audit Trail (0)"));
        auto* envPicker = find<QComboBox>(view.get(), QStringLiteral("envFilterPicker"));
        // Three entries: "All Envs", then DEV at index 1 and UAT at index 2, as the checks below
        // confirm.
        QCOMPARE(envPicker->count(), 3);
        QCOMPARE(envPicker->itemText(0), QStringLiteral("All Envs"));

        auto* search = find<SearchField>(view.get(), QStringLiteral("historySearchField"));
        QCOMPARE(search->placeholderText(), QStringLiteral("Search history..."));
        // "payr" matches "Payroll", so matching ignores case. The segment still says 2 because its
        // count does not follow the search.
        QTest::keyClicks(search, QStringLiteral("payr"));
        QCOMPARE(view->deploymentModel()->rowCount(), 1);
        QCOMPARE(deploymentsSegment->text(), QStringLiteral("Deployments (2)"));
        search->clear();
        envPicker->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt only sends on user interaction, so the
        // test emits it to make the view apply the choice.
        emit envPicker->activated(2);
        QCOMPARE(view->state()->envFilter(), QStringLiteral("UAT"));
        QCOMPARE(view->deploymentModel()->rowCount(), 1);
        envPicker->setCurrentIndex(1);
        emit envPicker->activated(1);
        QCOMPARE(view->deploymentModel()->rowCount(), 1);
        // DEV together with "checkout" matches nothing, because Checkout is on UAT. This gives the
        // empty page with the search wording.
        QTest::keyClicks(search, QStringLiteral("checkout"));
        QCOMPARE(view->statusView()->mode(), ListStatusView::Mode::Empty);
        QCOMPARE(shownPage(*view), view->statusView());
        QCOMPARE(view->statusView()->title(), QStringLiteral("No deployments matching search query."));

        // The search text "checkout" is still there on the audit tab, yet the title is the plain
        // empty-trail one, so the typed text does not filter the audit trail. The environment
        // picker belongs only to the deployments tab.
        QTest::mouseClick(auditSegment, Qt::LeftButton);
        QCOMPARE(view->state()->selectedTab(), HistoryState::Tab::AuditTrail);
        QVERIFY(envPicker->isHidden());
        QVERIFY(search->isVisible());
        QCOMPARE(view->statusView()->title(), QStringLiteral("No audit events recorded yet."));
    }

    // A cell of the matrix opens the deployment it shows.
    // With Jenkins set up the Environments segment opens on the team's view, read from the
    // jobs' builds: deployments by other people this machine never made, and where this
    // machine's last deployment differs, that. "This machine" shows the ledger's table.
    void environmentsShowTheTeamAndThisMachine()
    {
        ServiceSandbox sandbox;
        QVERIFY(sandbox.start());
        SandboxSettings::configure(sandbox, SettingsStore::shared());
        // The tests after this one see no Jenkins again.
        const auto forget = qScopeGuard([] { SettingsStore::shared().setJenkinsBaseUrl(QString()); });
        // This machine last put another build of the HR API on UAT.
        DeploymentRecord mine = deployment(9, QStringLiteral("Tavro Bank (HR System API)"), QStringLiteral("uat"),
                                           QStringLiteral("SUCCESS"));
        // These fields tie the record to the sandbox's job, so the team view can compare this
        // machine's build 38 (v1.0.1) with what the job's builds show.
        mine.jenkinsJobPath = QStringLiteral("tavro/tavrobank-api-hr-app");
        mine.repositorySlug = QStringLiteral("q7lab/tavrobank-api-hr-app");
        mine.gitRef = QStringLiteral("v1.0.1");
        mine.jenkinsBuildNumber = 38;
        QVERIFY(HistoryFixture::writeLedger(m_home->dataDirectory(), {mine}));
        m_ledger = std::make_unique<NativeStorageService>(m_home->dataDirectory());
        TeamView team;
        // The three-argument create is the one given settings and a TeamView; with the settings
        // configured, the environments source starts as Team.
        auto state = HistoryState::create(*m_ledger, SettingsStore::shared(), team);
        // An empty callback: this test never rolls back.
        HistoryView view(state, {});
        view.resize(1200, 760);
        view.show();
        QTRY_VERIFY(state->isLoaded());
        QCOMPARE(state->environmentsSource(), HistoryState::EnvironmentsSource::Team);

        QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("environmentsSegment")), Qt::LeftButton);
        QVERIFY(view.sourceSwitch()->isVisible());
        // Index 0 of the source switch is the team view.
        QCOMPARE(view.sourceSwitch()->currentIndex(), 0);
        QCOMPARE(shownPage(view), view.teamMatrixView()->parentWidget()->parentWidget());
        QVERIFY(view.teamMatrixView()->isVisible());
        TeamMatrixModel* model = view.teamMatrixModel();
        // Finds the HR row by its project name, since the row order is not fixed; it returns -1
        // until the row appears.
        auto hrRow = [model]() -> int {
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->index(row, 0).data().toString() == QLatin1String("Tavro Bank (HR System API)"))
                    return row;
            }
            return -1;
        };
        // The team rows are read from the server in the background, so this waits up to 15 seconds
        // for the row to exist and to stop reading.
        QTRY_VERIFY_WITH_TIMEOUT(hrRow() >= 0 && !model->matrix().rows().at(hrRow()).reading, 15000);
        const int row = hrRow();
        // A non-empty problem means reading failed, and the message is printed with the failure.
        QVERIFY2(model->matrix().rows().at(row).problem.isEmpty(), qPrintable(model->matrix().rows().at(row).problem));
        // Column 0 holds the project, so environment n sits in column n + 1. A missing UAT gives
        // indexOf -1, which becomes 0 and is caught by the check below.
        const int uat = int(model->matrix().environments().indexOf(QStringLiteral("UAT"))) + 1;
        QVERIFY(uat > 0);
        const QString cell = model->index(row, uat).data().toString();
        // The cell starts with what runs on UAT, then names who deployed it and from which build,
        // and adds this machine's differing last version and ledger id.
        QVERIFY2(cell.startsWith(QStringLiteral("UAT runs v1.0.2")), qPrintable(cell));
        QVERIFY2(cell.contains(QStringLiteral("Marek Novak")) && cell.contains(QStringLiteral("build #40")) &&
                     cell.contains(QStringLiteral("your last: v1.0.1")) &&
                     cell.contains(QStringLiteral("deployment #9")),
                 qPrintable(cell));
        const QString tooltip = model->index(row, uat).data(Qt::ToolTipRole).toString();
        // A newer failed build shows only in the tool tip, and the tool tip repeats the cell text
        // in full.
        QVERIFY2(tooltip.contains(QStringLiteral("Newer attempt FAILURE (build #41")), qPrintable(tooltip));
        QVERIFY(tooltip.contains(cell));
        // The columns share the width: nothing needs a horizontal scroll.
        QCOMPARE(view.teamMatrixView()->horizontalHeader()->sectionResizeMode(uat), QHeaderView::Stretch);

        // "This machine" switches to the table built from the ledger, which has one project row.
        QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("thisMachineSourceSegment")), Qt::LeftButton);
        QCOMPARE(state->environmentsSource(), HistoryState::EnvironmentsSource::ThisMachine);
        QVERIFY(view.matrixView()->isVisible());
        QVERIFY(!view.teamMatrixView()->isVisible());
        QCOMPARE(view.matrixModel()->rowCount(), 1);
    }

    void matrixCellOpensItsDeployment()
    {
        // Checkout has two UAT records, a newer FAILED id 3 and a SUCCESS id 2, plus one on DEV.
        auto view =
            viewWith({deployment(3, QStringLiteral("Checkout"), QStringLiteral("uat"), QStringLiteral("FAILED")),
                      deployment(2, QStringLiteral("Checkout"), QStringLiteral("uat"), QStringLiteral("SUCCESS")),
                      deployment(1, QStringLiteral("Checkout"), QStringLiteral("dev"), QStringLiteral("SUCCESS"))});
        QVERIFY(view);
        QTest::mouseClick(find<QPushButton>(view.get(), QStringLiteral("environmentsSegment")), Qt::LeftButton);
        QCOMPARE(shownPage(*view), view->matrixView()->parentWidget()->parentWidget());
        // One project row and three columns: project, then DEV in column 1 and UAT in column 2.
        QCOMPARE(view->matrixModel()->rowCount(), 1);
        QCOMPARE(view->matrixModel()->columnCount(), 3);
        const QModelIndex uat = view->matrixModel()->index(0, 2);
        QTest::mouseClick(view->matrixView()->viewport(), Qt::LeftButton, {},
                          view->matrixView()->visualRect(uat).center());
        QTRY_VERIFY(view->detailDialog());
        // The UAT cell opens id 2, the successful record, not the newer failed id 3: the cell
        // opens the deployment it shows.
        QCOMPARE(view->state()->detail().record()->id, 2);
        view->state()->detail().close();
        QTRY_VERIFY(!view->detailDialog());
        // The project column opens nothing.
        QTest::mouseClick(view->matrixView()->viewport(), Qt::LeftButton, {},
                          view->matrixView()->visualRect(view->matrixModel()->index(0, 0)).center());
        // No QTRY here: the state is checked right after the click, and the project column opened
        // no detail.
        QVERIFY(!view->state()->detail().isOpen());
    }

    // The refresh button shows what the ledger holds now.
    void refreshButtonReloads()
    {
        auto view = viewWith({deployment(1, QStringLiteral("A"), QStringLiteral("uat"), QStringLiteral("SUCCESS"))});
        QVERIFY(view);
        {
            // Blocks the ledger's signals during the write, so the view hears nothing of it and
            // only the refresh button can bring the new record in.
            const QSignalBlocker quiet(m_ledger.get());
            // The write adds a DEV record, B. An empty task result falls back to a default
            // LedgerWrite, whose ok() the check then tests.
            QVERIFY(awaitTask(m_ledger->recordDeployment(
                                  QStringLiteral("dev"), QStringLiteral("B"), QStringLiteral("w/b"),
                                  QStringLiteral("main"), std::nullopt, std::nullopt, QStringLiteral("b"), std::nullopt,
                                  QStringLiteral("SUCCESS"), std::nullopt, 3, QStringLiteral("ops")))
                        .value_or(LedgerWrite<DeploymentRecord>{})
                        .ok());
        }
        // Still one row: the silent write was not picked up on its own.
        QCOMPARE(view->deploymentModel()->rowCount(), 1);
        QTest::mouseClick(find<QPushButton>(view.get(), QStringLiteral("refreshButton")), Qt::LeftButton);
        // Checked at once after the click, with no waiting.
        QCOMPARE(view->deploymentModel()->rowCount(), 2);
    }

    // A damaged ledger is said, not shown as an empty history.
    void unreadableLedgerIsSaid()
    {
        // The directory may not exist yet, because no fixture wrote to it.
        QVERIFY(QDir().mkpath(m_home->dataDirectory()));
        QFile damaged(QDir(m_home->dataDirectory()).filePath(QStringLiteral("data.json")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // These 17 bytes end right after "[", so the JSON parser reports an unterminated array at
        // offset 17, the end of the file.
        damaged.write("{\"deployments\": [");
        damaged.close();
        m_ledger = std::make_unique<NativeStorageService>(m_home->dataDirectory());
        HistoryView view(HistoryState::create(*m_ledger), {});
        view.show();
        QTRY_VERIFY(view.state()->isLoaded());
        auto* notice = find<InlineNotice>(&view, QStringLiteral("historyNotice"));
        QTRY_VERIFY(notice->isVisible());
        // A ledger that cannot be read gives an error notice, and the list's empty page says why
        // nothing is listed.
        QVERIFY(notice->isError());
        QVERIFY2(notice->text().contains(QLatin1String("cannot be read (unterminated array at offset 17)")),
                 qPrintable(notice->text()));
        QCOMPARE(view.statusView()->title(),
                 QStringLiteral("No deployments can be shown while the ledger cannot be read."));
    }

    // Records that cannot be read hide nothing else: the others are listed under a notice that
    // counts them, and a list left empty does not claim that nothing was recorded.
    void unreadableRecordsAreCountedAndTheRestShown()
    {
        // Without "triggered_by" this deployment cannot be read. Together with the audit entry
        // that carries only an id, this gives two unreadable records.
        QJsonObject withoutOperator =
            deployment(2, QStringLiteral("Payroll"), QStringLiteral("dev"), QStringLiteral("SUCCESS")).toJson();
        withoutOperator.remove(QStringLiteral("triggered_by"));
        QJsonArray deployments{
            deployment(3, QStringLiteral("Checkout"), QStringLiteral("uat"), QStringLiteral("SUCCESS")).toJson(),
            withoutOperator};
        // The ids to use next sit above those already present (3 for deployments, 1 for audit
        // entries).
        const QJsonObject ledger{{QStringLiteral("deployments"), deployments},
                                 {QStringLiteral("auditLogs"), QJsonArray{QJsonObject{{QStringLiteral("id"), 1}}}},
                                 {QStringLiteral("nextDeploymentId"), 4},
                                 {QStringLiteral("nextAuditId"), 2}};
        QVERIFY(QDir().mkpath(m_home->dataDirectory()));
        QFile file(QDir(m_home->dataDirectory()).filePath(QStringLiteral("data.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(ledger).toJson());
        file.close();
        m_ledger = std::make_unique<NativeStorageService>(m_home->dataDirectory());
        HistoryView view(HistoryState::create(*m_ledger), {});
        view.resize(1200, 760);
        view.show();
        QTRY_VERIFY(view.state()->isLoaded());

        auto* notice = find<InlineNotice>(&view, QStringLiteral("historyNotice"));
        QTRY_VERIFY(notice->isVisible());
        // Unreadable records give a notice that is not an error, unlike a damaged file.
        QVERIFY(!notice->isError());
        // The count covers both the deployment and the audit entry, and the file path is given
        // with the platform's separators.
        QCOMPARE(notice->text(), QStringLiteral("2 records could not be read; they are kept as they are in ") +
                                     QDir::toNativeSeparators(m_ledger->storageFile()) + QLatin1Char('.'));
        QCOMPARE(find<QPushButton>(&view, QStringLiteral("deploymentsSegment"))->text(),
                 QStringLiteral("Deployments (1)"));
        QCOMPARE(view.deploymentModel()->rowCount(), 1);
        QCOMPARE(shownPage(view), view.deploymentList()->parentWidget());

        // DEV held only the record that cannot be read.
        auto* envPicker = find<QComboBox>(&view, QStringLiteral("envFilterPicker"));
        // DEV's only record was the unreadable one, so its empty page says "readable" rather than
        // claiming that nothing was deployed.
        envPicker->setCurrentIndex(1);
        emit envPicker->activated(1);
        QCOMPARE(shownPage(view), view.statusView());
        QCOMPARE(view.statusView()->title(), QStringLiteral("No readable deployments to DEV."));
        QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("auditSegment")), Qt::LeftButton);
        // The audit trail held only the unreadable entry.
        QCOMPARE(view.statusView()->title(), QStringLiteral("No readable audit events in the ledger."));
        QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("environmentsSegment")), Qt::LeftButton);
        QCOMPARE(shownPage(view), view.matrixView()->parentWidget()->parentWidget());
        // The matrix is built from the readable Checkout record alone.
        QCOMPARE(view.matrixModel()->rowCount(), 1);
    }

    // A value wider than its cell of the detail sheet is cut with "…"; the tool tip and "Copy"
    // give the whole of it.
    void sheetElidesLongValuesAndCopiesThemWhole()
    {
        DeploymentRecord record =
            deployment(1, QStringLiteral("Payroll"), QStringLiteral("dev"), QStringLiteral("SUCCESS"));
        // A long value that cannot fit its cell at the sheet's minimum width.
        record.commitHash = QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01");
        auto view = viewWith({record});
        QVERIFY(view);
        view->state()->selectDeployment(qsizetype(0));
        QTRY_VERIFY(view->detailDialog() && view->detailDialog()->isVisible());
        DeploymentDetailDialog* sheet = view->detailDialog();
        // The smallest size the sheet allows, so the value must be cut.
        sheet->resize(sheet->minimumSize());
        auto* hash = find<ElidedValueLabel>(sheet, QStringLiteral("metaValue2"));
        QVERIFY(hash);
        // Eliding follows the resize and layout, so the test waits for it.
        QTRY_VERIFY(hash->isElided());
        const QString shown = hash->text();
        // The shown text ends in U+2026, the ellipsis, and the part before it is a prefix of the
        // whole hash that fits the label's contents rect.
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(record.commitHash->startsWith(shown.chopped(1)));
        QVERIFY(hash->fontMetrics().horizontalAdvance(shown) <= hash->contentsRect().width());
        // The tool tip and value() keep the whole hash, whatever is shown.
        QCOMPARE(hash->toolTip(), *record.commitHash);
        QCOMPARE(hash->value(), *record.commitHash);

        // Ctrl+C on the focused value, and "Copy" in its context menu.
        QCOMPARE(hash->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(hash->actions().contains(hash->copyAction()));
        // Each value has its own "Copy": it says which, and Tab reaches the value.
        QCOMPARE(hash->copyAction()->text(), QStringLiteral("Copy commit hash"));
        // The accessible name starts with the field's name, so each value can be told apart by
        // assistive tools.
        QVERIFY(hash->accessibleName().startsWith(QStringLiteral("Commit Hash: ")));
        QVERIFY(hash->focusPolicy() & Qt::TabFocus);
        // Clearing first makes sure the comparison sees text that the copy put there.
        QGuiApplication::clipboard()->clear();
        // The shortcut and the focus only work in the active window.
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        hash->setFocus();
        QTRY_VERIFY(hash->hasFocus());
        // Ctrl+C on the focused label copies the whole value, not the cut text.
        QTest::keySequence(hash, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), *record.commitHash);
        QGuiApplication::clipboard()->clear();
        // The menu action copies the same whole value.
        hash->copyAction()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), *record.commitHash);

        // Given the room, the whole value shows.
        sheet->resize(2400, sheet->height());
        QTRY_VERIFY(!hash->isElided());
        QCOMPARE(hash->text(), *record.commitHash);
        // A short value was never cut.
        QCOMPARE(find<QLabel>(sheet, QStringLiteral("metaValue5"))->text(), QStringLiteral("#101"));
    }

    // The repository line of a row: "<repository>  •  <ref>", the separator always whole (it
    // came out as "•…"), the repository cut first when the row is narrow.
    void rowSeparatorIsDrawnWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("repository");
        QTest::newRow("wide, short names") << 1200 << QStringLiteral("q7lab/checkout");
        // 120 x's after "q7lab/" make a 126-character repository, too long for a 900-pixel row, so
        // it must be cut.
        QTest::newRow("narrow, long repository") << 900 << QStringLiteral("q7lab/") + QString(120, QLatin1Char('x'));
    }

    void rowSeparatorIsDrawnWhole()
    {
        QFETCH(int, width);
        QFETCH(QString, repository);
        DeploymentRecord record =
            deployment(1, QStringLiteral("Checkout"), QStringLiteral("dev"), QStringLiteral("SUCCESS"));
        record.repositorySlug = repository;
        auto view = viewWith({record});
        QVERIFY(view);
        // The width is applied after loading, so the row is laid out again at the width under
        // test.
        view->resize(width, 760);
        const QModelIndex index = view->deploymentModel()->index(0);
        // Waits until the row has a real size before measuring its line.
        QTRY_VERIFY(view->deploymentList()->visualRect(index).width() > 0);
        const DeploymentRowDelegate::RefLine line = view->deploymentDelegate()->refLine(index);
        QCOMPARE(line.separator, QStringLiteral("  •  "));
        // The ref by its name with its commit beside it.
        QCOMPARE(line.ref, CommitHash::refText(record.gitRef, record.commitHash.value_or(QString())));
        QVERIFY(line.ref.startsWith(record.gitRef + QStringLiteral(" (")));
        QVERIFY(!line.separatorRect.isEmpty());
        // QRect::right() is left + width - 1, so right() + 1 means the three pieces lie side by
        // side with no gap and no overlap.
        QCOMPARE(line.separatorRect.left(), line.slugRect.right() + 1);
        QCOMPARE(line.refRect.left(), line.separatorRect.right() + 1);
        // Drawn where it is measured, each text stays as it is: nothing more is cut off.
        const QFont mono = RowPainter::monospaceFont(view->deploymentList()->font(), 0.85);
        const QFontMetrics metrics(mono);
        for (const auto& [text, rect] :
             {std::pair{line.slug, line.slugRect}, std::pair{line.separator, line.separatorRect},
              std::pair{line.ref, line.refRect}})
            QCOMPARE(metrics.elidedText(text, Qt::ElideRight, rect.width()), text);
        // Only the 126-character repository row is longer than 100 characters; there the
        // repository is cut and ends in an ellipsis, while the ref stays whole.
        if (repository.size() > 100) {
            QVERIFY(line.slug.endsWith(QChar(0x2026)));
            QVERIFY(repository.startsWith(line.slug.chopped(1)));
        } else {
            QCOMPARE(line.slug, repository);
        }
    }
};

// The tests create widgets and use the clipboard, which need a QApplication.
BROWSER_TEST_MAIN(HistoryViewTest, QApplication)
#include "tst_historyview.moc"
