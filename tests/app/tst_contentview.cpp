#include "TestSupport.h"

#include "app/CommandPaletteView.h"
#include "app/ContentState.h"
#include "app/ContentView.h"
#include "model/ProjectPreset.h"
#include "ui/NotificationCenter.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

Q_DECLARE_METATYPE(WorkflowTarget)

namespace {

WorkflowTarget target(std::optional<QString> issueKey, std::optional<QString> repoSlug, std::optional<QString> gitRef,
                      std::optional<QString> jobPath, std::optional<QString> projectName)
{
    return WorkflowTarget{std::move(issueKey), std::move(repoSlug), std::move(gitRef), std::move(jobPath),
                          std::move(projectName)};
}

const std::nullopt_t none = std::nullopt;

} // namespace

class ContentViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }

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
        QTest::newRow("history without issue") << 4
                                               << target(none, QStringLiteral("w/api"), QStringLiteral("v2"),
                                                         QStringLiteral("a/b"), QStringLiteral("API"));
        QTest::newRow("palette") << 5 << target(none, none, none, QStringLiteral("p/job"), none);
        QTest::newRow("preset notification")
            << 6
            << target(QStringLiteral("TBHS-1"), QStringLiteral("w/r"), QStringLiteral("main"), QStringLiteral("j/p"),
                      QStringLiteral("Preset"));
    }

    void handOffs()
    {
        QFETCH(int, callback);
        QFETCH(WorkflowTarget, expected);
        ContentState state;
        state.setActiveTab(NavTab::Jenkins);
        DeploymentRecord record;
        record.repositorySlug = QStringLiteral("w/api");
        record.gitRef = QStringLiteral("v2");
        record.jenkinsJobPath = QStringLiteral("a/b");
        record.projectName = QStringLiteral("API");
        record.commitHash = QStringLiteral("abc");
        record.jenkinsBuildNumber = 9;
        const ProjectPreset preset(QStringLiteral("Preset"), QStringLiteral("w/r"), QStringLiteral("j/p"),
                                   QStringLiteral("main"), QStringLiteral("TBHS-1"), QStringLiteral("https://h"));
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
        QCOMPARE(state.workflowTarget(), std::optional(expected));
        QCOMPARE(state.activeTab(), NavTab::Workflow);
    }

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
        state.jenkinsSelectJobForDeploy(QStringLiteral("a/b"));
        state.jenkinsSelectJobForDeploy(QStringLiteral("a/b"));
        QCOMPARE(spy.count(), 1);
    }

    void screensAreRebuiltOnTabSwitch()
    {
        ContentView view;
        view.show();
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

        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(&view, static_cast<Qt::Key>(Qt::Key_1 + i), Qt::ControlModifier);
            QCOMPARE(static_cast<int>(view.state().activeTab()), i);
        }
        QTest::keyClick(&view, Qt::Key_1, Qt::ControlModifier);

        QStringList posted;
        auto record = connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
                              [&posted](const QString& name, const QVariant& object) {
                                  if (name != Notifications::KorvaneDeploymentTriggered)
                                      posted << name + (object.isValid() ? QStringLiteral(" with object") : QString());
                              });
        QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
        disconnect(record);
        QCOMPARE(posted, QStringList({Notifications::TriggerWorkflowDeploy, Notifications::RefreshActiveView}));

        QTest::keyClick(&view, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(view.state().isCommandPaletteOpen());
        QVERIFY(view.commandPalette());
        QTest::keyClick(&view, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!view.state().isCommandPaletteOpen());
        QTRY_VERIFY(!view.commandPalette());
    }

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
        QCOMPARE(all.size(), 8);
        QList<int> found;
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
        QTest::keyClicks(field, QStringLiteral("jenkins"));
        QCOMPARE(view.commandPalette()->visibleRowCount(), 1);
        QTest::keyClick(field, Qt::Key_Return); // does nothing
        QVERIFY(view.state().isCommandPaletteOpen());
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!view.state().isCommandPaletteOpen());
        QTRY_VERIFY(!view.commandPalette());

        view.state().setCommandPaletteOpen(true);
        QCOMPARE(view.commandPalette()->query(), QString()); // reopened fresh
        QCOMPARE(view.commandPalette()->visibleRowCount(), 8);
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
        auto* row = view.commandPalette()->findChild<QPushButton*>(QStringLiteral("paletteRow7"));
        QVERIFY(row);
        row->click();
        QCOMPARE(view.state().activeTab(), NavTab::Workflow);
        QVERIFY(!view.state().isCommandPaletteOpen());
        WorkflowTarget expected;
        expected.jobPath = QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-api");
        QCOMPARE(view.state().workflowTarget(), std::optional(expected));
    }
};

QTEST_MAIN(ContentViewTest)
#include "tst_contentview.moc"
