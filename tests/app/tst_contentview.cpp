/*
 * Tests the ContentView window and its ContentState. It covers hand-offs from the browser screens,
 * history, palette and a notification into a WorkflowTarget with a switch to the Workflow tab, and
 * the rebuilding of screens on each tab switch. It also covers the keyboard shortcuts, the command
 * palette's filter and keyboard use, icons that follow the theme, Edit commands, the notice banner
 * and accessibility roles. Many tests show the window and wait until it is active, because focus
 * and key events need an active window. Shared singletons such as SettingsStore,
 * NativeStorageService and NotificationCenter keep their state between tests; tests that change
 * the theme mode or the data folder restore them at the end.
 */
#include "IconInk.h"
#include "TestSupport.h"
#include "WarningGuard.h"

#include "app/CommandPaletteView.h"
#include "app/ContentState.h"
#include "app/ContentView.h"
#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/BitbucketView.h"
#include "browsers/bitbucket/RepoCardDelegate.h"
#include "browsers/bitbucket/RepoInspectorDialog.h"
#include "browsers/bitbucket/RepoListModel.h"
#include "browsers/history/DeploymentListModel.h"
#include "browsers/history/DeploymentRowDelegate.h"
#include "browsers/history/HistoryView.h"
#include "browsers/jenkins/JenkinsItemDelegate.h"
#include "browsers/jenkins/JenkinsItemModel.h"
#include "browsers/jenkins/JenkinsState.h"
#include "browsers/jenkins/JenkinsView.h"
#include "browsers/jira/IssueCardDelegate.h"
#include "browsers/jira/IssueListModel.h"
#include "browsers/jira/JiraState.h"
#include "browsers/jira/JiraView.h"
#include "model/ProjectPreset.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "store/StoreEvents.h"
#include "ui/InlineNotice.h"
#include "ui/NoticeBanner.h"
#include "ui/NotificationCenter.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"
#include "workflow/WorkflowState.h"
#include "workflow/WorkflowView.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

// Lets WorkflowTarget serve as a QTest data column and travel in a QVariant.
Q_DECLARE_METATYPE(WorkflowTarget)

namespace {

// Fills the target positionally in this order: issue key, repo slug, git ref, job path and project
// name. Environment and rollback keep their defaults.
WorkflowTarget target(std::optional<QString> issueKey, std::optional<QString> repoSlug, std::optional<QString> gitRef,
                      std::optional<QString> jobPath, std::optional<QString> projectName)
{
    return WorkflowTarget{std::move(issueKey), std::move(repoSlug), std::move(gitRef), std::move(jobPath),
                          std::move(projectName)};
}

// A short name for std::nullopt, used in the data rows.
const std::nullopt_t none = std::nullopt;

} // namespace

class ContentViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareTestEnvironment();
        // Sizes as the operator sees them: with the application's style.
        Theme::apply(*qApp);
    }
    // Qt Test calls init before every test function.
    void init() { failOnUnexpectedWarnings(); }

    // callback picks the hand-off path in handOffs' switch. 0 to 3 are the browser screens, 4 is a
    // history rollback, 5 is the palette and 6 is the preset notification.
    void handOffs_data()
    {
        QTest::addColumn<int>("callback");
        QTest::addColumn<WorkflowTarget>("expected");
        QTest::newRow("bitbucket") << 0 << target(none, QStringLiteral("w/api"), QStringLiteral("main"), none, none);
        QTest::newRow("jira") << 1 << target(QStringLiteral("K-1"), none, none, none, QStringLiteral("P"));
        QTest::newRow("jira with git") << 2
                                       << target(QStringLiteral("K-1"), QStringLiteral("w/api"),
                                                 QStringLiteral("fix/x"), none, QStringLiteral("P"));
        QTest::newRow("jenkins") << 3 << target(none, none, none, QStringLiteral("f/job"), none);
        // A rollback carries the record's environment and where it came from; no issue stays absent.
        WorkflowTarget rolledBack =
            target(none, QStringLiteral("w/api"), QStringLiteral("v2"), QStringLiteral("a/b"), QStringLiteral("API"));
        // The rollback row expects the record's environment and an origin of id 7, project API,
        // uat and v2, all taken from the record built in handOffs. The record's commit hash and
        // build number do not appear in this target.
        rolledBack.environment = QStringLiteral("uat");
        rolledBack.rollback = RollbackOrigin{7, QStringLiteral("API"), QStringLiteral("uat"), QStringLiteral("v2")};
        QTest::newRow("history without issue") << 4 << rolledBack;
        QTest::newRow("palette") << 5 << target(none, none, none, QStringLiteral("p/job"), none);
        // The preset's name, repo, job path, default ref and default issue become projectName,
        // repoSlug, jobPath, gitRef and issueKey. Its sixth argument does not appear in the
        // target.
        QTest::newRow("preset notification")
            << 6
            << target(QStringLiteral("TBHS-1"), QStringLiteral("w/r"), QStringLiteral("main"), QStringLiteral("j/p"),
                      QStringLiteral("Preset"));
    }

    void handOffs()
    {
        QFETCH(int, callback);
        QFETCH(WorkflowTarget, expected);
        // A bare state with no view is enough, because each hand-off both sets the target and
        // switches the tab.
        ContentState state;
        // Starting on the Jenkins tab makes the switch to Workflow observable for every row.
        state.setActiveTab(NavTab::Jenkins);
        // Only case 4 uses this record; the other cases ignore it.
        DeploymentRecord record;
        record.id = 7;
        record.environment = QStringLiteral("uat");
        record.repositorySlug = QStringLiteral("w/api");
        record.gitRef = QStringLiteral("v2");
        record.jenkinsJobPath = QStringLiteral("a/b");
        record.projectName = QStringLiteral("API");
        record.commitHash = QStringLiteral("abc");
        record.jenkinsBuildNumber = 9;
        const ProjectPreset preset(QStringLiteral("Preset"), QStringLiteral("w/r"), QStringLiteral("j/p"),
                                   QStringLiteral("main"), QStringLiteral("TBHS-1"), QStringLiteral("https://h"));
        // A callback value outside 0 to 6 hands nothing off, and the comparisons below would then
        // fail.
        switch (callback) {
        case 0: state.bitbucketSendToWorkflow(QStringLiteral("w/api"), QStringLiteral("main")); break;
        case 1: state.jiraSendToWorkflow(QStringLiteral("K-1"), QStringLiteral("P")); break;
        case 2:
            state.jiraSendToWorkflowWithGit(QStringLiteral("K-1"), QStringLiteral("P"), QStringLiteral("w/api"),
                                            QStringLiteral("fix/x"));
            break;
        case 3: state.jenkinsSelectJobForDeploy(QStringLiteral("f/job")); break;
        case 4: state.historyRollback(record); break;
        case 5: state.paletteTriggerDeploy(QStringLiteral("p/job")); break;
        case 6:
            NotificationCenter::instance().post(Notifications::TriggerPresetDeploy, QVariant::fromValue(preset));
            break;
        }
        // workflowTarget() returns an optional, so the expected value is wrapped to compare.
        QCOMPARE(state.workflowTarget(), std::optional(expected));
        QCOMPARE(state.activeTab(), NavTab::Workflow);
    }

    // A run's desktop alert points below the header, inside the window: never at the header's
    // buttons (theme, search, updates) a user may be about to press.
    void alertsPointAwayFromTheHeader()
    {
        ContentView view;
        view.resize(1200, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // alertAnchor() is in global coordinates and is mapped into the window. It must lie inside
        // the window and more than 100 pixels below the bottom of the theme button.
        const QPoint anchor = view.mapFromGlobal(view.alertAnchor());
        QVERIFY(view.rect().contains(anchor));
        auto* theme = view.findChild<QWidget*>(QStringLiteral("themeButton"));
        QVERIFY(theme);
        QVERIFY(anchor.y() > theme->mapTo(&view, QPoint(0, theme->height())).y() + 100);
    }

    // None of the three objects posted is a ProjectPreset: the first has no object, the second is
    // a string and the third a WorkflowTarget. So no target is set and the tab stays on Jira.
    void presetNotificationIgnoresOtherObjects()
    {
        ContentState state;
        state.setActiveTab(NavTab::Jira);
        NotificationCenter::instance().post(Notifications::TriggerPresetDeploy);
        NotificationCenter::instance().post(Notifications::TriggerPresetDeploy, QStringLiteral("not a preset"));
        NotificationCenter::instance().post(Notifications::TriggerPresetDeploy, QVariant::fromValue(WorkflowTarget()));
        QCOMPARE(state.workflowTarget(), std::nullopt);
        QCOMPARE(state.activeTab(), NavTab::Jira);
    }

    void equalHandOffWhileShownChangesNothing()
    {
        ContentState state;
        QSignalSpy spy(&state, &ContentState::workflowTargetChanged);
        // The second, equal hand-off emits nothing, so the spy counts one signal.
        state.jenkinsSelectJobForDeploy(QStringLiteral("a/b"));
        state.jenkinsSelectJobForDeploy(QStringLiteral("a/b"));
        QCOMPARE(spy.count(), 1);
    }

    void screensAreRebuiltOnTabSwitch()
    {
        ContentView view;
        view.show();
        // QPointer becomes null once the old screen is deleted. QTRY allows for the deletion
        // happening later in the event loop.
        QPointer<QWidget> first = view.currentScreen();
        QVERIFY(first);
        view.findChild<QPushButton*>(QStringLiteral("jiraTabButton"))->click();
        QCOMPARE(view.state().activeTab(), NavTab::Jira);
        QTRY_VERIFY(!first); // the old screen is gone
        view.findChild<QPushButton*>(QStringLiteral("workflowTabButton"))->click();
        QVERIFY(view.currentScreen() != nullptr);
        QCOMPARE(view.state().activeTab(), NavTab::Workflow);
    }

    void shortcuts()
    {
        ContentView view;
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));

        // Ctrl+1 to Ctrl+6 select tab index 0 to 5, so each NavTab value is the digit minus one.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(&view, static_cast<Qt::Key>(Qt::Key_1 + i), Qt::ControlModifier);
            QCOMPARE(static_cast<int>(view.state().activeTab()), i);
        }
        // Ctrl+1 returns the window to the Workflow tab before the keys whose posts are recorded.
        QTest::keyClick(&view, Qt::Key_1, Qt::ControlModifier);

        QStringList posted;
        // Deployment-triggered posts are ignored, so only the posts named by these shortcuts are
        // recorded. The suffix would show if either carried an object.
        auto record = connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
                              [&posted](const QString& name, const QVariant& object) {
                                  if (name != Notifications::KorvaneDeploymentTriggered)
                                      posted << name + (object.isValid() ? QStringLiteral(" with object") : QString());
                              });
        QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
        disconnect(record);
        // Ctrl+Return posts the workflow deploy and Ctrl+R a refresh, both without an object.
        QCOMPARE(posted, QStringList({Notifications::TriggerWorkflowDeploy, Notifications::RefreshActiveView}));

        // Ctrl+K toggles the palette. Closing it destroys the palette widget, hence the QTRY on
        // its pointer.
        QTest::keyClick(&view, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(view.state().isCommandPaletteOpen());
        QVERIFY(view.commandPalette());
        QTest::keyClick(&view, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!view.state().isCommandPaletteOpen());
        QTRY_VERIFY(!view.commandPalette());
    }

    // Icons drawn in a theme colour take the new theme's colour the moment the theme flips, in the
    // header and on the Settings screen (the Workflow screen's: tst_workflowview).
    void iconsFollowTheTheme_data()
    {
        // Each row gives the tab to show, a widget's object name and the ink it must have in dark
        // and light themes. The current tab keeps the accent colour in both.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("dark");
        QTest::addColumn<QColor>("light");
        const auto row = [](const char* label, NavTab tab, const char* name, const QColor& dark, const QColor& light) {
            QTest::newRow(label) << int(tab) << QString::fromLatin1(name) << dark << light;
        };
        const QColor darkSecondary = ThemeColors::textSecondary(true);
        const QColor lightSecondary = ThemeColors::textSecondary(false);
        row("header search", NavTab::Workflow, "searchButton", darkSecondary, lightSecondary);
        row("header idle tab", NavTab::Workflow, "settingsTabButton", darkSecondary, lightSecondary);
        row("header current tab", NavTab::Workflow, "workflowTabButton", ThemeColors::accent(), ThemeColors::accent());
        row("settings export", NavTab::Settings, "exportPresetsButton", darkSecondary, lightSecondary);
        row("settings import", NavTab::Settings, "importPresetsOpenButton", darkSecondary, lightSecondary);
        row("settings service test", NavTab::Settings, "jenkinsTestButton", darkSecondary, lightSecondary);
        row("settings health mark", NavTab::Settings, "healthIcon", darkSecondary, lightSecondary);
        row("settings vault mark", NavTab::Settings, "vaultIcon", ThemeColors::successText(true),
            ThemeColors::successText(false));
    }

    void iconsFollowTheTheme()
    {
        QFETCH(int, tab);
        QFETCH(QString, name);
        QFETCH(QColor, dark);
        QFETCH(QColor, light);
        SettingsStore& settings = SettingsStore::shared();
        // The mode in force before the test is restored at the end, so later tests see the same
        // theme.
        const ThemeMode before = settings.themeMode();
        // Light is set first so the window starts in a known mode.
        settings.setThemeMode(ThemeMode::Light);
        ContentView view;
        view.show();
        view.state().setActiveTab(static_cast<NavTab>(tab));
        QWidget* widget = view.findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QVERIFY2(sameInk(iconInk(widget), light), qPrintable(iconInk(widget).name()));
        // The theme flips while the view exists, so the icons must repaint in place rather than
        // through a new view.
        settings.setThemeMode(ThemeMode::Dark);
        QVERIFY2(sameInk(iconInk(widget), dark), qPrintable(iconInk(widget).name()));
        settings.setThemeMode(ThemeMode::Light);
        QVERIFY2(sameInk(iconInk(widget), light), qPrintable(iconInk(widget).name()));
        settings.setThemeMode(before);
    }

    // The Edit menu's commands reach the focused widget only where it has them: with the Settings
    // page's scroll area or a button focused they do nothing and say nothing; a field still gets
    // them.
    void editCommandsGoOnlyWhereTheyExist()
    {
        // The pattern "." matches any text, so any warning at all fails the test; this is what
        // makes "say nothing" checkable.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        ContentView view;
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.state().setActiveTab(NavTab::Settings);
        const QList<QAction*> actions = view.editActions();
        // The last Edit action is Select All, as its shortcut confirms.
        QAction* selectAll = actions.last();
        QCOMPARE(selectAll->shortcut(), QKeySequence(QKeySequence::SelectAll));

        auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("settingsScrollArea"));
        auto* button = view.findChild<QPushButton*>(QStringLiteral("saveSettingsButton"));
        QVERIFY(scroll && button);
        // For the scroll area and then the button, every Edit action is triggered and the Select
        // All keys are sent. The test passes only if none of this prints a warning.
        for (QWidget* target : {static_cast<QWidget*>(scroll), static_cast<QWidget*>(button)}) {
            target->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), target);
            for (QAction* action : actions)
                action->trigger();
            QTest::keySequence(target, QKeySequence(QKeySequence::SelectAll));
        }

        auto* field = view.findChild<QLineEdit*>(QStringLiteral("jiraEmailField"));
        field->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        field->setText(QStringLiteral("operator@velm.test"));
        // The text is deselected first, so the selection afterwards proves that Select All acted
        // on the field.
        field->deselect();
        selectAll->trigger();
        QCOMPARE(field->selectedText(), QStringLiteral("operator@velm.test"));
    }

    // rows holds the 1-based positions in allActions that the query must keep. Spaces and tabs
    // around the query are trimmed, but a trailing line break is not, so "jira\n" matches nothing.
    void paletteFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("empty") << QString() << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("jira with blanks") << QStringLiteral("  JIRA\t") << QList<int>{3};
        QTest::newRow("deploy") << QStringLiteral("deploy") << QList<int>{1, 5, 7, 8};
        QTest::newRow("1-click") << QStringLiteral("1-click") << QList<int>{1};
        QTest::newRow("line break is not trimmed") << QStringLiteral("jira\n") << QList<int>{};
        QTest::newRow("no match") << QStringLiteral("kubernetes") << QList<int>{};
    }

    void paletteFilter()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, rows);
        ContentState state;
        const QList<PaletteAction> all = CommandPaletteView::allActions(state);
        // The palette always offers eight actions for a fresh state.
        QCOMPARE(all.size(), 8);
        QList<int> found;
        // Each kept action is mapped back to its 1-based position by id, so found lists positions
        // in the filtered order.
        for (const PaletteAction& action : CommandPaletteView::filteredActions(all, query)) {
            for (int i = 0; i < all.size(); ++i) {
                if (all.at(i).id == action.id)
                    found << i + 1;
            }
        }
        QCOMPARE(found, rows);
    }

    void paletteClosesOnEscapeAndBackdrop()
    {
        ContentView view;
        view.resize(1200, 800);
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));

        view.state().setCommandPaletteOpen(true);
        auto* field = view.commandPalette()->findChild<QLineEdit*>(QStringLiteral("paletteSearchField"));
        QVERIFY(field);
        // "jenkins" narrows the list to a single row.
        QTest::keyClicks(field, QStringLiteral("jenkins"));
        QCOMPARE(view.commandPalette()->visibleRowCount(), 1);
        QTest::keyClick(field, Qt::Key_Return); // does nothing
        QVERIFY(view.state().isCommandPaletteOpen());
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!view.state().isCommandPaletteOpen());
        // Escape closes the palette, and its widget is destroyed through the event loop.
        QTRY_VERIFY(!view.commandPalette());

        view.state().setCommandPaletteOpen(true);
        // The palette is reopened with an empty query and all eight rows again.
        QCOMPARE(view.commandPalette()->query(), QString()); // reopened fresh
        QCOMPARE(view.commandPalette()->visibleRowCount(), 8);
        // The point (5, 5) is the palette's top-left corner, on the backdrop; a click there closes
        // it.
        QTest::mouseClick(view.commandPalette(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!view.state().isCommandPaletteOpen());
    }

    void paletteDeployRowFillsJobPath()
    {
        ContentView view;
        view.resize(1200, 800);
        view.show();
        view.state().setActiveTab(NavTab::Jenkins);
        view.state().setCommandPaletteOpen(true);
        // Row object names count from zero, so paletteRow7 is the eighth row.
        auto* row = view.commandPalette()->findChild<QPushButton*>(QStringLiteral("paletteRow7"));
        QVERIFY(row);
        row->click();
        QCOMPARE(view.state().activeTab(), NavTab::Workflow);
        QVERIFY(!view.state().isCommandPaletteOpen());
        // Only the job path is handed off; the other target fields stay empty.
        WorkflowTarget expected;
        expected.jobPath = QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-api");
        QCOMPARE(view.state().workflowTarget(), std::optional(expected));
    }

    // A hand-off replaces the draft once; what the user then types survives a look at another
    // tab, and the hand-off is not applied again over it.
    void handOffIsAppliedOnce()
    {
        ContentView view;
        view.resize(1200, 800);
        view.show();
        // The hand-off is made while another tab is shown, so the switch to Workflow builds the
        // screen with it.
        view.state().setActiveTab(NavTab::Jira);
        view.state().jiraSendToWorkflow(QStringLiteral("ZZ-9"), QStringLiteral("Handed Over"));
        QCOMPARE(field(view, "jiraKeyField"), QStringLiteral("ZZ-9"));
        QCOMPARE(field(view, "projectNameField"), QStringLiteral("Handed Over"));
        auto* ref = view.currentScreen()->findChild<QLineEdit*>(QStringLiteral("gitRefField"));
        QVERIFY(ref);
        // Typed text is appended to whatever ref the field already holds; it stays empty after the
        // hand-off, since the compare below expects only the typed text.
        QTest::keyClicks(ref, QStringLiteral("typed-ref"));

        // Leaving and returning rebuilds the Workflow screen. The fields must come back from the
        // draft without the hand-off being applied over the typed ref.
        view.state().setActiveTab(NavTab::Jenkins);
        view.state().setActiveTab(NavTab::Workflow);
        QCOMPARE(field(view, "jiraKeyField"), QStringLiteral("ZZ-9"));
        QCOMPARE(field(view, "projectNameField"), QStringLiteral("Handed Over"));
        QCOMPARE(field(view, "gitRefField"), QStringLiteral("typed-ref"));
    }

    // Palette row 8 names only a job path; the preset that owns it fills the rest of the form.
    void jobPathHandOffBringsItsPreset()
    {
        // Uses the presets already in the shared store, and requires that one of them owns the
        // palette's job path.
        const QList<ProjectPreset> presets = SettingsStore::shared().presets();
        const QString job = QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-api");
        const auto owner = std::find_if(presets.cbegin(), presets.cend(),
                                        [&](const ProjectPreset& preset) { return preset.jobPath == job; });
        QVERIFY(owner != presets.cend());
        ContentView view;
        view.resize(1200, 800);
        view.show();
        view.state().setActiveTab(NavTab::Jenkins);
        view.state().setCommandPaletteOpen(true);
        view.commandPalette()->findChild<QPushButton*>(QStringLiteral("paletteRow7"))->click();
        // The target holds only the job path, yet the form shows the owning preset's name, repo,
        // default ref and default issue.
        QCOMPARE(field(view, "jobPathField"), job);
        QCOMPARE(field(view, "projectNameField"), owner->name);
        QCOMPARE(field(view, "repositorySlugField"), owner->repo);
        QCOMPARE(field(view, "gitRefField"), owner->defaultRef);
        QCOMPARE(field(view, "jiraKeyField"), owner->defaultJira);
    }

    // At the smallest window the whole header fits and the Workflow page does not scroll
    // sideways; the hints show this platform's keys.
    void headerFitsAtMinimumSize()
    {
        ContentView view;
        // Resizing to the minimum size gives the 1080 by 700 window checked below.
        view.resize(view.minimumSize());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.size(), QSize(1080, 700));
        auto* header = view.findChild<QWidget*>(QStringLiteral("headerView"));
        QVERIFY(header);
        QVERIFY2(header->minimumSizeHint().width() <= header->width(),
                 qPrintable(QString::number(header->minimumSizeHint().width())));
        // Every shown direct child of the header must get at least its size hint's width and end
        // inside the header.
        const QList<QWidget*> parts = header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (const QWidget* part : parts) {
            if (!part->isVisible())
                continue;
            QVERIFY2(part->width() >= part->sizeHint().width(), qPrintable(part->objectName()));
            QVERIFY2(part->geometry().right() < header->width(), qPrintable(part->objectName()));
        }
        auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("workflowScrollArea"));
        QVERIFY(scroll);
        QVERIFY2(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(scroll->widget()->minimumSizeHint().width())
                                .arg(scroll->viewport()->width())));
        // QTRY waits for the layout to settle before requiring that nothing scrolls sideways.
        QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
#ifndef Q_OS_MACOS
        // The key text in the search button is checked only on platforms other than macOS.
        QVERIFY(
            view.findChild<QPushButton*>(QStringLiteral("searchButton"))->text().endsWith(QStringLiteral("Ctrl+K")));
#endif
    }

    // The Bitbucket screen's "Deploy ➔" goes through the window's hand-off to the Workflow tab.
    void bitbucketDeployHandsOffToWorkflow()
    {
        SettingsStore::shared().setBitbucketUsername(QString()); // the samples
        ContentView view;
        view.resize(1280, 800);
        view.show();
        view.state().setActiveTab(NavTab::Bitbucket);
        auto* bitbucket = qobject_cast<BitbucketView*>(view.currentScreen());
        QVERIFY(bitbucket);
        QTRY_VERIFY(!bitbucket->state()->isLoading());
        // The repo's row is found by name and scrolled into view, so its Deploy area lies within
        // the viewport where the click lands.
        const int row = bitbucket->repoModel()->rowOfRepo(QStringLiteral("norvik-labor-api"));
        const QModelIndex index = bitbucket->repoModel()->index(row);
        bitbucket->repoList()->scrollTo(index);
        const QRect deploy = bitbucket->repoDelegate()->actionRect(index, RepoCardDelegate::DeployAction);
        QTest::mouseClick(bitbucket->repoList()->viewport(), Qt::LeftButton, {}, deploy.center());
        QCOMPARE(view.state().activeTab(), NavTab::Workflow);
        // The card hands off the repo's slug and its ref, v1.0.4, with no issue, job or project.
        QCOMPARE(view.state().workflowTarget(),
                 target(none, QStringLiteral("norvik-labor-api"), QStringLiteral("v1.0.4"), none, none));
        QVERIFY(qobject_cast<WorkflowView*>(view.currentScreen()));

        // The inspector's "Send to Workflow ➔" takes the same road and closes the inspector.
        view.state().setActiveTab(NavTab::Bitbucket);
        // Switching tabs rebuilt the Bitbucket screen, so the view pointer is fetched again.
        bitbucket = qobject_cast<BitbucketView*>(view.currentScreen());
        QTRY_VERIFY(!bitbucket->state()->isLoading());
        // The fifth sample repo is inspected; its slug and ref appear in the target below.
        bitbucket->state()->openInspector(BitbucketState::sampleRepos().at(4));
        QTRY_VERIFY(bitbucket->inspectorDialog());
        // The QPointer becomes null once the inspector is destroyed, which the last QTRY waits
        // for.
        const QPointer<QDialog> dialog = bitbucket->inspectorDialog();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("inspectorSendButton")), Qt::LeftButton);
        QCOMPARE(view.state().activeTab(), NavTab::Workflow);
        QCOMPARE(view.state().workflowTarget(),
                 target(none, QStringLiteral("payment-gateway"), QStringLiteral("develop"), none, none));
        QTRY_VERIFY(!dialog);
    }

    // A row's "Rollback" on the History tab fills the Workflow tab with that run's target and
    // says so in a banner; nothing is started.
    void historyRollbackFillsTheWorkflow()
    {
        NativeStorageService& ledger = NativeStorageService::shared();
        // The ledger must finish loading before a record can be written and read back.
        QTRY_VERIFY(ledger.isLoaded());
        // The deployment is written without an issue key, the std::nullopt argument. The awaited
        // result carries the new record and its id.
        const auto written = awaitTask(ledger.recordDeployment(
            QStringLiteral("uat"), QStringLiteral("Checkout API"), QStringLiteral("q7lab/checkout"),
            QStringLiteral("master"), QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01"), std::nullopt,
            QStringLiteral("shop/checkout"), 43, QStringLiteral("SUCCESS"), QStringLiteral("[Velm] done"), 9,
            QStringLiteral("ops")));
        QVERIFY(written && written->ok());
        ContentView view;
        view.resize(1280, 800);
        view.show();
        view.state().setActiveTab(NavTab::History);
        auto* history = qobject_cast<HistoryView*>(view.currentScreen());
        QVERIFY(history);
        QTRY_VERIFY(history->deploymentModel()->rowCount() > 0);
        // The newest record sits in row 0, confirmed by its id.
        QCOMPARE(history->deploymentModel()->index(0).data(DeploymentListModel::IdRole).toLongLong(),
                 written->record->id);
        const QModelIndex row = history->deploymentModel()->index(0);
        const QRect rollback = history->deploymentDelegate()->actionRect(row, DeploymentRowDelegate::RollbackAction);
        QTest::mouseClick(history->deploymentList()->viewport(), Qt::LeftButton, {}, rollback.center());

        QCOMPARE(view.state().activeTab(), NavTab::Workflow);
        auto* workflow = qobject_cast<WorkflowView*>(view.currentScreen());
        QVERIFY(workflow);
        auto* banner = workflow->findChild<InlineNotice*>(QStringLiteral("rollbackBanner"));
        QVERIFY(banner && banner->isVisible());
        // The banner shows the project and the environment in capitals (uat becomes UAT), the ref,
        // the commit cut to its first seven characters and the deployment id. With id 12 it would
        // end "(deployment #12)".
        QCOMPARE(banner->text(), QStringLiteral("Rolling back Checkout API on UAT to master at commit 85fd35c "
                                                "(deployment #") +
                                     QString::number(written->record->id) + QLatin1Char(')'));
        QCOMPARE(workflow->state()->environment(), QStringLiteral("uat"));
        QCOMPARE(field(view, "gitRefField"), QStringLiteral("master"));
        QCOMPARE(field(view, "commitHashField"), QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01"));
        // The record had no issue, so the issue field stays empty rather than keeping an earlier
        // value.
        QCOMPARE(field(view, "jiraKeyField"), QString());
        QVERIFY(!workflow->state()->isDeploying());

        // Editing the target ends the rollback.
        auto* ref = view.currentScreen()->findChild<QLineEdit*>(QStringLiteral("gitRefField"));
        // A single backspace in the ref field is enough to hide the banner.
        QTest::keyClick(ref, Qt::Key_Backspace);
        QVERIFY(!banner->isVisible());
    }

    // A damaged file set aside by a store is kept in the audit trail too.
    void keptFileIsAudited()
    {
        // The event is reported while a ContentView exists, and the newest audit record is
        // expected to describe it. QTRY allows the record to arrive later.
        ContentView view;
        const QString original = QStringLiteral("/home/ops/.korvane/vault.enc");
        const QString kept = original + QStringLiteral(".unreadable-20250301T093000Z");
        StoreEvents::shared().reportFileSetAside(original, kept);
        QTRY_VERIFY(!NativeStorageService::shared().getAuditLogs().isEmpty() &&
                    NativeStorageService::shared().getAuditLogs().first().eventType == QLatin1String("FILE_SET_ASIDE"));
        const AuditLogRecord event = NativeStorageService::shared().getAuditLogs().first();
        QCOMPARE(event.sourceSystem, QStringLiteral("Storage"));
        // The audit message has the same wording as the notice banner in keptFileNoticeShownOnce.
        QCOMPARE(event.message,
                 original + QStringLiteral(" could not be read and was set aside as ") + kept + QLatin1Char('.'));
    }

    // A job row's "Deploy" hands the job path over and the screen shows the Workflow tab.
    void jenkinsDeployHandsOffToWorkflow()
    {
        ContentView view;
        view.resize(1280, 800);
        view.show();
        view.state().setActiveTab(NavTab::Jenkins);
        auto* jenkins = qobject_cast<JenkinsView*>(view.currentScreen());
        QVERIFY(jenkins);
        JenkinsItem job;
        job.name = QStringLiteral("norvik-labor-web");
        job.path = QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-web");
        job.status = QStringLiteral("SUCCESS");
        job.weather = QStringLiteral("sunny");
        // A Result holding one job and no error stands for a successful listing of the root
        // folder.
        Result<QList<JenkinsItem>> listed;
        listed.value = {job};
        // The items are handed to the screen's state directly, with no request made.
        jenkins->state()->presentItems(QString(), listed);
        QTRY_COMPARE(jenkins->itemModel()->rowCount(), 1);
        const QModelIndex index = jenkins->itemModel()->index(0);
        const QRect deploy = jenkins->itemDelegate()->actionRect(index, JenkinsItemDelegate::DeployAction);
        QVERIFY(!deploy.isEmpty());
        QTest::mouseClick(jenkins->itemList()->viewport(), Qt::LeftButton, {}, deploy.center());
        QCOMPARE(view.state().activeTab(), NavTab::Workflow);
        // The job's full path, not its name, becomes the target's job path.
        QCOMPARE(view.state().workflowTarget(), target(none, none, none, job.path, none));
        QVERIFY(qobject_cast<WorkflowView*>(view.currentScreen()));
    }

    void jiraDeployHandsOffToWorkflow()
    {
        SettingsStore::shared().setJiraEmail(QString());         // the samples
        SettingsStore::shared().setBitbucketUsername(QString()); // no branch lookups
        ContentView view;
        view.resize(1280, 800);
        view.show();
        view.state().setActiveTab(NavTab::Jira);
        auto* jira = qobject_cast<JiraView*>(view.currentScreen());
        QVERIFY(jira);
        QTRY_VERIFY(!jira->state()->isLoading());
        // The issue's row is looked up by key; rowOfIssue returns a negative value when the key is
        // missing.
        const int row = jira->issueModel()->rowOfIssue(QStringLiteral("VESTRIL-1743"));
        QVERIFY(row >= 0);
        const QModelIndex index = jira->issueModel()->index(row);
        jira->issueList()->scrollTo(index);
        const QRect deploy = jira->issueDelegate()->actionRect(index, IssueCardDelegate::DeployAction);
        QTest::mouseClick(jira->issueList()->viewport(), Qt::LeftButton, {}, deploy.center());
        QCOMPARE(view.state().activeTab(), NavTab::Workflow);
        // The target carries the issue key and the issue's title as the project name, with no
        // repo, ref or job.
        QCOMPARE(view.state().workflowTarget(),
                 target(QStringLiteral("VESTRIL-1743"), none, none, none,
                        QStringLiteral("Fix responsive container layout on citizen portal dashboard")));
        QVERIFY(qobject_cast<WorkflowView*>(view.currentScreen()));
    }

    // A file set aside by the stores is named once, until the operator dismisses it.
    void keptFileNoticeShownOnce()
    {
        ContentView view;
        view.show();
        const QString original = QStringLiteral("/home/ops/.korvane/config.json");
        const QString kept = original + QStringLiteral(".unreadable-20250301T093000Z");
        // The same report twice yields one notice, not two.
        view.showFileSetAside(original, kept);
        view.showFileSetAside(original, kept);
        NoticeBanner* banner = view.notices();
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->notices(), QStringList{original + QStringLiteral(" could not be read and was set aside as ") +
                                                kept + QStringLiteral(".")});
        // A set-aside file is shown at the info level, whereas a failed save further down is shown
        // as an error.
        QCOMPARE(banner->findChild<QFrame*>(QStringLiteral("noticeRow"))->property("notice").toString(),
                 QStringLiteral("info"));
        banner->findChild<QPushButton*>(QStringLiteral("noticeDismissButton"))->click();
        QVERIFY(!banner->isVisible());
        QVERIFY(banner->notices().isEmpty());
    }

    // The theme button's save can fail (here a plain file stands where the data folder should
    // be): the window says so in red instead of carrying on silently.
    void failedThemeSaveIsShown()
    {
        SettingsStore& settings = SettingsStore::shared();
        const ThemeMode before = settings.themeMode();
        // The configuration file's folder is renamed away and an empty plain file is created at
        // its path. Saving then fails because the folder cannot be reached.
        const QString folder = QFileInfo(settings.configFile()).absolutePath();
        QDir().mkpath(folder);
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".away")));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ContentView view;
        view.show();
        // Clicking the theme button saves the changed mode, which fails here.
        view.findChild<QPushButton*>(QStringLiteral("themeButton"))->click();
        NoticeBanner* banner = view.notices();
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->notices().size(), 1);
        QVERIFY2(banner->notices().first().startsWith(QStringLiteral("Could not save the settings")),
                 qPrintable(banner->notices().first()));
        QCOMPARE(banner->findChild<QFrame*>(QStringLiteral("noticeRow"))->property("notice").toString(),
                 QStringLiteral("error"));
        // The blocker is removed and the folder renamed back, and then the mode in force before
        // the test is restored.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + QStringLiteral(".away"), folder));
        settings.setThemeMode(before);
    }

    // Ctrl+1…6 leave the focus on a shown control of the new screen, whichever tab it is; the
    // header's buttons are in the Tab order, tabs first.
    void tabSwitchFocusesTheNewScreen()
    {
        ContentView view;
        view.resize(1280, 820);
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // After activation the focus already sits inside the current screen.
        QVERIFY(view.currentScreen()->isAncestorOf(QApplication::focusWidget()));

        // Visits every tab once, out of order, ending on Workflow. Each shortcut is sent to the
        // current focus widget, so it must work from inside any screen.
        const QList<int> order = {5, 1, 4, 2, 3, 0};
        for (int tab : order) {
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(Qt::Key_1 + tab), Qt::ControlModifier);
            QCOMPARE(static_cast<int>(view.state().activeTab()), tab);
            QWidget* focus = QApplication::focusWidget();
            QVERIFY2(focus && view.currentScreen()->isAncestorOf(focus),
                     qPrintable(QStringLiteral("tab %1: focus on %2")
                                    .arg(tab)
                                    .arg(focus ? focus->objectName() + QLatin1Char(' ') +
                                                     QString::fromLatin1(focus->metaObject()->className())
                                               : QStringLiteral("nothing"))));
            QVERIFY(focus->isVisible());
        }

        auto* workflowTab = view.findChild<QPushButton*>(QStringLiteral("workflowTabButton"));
        workflowTab->setFocus(Qt::TabFocusReason);
        QStringList chain;
        // Walks the focus chain from the Workflow tab and collects widgets that accept Tab focus
        // until nine names are gathered: six tabs, then the update, theme and search buttons.
        for (QWidget* widget = workflowTab; chain.size() < 9; widget = widget->nextInFocusChain()) {
            if (widget->focusPolicy() & Qt::TabFocus)
                chain << widget->objectName();
        }
        QCOMPARE(chain, QString::fromLatin1("workflowTabButton bitbucketTabButton jiraTabButton jenkinsTabButton "
                                            "historyTabButton settingsTabButton updateButton themeButton searchButton")
                            .split(QLatin1Char(' ')));
        // Space on a tab switches and leaves the focus on the tab, as in any tab list.
        auto* jiraTab = view.findChild<QPushButton*>(QStringLiteral("jiraTabButton"));
        jiraTab->setFocus(Qt::TabFocusReason);
        // Space clicks the focused tab button; the tab switches but the focus stays on the button.
        QTest::keyClick(jiraTab, Qt::Key_Space);
        QCOMPARE(view.state().activeTab(), NavTab::Jira);
        QCOMPARE(QApplication::focusWidget(), jiraTab);
    }

    // The palette is worked from the keyboard alone: Down goes into the rows, the arrows move
    // between them, Return runs one, Tab stays inside, Escape closes, and the focus goes back to
    // where the palette was summoned from (or to the screen a row switched to).
    void paletteWorksFromTheKeyboard()
    {
        ContentView view;
        view.resize(1280, 820);
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* jobPath = view.currentScreen()->findChild<QLineEdit*>(QStringLiteral("jobPathField"));
        jobPath->setFocus(Qt::OtherFocusReason);

        // Ctrl+K pressed inside a field opens the palette and moves the focus into its search
        // field.
        QTest::keyClick(jobPath, Qt::Key_K, Qt::ControlModifier);
        CommandPaletteView* palette = view.commandPalette();
        QVERIFY(palette);
        auto* search = palette->findChild<QLineEdit*>(QStringLiteral("paletteSearchField"));
        QCOMPARE(QApplication::focusWidget(), search);
        // Rows are found by zero-based object name, so row(7) is the last of eight.
        const auto row = [&palette](int i) {
            return palette->findChild<QPushButton*>(QStringLiteral("paletteRow%1").arg(i));
        };
        // Nine stops (the field and eight rows), then round again; Shift+Tab goes the other way.
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(palette->isAncestorOf(QApplication::focusWidget()));
        }
        // Nine Tab presses go round the nine stops and land back on the search field.
        QCOMPARE(QApplication::focusWidget(), search);
        // Shift+Tab from the search field wraps to the last row.
        QTest::keyClick(search, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), row(7));
        QCOMPARE(row(7)->accessibleName(), QStringLiteral("Deploy Norvik Labor UAT API (UAT)"));
        QCOMPARE(row(7)->accessibleDescription(), QStringLiteral("norvik-labor-api • v1.0.4"));
        QTest::keyClick(row(7), Qt::Key_Escape);
        QVERIFY(!view.state().isCommandPaletteOpen());
        // Escape from a row closes the palette and returns the focus to the field it was opened
        // from.
        QCOMPARE(QApplication::focusWidget(), jobPath);

        QTest::keyClick(jobPath, Qt::Key_K, Qt::ControlModifier);
        palette = view.commandPalette();
        QVERIFY(palette);
        // The first Down leaves the search field for row(0), and five more reach row(5).
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), row(5));
        // Up and then Down end on row(5) again before Return runs it.
        QTest::keyClick(row(5), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), row(4));
        QTest::keyClick(row(4), Qt::Key_Down);
        QTest::keyClick(row(5), Qt::Key_Return); // "Open Settings & Diagnostics"
        QCOMPARE(view.state().activeTab(), NavTab::Settings);
        QVERIFY(!view.state().isCommandPaletteOpen());
        // The row switched tabs, so the focus lands on a visible control in the new screen, not on
        // the old field.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus && view.currentScreen()->isAncestorOf(focus) && focus->isVisible());
    }

    // Screen readers are told what the window and the header's controls are.
    void headerSpeaksItsRoles()
    {
        ContentView view;
        view.show();
        // Returns NoRole when the object has no accessible interface, so the comparison fails
        // instead of crashing.
        const auto role = [](QObject* object) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
            return face ? face->role() : QAccessible::NoRole;
        };
        QCOMPARE(role(&view), QAccessible::Window);
        auto* workflowTab = view.findChild<QPushButton*>(QStringLiteral("workflowTabButton"));
        auto* jiraTab = view.findChild<QPushButton*>(QStringLiteral("jiraTabButton"));
        QCOMPARE(role(workflowTab), QAccessible::PageTab);
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(workflowTab);
        QCOMPARE(tab->text(QAccessible::Name), QStringLiteral("Workflow"));
        QVERIFY(tab->state().selected);
        QVERIFY(!QAccessible::queryAccessibleInterface(jiraTab)->state().selected);
        // Pressing a tab through its action switches as a click does.
        tab = QAccessible::queryAccessibleInterface(jiraTab);
        // The press action switches tabs just as a click does, and selection moves to the pressed
        // tab.
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(view.state().activeTab(), NavTab::Jira);
        QVERIFY(QAccessible::queryAccessibleInterface(jiraTab)->state().selected);

        // Only the start of each accessible name is fixed; the theme button's name continues after
        // "Theme: ". Each button must also carry a non-empty description.
        const QList<QPair<const char*, const char*>> names = {
            {"searchButton", "Search"}, {"updateButton", "Check for updates"}, {"themeButton", "Theme: "}};
        for (const auto& [name, text] : names) {
            auto* button = view.findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(
                QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).startsWith(QLatin1String(text)),
                name);
            QVERIFY2(!button->accessibleDescription().isEmpty(), name);
        }
    }

private:
    // Reads a line edit in the current screen by object name. When the edit is missing it returns
    // a marker naming it, so a QCOMPARE shows which field was absent instead of dereferencing
    // null.
    static QString field(ContentView& view, const char* name)
    {
        auto* edit = view.currentScreen()->findChild<QLineEdit*>(QString::fromLatin1(name));
        return edit ? edit->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }
};

QTEST_MAIN(ContentViewTest)
#include "tst_contentview.moc"
