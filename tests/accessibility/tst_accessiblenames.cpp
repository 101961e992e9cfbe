/*
 * Checks the names and descriptions a screen reader gets from the Workflow and Settings screens.
 * `spokenName` reads a control's name through Qt's accessibility interface; for a combo box it
 * reads the text of the label it is labelled by instead. `unnamedControls` sweeps a root widget
 * for visible, Tab-reachable controls whose name is blank. Table-driven tests compare single
 * controls, found by object name, against an expected name. The sweep tests also check names that
 * depend on state, such as a clear button, a zone switch, a summary value and a delete button.
 */
#include "TestSupport.h"
#include "WarningGuard.h"

#include "app/settings/SettingsView.h"
#include "model/ProjectPreset.h"
#include "store/SettingsStore.h"
#include "ui/Theme.h"
#include "workflow/WorkflowState.h"
#include "workflow/WorkflowView.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// What a screen reader says a control is called: its interface's name; for a combo box, whose
// name is its value on Linux, the text of the label it is labelled by.
QString spokenName(QWidget* widget)
{
    // A widget with no accessible interface gets a sentinel text rather than an empty one. That
    // way it still counts as named in the sweep, but it fails any exact comparison.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return QStringLiteral("<no interface>");
    // A combo box's own Name is taken from its value, so the caption comes from the Label
    // relation. Each relation entry is a pair, and `.first` is the labelling interface.
    if (qobject_cast<QComboBox*>(widget)) {
        const auto labels = face->relations(QAccessible::Label);
        if (labels.isEmpty())
            return QString();
        // Every colon is stripped, so a label reading "Select Project Preset:" is spoken as
        // "Select Project Preset".
        return labels.first().first->text(QAccessible::Name).remove(QLatin1Char(':'));
    }
    return face->text(QAccessible::Name);
}

// Every control of `root` that Tab reaches and has no name, by object name and class.
QStringList unnamedControls(QWidget* root)
{
    QStringList unnamed;
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // Controls that Tab cannot reach, and controls hidden relative to `root`, are skipped. A
        // control inside a collapsed or hidden part of the page therefore cannot fail the sweep.
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(root))
            continue;
        // A name made only of spaces counts as missing. Each entry reads, for example,
        // "presetPicker QComboBox", so a failure shows both the object name and the class.
        if (spokenName(widget).trimmed().isEmpty())
            unnamed << widget->objectName() + QLatin1Char(' ') + QString::fromLatin1(widget->metaObject()->className());
    }
    return unnamed;
}

} // namespace

// The names a screen reader gives the controls of the Workflow and Settings screens: a field is
// called by its visible caption (never its placeholder), a button that appears more than once
// says what it acts on, and every control Tab reaches has a name.
class AccessibleNamesTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all test functions. It keeps a temporary home for the whole run and applies
    // the application theme, so the names are checked on the styled widgets.
    void initTestCase()
    {
        prepareTestEnvironment();
        m_home = std::make_unique<TemporaryHome>();
        Theme::apply(*qApp);
    }
    // Runs before each test function, so every row and every sweep is guarded the same way.
    void init() { failOnUnexpectedWarnings(); }

    void workflowNames_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        const QList<QPair<const char*, const char*>> rows = {
            {"projectNameField", "Project Name"},
            {"repositorySlugField", "Bitbucket Slug"},
            {"jobPathField", "Jenkins Pipeline Job Path"},
            {"gitRefField", "Git Ref (Branch / Tag / Commit)"},
            {"commitHashField", "Commit Hash"},
            {"jiraKeyField", "Jira Issue Key"},
            {"healthUrlField", "Health Check URL"},
            {"presetPicker", "Select Project Preset"},
            {"jobPathPasteButton", "Paste Jenkins Job Path"},
            {"gitRefPasteButton", "Paste Git Ref from clipboard"},
            {"commitHashPasteButton", "Paste Commit Hash from clipboard"},
            {"gitRefCopyButton", "Copy Git Ref"},
            {"commitHashCopyButton", "Copy Commit Hash"},
            {"summaryCommitCopyButton", "Copy summary Commit Hash"},
            {"summaryGitRefCopyButton", "Copy summary Git Reference"},
            {"executeButton", "Execute 1-Click Pipeline"},
            {"stopButton", "Stop deployment"},
            {"envDevButton", "DEV Zone"},
            {"consoleView", "Live Orchestration Console"},
        };
        // The object name doubles as the row tag, which makes a failing row easy to identify in
        // the output. Names are read as UTF-8.
        for (const auto& [objectName, name] : rows)
            QTest::newRow(objectName) << QString::fromLatin1(objectName) << QString::fromUtf8(name);
    }

    void workflowNames()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        // A fresh view with its own state is built for each row, so no row sees the edits of
        // another.
        WorkflowView view(WorkflowState::create(std::nullopt));
        auto* widget = view.findChild<QWidget*>(objectName);
        QVERIFY(widget);
        QCOMPARE(spokenName(widget), name);
    }

    void workflowSpeaksItsControls()
    {
        WorkflowView view(WorkflowState::create(std::nullopt));
        // The view is shown at a fixed size so the sweep runs on the page as it is displayed.
        view.resize(1200, 900);
        view.show();
        QCOMPARE(unnamedControls(&view), QStringList());

        // A field's clear button says which field it clears.
        auto* jobPath = view.findChild<QLineEdit*>(QStringLiteral("jobPathField"));
        // The field is given text first. The test then expects exactly one tool button inside it,
        // the clear button, named after the field's caption.
        jobPath->setText(QStringLiteral("a/b"));
        const QList<QToolButton*> clear = jobPath->findChildren<QToolButton*>();
        QCOMPARE(clear.size(), 1);
        QCOMPARE(spokenName(clear.first()), QStringLiteral("Clear Jenkins Pipeline Job Path"));

        // The zone switch is a pair of radio buttons, read with which one is chosen.
        for (const char* name : {"envDevButton", "envUatButton"}) {
            QAccessibleInterface* zone =
                QAccessible::queryAccessibleInterface(view.findChild<QPushButton*>(QString::fromLatin1(name)));
            // Both zone buttons must report the RadioButton role and be checkable, so a screen
            // reader can say which zone is chosen.
            QCOMPARE(zone->role(), QAccessible::RadioButton);
            QVERIFY(zone->state().checkable);
        }
        auto* uat = view.findChild<QPushButton*>(QStringLiteral("envUatButton"));
        // UAT is pressed through the accessibility action, not with a mouse click. The check then
        // confirms that UAT became checked and that DEV was unchecked, so the pair behaves as one
        // exclusive choice.
        QAccessible::queryAccessibleInterface(uat)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QVERIFY(QAccessible::queryAccessibleInterface(uat)->state().checked);
        QVERIFY(!QAccessible::queryAccessibleInterface(view.findChild<QPushButton*>(QStringLiteral("envDevButton")))
                     ->state()
                     .checked);

        // A summary value is read with its caption, and follows the form.
        auto* project = view.findChild<QLabel*>(QStringLiteral("summaryProject"));
        auto* projectField = view.findChild<QLineEdit*>(QStringLiteral("projectNameField"));
        // The typing is real keystrokes into the Project Name field. The summary label's name must
        // then be its caption followed by its current text.
        QTest::keyClicks(projectField, QStringLiteral("Ledger API"));
        // The comparison is retried for a while, so a summary update that lands after the
        // keystrokes is still seen.
        QTRY_COMPARE(spokenName(project), QStringLiteral("Project: ") + project->text());
        QVERIFY(project->text().contains(QStringLiteral("Ledger API")));
    }

    void settingsNames_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        const QList<std::tuple<const char*, const char*, const char*>> rows = {
            {"jiraBaseUrlField", "Base URL", "Jira connection"},
            {"jiraEmailField", "User Email", "Jira connection"},
            {"jiraApiTokenField", "API Token (Encrypted Vault)", "Jira connection"},
            {"bitbucketWorkspaceField", "Workspace Slug", "Bitbucket connection"},
            {"bitbucketUsernameField", "Username / Email", "Bitbucket connection"},
            {"bitbucketPasswordField", "API Token (Encrypted Vault)", "Bitbucket connection"},
            {"bitbucketApiBaseUrlField", "API Address (empty for the public API)", "Bitbucket connection"},
            {"jenkinsBaseUrlField", "Base URL", "Jenkins connection"},
            {"jenkinsUserField", "Username", "Jenkins connection"},
            {"jenkinsApiTokenField", "API Token (Encrypted Vault)", "Jenkins connection"},
            {"jiraTestButton", "Test Jira connection", ""},
            {"bitbucketTestButton", "Test Bitbucket connection", ""},
            {"jenkinsTestButton", "Test Jenkins connection", ""},
            {"jiraHealthCard", "Jira Cloud", ""},
            {"localStorageHealthCard", "Local Storage", ""},
        };
        for (const auto& [objectName, name, description] : rows)
            QTest::newRow(objectName) << QString::fromLatin1(objectName) << QString::fromUtf8(name)
                                      << QString::fromUtf8(description);
    }

    void settingsNames()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        QFETCH(QString, description);
        SettingsView view;
        auto* widget = view.findChild<QWidget*>(objectName);
        QVERIFY(widget);
        QCOMPARE(spokenName(widget), name);
        // An empty description in the table means the row checks only the name.
        if (!description.isEmpty())
            QCOMPARE(widget->accessibleDescription(), description);
    }

    void settingsSpeaksItsControls()
    {
        // A preset with a distinctive name is added to the shared store, and the earlier list is
        // kept so it can be put back at the end. The Delete button's name must then carry the
        // preset's name, parentheses included.
        SettingsStore& settings = SettingsStore::shared();
        const QList<ProjectPreset> before = settings.presets();
        QList<ProjectPreset> presets = before;
        ProjectPreset extra;
        extra.id = QStringLiteral("a11y-preset");
        extra.name = QStringLiteral("Ledger (Core API)");
        extra.repo = QStringLiteral("ledger-core");
        extra.jobPath = QStringLiteral("ledger/core");
        presets.append(extra);
        settings.setPresets(presets);

        SettingsView view;
        view.resize(1200, 900);
        view.show();
        QCOMPARE(unnamedControls(&view), QStringList());

        // Each Delete says which preset it deletes.
        QStringList deletes;
        for (QPushButton* button : view.findChildren<QPushButton*>(QStringLiteral("deletePresetButton")))
            deletes << spokenName(button);
        QVERIFY2(deletes.contains(QStringLiteral("Delete preset Ledger (Core API)")), qPrintable(deletes.join(u'|')));
        // The list is turned into a set, and any duplicate would shrink it. Equal sizes therefore
        // mean no two Delete buttons share a name.
        QCOMPARE(QSet<QString>(deletes.cbegin(), deletes.cend()).size(), deletes.size());

        // A health card is read with its health.
        auto* card = view.findChild<QWidget*>(QStringLiteral("jiraHealthCard"));
        // Either health word is accepted, so the check holds whichever state the Jira card
        // reports. The description is printed if neither appears.
        QVERIFY2(card->accessibleDescription().contains(QStringLiteral("OFFLINE")) ||
                     card->accessibleDescription().contains(QStringLiteral("ONLINE")),
                 qPrintable(card->accessibleDescription()));
        settings.setPresets(before);
    }

private:
    // Owned by the test object, so the temporary home lasts from `initTestCase` until the test
    // object is destroyed.
    std::unique_ptr<TemporaryHome> m_home;
};

// Generates `main`, which creates the application object and runs every private slot of the test
// class.
QTEST_MAIN(AccessibleNamesTest)
#include "tst_accessiblenames.moc"
