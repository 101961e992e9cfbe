/*
 * Qt Test cases for the Jenkins build flow, run against the sandboxed Jenkins behind
 * SandboxFixture: JenkinsBuildState loads a job's parameter definitions and fills their defaults
 * into paramValues. It edits them through clipboard and menu operations or the dialog's editors,
 * then triggers buildWithParameters, whose answer becomes a banner, a refusal or a closed dialog.
 * A fresh sandbox is set up before and torn down after each test, and faults registered on it by
 * URL pattern replace or delay its normal answers. Detail loads and triggers finish
 * asynchronously, so tests wait with QTRY_* before reading state.
 */
#include "../connectors/SandboxFixture.h"
#include "BrowserTestMain.h"
#include "RowKeys.h"

#include "browsers/jenkins/BuildOutcomeBanner.h"
#include "browsers/jenkins/BuildParameterEditor.h"
#include "browsers/jenkins/JenkinsBuildDialog.h"
#include "browsers/jenkins/JenkinsBuildState.h"
#include "browsers/jenkins/JenkinsConsoleDialog.h"
#include "browsers/jenkins/JenkinsConsoleState.h"
#include "browsers/jenkins/JenkinsItemDelegate.h"
#include "browsers/jenkins/JenkinsItemModel.h"
#include "browsers/jenkins/JenkinsState.h"
#include "browsers/jenkins/JenkinsView.h"
#include "connectors/HttpClient.h"
#include "platform/Waits.h"
#include "ui/NotificationCenter.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>

namespace {

// Sandbox job used by most tests; as the checks below expect, it has four parameters:
// RELEASE_VERSION (default 2.4.0), REGION (eu-central), the boolean RUN_SMOKE_TESTS (true) and the
// text parameter RELEASE_NOTES.
const QString ReleaseTrain = QStringLiteral("tools/release-train");

// Builds a plain job row: the name is the last path segment, so "tools/release-train" gives
// "release-train", and a path without a slash such as "custom" is its own name; status and weather
// mark it as a successful job, and callers set isFolder themselves for a folder.
JenkinsItem job(const QString& path)
{
    JenkinsItem item;
    item.name = path.section(QLatin1Char('/'), -1);
    item.path = path;
    item.status = QStringLiteral("SUCCESS");
    item.weather = QStringLiteral("sunny");
    return item;
}

// A job's api/json answered by hand: a text parameter A with a default, and a choice parameter B
// whose default is empty.
SandboxFault handWrittenJob()
{
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Body;
    fault.status = 200;
    // Jenkins lists parameter definitions inside the job's property array, under the entry of
    // class ParametersDefinitionProperty, which is where the state must find A and B.
    fault.body = R"({"_class":"hudson.model.FreeStyleProject","name":"custom","buildable":true,"builds":[],
        "property":[{"_class":"hudson.model.ParametersDefinitionProperty","parameterDefinitions":[
          {"name":"A","type":"StringParameterDefinition","defaultParameterValue":{"value":"alpha"}},
          {"name":"B","type":"ChoiceParameterDefinition","defaultParameterValue":{"value":""},
           "choices":["one","two"]}]}]})";
    return fault;
}

// Prepares the clipboard for one data row: clearing first drops what an earlier row left, and a
// missing value installs MIME data without any text, so text() reads empty and the paste
// operations see no text rather than whitespace.
void setClipboard(const std::optional<QString>& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (text)
        clipboard->setText(*text);
    else
        clipboard->setMimeData(new QMimeData()); // no plain text at all
}

// Opens a fresh build state on a job; loading the job's details starts asynchronously, so callers
// wait for jobDetails() before editing or triggering.
std::shared_ptr<JenkinsBuildState> openedOn(const QString& path)
{
    auto state = JenkinsBuildState::create();
    state->openBuildModal(job(path));
    return state;
}

} // namespace

class TestJenkinsBuild : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests: prepares the test environment and applies the application theme
    // to the widgets the view tests create.
    void initTestCase()
    {
        prepareTestEnvironment();
        Theme::apply(*qApp);
    }
    // Before each test: unexpected warnings fail the test, and the sandbox starts fresh so faults
    // and recorded requests from the previous test are gone.
    void init()
    {
        failOnUnexpectedWarnings();
        m_fixture.setUp();
    }
    // After each test the wait timeout scale returns to 1.0 before the sandbox is torn down.
    void cleanup()
    {
        Waits::setTimeoutScaleForTests(1.0);
        m_fixture.tearDown();
    }

    void defaultsFillTheValues();
    void choiceShowsStoredValueElseFirst_data();
    void choiceShowsStoredValueElseFirst();
    void booleanDefaultIsSentAsItWas();
    void clipboardRules_data();
    void clipboardRules();
    void queuedBuildSaysItsQueueIdThenClosesAndReloads_data();
    void queuedBuildSaysItsQueueIdThenClosesAndReloads();
    void refusedBuildSaysSoAndKeepsTheValues();
    void failedParameterLoadEndsTheSpinner();
    void dialogEditsEachKindOfParameter();
    void lateDetailsNeverLandInAnotherOpening();
    void rowKeysDoWhatTheButtonsDo_data();
    void rowKeysDoWhatTheButtonsDo();

private:
    // Sandbox fixture shared by all tests; usable only between init() and cleanup().
    SandboxFixture m_fixture;
};

// The state reports loading at once and has no details until the sandbox answers; afterwards each
// default is stored, and B's empty default is stored as an empty value rather than replaced by its
// first choice.
void TestJenkinsBuild::defaultsFillTheValues()
{
    // The trailing $ limits the fault to the api/json address of job custom, so openedOn("custom")
    // reads the hand-written answer.
    m_fixture.sandbox().setFault(QStringLiteral("/job/custom/api/json$"), handWrittenJob());
    auto state = openedOn(QStringLiteral("custom"));
    QVERIFY(state->isOpen());
    QVERIFY(state->isLoadingDetails());
    QVERIFY(!state->jobDetails());
    QTRY_VERIFY(state->jobDetails());
    QVERIFY(!state->isLoadingDetails());
    const QMap<QString, QString> expected{{QStringLiteral("A"), QStringLiteral("alpha")},
                                          {QStringLiteral("B"), QString()}};
    QCOMPARE(state->paramValues(), expected);
}

// Each row gives what is stored for B, if anything, and the text the drop-down should show: an
// empty value and a value outside the choices ("prod") are shown as stored, and only when nothing
// is stored does the first choice "one" appear.
void TestJenkinsBuild::choiceShowsStoredValueElseFirst_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty stored value") << std::optional<QString>(QString()) << QString();
    QTest::newRow("a choice") << std::optional<QString>(QStringLiteral("two")) << QStringLiteral("two");
    QTest::newRow("no choice at all") << std::optional<QString>(QStringLiteral("prod")) << QStringLiteral("prod");
    QTest::newRow("nothing stored") << std::optional<QString>() << QStringLiteral("one");
}

// What the drop-down shows; showing the first choice stores nothing.
void TestJenkinsBuild::choiceShowsStoredValueElseFirst()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, shown);
    // A choice parameter B whose choices are one and two.
    JenkinsParameterDef choice{QStringLiteral("B"), QStringLiteral("ChoiceParameterDefinition"), QString(), QString(),
                               QList<QString>{QStringLiteral("one"), QStringLiteral("two")}};
    QMap<QString, QString> values;
    if (stored)
        values.insert(QStringLiteral("B"), *stored);
    QCOMPARE(JenkinsBuildState::shownChoice(choice, values), shown);
    // B is present after the call exactly when it was stored before, so the first-choice fallback
    // never writes into values.
    QCOMPARE(values.contains(QStringLiteral("B")), stored.has_value());
}

// Jenkins gives a boolean default as a JSON boolean: a build started with the defaults keeps a
// `true` default.
void TestJenkinsBuild::booleanDefaultIsSentAsItWas()
{
    auto state = openedOn(ReleaseTrain);
    QTRY_VERIFY(state->jobDetails());
    // RUN_SMOKE_TESTS holds the string "true" taken from the JSON boolean default, and the third
    // definition is recognised as that boolean parameter.
    QCOMPARE(state->paramValues().value(QStringLiteral("RUN_SMOKE_TESTS")), QStringLiteral("true"));
    QVERIFY(JenkinsBuildState::isBoolean(state->jobDetails()->parameters.at(2)));
    // Forgets the detail request so only the trigger is counted below.
    m_fixture.sandbox().clearRequests();
    QSignalSpy queued(state.get(), &JenkinsBuildState::buildQueued);
    // Starts the build with the untouched defaults; buildQueued fires once the sandbox accepted
    // it.
    state->executeBuild();
    QTRY_COMPARE(queued.size(), 1);
    const auto triggers = m_fixture.sandbox().requestsMatching(QStringLiteral("/buildWithParameters$"));
    QCOMPARE(triggers.size(), 1);
    // The parameters travel in the query string of the single buildWithParameters request, each
    // default as text.
    const QUrlQuery sent(triggers.first().query);
    QCOMPARE(sent.queryItemValue(QStringLiteral("RUN_SMOKE_TESTS")), QStringLiteral("true"));
    QCOMPARE(sent.queryItemValue(QStringLiteral("REGION")), QStringLiteral("eu-central"));
    QCOMPARE(sent.queryItemValue(QStringLiteral("RELEASE_VERSION")), QStringLiteral("2.4.0"));
    QVERIFY(sent.hasQueryItem(QStringLiteral("RELEASE_NOTES"))); // empty values are sent too
}

// Each row names an operation on RELEASE_VERSION, the clipboard before it (none means no text),
// the value before and after, and the clipboard after. Button paste trims, so 3.0.1 with leading
// spaces and a line break becomes 3.0.1, and ignores whitespace or missing text; menu paste stores
// whitespace trimmed to empty; button copy skips an empty value while menu copy puts it on the
// clipboard; clear empties the value and leaves the clipboard.
void TestJenkinsBuild::clipboardRules_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<std::optional<QString>>("clipboard");
    QTest::addColumn<QString>("value");         // RELEASE_VERSION before
    QTest::addColumn<QString>("expectedValue"); // after
    QTest::addColumn<QString>("expectedClipboard");
    // Wraps a literal as clipboard text that is present.
    const auto text = [](const char* t) {
        return std::optional<QString>(QString::fromUtf8(t));
    };
    QTest::newRow("button paste trims") << "paste" << text("  3.0.1\n") << "2.4.0"
                                        << "3.0.1"
                                        << "  3.0.1\n";
    QTest::newRow("button paste of spaces changes nothing") << "paste" << text("   ") << "2.4.0"
                                                            << "2.4.0"
                                                            << "   ";
    QTest::newRow("button paste without text changes nothing") << "paste" << std::optional<QString>() << "2.4.0"
                                                               << "2.4.0" << QString();
    QTest::newRow("menu paste of spaces empties") << "menuPaste" << text(" \t\n ") << "2.4.0" << QString() << " \t\n ";
    QTest::newRow("menu paste without text changes nothing") << "menuPaste" << std::optional<QString>() << "2.4.0"
                                                             << "2.4.0" << QString();
    QTest::newRow("button copy") << "copy" << text("old") << "2.4.0"
                                 << "2.4.0"
                                 << "2.4.0";
    QTest::newRow("button copy of an empty value copies nothing")
        << "copy" << text("old") << QString() << QString() << "old";
    QTest::newRow("menu copy of an empty value") << "menuCopy" << text("old") << QString() << QString() << QString();
    QTest::newRow("menu clear keeps the entry") << "clear" << text("old") << "2.4.0" << QString() << "old";
}

// Runs one clipboardRules row: the value is set only after details loaded and defaults are in
// place, the clipboard is prepared, and the operation is dispatched by name, any unmatched name
// meaning clear.
void TestJenkinsBuild::clipboardRules()
{
    QFETCH(QString, operation);
    QFETCH(std::optional<QString>, clipboard);
    QFETCH(QString, value);
    QFETCH(QString, expectedValue);
    QFETCH(QString, expectedClipboard);
    const QString name = QStringLiteral("RELEASE_VERSION");
    auto state = openedOn(ReleaseTrain);
    QTRY_VERIFY(state->jobDetails());
    state->setParamValue(name, value);
    setClipboard(clipboard);
    if (operation == QLatin1String("paste"))
        state->pasteIntoParameter(name);
    else if (operation == QLatin1String("menuPaste"))
        state->pasteFromMenu(name);
    else if (operation == QLatin1String("copy"))
        state->copyParameter(name);
    else if (operation == QLatin1String("menuCopy"))
        state->copyFromMenu(name);
    else
        state->clearParameter(name);
    // Every operation, including clear and an emptying menu paste, keeps the key in paramValues;
    // only its value changes.
    QVERIFY(state->paramValues().contains(name));
    QCOMPARE(state->paramValues().value(name), expectedValue);
    QCOMPARE(QGuiApplication::clipboard()->text(), expectedClipboard);
}

void TestJenkinsBuild::queuedBuildSaysItsQueueIdThenClosesAndReloads_data()
{
    // A false withLocation makes the trigger answer without a queue location, which the message
    // reports as Pending instead of the queue id 4711.
    QTest::addColumn<bool>("withLocation");
    QTest::addColumn<QString>("message");
    QTest::newRow("queue id") << true << QStringLiteral("Build successfully queued! Queue ID: 4711");
    QTest::newRow("no Location") << false << QStringLiteral("Build successfully queued! Queue ID: Pending");
}

void TestJenkinsBuild::queuedBuildSaysItsQueueIdThenClosesAndReloads()
{
    QFETCH(bool, withLocation);
    QFETCH(QString, message);
    // A body fault with status 201 and no other fields replaces the sandbox's normal trigger
    // answer for this row.
    if (!withLocation) {
        SandboxFault created;
        created.kind = SandboxFault::Kind::Body;
        created.status = 201;
        m_fixture.sandbox().setFault(QStringLiteral("/buildWithParameters$"), created);
    }
    // The screen-level state owns the build dialog's state, so closing the dialog can reload the
    // job list and start its polling, checked at the end.
    auto screen = JenkinsState::create();
    auto state = screen->buildDialog();
    int notifications = 0;
    // Receiver for the lambdas below: destroyed at the end of the test, it disconnects them before
    // the captured locals go away.
    QObject context;
    // Counts only the deployment-triggered notification, ignoring anything else posted.
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, &context, [&](const QString& name) {
        if (name == Notifications::KorvaneDeploymentTriggered)
            ++notifications;
    });
    QSignalSpy queued(state.get(), &JenkinsBuildState::buildQueued);
    // The banner shows for a scaled 0.8 s: what it said, and whether the dialog was still open
    // then, is recorded as it changes.
    QStringList banners;
    bool openWithBanner = false;
    // Records each distinct banner once and, on its first appearance, whether the dialog was still
    // open, no longer triggering and not yet notified.
    connect(state.get(), &JenkinsBuildState::changed, &context, [&] {
        if (state->buildSuccessMessage() && !banners.contains(*state->buildSuccessMessage())) {
            banners << *state->buildSuccessMessage();
            openWithBanner = state->isOpen() && !state->isTriggering() && notifications == 0;
        }
    });
    screen->openBuildModal(job(ReleaseTrain));
    QTRY_VERIFY(state->jobDetails());
    state->executeBuild();
    // executeBuild sets isTriggering at once, before any answer arrives.
    QVERIFY(state->isTriggering());
    state->executeBuild(); // disabled while in flight: still one request
    // The dialog closes on its own after the scaled banner time; by then the banner is cleared,
    // one notification was posted and buildQueued fired once.
    QTRY_VERIFY(!state->isOpen());
    QCOMPARE(banners, QStringList{message});
    QVERIFY(openWithBanner); // the banner shows before the notification and before the dialog goes
    QVERIFY(!state->wasRefused());
    QVERIFY(!state->isTriggering());
    QCOMPARE(notifications, 1);
    QVERIFY(!state->buildSuccessMessage());
    QCOMPARE(queued.size(), 1);
    // After closing, the screen reloads and exactly one poll loop runs.
    QTRY_COMPARE(screen->pollLoopsRunning(), 1); // the screen reloaded and polls
    // Only one trigger request reached the sandbox despite the second executeBuild.
    QCOMPARE(m_fixture.sandbox().requestsMatching(QStringLiteral("/buildWithParameters$")).size(), 1);
}

// A 409 from the trigger keeps the dialog open with the edited values, sets wasRefused, and shows
// a disabled-job message whose detail begins with the HTTP status.
void TestJenkinsBuild::refusedBuildSaysSoAndKeepsTheValues()
{
    SandboxFault refused;
    refused.kind = SandboxFault::Kind::Status;
    refused.status = 409;
    m_fixture.sandbox().setFault(QStringLiteral("/buildWithParameters$"), refused);
    auto state = openedOn(ReleaseTrain);
    QTRY_VERIFY(state->jobDetails());
    state->setParamValue(QStringLiteral("RELEASE_VERSION"), QStringLiteral("9.9.9"));
    state->executeBuild();
    QTRY_VERIFY(state->buildSuccessMessage());
    // Jenkins' 409 is a disabled job: no credential advice.
    QCOMPARE(*state->buildSuccessMessage(), QStringLiteral("Failed to queue build: the job is disabled in Jenkins."));
    QVERIFY(state->wasRefused());
    QVERIFY2(state->refusalDetail().startsWith(QStringLiteral("HTTP 409")), qPrintable(state->refusalDetail()));
    QVERIFY(state->isOpen());
    QVERIFY(!state->isTriggering());
    QCOMPARE(state->paramValues().value(QStringLiteral("RELEASE_VERSION")), QStringLiteral("9.9.9"));
}

// Only the first details request fails with 404 (times = 1): the spinner stops, the failure panel
// shows with the HTTP detail and Execute stays enabled; Retry then gets the normal answer and four
// editors replace the failure panel.
void TestJenkinsBuild::failedParameterLoadEndsTheSpinner()
{
    SandboxFault missing;
    missing.kind = SandboxFault::Kind::Status;
    missing.status = 404;
    missing.times = 1;
    m_fixture.sandbox().setFault(QStringLiteral("/job/release-train/api/json$"), missing);
    // A view with no tab or deploy callbacks; it creates the dialog once the state opens the
    // modal.
    JenkinsView view(JenkinsState::create(), {}, {});
    view.show();
    view.state()->openBuildModal(job(ReleaseTrain));
    QTRY_VERIFY(view.buildDialog());
    auto state = view.state()->buildDialog();
    QTRY_VERIFY(!state->isLoadingDetails());
    QVERIFY(!state->jobDetails());
    QVERIFY2(state->detailsFailureText().startsWith(QStringLiteral("HTTP 404")),
             qPrintable(state->detailsFailureText()));
    JenkinsBuildDialog* dialog = view.buildDialog();
    QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("parameterLoading"))->isVisible());
    QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("parameterFailure"))->isVisible());
    QVERIFY(dialog->executeButton()->isEnabled());
    dialog->findChild<QPushButton*>(QStringLiteral("parameterRetryButton"))->click();
    QTRY_VERIFY(state->jobDetails());
    QCOMPARE(dialog->editors().size(), 4);
    QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("parameterFailure"))->isVisible());
}

// String, choice, boolean and text parameters in the dialog: a field, a drop-down and a check
// box, each writing to the values sent; Cancel abandons them.
void TestJenkinsBuild::dialogEditsEachKindOfParameter()
{
    JenkinsView view(JenkinsState::create(), {}, {});
    view.show();
    view.state()->openBuildModal(job(ReleaseTrain));
    // Waits until the dialog exists and has built one editor per parameter, four for the release
    // train.
    QTRY_VERIFY(view.buildDialog() && view.buildDialog()->editors().size() == 4);
    auto state = view.state()->buildDialog();
    JenkinsBuildDialog* dialog = view.buildDialog();
    // The title uses the job's name, the subtitle its full path, and the heading counts the
    // parameters.
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Trigger Build: release-train"));
    QCOMPARE(dialog->subtitleLabel()->text(), ReleaseTrain);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("parameterHeading"))->text(),
             QStringLiteral("Job Parameters (4)"));

    BuildParameterEditor* version = dialog->editor(QStringLiteral("RELEASE_VERSION"));
    QVERIFY(version->textField() && !version->choiceBox() && !version->checkBox());
    // Every editor's field and buttons are named after its parameter: the dialog has a Copy per
    // parameter.
    for (BuildParameterEditor* editor : dialog->editors()) {
        // Whichever widget the parameter kind produced; an editor with neither a text field nor a
        // drop-down has a check box.
        QWidget* field = editor->textField()   ? static_cast<QWidget*>(editor->textField())
                         : editor->choiceBox() ? static_cast<QWidget*>(editor->choiceBox())
                                               : static_cast<QWidget*>(editor->checkBox());
        const QString name = editor->findChild<QLabel*>(QStringLiteral("parameterNameLabel"))->text();
        // A drop-down speaks its value as its name on Linux; its label is the relation.
        QCOMPARE(field->accessibleName(), name);
        QStringList labels;
        // Collects the names of the widgets that label the field for assistive tools; that must be
        // exactly the parameter's name label.
        for (const auto& relation : QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label))
            labels << relation.first->text(QAccessible::Name);
        QCOMPARE(labels, QStringList{name});
        QCOMPARE(QAccessible::queryAccessibleInterface(editor->copyButton())->text(QAccessible::Name),
                 QStringLiteral("Copy ") + name);
    }
    QCOMPARE(version->textField()->text(), QStringLiteral("2.4.0"));
    QCOMPARE(version->textField()->placeholderText(), QStringLiteral("Value..."));
    // Typing replaces the value, each keystroke writing through to paramValues.
    version->textField()->clear();
    QTest::keyClicks(version->textField(), QStringLiteral("2.5.0"));
    QCOMPARE(state->paramValues().value(QStringLiteral("RELEASE_VERSION")), QStringLiteral("2.5.0"));
    // createContextMenu hands the menu to the caller, which deletes it here.
    std::unique_ptr<QMenu> menu(version->createContextMenu());
    QStringList actions;
    for (QAction* action : menu->actions())
        actions << action->text();
    QCOMPARE(actions, (QStringList{QStringLiteral("Paste"), QStringLiteral("Copy"), QStringLiteral("Clear")}));
    // The third action, Clear, empties the field.
    menu->actions().at(2)->trigger();
    QCOMPARE(version->textField()->text(), QString());
    QVERIFY(version->copyButton()->isHidden()); // no Copy for an empty value

    BuildParameterEditor* region = dialog->editor(QStringLiteral("REGION"));
    QVERIFY(region->choiceBox());
    QCOMPARE(region->choiceBox()->currentText(), QStringLiteral("eu-central"));
    // Emitting activated acts like the user picking the third entry; the stored value becomes
    // ap-south.
    region->choiceBox()->activated(2);
    QCOMPARE(state->paramValues().value(QStringLiteral("REGION")), QStringLiteral("ap-south"));

    BuildParameterEditor* smoke = dialog->editor(QStringLiteral("RUN_SMOKE_TESTS"));
    QVERIFY(smoke->checkBox() && !smoke->textField());
    QVERIFY(smoke->checkBox()->isChecked());
    // Clicking toggles the boolean: the stored value and the box's own text both become "false".
    smoke->checkBox()->click();
    QCOMPARE(state->paramValues().value(QStringLiteral("RUN_SMOKE_TESTS")), QStringLiteral("false"));
    QCOMPARE(smoke->checkBox()->text(), QStringLiteral("false"));

    QVERIFY(dialog->editor(QStringLiteral("RELEASE_NOTES"))->textField()); // text parameters edit as text

    // Cancel closes the dialog and clears the state, so nothing edited survives to the next
    // opening.
    dialog->findChild<QPushButton*>(QStringLiteral("buildCancelButton"))->click();
    QTRY_VERIFY(!view.buildDialog());
    QVERIFY(!state->isOpen());
    QVERIFY(state->paramValues().isEmpty());
}

// The release train's details are delayed by 500 ms once; opening cleanup before they arrive must
// leave that late answer without effect.
void TestJenkinsBuild::lateDetailsNeverLandInAnotherOpening()
{
    SandboxFault slow;
    slow.latencyMs = 500;
    slow.times = 1;
    m_fixture.sandbox().setFault(QStringLiteral("/job/release-train/api/json$"), slow);
    auto state = openedOn(ReleaseTrain);
    // Reopening on another job supersedes the pending release-train load.
    state->openBuildModal(job(QStringLiteral("tools/cleanup")));
    QTRY_VERIFY(state->jobDetails());
    QCOMPARE(state->jobDetails()->path, QStringLiteral("tools/cleanup"));
    QSignalSpy changes(state.get(), &JenkinsBuildState::changed);
    // Waits until both detail requests reached the sandbox, then long enough for the delayed one
    // to be answered.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sandbox().requestsMatching(QStringLiteral("/api/json$")).size(), 2, 5000);
    QTest::qWait(700); // the release train's late answer arrives meanwhile
    // No change signal, details still for cleanup and no values: the late answer was not applied.
    QCOMPARE(changes.size(), 0);
    QCOMPARE(state->jobDetails()->path, QStringLiteral("tools/cleanup"));
    QVERIFY(state->paramValues().isEmpty());
}

// Each row: the row's path, the delegate action id, its key, and the expected effect as
// comma-joined records; Ctrl+D on the job records its deploy callback and then the Workflow tab
// switch.
void TestJenkinsBuild::rowKeysDoWhatTheButtonsDo_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Return opens a folder") << QStringLiteral("tools") << JenkinsItemDelegate::OpenAction
                                           << QKeySequence(Qt::Key_Return) << QStringLiteral("folder tools");
    QTest::newRow("Return opens the build dialog")
        << ReleaseTrain << JenkinsItemDelegate::BuildAction << QKeySequence(Qt::Key_Return)
        << QStringLiteral("build ") + ReleaseTrain;
    QTest::newRow("C opens the console") << ReleaseTrain << JenkinsItemDelegate::ConsoleAction
                                         << QKeySequence(Qt::Key_C) << QStringLiteral("console ") + ReleaseTrain;
    QTest::newRow("Ctrl+D deploys") << ReleaseTrain << JenkinsItemDelegate::DeployAction
                                    << QKeySequence(Qt::CTRL | Qt::Key_D)
                                    << QStringLiteral("deploy ") + ReleaseTrain + QStringLiteral(",tab Workflow");
}

// Each way of running a row's action (its button, its key, its entry in the row menu) does the
// same, and a sheet it opened gives the focus back to the row when it closes.
void TestJenkinsBuild::rowKeysDoWhatTheButtonsDo()
{
    QFETCH(QString, path);
    QFETCH(QString, action);
    QFETCH(QKeySequence, key);
    QFETCH(QString, effect);
    JenkinsItem folder = job(QStringLiteral("tools"));
    folder.isFolder = true;
    // Each pass builds its own state and view so navigation or a dialog from the previous way
    // cannot leak into the next.
    for (const RowKeys::Via via : {RowKeys::Via::Click, RowKeys::Via::Key, RowKeys::Via::Menu}) {
        QStringList done;
        auto state = JenkinsState::create();
        // The tab callback records only a switch to Workflow; any other tab adds an empty entry
        // and fails the comparison.
        JenkinsView view(
            state,
            [&done](NavTab tab) { done << (tab == NavTab::Workflow ? QStringLiteral("tab Workflow") : QString()); },
            [&done](const QString& jobPath) { done << QStringLiteral("deploy ") + jobPath; });
        view.resize(1000, 600);
        view.show();
        // Shows the root level with the folder first, the job second, and no error.
        state->presentItems(QString(), Result<QList<JenkinsItem>>{QList<JenkinsItem>{folder, job(ReleaseTrain)}, {}});
        view.activateWindow();
        // Key clicks and focus checks need the view to be the active window.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* list = qobject_cast<RowListView*>(view.itemList());
        // Row 0 is the folder, row 1 the job.
        const int row = path == folder.path ? 0 : 1;
        list->setFocus();

        RowKeys::run(list, view.itemModel()->index(row), action, key, via);
        // The effect is read back from state: a navigated folder, a visible build dialog or a
        // visible console dialog each add their record after any callback records.
        if (!state->currentPath().isEmpty())
            done << QStringLiteral("folder ") + state->currentPath();
        if (view.buildDialog() && view.buildDialog()->isVisible())
            done << QStringLiteral("build ") + state->buildDialog()->selectedJobForBuild()->path;
        if (view.consoleDialog() && view.consoleDialog()->isVisible())
            done << QStringLiteral("console ") + state->console()->selectedJobForConsole()->path;
        QCOMPARE(done.join(QLatin1Char(',')), effect);
        // A folder opening is undone with Backspace so the pass ends at the root.
        if (!state->currentPath().isEmpty()) {
            // Backspace goes back up.
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Backspace);
            QTRY_COMPARE(state->currentPath(), QString());
        }

        // Whichever sheet the action opened, if any; Escape must close it and give focus back to
        // the list on the same row.
        QDialog* sheet = view.buildDialog() ? static_cast<QDialog*>(view.buildDialog()) : view.consoleDialog();
        if (sheet) {
            QTest::keyClick(sheet, Qt::Key_Escape);
            QTRY_VERIFY(!view.buildDialog() && !view.consoleDialog());
            // Reactivates the view before the focus check.
            view.activateWindow();
            QTRY_COMPARE(QApplication::focusWidget(), list);
            QCOMPARE(list->currentIndex().row(), row);
        }
    }

    // The menu of a job and of a folder.
    auto state = JenkinsState::create();
    JenkinsView view(state, {}, {});
    view.show();
    state->presentItems(QString(), Result<QList<JenkinsItem>>{QList<JenkinsItem>{folder, job(ReleaseTrain)}, {}});
    auto* list = qobject_cast<RowListView*>(view.itemList());
    // menuEntries lists id=label, a tab and the shortcut for each entry: a folder offers only
    // Open, a job offers build, console and deploy.
    QCOMPARE(RowKeys::menuEntries(list, view.itemModel()->index(0)),
             QStringList{QStringLiteral("open=Open folder\tReturn")});
    QCOMPARE(RowKeys::menuEntries(list, view.itemModel()->index(1)),
             (QStringList{QStringLiteral("build=Build with parameters\tReturn"),
                          QStringLiteral("console=Open live console\tC"),
                          QStringLiteral("deploy=Deploy from the Workflow tab\tCtrl+D")}));
}

BROWSER_TEST_MAIN(TestJenkinsBuild, QApplication)
#include "tst_jenkinsbuild.moc"
