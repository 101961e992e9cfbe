/*
 * Drives a WorkflowView through Qt Test by finding its child widgets by object name, clicking and
 * typing into them, then checking labels, properties, the clipboard, keyboard focus and drawn
 * pixels. Views are built from a WorkflowTarget, from std::nullopt for an empty form, or from a
 * shared WorkflowState that can outlive the view. The dialogs, called sheets here, are opened and
 * closed through flags on that state, so several tests change the flag and watch the dialog
 * follow. Probe tests send real requests to a local ProbeServer. SettingsStore::shared() persists
 * between test functions, so tests count presets relative to a saved size and restore the theme
 * mode they change.
 */
#include "IconInk.h"
#include "ProbeServer.h"
#include "TestSupport.h"
#include "WarningGuard.h"
#include "model/DeploymentRecord.h"
#include "pipeline/RunConsole.h"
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

// QTEST_MAIN runs each private slot as a test, calling initTestCase once first and init before
// every test function and every data row.
class TestWorkflowView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    // Runs before every test function and before each data row of a data-driven test.
    void init() { failOnUnexpectedWarnings(); }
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
    void sheetsFollowTheirFlag_data();
    void sheetsFollowTheirFlag();
    void sheetsGiveTheFocusBack_data();
    void sheetsGiveTheFocusBack();
    void recentTargetsAreInTheTabOrder();
    void iconsFollowTheTheme_data();
    void iconsFollowTheTheme();
    void commitDateText_data();
    void commitDateText();

private:
    // findChild searches recursively by default, so a widget nested anywhere under root is found;
    // on a miss this logs the name and returns null, and callers either QVERIFY the result or use
    // it directly.
    template <typename T> static T* find(QWidget* root, const QString& name)
    {
        T* widget = root->findChild<T*>(name);
        if (!widget)
            qWarning("missing widget %s", qPrintable(name));
        return widget;
    }
};

// A target with a git ref and job path but no issue key: the zone summary starts at the DEV label,
// follows a click on the UAT button, and Execute is enabled and labelled for the chosen zone.
void TestWorkflowView::environmentAndSummary()
{
    WorkflowTarget target;
    // An empty issue key, so the key field and its summary start out empty.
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
    // No commit hash is set on the target, so the commit summary repeats the git ref.
    QCOMPARE(find<QLabel>(&view, QStringLiteral("summaryCommit"))->text(), QStringLiteral("release-7"));

    auto* jira = find<QLineEdit>(&view, QStringLiteral("jiraKeyField"));
    jira->clear();
    // Typing and clearing leaves the field empty; clear() is programmatic and does not emit
    // textEdited, so the next emit pushes the empty value down the same path a user edit takes.
    QTest::keyClicks(jira, QStringLiteral("X"));
    jira->clear();
    emit jira->textEdited(QString());
    // With no key the summary reads "None" and both copy buttons are hidden, since there is
    // nothing to copy.
    QCOMPARE(find<QLabel>(&view, QStringLiteral("summaryJira"))->text(), QStringLiteral("None"));
    QVERIFY(find<QPushButton>(&view, QStringLiteral("jiraKeyCopyButton"))->isHidden());
    QVERIFY(find<QPushButton>(&view, QStringLiteral("summaryJiraCopyButton"))->isHidden());

    auto* execute = find<QPushButton>(&view, QStringLiteral("executeButton"));
    QVERIFY(execute->isEnabled());
    QVERIFY(execute->text().startsWith(QStringLiteral("Execute 1-Click Pipeline ➔")));
#ifndef Q_OS_MACOS
    QVERIFY2(execute->text().endsWith(QStringLiteral("Ctrl+↵")), qPrintable(execute->text()));
#endif
    // The button carries the selected zone as a dynamic property, here "uat" after the click
    // above.
    QCOMPARE(execute->property("execute").toString(), QStringLiteral("uat"));

    QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("summaryGitRefCopyButton")), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("release-7"));
    // The toast may be set after the click returns, so QTRY_COMPARE polls until the text matches
    // or the default timeout expires.
    QTRY_COMPARE(find<QLabel>(&view, QStringLiteral("toastLabel"))->text(),
                 QStringLiteral("✓ Copied Git Reference: release-7"));
}

// The picker names what the form holds, Execute says why it will not run it, and a rollback to a
// zone the form lacks shows no zone chosen.
void TestWorkflowView::pickerAndExecuteFollowTheTarget()
{
    // A repository slug and ref with no job path, matching no preset: the picker falls back to
    // "Custom target" and Execute stays disabled with a refusal naming the repository.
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
    // setCurrentIndex does not emit activated, which Qt sends only on user choice, so the signal
    // is emitted by hand to take the path a real pick takes.
    emit picker->activated(picker->currentIndex());
    QCOMPARE(picker->currentText(), first.name);
    // findText returns -1 when no item has that text: once a preset is chosen the custom entry is
    // removed.
    QCOMPARE(picker->findText(QStringLiteral("Custom target")), -1);
    QVERIFY(execute->isEnabled());
    QVERIFY(refusal->isHidden());

    // A finished deployment to "prod": rolling back to it gives the form a zone for which neither
    // the DEV nor the UAT button is checked, so Execute stays disabled until one is clicked.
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
    // std::nullopt builds the view with an empty form.
    WorkflowView view(std::nullopt);
    view.show();
    // The store is shared with the other tests, so only the change in preset count is checked, not
    // an absolute size.
    const int before = int(SettingsStore::shared().presets().size());
    QTest::mouseClick(find<QPushButton>(&view, QStringLiteral("addPresetButton")), Qt::LeftButton);
    auto* dialog = find<QDialog>(&view, QStringLiteral("addPresetDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The repository field opens holding only an owner prefix, which on its own is refused as a
    // repository.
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
    // The dialog is destroyed after saving, possibly later in the event loop, so the check polls
    // until findChild no longer finds it.
    QTRY_VERIFY(!view.findChild<QDialog*>(QStringLiteral("addPresetDialog")));
    QCOMPARE(int(SettingsStore::shared().presets().size()), before + 1);
    QCOMPARE(find<QLineEdit>(&view, QStringLiteral("projectNameField"))->text(), QStringLiteral("Payments"));
    // A new preset fills the form with its name and a "master" git ref.
    QCOMPARE(find<QLineEdit>(&view, QStringLiteral("gitRefField"))->text(), QStringLiteral("master"));
    auto* picker = view.findChild<QWidget*>(QStringLiteral("presetPicker"));
    QVERIFY(picker);
    // currentText is read through Qt's property system, so the widget is used as a plain QWidget.
    QCOMPARE(picker->property("currentText").toString(), QStringLiteral("Payments"));
}

// The health-check URL set on the state is copied into the probe dialog; a request to the server's
// /status/301 path ends with the label "301 Server Error" and the "danger" tone.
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
    // setText does not emit textEdited, so the signal is sent by hand to push the new URL into the
    // probe state.
    url->setText(QStringLiteral("file:///etc/hostname"));
    emit url->textEdited(url->text());
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("probeSendButton")), Qt::LeftButton);
    QTRY_COMPARE(status->text(), QStringLiteral("ERROR"));
    QCOMPARE(find<QPlainTextEdit>(dialog, QStringLiteral("probeBodyView"))->toPlainText(),
             QStringLiteral("⚠️ Connection Error: Invalid URL format"));
    // A file URL is refused before any request is made, so the server still holds only the first
    // request.
    QCOMPARE(server.requests().size(), 1);

    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("probeDoneButton")), Qt::LeftButton);
    QTRY_VERIFY(!view.findChild<QDialog*>(QStringLiteral("probeDialog")));
    // Pressing Done destroys the dialog and clears the state flag that kept it open.
    QVERIFY(!view.state()->probe()->showProbeModal());
}

void TestWorkflowView::probeDialogHeadFallsBackToPrompt()
{
    ProbeServer server;
    WorkflowView view(std::nullopt);
    view.show();
    // Opening through the state with no health URL leaves the probe URL empty, so Send starts
    // disabled.
    view.state()->openProbe();
    auto* dialog = find<QDialog>(&view, QStringLiteral("probeDialog"));
    QVERIFY(dialog);
    QVERIFY(!find<QPushButton>(dialog, QStringLiteral("probeSendButton"))->isEnabled()); // empty URL
    view.state()->probe()->setProbeMethod(QStringLiteral("HEAD"));
    view.state()->probe()->setProbeUrl(server.url(QStringLiteral("/json")).toString());
    // A HEAD reply carries no body, so the body view keeps its prompt, the size label stays empty
    // and the copy button hidden.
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
    // open() takes the URL and shows the dialog in one call, so no button is clicked to open it.
    view.state()->probe()->open(server.url(QStringLiteral("/oneline")).toString());
    auto* dialog = find<QDialog>(&view, QStringLiteral("probeDialog"));
    QVERIFY(dialog);
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("probeSendButton")), Qt::LeftButton);
    auto* status = find<QLabel>(dialog, QStringLiteral("probeStatusLabel"));
    // The reply is large, so the status gets a 20 second timeout instead of the default.
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("200 OK"), 20000);

    const QString shown = find<QPlainTextEdit>(dialog, QStringLiteral("probeBodyView"))->toPlainText();
    // At most KeptBodyBytes characters, plus one inserted newline per ShownLineLength characters,
    // plus one for a shorter last line; comparing UTF-8 bytes to this bound holds only while the
    // body is single-byte text.
    QVERIFY(shown.toUtf8().size() <=
            LiveProbe::KeptBodyBytes + LiveProbe::KeptBodyBytes / LiveProbe::ShownLineLength + 1);
    // With the lower bound above, all kept characters are shown and none are dropped by the line
    // splitting.
    QVERIFY(shown.size() >= LiveProbe::KeptBodyBytes);
    qsizetype longest = 0;
    for (const QStringView line : QStringView(shown).split(QLatin1Char('\n')))
        longest = std::max(longest, line.size());
    // The longest shown line equals ShownLineLength exactly, so the one long line was cut at that
    // length.
    QCOMPARE(longest, LiveProbe::ShownLineLength);
    QCOMPARE(find<QLabel>(dialog, QStringLiteral("probeSizeLabel"))->text(),
             QStringLiteral("showing %1 of %2 bytes").arg(LiveProbe::KeptBodyBytes).arg(ProbeServer::oneLineSize));

    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("probeCopyButton")), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    // The copied text is the kept body without the display newlines, and the toast stays short
    // instead of echoing the payload.
    QCOMPARE(copied.size(), LiveProbe::KeptBodyBytes);
    QVERIFY(!copied.contains(QLatin1Char('\n')));
    QVERIFY(find<QLabel>(&view, QStringLiteral("toastLabel"))->text().size() < 200);
}

// The error label stays hidden until the first save attempt; with every field left as opened, the
// missing display name is the one reported.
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

// A target with only a git ref: the preview falls back to one placeholder commit row naming that
// ref.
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
    // The row is checked only after loading ends, so the placeholder has replaced any loading
    // state.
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

// A fresh view's console holds three lines and no errors, so the error filter shows the
// empty-errors panel in place of the console.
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

    // In this test a line with "HTTP 401" counts as an error: the count becomes 1, the button gets
    // the alert property, and the filtered console with one row replaces the panel.
    view.state()->console().append(QStringLiteral("[Jira] HTTP 401 from server"));
    QCOMPARE(errors->text(), QStringLiteral("⚠️ Errors (1)"));
    QVERIFY(errors->property("alert").toBool());
    QVERIFY(console->isVisible());
    QCOMPARE(console->consoleModel()->rowCount(), 1);
    const QModelIndex first = console->consoleModel()->index(0);
    // A line shown under the error filter is still drawn in the plain console text colour of the
    // current theme.
    QCOMPARE(first.data(Qt::ForegroundRole).value<QColor>(), ThemeColors::consolePlainText(Theme::isDark()));
    // "All" counts the three starting lines plus the one appended.
    QCOMPARE(find<QPushButton>(&view, QStringLiteral("allLogsButton"))->text(), QStringLiteral("All (4)"));
}

// With the health switch off the URL field is disabled, and drawn so: no input fill.
void TestWorkflowView::disabledHealthUrlLooksDisabled()
{
    // Applying the theme makes the field fill come from ThemeColors, so it can be compared with
    // inputBg.
    Theme::apply(*qApp);
    WorkflowView view(std::nullopt);
    view.resize(1200, 900);
    view.show();
    // grab() renders real pixels only once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* url = find<QLineEdit>(&view, QStringLiteral("healthUrlField"));
    auto fill = [url] {
        // The pixel is taken 6 px in from the right edge at mid height, away from any text at the
        // left.
        return url->grab().toImage().pixelColor(url->width() - 6, url->height() / 2);
    };
    const QColor input = ThemeColors::inputBg(Theme::isDark());
    QCOMPARE(fill(), input);
    // Turning the health switch off disables the URL field, and its fill then differs from the
    // input colour.
    find<QCheckBox>(&view, QStringLiteral("healthProbeSwitch"))->click();
    QVERIFY(!url->isEnabled());
    QVERIFY(fill() != input);
}

void TestWorkflowView::sheetsFollowTheirFlag_data()
{
    // The sheet index picks a branch of setOpen and isOpen below: 0 add preset, 1 probe, anything
    // else change preview.
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QString>("name");
    QTest::newRow("add preset") << 0 << QStringLiteral("addPresetDialog");
    QTest::newRow("probe") << 1 << QStringLiteral("probeDialog");
    QTest::newRow("change preview") << 2 << QStringLiteral("changePreviewDialog");
}

// Each sheet is open exactly while its state flag is: the state opens and closes it, the
// operator's close reaches the state, and a screen built anew shows a sheet the state holds open.
void TestWorkflowView::sheetsFollowTheirFlag()
{
    QFETCH(int, sheet);
    QFETCH(QString, name);
    // The state is created apart from the view, so a second view can be built on the same state
    // later in the test.
    auto state = WorkflowState::create(std::nullopt);
    const auto setOpen = [&state, sheet](bool open) {
        switch (sheet) {
        case 0: state->setShowAddPresetModal(open); break;
        case 1: state->setShowProbeModal(open); break;
        default: state->preview()->setShown(open); break;
        }
    };
    const auto isOpen = [&state, sheet] {
        switch (sheet) {
        case 0: return state->showAddPresetModal();
        case 1: return state->probe()->showProbeModal();
        default: return state->preview()->isShown();
        }
    };
    const auto shown = [name](QWidget* view) {
        auto* dialog = view->findChild<QDialog*>(name);
        return dialog && dialog->isVisible() ? dialog : nullptr;
    };

    auto view = std::make_unique<WorkflowView>(state);
    view->show();
    setOpen(true);
    // No polling: setting the flag shows the dialog before setOpen returns.
    QDialog* first = shown(view.get());
    QVERIFY(first);
    setOpen(false);
    // Clearing the flag hides the dialog at once; destroying it may wait for the event loop, hence
    // the QTRY below.
    QVERIFY(!first->isVisible());
    QTRY_VERIFY(!view->findChild<QDialog*>(name));

    setOpen(true);
    QDialog* second = shown(view.get());
    QVERIFY(second);
    // reject() is what Escape calls, and it clears the state flag before it returns.
    second->reject(); // Escape
    QVERIFY(!isOpen());
    QTRY_VERIFY(!view->findChild<QDialog*>(name));

    setOpen(true);
    QVERIFY(shown(view.get()));
    // Replacing the pointer destroys the first view; the new view reads the still-set flag while
    // being built and shows the sheet.
    view = std::make_unique<WorkflowView>(state); // the tab is shown again
    view->show();
    QVERIFY(isOpen());
    QVERIFY(shown(view.get()));
    setOpen(false);
    QTRY_VERIFY(!view->findChild<QDialog*>(name));
}

void TestWorkflowView::sheetsGiveTheFocusBack_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("byOperator");
    QTest::newRow("add preset, cancelled")
        << QStringLiteral("addPresetButton") << QStringLiteral("addPresetDialog") << true;
    QTest::newRow("probe, closed") << QStringLiteral("testProbeButton") << QStringLiteral("probeDialog") << true;
    // Only the probe row has byOperator false, since the else branch below clears the probe flag.
    QTest::newRow("probe, dropped by its state")
        << QStringLiteral("testProbeButton") << QStringLiteral("probeDialog") << false;
    QTest::newRow("change preview, closed")
        << QStringLiteral("previewChangesButton") << QStringLiteral("changePreviewDialog") << true;
}

// A sheet opened from the keyboard hands the focus back to the button that opened it, whether
// the operator closes it or its state drops it; not to the top of the window or to nothing.
void TestWorkflowView::sheetsGiveTheFocusBack()
{
    QFETCH(QString, opener);
    QFETCH(QString, sheet);
    QFETCH(bool, byOperator);
    auto state = WorkflowState::create(std::nullopt);
    WorkflowView view(state);
    view.resize(1200, 900);
    view.show();
    // The window must be active for setFocus and key clicks to move the application's focus
    // widget.
    QApplication::setActiveWindow(&view);
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto* button = find<QPushButton>(&view, opener);
    // TabFocusReason makes the focus look like keyboard arrival before Space presses the button.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    auto* dialog = find<QDialog>(&view, sheet);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // Focus moves into the dialog, onto one of its children or the dialog itself.
    QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialog);
    if (byOperator)
        dialog->reject();
    else
        state->setShowProbeModal(false);
    // After either kind of close, focus returns to the opener button.
    QTRY_COMPARE(QApplication::focusWidget(), button);
}

// The recent-target chips are made after the rest of the page, and again whenever the list
// changes; Tab still reaches them where they are shown, before the zone switch.
void TestWorkflowView::recentTargetsAreInTheTabOrder()
{
    auto state = WorkflowState::create(std::nullopt);
    WorkflowView view(state);
    view.show();
    // The ledger's (or, with none, the sample) targets arrive after the page is built.
    QTRY_VERIFY(!state->recentTargets().isEmpty());
    const auto chainFromZone = [&view] {
        // Backwards from the zone switch over what Tab stops at: the chips come right before it.
        QStringList before;
        // Walks backwards from the DEV zone button, skipping widgets Tab does not stop at or that
        // are hidden, and stops at the first one that is not a chip; prepend keeps the chips in
        // forward order.
        for (QWidget* widget = find<QPushButton>(&view, QStringLiteral("envDevButton"))->previousInFocusChain();
             widget != &view; widget = widget->previousInFocusChain()) {
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(&view))
                continue;
            if (!widget->objectName().startsWith(QStringLiteral("recentTargetChip")))
                break;
            before.prepend(widget->objectName());
        }
        return before;
    };
    QStringList expected;
    for (int i = 0; i < state->recentTargets().size(); ++i)
        expected << QStringLiteral("recentTargetChip%1").arg(i);
    // Polled because chips are rebuilt whenever the list changes, which can still be under way.
    QTRY_COMPARE(chainFromZone(), expected);
    auto* chip = find<QPushButton>(&view, QStringLiteral("recentTargetChip0"));
    // Each chip needs a non-empty accessible name and a description saying what it fills the form
    // with.
    QVERIFY(!chip->accessibleName().isEmpty());
    QVERIFY(chip->accessibleDescription().startsWith(QStringLiteral("Fills the form with ")));
}

void TestWorkflowView::iconsFollowTheTheme_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QColor>("light");
    // Every row expects the secondary text colour of each theme.
    const QColor darkSecondary = ThemeColors::textSecondary(true);
    const QColor lightSecondary = ThemeColors::textSecondary(false);
    QTest::newRow("copy") << QStringLiteral("gitRefCopyButton") << darkSecondary << lightSecondary;
    QTest::newRow("paste") << QStringLiteral("jobPathPasteButton") << darkSecondary << lightSecondary;
    QTest::newRow("console copy") << QStringLiteral("copyConsoleButton") << darkSecondary << lightSecondary;
    QTest::newRow("recent target") << QStringLiteral("recentTargetChip0") << darkSecondary << lightSecondary;
}

// A theme flip while the screen is shown: every icon drawn in a theme colour takes the new
// theme's colour without the screen being rebuilt.
void TestWorkflowView::iconsFollowTheTheme()
{
    QFETCH(QString, name);
    QFETCH(QColor, dark);
    QFETCH(QColor, light);
    SettingsStore& settings = SettingsStore::shared();
    // The theme mode lives in the shared store, so the starting mode is saved here and put back at
    // the end for the tests that follow.
    const ThemeMode before = settings.themeMode();
    settings.setThemeMode(ThemeMode::Light);
    WorkflowView view(std::nullopt);
    view.show();
    // The recent targets come with the ledger, read in the background.
    QTRY_VERIFY2(view.findChild<QWidget*>(name), qPrintable(name));
    QWidget* widget = view.findChild<QWidget*>(name);
    QVERIFY2(sameInk(iconInk(widget), light), qPrintable(iconInk(widget).name()));
    // Checked right after the setter returns, so the icon recolour on a theme change has to happen
    // synchronously.
    settings.setThemeMode(ThemeMode::Dark);
    QVERIFY2(sameInk(iconInk(widget), dark), qPrintable(iconInk(widget).name()));
    settings.setThemeMode(ThemeMode::Light);
    QVERIFY2(sameInk(iconInk(widget), light), qPrintable(iconInk(widget).name()));
    settings.setThemeMode(before);
}

void TestWorkflowView::commitDateText_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("shown");
    // A timestamp with an offset loses the offset; strings that are not timestamps, long or short,
    // come back whole.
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

// QTEST_MAIN creates the application object and runs the slots; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestWorkflowView)
#include "tst_workflowview.moc"
