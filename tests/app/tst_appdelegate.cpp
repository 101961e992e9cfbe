/*
 * Tests the application delegate that builds a status-item menu and a menu bar around a
 * ContentView window. Each test builds a window and hands the delegate a status item, usually a
 * FakeStatusItem whose recorded calls can be inspected. It then calls
 * applicationDidFinishLaunching, looks actions up by object name and triggers them. The
 * SettingsStore and UpdateService singletons keep their state from one test to the next, so tests
 * that depend on presets or update results set that state first. The update tests also reset it
 * afterwards.
 */
#include "TestSupport.h"
#include "WarningGuard.h"

#include "app/AppDelegate.h"
#include "app/ContentState.h"
#include "app/ContentView.h"
#include "app/StatusItem.h"
#include "app/SystemTrayStatusItem.h"
#include "pipeline/DeploymentPipeline.h"
#include "store/SettingsStore.h"
#include "update/UpdateDialogState.h"
#include "update/UpdateDialogView.h"
#include "update/UpdateService.h"
#include "workflow/WorkflowState.h"
#include "workflow/WorkflowView.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>

namespace {

// A status item that records what it was asked to show, on a desktop with or without a tray.
class FakeStatusItem : public StatusItem
{
public:
    // Availability is fixed at construction. The delegate keeps and shows the item only when it is
    // available: with false, hideNeverStrandsTheWindow expects statusItem() and statusMenu() to
    // stay null.
    explicit FakeStatusItem(bool available)
        : m_available(available)
    {}

    bool isAvailable() const override { return m_available; }
    // Records only whether the icon was non-null, plus the name and menu pointer. It counts the
    // calls, so a test can check that show ran exactly once for one launch.
    void show(const QIcon& icon, const QString& accessibleName, QMenu* menu) override
    {
        shownIcon = !icon.isNull();
        shownName = accessibleName;
        shownMenu = menu;
        ++showCount;
    }

    // These fields are public so tests can read them straight from the raw pointer they kept
    // before handing the item to the delegate.
    bool shownIcon = false;
    QString shownName;
    // Not owned here. Tests compare it with delegate.statusMenu() to prove that the shown menu is
    // the delegate's own.
    QMenu* shownMenu = nullptr;
    int showCount = 0;

private:
    bool m_available;
};

// Builds count presets whose fields carry their 1-based index, so count 3 gives "Preset 1" to
// "Preset 3" with repos ending repo-1 to repo-3. A count of 0 or less gives an empty list.
QList<ProjectPreset> numberedPresets(int count)
{
    QList<ProjectPreset> presets;
    for (int i = 1; i <= count; ++i)
        presets.append(ProjectPreset(QStringLiteral("Preset %1").arg(i), QStringLiteral("q7lab/repo-%1").arg(i),
                                     QStringLiteral("folder/job-%1").arg(i), QStringLiteral("v1.0.%1").arg(i),
                                     QStringLiteral("KEY-%1").arg(i)));
    return presets;
}

// Separators are left out so a comparison lists only the entries a user reads. The tests count
// separators on their own.
QStringList texts(const QMenu* menu)
{
    QStringList list;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            list.append(action->text());
    }
    return list;
}

// Returns the first action whose object name matches, or nullptr when none does. The menus are
// matched by object name because several entries share text across menus.
QAction* action(const QMenu* menu, const QString& objectName)
{
    for (QAction* candidate : menu->actions()) {
        if (candidate->objectName() == objectName)
            return candidate;
    }
    return nullptr;
}

// Looks only at the bar's top-level entries that own a submenu, and matches on the submenu's
// object name rather than its title.
QMenu* menuNamed(const QMenuBar* bar, const QString& objectName)
{
    for (QAction* entry : bar->actions()) {
        if (entry->menu() && entry->menu()->objectName() == objectName)
            return entry->menu();
    }
    return nullptr;
}

} // namespace

// The status item's menu and the menu bar, through a status item that tests can inspect.
class AppDelegateTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;

private slots:
    // Qt Test runs this once before any test function.
    void initTestCase()
    {
        prepareTestEnvironment();
        // m_home stays alive for the whole run because it is owned by the test object.
        m_home = std::make_unique<TemporaryHome>();
        // The texts the tests expect, such as the status item's accessible name "Velm" and "Quit
        // Velm", match this display name.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Velm"));
    }
    // Qt Test calls init before every test function, so the warning check is armed again for each
    // one.
    void init() { failOnUnexpectedWarnings(); }

    // The menu lists at most five presets. Seven saved presets give five entries, three give
    // three, and none gives none.
    void statusMenuListsFivePresetsAsOfLaunch_data()
    {
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("listed");
        QTest::newRow("seven") << 7 << 5;
        QTest::newRow("three") << 3 << 3;
        QTest::newRow("none") << 0 << 0;
    }

    void statusMenuListsFivePresetsAsOfLaunch()
    {
        QFETCH(int, saved);
        QFETCH(int, listed);
        SettingsStore& settings = SettingsStore::shared();
        // The presets are stored before the delegate exists because the menu is built from the
        // store at launch.
        settings.setPresets(numberedPresets(saved));
        ContentView window;
        auto item = std::make_unique<FakeStatusItem>(true);
        FakeStatusItem* fake = item.get();
        AppDelegate delegate(window, std::move(item));
        // Before launch the delegate holds the item but reports no status item.
        QVERIFY(!delegate.statusItem());
        delegate.applicationDidFinishLaunching();

        // The delegate now owns the fake, and the raw pointer stays valid only as long as the
        // delegate lives.
        QCOMPARE(delegate.statusItem(), fake);
        QCOMPARE(fake->showCount, 1);
        QVERIFY(fake->shownIcon);
        QCOMPARE(fake->shownName, QStringLiteral("Velm"));
        QMenu* menu = delegate.statusMenu();
        QCOMPARE(fake->shownMenu, menu);

        // Fixed entries come first, then the caption, then one entry per listed preset, then Quit.
        // With zero listed presets the caption still appears, directly before Quit.
        QStringList expected{QStringLiteral("Velm Orchestrator (Ready)"), QStringLiteral("Open Velm Console"),
                             QStringLiteral("Check for Updates..."), QStringLiteral("Quick Presets:")};
        for (int i = 1; i <= listed; ++i)
            expected.append(QStringLiteral("⚡ Preset %1").arg(i));
        expected.append(QStringLiteral("Quit Velm"));
        QCOMPARE(texts(menu), expected);
        // Both captions are disabled, so they act as labels and cannot be triggered.
        QVERIFY(!action(menu, QStringLiteral("statusCaptionAction"))->isEnabled());
        QVERIFY(!action(menu, QStringLiteral("quickPresetsCaptionAction"))->isEnabled());
        QCOMPARE(action(menu, QStringLiteral("openConsoleAction"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
        QCOMPARE(action(menu, QStringLiteral("checkForUpdatesAction"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
        QCOMPARE(action(menu, QStringLiteral("quitAction"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // There are three separators whatever the number of presets, including the row with none.
        int separators = 0;
        for (const QAction* entry : menu->actions())
            separators += entry->isSeparator();
        QCOMPARE(separators, 3);

        // Presets added or removed later do not change the menu until the next launch.
        settings.addPreset(ProjectPreset(QStringLiteral("Added later"), QStringLiteral("q7lab/late"),
                                         QStringLiteral("late/job"), QStringLiteral("main"), QString()));
        // mid(1) drops the first stored preset. After this and the addition above, the built menu
        // still matches the launch snapshot.
        settings.setPresets(settings.presets().mid(1));
        QCOMPARE(texts(menu), expected);
    }

    // The window is shown, moved to Settings and minimized, so the trigger must restore it and
    // switch tabs on its own.
    void quickPresetHandsOffWithoutDeploying()
    {
        SettingsStore& settings = SettingsStore::shared();
        settings.setPresets(numberedPresets(7));
        ContentView window;
        window.show();
        window.state().setActiveTab(NavTab::Settings);
        window.showMinimized();
        AppDelegate delegate(window, std::make_unique<FakeStatusItem>(true));
        delegate.applicationDidFinishLaunching();

        // Quick-preset entries are picked out by their shared object name. With seven saved
        // presets only five appear.
        QList<QAction*> presets;
        for (QAction* entry : delegate.statusMenu()->actions()) {
            if (entry->objectName() == QLatin1String("quickPresetAction"))
                presets.append(entry);
        }
        QCOMPARE(presets.size(), 5);
        // Each entry carries its preset in data(). The third entry matches the third stored
        // preset, so the menu keeps the store's order.
        const ProjectPreset third = presets.at(2)->data().value<ProjectPreset>();
        QCOMPARE(third, settings.presets().at(2));
        presets.at(2)->trigger();

        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        QCOMPARE(window.state().activeTab(), NavTab::Workflow);
        auto* workflow = qobject_cast<WorkflowView*>(window.currentScreen());
        QVERIFY(workflow);
        // Only the project name, job path and git ref are checked against the preset here.
        QCOMPARE(workflow->state()->text(WorkflowState::FormField::ProjectName), third.name);
        QCOMPARE(workflow->state()->text(WorkflowState::FormField::JenkinsJobPath), third.jobPath);
        QCOMPARE(workflow->state()->text(WorkflowState::FormField::GitRef), third.defaultRef);
        // The hand-off fills the form only; the shared pipeline reports no deployment running.
        QVERIFY(!DeploymentPipeline::shared().isDeploying());
    }

    // Whether a tray exists decides how Hide behaves.
    void hideNeverStrandsTheWindow_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("with a tray: hidden") << true;
        QTest::newRow("without a tray: minimized") << false;
    }

    // With a tray, Hide hides the window and the status menu's console entry brings it back.
    // Without a tray the delegate keeps no status item or menu, so Hide minimizes instead and
    // leaves the window reachable.
    void hideNeverStrandsTheWindow()
    {
        QFETCH(bool, trayAvailable);
        ContentView window;
        window.show();
        AppDelegate delegate(window, std::make_unique<FakeStatusItem>(trayAvailable));
        delegate.applicationDidFinishLaunching();
        // Both are null exactly when the tray is unavailable.
        QCOMPARE(delegate.statusItem() != nullptr, trayAvailable);
        QCOMPARE(delegate.statusMenu() != nullptr, trayAvailable);

        QMenu* application = menuNamed(delegate.menuBar(), QStringLiteral("applicationMenu"));
        QVERIFY(application);
        action(application, QStringLiteral("hideAction"))->trigger();
        if (trayAvailable) {
            QVERIFY(!window.isVisible());
            action(delegate.statusMenu(), QStringLiteral("openConsoleAction"))->trigger();
        } else {
            QVERIFY(window.isVisible());
            QVERIFY(window.isMinimized());
            // No status menu exists in this row, so the window is reopened through the delegate
            // directly.
            delegate.openMainWindow();
        }
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
    }

    // From the status menu and from the application menu alike: the window first, then the check,
    // whose dialog shows what it found.
    void checkForUpdatesOpensTheWindowFirst_data()
    {
        QTest::addColumn<bool>("statusMenu");
        QTest::newRow("status menu") << true;
        QTest::newRow("application menu") << false;
    }

    // The window starts hidden. The check must show it before checking begins, whichever menu's
    // entry is used.
    void checkForUpdatesOpensTheWindowFirst()
    {
        QFETCH(bool, statusMenu);
        UpdateService& updates = UpdateService::shared();
        // Nothing found yet: the entry checks.
        updates.resetStateForTests();
        ContentView window;
        AppDelegate delegate(window, std::make_unique<FakeStatusItem>(true));
        delegate.applicationDidFinishLaunching();
        QVERIFY(!window.isVisible());
        // Stays empty if no check ever starts. Otherwise it holds the window's visibility at the
        // first change where isChecking() is true, so only true proves the order.
        std::optional<bool> shownWhenChecking;
        QMetaObject::Connection watch = connect(&updates, &UpdateService::changed, this, [&] {
            if (updates.isChecking() && !shownWhenChecking)
                shownWhenChecking = window.isVisible();
        });
        // The timestamp is taken one second early to give slack, so a stored check date from the
        // same moment still counts as not earlier.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        QMenu* menu =
            statusMenu ? delegate.statusMenu() : menuNamed(delegate.menuBar(), QStringLiteral("applicationMenu"));
        action(menu, statusMenu ? QStringLiteral("checkForUpdatesAction") : QStringLiteral("menuCheckForUpdatesAction"))
            ->trigger();
        // Disconnected before the asserts and before the function returns, because the lambda
        // captures locals by reference and would dangle on a later change signal.
        disconnect(watch);
        QCOMPARE(shownWhenChecking, std::optional<bool>(true));
        QVERIFY(SettingsStore::shared().lastUpdateCheckDate() >= before);
        QVERIFY(updates.showUpdateDialog());
        // QTRY is used because the dialog appears through the event loop, not within the trigger
        // call.
        QTRY_VERIFY(window.updateDialog() && window.updateDialog()->isVisible());
        // Clearing the flag closes the dialog and leaves the shared service ready for the next
        // test.
        updates.setShowUpdateDialog(false);
        QTRY_VERIFY(!window.updateDialog() || !window.updateDialog()->isVisible());
    }

    // A release found in the background shows in the status menu's entry; either entry then opens
    // the dialog on it without checking again.
    void entriesShowAReleaseFoundInTheBackground_data()
    {
        QTest::addColumn<bool>("statusMenu");
        QTest::newRow("status menu") << true;
        QTest::newRow("application menu") << false;
    }

    void entriesShowAReleaseFoundInTheBackground()
    {
        QFETCH(bool, statusMenu);
        UpdateService& updates = UpdateService::shared();
        updates.resetStateForTests();
        // Pretends version 1.1.0, build 110, is installed, so the simulated channel's 1.2.0 counts
        // as newer.
        updates.setOwnVersionForTests(InstalledVersion{QStringLiteral("1.1.0"), 110});
        // The guard resets the shared service on every exit, including a failed QCOMPARE that
        // returns early.
        const auto restore = qScopeGuard([&updates] {
            updates.resetStateForTests();
            updates.setOwnVersionForTests(std::nullopt);
        });
        ContentView window;
        AppDelegate delegate(window, std::make_unique<FakeStatusItem>(true));
        delegate.applicationDidFinishLaunching();
        QAction* trayEntry = action(delegate.statusMenu(), QStringLiteral("checkForUpdatesAction"));
        QAction* menuEntry = action(menuNamed(delegate.menuBar(), QStringLiteral("applicationMenu")),
                                    QStringLiteral("menuCheckForUpdatesAction"));
        QCOMPARE(trayEntry->text(), QStringLiteral("Check for Updates..."));

        // An automatic check (of the simulated channel here): the entry lights, no dialog opens.
        awaitTask(updates.checkForUpdates(false, true));
        // Only the status menu's entry shows the found version. The application menu's entry keeps
        // its plain text.
        QCOMPARE(trayEntry->text(), QStringLiteral("Update Available (v1.2.0)…"));
        QCOMPARE(menuEntry->text(), QStringLiteral("Check for Updates..."));
        // Lets any queued work run first, so the missing dialog is not merely delayed.
        QCoreApplication::processEvents();
        QVERIFY(!window.updateDialog());

        // The stored check date is captured so the trigger below can be shown not to record a new
        // check.
        const std::optional<QDateTime> checked = SettingsStore::shared().lastUpdateCheckDate();
        bool checkedAgain = false;
        // Latches true the first time a change arrives while the service is checking.
        const QMetaObject::Connection watch = connect(&updates, &UpdateService::changed, this,
                                                      [&] { checkedAgain = checkedAgain || updates.isChecking(); });
        (statusMenu ? trayEntry : menuEntry)->trigger();
        disconnect(watch);
        QVERIFY(window.isVisible());
        QTRY_VERIFY(window.updateDialog() && window.updateDialog()->isVisible());
        QCOMPARE(window.updateDialog()->state().versionBadgeText(), QStringLiteral("v1.2.0"));
        QVERIFY(!checkedAgain);
        // The date is unchanged, confirming that the found release was reused rather than fetched
        // again.
        QCOMPARE(SettingsStore::shared().lastUpdateCheckDate(), checked);
        updates.setShowUpdateDialog(false);
        QTRY_VERIFY(!window.updateDialog() || !window.updateDialog()->isVisible());
    }

    // The bar is parented to the window and holds the application, Edit and Window menus in that
    // order.
    void menuBarFollowsThePlatform()
    {
        ContentView window;
        AppDelegate delegate(window, std::make_unique<FakeStatusItem>(false));
        delegate.applicationDidFinishLaunching();
        QMenuBar* bar = delegate.menuBar();
        QVERIFY(bar);
        QCOMPARE(bar->parentWidget(), &window);
        QStringList titles;
        for (const QAction* entry : bar->actions())
            titles.append(entry->text());
        QCOMPARE(titles, (QStringList{QStringLiteral("Velm"), QStringLiteral("Edit"), QStringLiteral("Window")}));

        QMenu* application = menuNamed(bar, QStringLiteral("applicationMenu"));
        QCOMPARE(texts(application), (QStringList{QStringLiteral("About Velm"), QStringLiteral("Check for Updates..."),
                                                  QStringLiteral("Hide Velm"), QStringLiteral("Quit Velm")}));
        // Unlike the status menu's Ctrl+U entry, the application menu's update entry has no
        // shortcut. Quit uses the platform's standard Quit sequence.
        QVERIFY(action(application, QStringLiteral("menuCheckForUpdatesAction"))->shortcut().isEmpty());
        QCOMPARE(action(application, QStringLiteral("menuQuitAction"))->shortcut(), QKeySequence(QKeySequence::Quit));
        QCOMPARE(action(application, QStringLiteral("hideAction"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));

        QMenu* edit = menuNamed(bar, QStringLiteral("editMenu"));
        QCOMPARE(texts(edit),
                 (QStringList{QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"),
                              QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Select All")}));
        // Kept in the same order as the Edit menu's texts. The loop advances index only on real
        // entries, so separators do not shift the pairing.
        const QList<QKeySequence::StandardKey> keys{QKeySequence::Undo, QKeySequence::Redo,  QKeySequence::Cut,
                                                    QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll};
        const QStringList editTexts = texts(edit);
        int index = 0;
        for (const QAction* entry : edit->actions()) {
            if (entry->isSeparator())
                continue;
            // shortcuts() is checked because an action may carry several sequences; the failure
            // message names the entry.
            QVERIFY2(entry->shortcuts().contains(QKeySequence(keys.at(index))), qPrintable(editTexts.at(index)));
            ++index;
        }

        QMenu* windowMenu = menuNamed(bar, QStringLiteral("windowMenu"));
        QCOMPARE(texts(windowMenu), (QStringList{QStringLiteral("Minimize"), QStringLiteral("Zoom")}));
        QCOMPARE(action(windowMenu, QStringLiteral("minimizeAction"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    }

    // The Edit menu's actions must reach the focused line edit even though they live in the
    // delegate's menu bar.
    void editMenuActsOnTheFocusedField()
    {
        ContentView window;
        AppDelegate delegate(window, std::make_unique<FakeStatusItem>(false));
        delegate.applicationDidFinishLaunching();
        window.show();
        // The window is activated first so the field can really take the keyboard focus.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* field = window.findChild<QLineEdit*>(QStringLiteral("projectNameField"));
        QVERIFY(field);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QString before = field->text();
        // Typing gives the field an undo step. Undo below then removes the whole typed run at
        // once, and redo brings it back.
        QTest::keyClicks(field, QStringLiteral(" edited"));
        QCOMPARE(field->text(), before + QStringLiteral(" edited"));

        QMenu* edit = menuNamed(delegate.menuBar(), QStringLiteral("editMenu"));
        action(edit, QStringLiteral("selectAllAction"))->trigger();
        QCOMPARE(field->selectedText(), field->text());
        action(edit, QStringLiteral("undoAction"))->trigger();
        QCOMPARE(field->text(), before);
        action(edit, QStringLiteral("redoAction"))->trigger();
        QCOMPARE(field->text(), before + QStringLiteral(" edited"));
    }

    // Uses the real tray item and is skipped on desktops that offer no tray.
    void systemTrayWhereTheDesktopHasOne()
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has no system tray");
        ContentView window;
        AppDelegate delegate(window, std::make_unique<SystemTrayStatusItem>());
        delegate.applicationDidFinishLaunching();
        QVERIFY(delegate.statusItem());
        QVERIFY(delegate.statusMenu());
    }

    // The update dialog gives the focus back to the control that had it, whether the operator
    // closes it or the service stops asking for it; after a tab switch meanwhile, to the new
    // screen's first control.
    void updateDialogGivesTheFocusBack()
    {
        UpdateService& updates = UpdateService::shared();
        updates.resetStateForTests();
        // Closes any dialog left open if the test ends early, so the next test starts without one.
        const auto reset = qScopeGuard([&updates] { updates.setShowUpdateDialog(false); });
        ContentView window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* search = window.findChild<QPushButton*>(QStringLiteral("searchButton"));
        // The search button in the header is given the focus before the dialog opens.
        search->setFocus(Qt::TabFocusReason);

        updates.setShowUpdateDialog(true);
        QTRY_VERIFY(window.updateDialog() && window.updateDialog()->isVisible());
        window.updateDialog()->reject(); // Escape
        // Closing through the dialog also clears the service's flag.
        QVERIFY(!updates.showUpdateDialog());
        QTRY_COMPARE(QApplication::focusWidget(), search);

        updates.setShowUpdateDialog(true);
        QTRY_VERIFY(window.updateDialog() && window.updateDialog()->isVisible());
        // This time the service stops asking while the dialog is open, and the focus still returns
        // to the button.
        updates.setShowUpdateDialog(false);
        QTRY_COMPARE(QApplication::focusWidget(), search);

        // The focus now sits in the Workflow screen, which is rebuilt on a tab switch. After the
        // switch below, the focus must land in the new screen instead.
        auto* jobPath = window.currentScreen()->findChild<QLineEdit*>(QStringLiteral("jobPathField"));
        jobPath->setFocus(Qt::TabFocusReason);
        updates.setShowUpdateDialog(true);
        QTRY_VERIFY(window.updateDialog() && window.updateDialog()->isVisible());
        window.state().setActiveTab(NavTab::Settings);
        window.updateDialog()->reject();
        QTRY_VERIFY(QApplication::focusWidget() && window.currentScreen()->isAncestorOf(QApplication::focusWidget()));
    }
};

QTEST_MAIN(AppDelegateTest)
#include "tst_appdelegate.moc"
