/*
 * Drives the Jenkins tab through the main window and JenkinsView's accessors, and checks each step
 * both on screen and in the requests the sandbox recorded. Two helpers carry every step: rowNamed
 * finds a row of the current folder by its display text, and press clicks that row's action button
 * at the rectangle the delegate reports. The steps depend on their order. The settings are saved
 * before the Jenkins tab is shown again, the folder is opened before its job is pressed, and the
 * build is in progress before its console is opened.
 */
#include "TestSupport.h"

#include "ServiceSandbox.h"
#include "app/ContentState.h"
#include "app/ContentView.h"
#include "browsers/jenkins/BuildParameterEditor.h"
#include "browsers/jenkins/JenkinsBuildDialog.h"
#include "browsers/jenkins/JenkinsConsoleDialog.h"
#include "browsers/jenkins/JenkinsConsoleState.h"
#include "browsers/jenkins/JenkinsItemDelegate.h"
#include "browsers/jenkins/JenkinsItemModel.h"
#include "browsers/jenkins/JenkinsState.h"
#include "browsers/jenkins/JenkinsView.h"
#include "platform/Waits.h"
#include "store/SettingsStore.h"
#include "ui/ConsoleView.h"
#include "ui/ListStatusView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QUrlQuery>

using namespace std::chrono_literals;

// A new operator's first Jenkins build, driven through the main window against the sandbox: the
// server entered on the settings screen, a folder opened, a parameterised job built from the
// dialog and its log followed live to the end.
class JenkinsFlowTest : public QObject
{
    Q_OBJECT

    TemporaryHome m_home;
    ServiceSandbox m_sandbox;

    // Scans the folder's rows in order. It returns an invalid index while no row's text equals
    // name, so callers can wait on isValid() while the listing loads; with duplicate names the
    // first row wins.
    static QModelIndex rowNamed(JenkinsView* jenkins, const QString& name)
    {
        JenkinsItemModel* model = jenkins->itemModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row).data().toString() == name)
                return model->index(row);
        }
        return {};
    }

    // Clicks the drawn button instead of calling the state, so the delegate's hit rectangle is
    // exercised too.
    static void press(JenkinsView* jenkins, const QModelIndex& index, const QString& action)
    {
        // Scrolling first brings the row into the viewport, so the rectangle from actionRect lies
        // where the click lands.
        jenkins->itemList()->scrollTo(index);
        const QRect rect = jenkins->itemDelegate()->actionRect(index, action);
        // An empty rect means the delegate drew no such button for this row, and the action name
        // becomes the failure text. QVERIFY2 returns only from this helper, so the calling test
        // goes on.
        QVERIFY2(!rect.isEmpty(), qPrintable(action));
        QTest::mouseClick(jenkins->itemList()->viewport(), Qt::LeftButton, {}, rect.center());
    }

private slots:
    void initTestCase()
    {
        prepareTestEnvironment(0.05);
        QVERIFY(m_sandbox.start());
        // A short quiet period lets the queued build start well inside the timeouts below.
        m_sandbox.setQuietPeriod(50ms);
    }

    void firstBuildFollowedToItsEnd()
    {
        // The job gets a 3 s build and 120 console lines, so it is still running when its console
        // opens and its log is longer than the 120-row bound checked at the end.
        constexpr auto releaseTrain = "tools/release-train";
        m_sandbox.setJobBuildDuration(QString::fromLatin1(releaseTrain), 3s);
        m_sandbox.setJobConsoleLines(QString::fromLatin1(releaseTrain), 120);

        ContentView view;
        view.resize(1280, 860);
        view.show();

        // Nothing is set up yet: the Jenkins tab says where to connect and asks nothing.
        view.state().setActiveTab(NavTab::Jenkins);
        auto* jenkins = qobject_cast<JenkinsView*>(view.currentScreen());
        QVERIFY(jenkins);
        // QTRY because the state settles on its origin after the tab is shown, not at once.
        QTRY_COMPARE(jenkins->state()->origin(), JenkinsState::Origin::NotConnected);
        QCOMPARE(jenkins->statusView()->title(), QStringLiteral("Jenkins is not connected"));
        QVERIFY(m_sandbox.requestsMatching(QStringLiteral("^/jenkins/")).isEmpty());

        // The server, typed into the settings screen and saved.
        view.state().setActiveTab(NavTab::Settings);
        const QList<QPair<QString, QString>> typed{
            {QStringLiteral("jenkinsBaseUrlField"), m_sandbox.jenkinsBaseUrl()},
            {QStringLiteral("jenkinsUserField"), ServiceSandbox::jenkinsUser()},
            {QStringLiteral("jenkinsApiTokenField"), ServiceSandbox::jenkinsApiToken()},
        };
        // Typed key by key, as an operator would, so the fields' own edit handling runs; a missing
        // field fails with its objectName.
        for (const auto& [name, text] : typed) {
            auto* field = view.currentScreen()->findChild<QLineEdit*>(name);
            QVERIFY2(field, qPrintable(name));
            QTest::keyClicks(field, text);
        }
        view.currentScreen()->findChild<QPushButton*>(QStringLiteral("saveSettingsButton"))->click();
        // Saving may finish after the click returns, hence the wait on the stored URL.
        QTRY_COMPARE(SettingsStore::shared().jenkinsBaseUrl(), m_sandbox.jenkinsBaseUrl());

        // The root, then the tools folder through its "Open" button.
        view.state().setActiveTab(NavTab::Jenkins);
        // Fetched again because switching tabs builds a new screen, which leaves the earlier
        // pointer stale.
        jenkins = qobject_cast<JenkinsView*>(view.currentScreen());
        QTRY_VERIFY(rowNamed(jenkins, QStringLiteral("tools")).isValid());
        press(jenkins, rowNamed(jenkins, QStringLiteral("tools")), JenkinsItemDelegate::OpenAction);
        QTRY_VERIFY(rowNamed(jenkins, QStringLiteral("release-train")).isValid());
        // The breadcrumbs start at Root and gain one entry for each folder opened.
        QCOMPARE(jenkins->state()->breadcrumbs(), (QStringList{QStringLiteral("Root"), QStringLiteral("tools")}));

        // The build dialog: one value of each kind changed, then "Execute Build".
        press(jenkins, rowNamed(jenkins, QStringLiteral("release-train")), JenkinsItemDelegate::BuildAction);
        // The dialog is ready only once all four of this job's parameter editors exist.
        QTRY_VERIFY(jenkins->buildDialog() && jenkins->buildDialog()->editors().size() == 4);
        JenkinsBuildDialog* dialog = jenkins->buildDialog();
        QLineEdit* version = dialog->editor(QStringLiteral("RELEASE_VERSION"))->textField();
        // selectAll makes the typed text replace the default value instead of adding to it.
        version->selectAll();
        QTest::keyClicks(version, QStringLiteral("2.5.0"));
        // Emits activated for the second entry, as a user's choice would; the request check below
        // expects it to be sent as us-east.
        dialog->editor(QStringLiteral("REGION"))->choiceBox()->activated(1);
        // One click toggles the box, and the request must then carry false.
        dialog->editor(QStringLiteral("RUN_SMOKE_TESTS"))->checkBox()->click();
        dialog->executeButton()->click();
        // Allows up to 10 s for the trigger to be queued before the dialog is expected to have
        // closed.
        QTRY_VERIFY_WITH_TIMEOUT(!jenkins->buildDialog(), 10000); // queued: the dialog closes by itself
        // The trailing $ anchors the pattern, so only this job's trigger path is counted.
        const auto triggers = m_sandbox.requestsMatching(QStringLiteral("/release-train/buildWithParameters$"));
        QCOMPARE(triggers.size(), 1);
        const QUrlQuery sent(triggers.first().query);
        QCOMPARE(sent.queryItemValue(QStringLiteral("RELEASE_VERSION")), QStringLiteral("2.5.0"));
        QCOMPARE(sent.queryItemValue(QStringLiteral("REGION")), QStringLiteral("us-east"));
        QCOMPARE(sent.queryItemValue(QStringLiteral("RUN_SMOKE_TESTS")), QStringLiteral("false"));
        QTRY_VERIFY(jenkins->state()->pollLoopsRunning() == 1); // the folder follows the build

        // The console of the new build, followed while it runs, to its last line.
        QTRY_COMPARE(jenkins->itemModel()
                         ->index(rowNamed(jenkins, QStringLiteral("release-train")).row())
                         .data(JenkinsItemModel::StatusRole)
                         .toString(),
                     QStringLiteral("IN_PROGRESS"));
        // The console is opened only after the row shows IN_PROGRESS, so it attaches to the
        // running build and passes through the Following phase.
        press(jenkins, rowNamed(jenkins, QStringLiteral("release-train")), JenkinsItemDelegate::ConsoleAction);
        QTRY_VERIFY(jenkins->consoleDialog());
        const auto console = jenkins->state()->console();
        QTRY_COMPARE(console->phase(), JenkinsConsoleState::Phase::Following);
        QCOMPARE(console->buildNumber(), std::optional<qint64>(9));
        // Allows up to 20 s for the Finished phase, well over the 3 s build.
        QTRY_COMPARE_WITH_TIMEOUT(console->phase(), JenkinsConsoleState::Phase::Finished, 20000);
        ConsoleModel* lines = jenkins->consoleDialog()->consoleView()->consoleModel();
        // The end marker as the last row, together with more than the 120 configured lines, shows
        // the log was followed through to its end.
        QCOMPARE(lines->index(lines->rowCount() - 1).data().toString(), QStringLiteral("Finished: SUCCESS"));
        QVERIFY(lines->rowCount() > 120);
    }
};

QTEST_MAIN(JenkinsFlowTest)
#include "tst_jenkinsflow.moc"
