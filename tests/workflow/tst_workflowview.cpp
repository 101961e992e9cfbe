#include "ProbeServer.h"
#include "TestSupport.h"
#include "model/DeploymentRecord.h"
#include "pipeline/DeploymentPipeline.h"
#include "store/SettingsStore.h"
#include "ui/ConsoleView.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"
#include "workflow/ChangePreviewDialog.h"
#include "workflow/ChangePreviewState.h"
#include "workflow/LiveProbe.h"
#include "workflow/ProbeState.h"
#include "workflow/WorkflowState.h"
#include "workflow/WorkflowView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

class TestWorkflowView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void environmentAndSummary();
    void pickerAndExecuteFollowTheTarget();
    void addPresetDialogSavesAndSelects();
    void probeDialogSendsAndShowsStatus();
    void probeDialogHeadFallsBackToPrompt();
    void probeDialogCapsOneLineBody();
    void addPresetDialogSaysWhatIsMissing();
    void changePreviewDialogShowsPlaceholder();
    void errorFilterShowsCleanPanel();
    void disabledHealthUrlLooksDisabled();
    void commitDateText_data();
    void commitDateText();

private:
    template <typename T> static T* find(QWidget* root, const QString& name)
    {
        T* widget = root->findChild<T*>(name);
        if (!widget)
            qWarning("missing widget %s", qPrintable(name));
        return widget;
    }
};

void TestWorkflowView::environmentAndSummary()
{
    WorkflowTarget target;
    target.issueKey = QString();
    target.gitRef = QStringLiteral("release-7");
    target.jobPath = QStringLiteral("tavro/tavrobank-api-hr-app");
    WorkflowView view(target);
    view.show();
    auto* zone = find<QLabel>(&view, QStringLiteral("summaryZone"));
    QVERIFY(zone);
    QCOMPARE(zone->text(), QStringLiteral("DEV Cluster"));
    QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("envUatButton")), Qt::LeftButton);
    QCOMPARE(view.state()->environment(), QStringLiteral("uat"));
    QCOMPARE(zone->text(), QStringLiteral("UAT Cluster"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("summaryGitRef"))->text(), QStringLiteral("release-7"));
    QCOMPARE(find<QLabel>(&view, QStringLiteral("summaryCommit"))->text(), QStringLiteral("release-7"));

    auto* jira = find<QLineEdit>(&view, QStringLiteral("jiraKeyField"));
    jira->clear();
    QTest::keyClicks(jira, QStringLiteral("X"));
    jira->clear();
    emit jira->textEdited(QString());
    QCOMPARE(find<QLabel>(&view, QStringLiteral("summaryJira"))->text(), QStringLiteral("None"));
    QVERIFY(find<QPushButton>(&view, QStringLiteral("jiraKeyCopyButton"))->isHidden());
    QVERIFY(find<QPushButton>(&view, QStringLiteral("summaryJiraCopyButton"))->isHidden());

    auto* execute = find<QPushButton>(&view, QStringLiteral("executeButton"));
    QVERIFY(execute->isEnabled());
    QVERIFY(execute->text().startsWith(QStringLiteral("Execute 1-Click Pipeline ➔")));
#ifndef Q_OS_MACOS
    QVERIFY2(execute->text().endsWith(QStringLiteral("Ctrl+↵")), qPrintable(execute->text()));
#endif
    QCOMPARE(execute->property("execute").toString(), QStringLiteral("uat"));

    QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("summaryGitRefCopyButton")), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("release-7"));
    QTRY_COMPARE(find<QLabel>(&view, QStringLiteral("toastLabel"))->text(),
                 QStringLiteral("✓ Copied Git Reference: release-7"));
}

// The picker names what the form holds, Execute says why it will not run it, and a rollback to a
// zone the form lacks shows no zone chosen.
void TestWorkflowView::pickerAndExecuteFollowTheTarget()
{
    WorkflowTarget stray;
    stray.repoSlug = QStringLiteral("q7lab/infra-notes");
    stray.gitRef = QStringLiteral("main");
    WorkflowView view(stray);
    view.show();
    auto* picker = find<QComboBox>(&view, QStringLiteral("presetPicker"));
    auto* execute = find<QPushButton>(&view, QStringLiteral("executeButton"));
    auto* refusal = find<QLabel>(&view, QStringLiteral("executeRefusalLabel"));
    QCOMPARE(picker->currentText(), QStringLiteral("Custom target"));
    QVERIFY(!execute->isEnabled());
    QVERIFY(!refusal->isHidden());
    QCOMPARE(refusal->text(), QStringLiteral("Choose the Jenkins job that deploys q7lab/infra-notes"));

    // Choosing a preset makes it that preset's target; "Custom target" is gone.
    const ProjectPreset first = SettingsStore::shared().presets().first();
    picker->setCurrentIndex(picker->findText(first.name));
    emit picker->activated(picker->currentIndex());
    QCOMPARE(picker->currentText(), first.name);
    QCOMPARE(picker->findText(QStringLiteral("Custom target")), -1);
    QVERIFY(execute->isEnabled());
    QVERIFY(refusal->isHidden());

    DeploymentRecord record;
    record.id = 4;
    record.environment = QStringLiteral("prod");
    record.projectName = first.name;
    record.repositorySlug = first.repo;
    record.jenkinsJobPath = first.jobPath;
    record.gitRef = QStringLiteral("v1.0.4");
    record.commitHash = QStringLiteral("85fd35c");
    record.status = QStringLiteral("SUCCESS");
    view.setInitialTarget(WorkflowTarget::forRollback(record));
    QVERIFY(!find<QPushButton>(&view, QStringLiteral("envDevButton"))->isChecked());
    QVERIFY(!find<QPushButton>(&view, QStringLiteral("envUatButton"))->isChecked());
    QVERIFY(!execute->isEnabled());
    QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("envUatButton")), Qt::LeftButton);
    QVERIFY(find<QPushButton>(&view, QStringLiteral("envUatButton"))->isChecked());
    QVERIFY(execute->isEnabled());
}

void TestWorkflowView::addPresetDialogSavesAndSelects()
{
    WorkflowView view(std::nullopt);
    view.show();
    const int before = int(SettingsStore::shared().presets().size());
    QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("addPresetButton")), Qt::LeftButton);
    auto* dialog = find<QDialog>(&view, QStringLiteral("addPresetDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(find<QLineEdit>(dialog, QStringLiteral("presetRepoField"))->text(), QStringLiteral("q7lab/"));

    auto* save = find<QPushButton>(dialog, QStringLiteral("savePresetButton"));
    QTest::keyClicks(find<QLineEdit>(dialog, QStringLiteral("presetNameField")), QStringLiteral("Payments"));
    QTest::mouseClick(save, Qt::LeftButton); // no job path yet: refused, stays open
    QVERIFY(dialog->isVisible());
    QCOMPARE(int(SettingsStore::shared().presets().size()), before);

    QTest::keyClicks(find<QLineEdit>(dialog, QStringLiteral("presetJobField")), QStringLiteral("pay/uat/api"));
    QTest::mouseClick(save, Qt::LeftButton); // "q7lab/" names no repository yet: refused
    QVERIFY(dialog->isVisible());
    QTest::keyClicks(find<QLineEdit>(dialog, QStringLiteral("presetRepoField")), QStringLiteral("payments"));
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY(!view.findChild<QDialog*>(QStringLiteral("addPresetDialog")));
    QCOMPARE(int(SettingsStore::shared().presets().size()), before + 1);
    QCOMPARE(find<QLineEdit>(&view, QStringLiteral("projectNameField"))->text(), QStringLiteral("Payments"));
    QCOMPARE(find<QLineEdit>(&view, QStringLiteral("gitRefField"))->text(), QStringLiteral("master"));
    auto* picker = view.findChild<QWidget*>(QStringLiteral("presetPicker"));
    QVERIFY(picker);
    QCOMPARE(picker->property("currentText").toString(), QStringLiteral("Payments"));
}

void TestWorkflowView::probeDialogSendsAndShowsStatus()
{
    ProbeServer server;
    WorkflowView view(std::nullopt);
    view.show();
    view.state()->setText(WorkflowState::FormField::HealthCheckUrl,
                          server.url(QStringLiteral("/status/301")).toString());
    QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("testProbeButton")), Qt::LeftButton);
    auto* dialog = find<QDialog>(&view, QStringLiteral("probeDialog"));
    QVERIFY(dialog);
    QCOMPARE(find<QLineEdit>(dialog, QStringLiteral("probeUrlField"))->text(),
             server.url(QStringLiteral("/status/301")).toString());
    auto* status = find<QLabel>(dialog, QStringLiteral("probeStatusLabel"));
    QCOMPARE(status->text(), QStringLiteral("Ready"));

    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("probeSendButton")), Qt::LeftButton);
    QTRY_COMPARE(status->text(), QStringLiteral("301 Server Error"));
    QCOMPARE(status->property("tone").toString(), QStringLiteral("danger"));
    QVERIFY(find<QLabel>(dialog, QStringLiteral("probeLatencyLabel"))->text().endsWith(QStringLiteral(" ms")));

    auto* url = find<QLineEdit>(dialog, QStringLiteral("probeUrlField"));
    url->setText(QStringLiteral("file:///etc/hostname"));
    emit url->textEdited(url->text());
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("probeSendButton")), Qt::LeftButton);
    QTRY_COMPARE(status->text(), QStringLiteral("ERROR"));
    QCOMPARE(find<QPlainTextEdit>(dialog, QStringLiteral("probeBodyView"))->toPlainText(),
             QStringLiteral("⚠️ Connection Error: Invalid URL format"));
    QCOMPARE(server.requests().size(), 1);

    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("probeDoneButton")), Qt::LeftButton);
    QTRY_VERIFY(!view.findChild<QDialog*>(QStringLiteral("probeDialog")));
    QVERIFY(!view.state()->probe()->showProbeModal());
}

void TestWorkflowView::probeDialogHeadFallsBackToPrompt()
{
    ProbeServer server;
    WorkflowView view(std::nullopt);
    view.show();
    view.state()->openProbe();
    auto* dialog = find<QDialog>(&view, QStringLiteral("probeDialog"));
    QVERIFY(dialog);
    QVERIFY(!find<QPushButton>(dialog, QStringLiteral("probeSendButton"))->isEnabled()); // empty URL
    view.state()->probe()->setProbeMethod(QStringLiteral("HEAD"));
    view.state()->probe()->setProbeUrl(server.url(QStringLiteral("/json")).toString());
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("probeSendButton")), Qt::LeftButton);
    auto* status = find<QLabel>(dialog, QStringLiteral("probeStatusLabel"));
    QTRY_COMPARE(status->text(), QStringLiteral("200 OK"));
    QCOMPARE(find<QPlainTextEdit>(dialog, QStringLiteral("probeBodyView"))->toPlainText(),
             QStringLiteral("Press 'Send' to inspect API endpoint response."));
    QVERIFY(find<QLabel>(dialog, QStringLiteral("probeSizeLabel"))->text().isEmpty());
    QVERIFY(find<QPushButton>(dialog, QStringLiteral("probeCopyButton"))->isHidden());
}

// A reply of one 6 MB line: the payload area gets the first 256 KB, in lines of bounded length,
// and "Copy Payload" copies the kept body.
void TestWorkflowView::probeDialogCapsOneLineBody()
{
    ProbeServer server;
    WorkflowView view(std::nullopt);
    view.show();
    view.state()->probe()->open(server.url(QStringLiteral("/oneline")).toString());
    auto* dialog = find<QDialog>(&view, QStringLiteral("probeDialog"));
    QVERIFY(dialog);
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("probeSendButton")), Qt::LeftButton);
    auto* status = find<QLabel>(dialog, QStringLiteral("probeStatusLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("200 OK"), 20000);

    const QString shown = find<QPlainTextEdit>(dialog, QStringLiteral("probeBodyView"))->toPlainText();
    QVERIFY(shown.toUtf8().size() <=
            LiveProbe::KeptBodyBytes + LiveProbe::KeptBodyBytes / LiveProbe::ShownLineLength + 1);
    QVERIFY(shown.size() >= LiveProbe::KeptBodyBytes);
    qsizetype longest = 0;
    for (const QStringView line : QStringView(shown).split(QLatin1Char('\n')))
        longest = std::max(longest, line.size());
    QCOMPARE(longest, LiveProbe::ShownLineLength);
    QCOMPARE(find<QLabel>(dialog, QStringLiteral("probeSizeLabel"))->text(),
             QStringLiteral("showing %1 of %2 bytes").arg(LiveProbe::KeptBodyBytes).arg(ProbeServer::oneLineSize));

    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("probeCopyButton")), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied.size(), LiveProbe::KeptBodyBytes);
    QVERIFY(!copied.contains(QLatin1Char('\n')));
    QVERIFY(find<QLabel>(&view, QStringLiteral("toastLabel"))->text().size() < 200);
}

void TestWorkflowView::addPresetDialogSaysWhatIsMissing()
{
    WorkflowView view(std::nullopt);
    view.show();
    view.presentAddPreset();
    auto* dialog = find<QDialog>(&view, QStringLiteral("addPresetDialog"));
    QVERIFY(dialog);
    auto* error = find<QLabel>(dialog, QStringLiteral("presetErrorLabel"));
    QVERIFY(error->isHidden());
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("savePresetButton")), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QCOMPARE(error->text(), QStringLiteral("Enter a Preset Display Name."));
    QVERIFY(!error->isHidden());
}

void TestWorkflowView::changePreviewDialogShowsPlaceholder()
{
    WorkflowTarget target;
    target.gitRef = QStringLiteral("v9");
    WorkflowView view(target);
    view.show();
    // No Bitbucket account in this home: the dialog falls back to the placeholder entry.
    QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("previewChangesButton")), Qt::LeftButton);
    auto* dialog = find<QDialog>(&view, QStringLiteral("changePreviewDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(!view.state()->preview()->isLoading());
    QTRY_COMPARE(dialog->findChildren<QFrame*>(QStringLiteral("commitRow")).size(), 1);
    QCOMPARE(find<QLabel>(dialog, QStringLiteral("commitMessageLabel"))->text(),
             QStringLiteral("Direct Git Reference: v9"));
    QVERIFY(find<QLabel>(dialog, QStringLiteral("commitMetaLabel"))
                ->text()
                .endsWith(QStringLiteral(" • Ready for deployment")));
    QCOMPARE(find<QLabel>(dialog, QStringLiteral("dialogTitleLabel"))->text(),
             QStringLiteral("Pre-Flight Changes Preview: v9"));
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("previewCloseButton")), Qt::LeftButton);
    QTRY_VERIFY(!view.state()->preview()->isShown());
}

void TestWorkflowView::errorFilterShowsCleanPanel()
{
    WorkflowView view(std::nullopt);
    view.show();
    auto* console = find<ConsoleView>(&view, QStringLiteral("consoleView"));
    QCOMPARE(console->consoleModel()->rowCount(), 3);
    auto* errors = find<QPushButton>(&view, QStringLiteral("errorLogsButton"));
    QCOMPARE(errors->text(), QStringLiteral("⚠️ Errors (0)"));
    QTest::mouseClick(errors, Qt::LeftButton);
    QVERIFY(find<QWidget>(&view, QStringLiteral("noErrorsPanel"))->isVisible());

    DeploymentPipeline::shared().appendLog(QStringLiteral("[Jira] HTTP 401 from server"));
    QCOMPARE(errors->text(), QStringLiteral("⚠️ Errors (1)"));
    QVERIFY(errors->property("alert").toBool());
    QVERIFY(console->isVisible());
    QCOMPARE(console->consoleModel()->rowCount(), 1);
    const QModelIndex first = console->consoleModel()->index(0);
    QCOMPARE(first.data(Qt::ForegroundRole).value<QColor>(), ThemeColors::consolePlainText(Theme::isDark()));
    QCOMPARE(find<QPushButton>(&view, QStringLiteral("allLogsButton"))->text(), QStringLiteral("All (4)"));
}

// With the health switch off the URL field is disabled, and drawn so: no input fill.
void TestWorkflowView::disabledHealthUrlLooksDisabled()
{
    Theme::apply(*qApp);
    WorkflowView view(std::nullopt);
    view.resize(1200, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* url = find<QLineEdit>(&view, QStringLiteral("healthUrlField"));
    auto fill = [url] {
        return url->grab().toImage().pixelColor(url->width() - 6, url->height() / 2);
    };
    const QColor input = ThemeColors::inputBg(Theme::isDark());
    QCOMPARE(fill(), input);
    find<QCheckBox>(&view, QStringLiteral("healthProbeSwitch"))->click();
    QVERIFY(!url->isEnabled());
    QVERIFY(fill() != input);
}

void TestWorkflowView::commitDateText_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("shown");
    QTest::newRow("offset cut") << "2025-03-01T09:30:00+00:00"
                                << "2025-03-01T09:30:00";
    QTest::newRow("placeholder whole") << "Ready for deployment"
                                       << "Ready for deployment";
    QTest::newRow("short") << "yesterday"
                           << "yesterday";
}

void TestWorkflowView::commitDateText()
{
    QFETCH(QString, date);
    QFETCH(QString, shown);
    QCOMPARE(ChangePreviewDialog::dateText(date), shown);
}

QTEST_MAIN(TestWorkflowView)
#include "tst_workflowview.moc"
