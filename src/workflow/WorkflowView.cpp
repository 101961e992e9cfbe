/*
 * Builds the Workflow screen's widgets over a shared WorkflowState and keeps them in step with it,
 * holding no form data of its own. Each control forwards what the operator does to the state
 * (setText, setEnvironment, execute, pasteInto and so on). The state answers with signals that the
 * constructor connects to refresh methods, which re-read the state and rewrite the widgets. The
 * constructor's order matters: the widgets are built, then connected, then the state's appear()
 * runs, then every refresh runs once. The three dialogs are opened and closed by refreshDialogs()
 * from flags the state holds, and the presentation hooks at the end change the state rather than
 * the widgets.
 */
#include "workflow/WorkflowView.h"

#include "model/CommitHash.h"
#include "ui/Accessible.h"
#include "ui/Card.h"
#include "ui/Chip.h"
#include "ui/ConsoleView.h"
#include "ui/IconLabel.h"
#include "ui/Icons.h"
#include "ui/InlineNotice.h"
#include "ui/NotificationCenter.h"
#include "ui/SegmentedControl.h"
#include "ui/SheetFollower.h"
#include "ui/ShortcutHint.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"
#include "ui/Toast.h"
#include "workflow/AddPresetDialog.h"
#include "workflow/ChangePreviewDialog.h"
#include "workflow/ChangePreviewState.h"
#include "workflow/ProbeDialog.h"
#include "workflow/ProbeState.h"
#include "workflow/WorkflowPalette.h"
#include "workflow/WorkflowState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using Field = WorkflowState::FormField;

namespace {

// A small bold label at 85% of the inherited point size (a 13 pt font becomes 11.05 pt), with the
// "secondary" dynamic property set so that style sheets can select it.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("secondary", true);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

// A bold label scaled from the inherited size: 1.0 keeps it, 0.9 is used for the recent bar's
// title and 1.1 for the zone title.
QLabel* heading(const QString& text, QWidget* parent, qreal scale = 1.0)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

} // namespace

// Builds a state of its own with no console, which the state's create() answers by making a
// console of its own, so this screen shares nothing with other screens.
WorkflowView::WorkflowView(const std::optional<WorkflowTarget>& initialTarget, QWidget* parent)
    : WorkflowView(WorkflowState::create(initialTarget), parent)
{}

// The form of the constructor used when a window keeps one state for all its Workflow screens; the
// view shares ownership of that state through m_state.
WorkflowView::WorkflowView(std::shared_ptr<WorkflowState> state, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("workflowView"));
    // Every widget pointer is set here, before any signal is connected, so no refresh slot can run
    // against a null widget.
    buildPage();

    WorkflowState* s = m_state.get();
    connect(s, &WorkflowState::formChanged, this, &WorkflowView::refreshForm);
    connect(s, &WorkflowState::presetsChanged, this, &WorkflowView::refreshPresets);
    connect(s, &WorkflowState::recentTargetsChanged, this, &WorkflowView::refreshRecent);
    connect(s, &WorkflowState::consoleReset, this, &WorkflowView::refreshConsole);
    connect(s, &WorkflowState::consoleLineAppended, this, &WorkflowView::onConsoleLineAppended);
    connect(s, &WorkflowState::logFilterChanged, this, &WorkflowView::onLogFilterChanged);
    connect(s, &WorkflowState::runStateChanged, this, &WorkflowView::refreshRun);
    connect(s, &WorkflowState::toastChanged, this, &WorkflowView::refreshToast);
    connect(s, &WorkflowState::addPresetChanged, this, &WorkflowView::refreshDialogs);
    connect(s, &WorkflowState::probeChanged, this, &WorkflowView::refreshDialogs);
    connect(s, &WorkflowState::previewChanged, this, &WorkflowView::refreshDialogs);
    // A theme switch only needs the console's tone colours, because the rest of the page follows
    // the application style sheet.
    connect(&Theme::instance(), &Theme::changed, this, &WorkflowView::restyle);
    // Only a shown workflow screen answers Command-Return.
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [this](const QString& name, const QVariant&) {
                // A deploy shortcut posted while a run is going is ignored, so it never starts a
                // second run.
                if (name == Notifications::TriggerWorkflowDeploy && !m_state->isDeploying())
                    m_state->execute();
            });

    // appear() runs after the connections, so the hand-off, the first preset and the recent
    // targets it loads reach the widgets through the slots. refreshPresets() runs before
    // refreshForm() because refreshForm() looks up the selected preset's id among the picker's
    // items.
    m_state->appear();
    refreshPresets();
    refreshForm();
    refreshRecent();
    refreshConsole();
    refreshRun();
    restyle();
    // A sheet the state holds open (left open on an earlier screen) opens again here.
    refreshDialogs();
}

WorkflowView::~WorkflowView()
{
    // The sheets go with the screen; the state keeps whether they were open.
    SheetFollower::release(this, m_addPresetDialog);
    // Each dialog member is handed back together with this view; the state's show flags are left
    // as they are, so the next screen's refreshDialogs() can reopen them.
    SheetFollower::release(this, m_probeDialog);
    SheetFollower::release(this, m_previewDialog);
}

void WorkflowView::setInitialTarget(const std::optional<WorkflowTarget>& target)
{
    // Only forwards to the state, which keeps the target and applies it to the draft at its next
    // appear().
    m_state->setInitialTarget(target);
}

// ---- construction ----

void WorkflowView::buildPage()
{
    // The view holds one scroll area without margins; the scroll area holds the page, which holds
    // the banner, the recent bar and the two columns of cards.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("workflowScrollArea"));
    // Tab reaches every control and scrolls it into view: the page itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("workflowPage"));
    page->setProperty("page", true);
    // In place before its children exist: moving a built page into the scroll area's viewport
    // would restyle every widget on it once more.
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(page);
    // The bottom margin of 20 is larger than the other three sides, which are 16.
    layout->setContentsMargins(16, 16, 16, 20);
    layout->setSpacing(16);
    // Says which past deployment a rollback put into the form, until the form is edited or run.
    m_rollbackBanner = new InlineNotice(page);
    m_rollbackBanner->setObjectName(QStringLiteral("rollbackBanner"));
    m_rollbackBanner->setIconSymbol(QStringLiteral("arrow.uturn.backward.circle.fill"));
    layout->addWidget(m_rollbackBanner);
    // Kept as a member because refreshRecent() hides the whole bar when there are no recent
    // targets.
    m_recentBar = buildRecentBar();
    layout->addWidget(m_recentBar);

    // Both columns have stretch 1, so they share the width equally. The left column ends in a
    // stretch so its cards stay at the top, and in the right column the console card takes the
    // leftover height.
    auto* columns = new QHBoxLayout();
    columns->setSpacing(14);
    auto* left = new QVBoxLayout();
    left->setSpacing(14);
    left->addWidget(buildEnvironmentCard());
    left->addWidget(buildProjectCard());
    left->addWidget(buildGitCard());
    left->addWidget(buildJiraCard());
    left->addStretch(1);
    auto* right = new QVBoxLayout();
    right->setSpacing(14);
    right->addWidget(buildSummaryCard());
    right->addWidget(buildConsoleCard(), 1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    layout->addLayout(columns, 1);

    // The toast is parented to the view and placed in no layout, so it floats over the page
    // instead of taking a row of its own.
    m_toast = new Toast(this);
}

// A title-less card whose header gets an icon, a title and a caption at positions 0, 1 and 2. Its
// body holds a fixed 48 px strip that scrolls only sideways, with its vertical bar off.
// refreshRecent() fills m_recentChips.
QWidget* WorkflowView::buildRecentBar()
{
    auto* bar = new Card(QString(), this);
    bar->setObjectName(QStringLiteral("recentTargetsBar"));
    auto* icon = new IconLabel(QStringLiteral("clock.arrow.circlepath"), IconRole::Accent, 16, bar);
    icon->setObjectName(QStringLiteral("recentTargetsIcon"));
    bar->headerLayout()->insertWidget(0, icon);
    bar->headerLayout()->insertWidget(1, heading(QStringLiteral("QUICK RESUME / RECENT TARGETS"), bar, 0.9));
    bar->headerLayout()->insertWidget(2, caption(QStringLiteral("1-click to auto-fill pipeline"), bar));

    auto* scroll = new QScrollArea(bar);
    scroll->setObjectName(QStringLiteral("recentTargetsScroll"));
    // The strip takes no focus of its own; refreshRecent() gives it Tab focus only for as long as
    // it takes to set the chips' tab order.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(48);
    auto* strip = new QWidget(scroll);
    m_recentChips = new QHBoxLayout(strip);
    m_recentChips->setContentsMargins(0, 0, 0, 0);
    m_recentChips->setSpacing(8);
    scroll->setWidget(strip);
    bar->bodyLayout()->addWidget(scroll);
    return bar;
}

// The zone switcher has two segments, index 0 for DEV and index 1 for UAT. A click maps them to
// the state's lowercase values "dev" and "uat", and refreshForm() maps them back.
QWidget* WorkflowView::buildEnvironmentCard()
{
    auto* card = new Card(QString(), this);
    auto* row = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(caption(QStringLiteral("TARGET ENVIRONMENT"), card));
    titles->addWidget(heading(QStringLiteral("Deployment Target Zone"), card, 1.1));
    row->addLayout(titles, 1);
    m_environment = new SegmentedControl(card);
    m_environment->setObjectName(QStringLiteral("environmentSwitcher"));
    m_environment->setAccessibleName(QStringLiteral("Deployment Target Zone"));
    m_environment->addSegment(QStringLiteral("DEV Zone"), QStringLiteral("envDevButton"));
    m_environment->addSegment(QStringLiteral("UAT Zone"), QStringLiteral("envUatButton"));
    connect(m_environment, &SegmentedControl::segmentClicked, this,
            [this](int index) { m_state->setEnvironment(index == 1 ? QStringLiteral("uat") : QStringLiteral("dev")); });
    row->addWidget(m_environment);
    card->bodyLayout()->addLayout(row);
    return card;
}

// An icon-only secondary button; because it has no text, the help string serves as both its
// tooltip and its accessible name.
QPushButton* WorkflowView::toolButton(QWidget* owner, const QString& symbol, const QString& help,
                                      const QString& objectName)
{
    auto* button = new QPushButton(owner);
    button->setObjectName(objectName);
    button->setProperty("secondary", true);
    button->setIcon(Icons::icon(symbol, IconRole::SecondaryText));
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// `field` is a FormField passed as an int and cast back here. textEdited fires only on the
// operator's own typing and not on setText(), so refreshForm() can rewrite the field without
// echoing that value back into the state. The pair stored in m_fields is what refreshForm() walks.
QLineEdit* WorkflowView::addField(QWidget* owner, QHBoxLayout* row, int field, QLabel* label,
                                  const QString& placeholder, const QString& objectName)
{
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    Accessible::label(label, edit);
    const auto formField = static_cast<Field>(field);
    connect(edit, &QLineEdit::textEdited, this,
            [this, formField](const QString& text) { m_state->setText(formField, text); });
    row->addWidget(edit, 1);
    m_fields.append({field, edit});
    return edit;
}

// Card 1 holds the preset picker, the project name and repository slug side by side, and the job
// path with a Paste button. The "Add Preset" button in its header only sets the state's flag, and
// the dialog then follows that flag in refreshDialogs().
QWidget* WorkflowView::buildProjectCard()
{
    auto* card = new Card(QStringLiteral("1. PROJECT & JENKINS TARGET"), this);
    auto* add = new QPushButton(QStringLiteral("Add Preset"), card);
    add->setObjectName(QStringLiteral("addPresetButton"));
    add->setProperty("secondary", true);
    add->setIcon(Icons::icon(QStringLiteral("plus.circle.fill"), IconRole::Accent));
    connect(add, &QPushButton::clicked, this, [this] { m_state->setShowAddPresetModal(true); });
    card->headerLayout()->addWidget(add);

    auto* body = card->bodyLayout();
    QLabel* presetCaption = caption(QStringLiteral("Select Project Preset"), card);
    body->addWidget(presetCaption);
    m_presetPicker = new QComboBox(card);
    m_presetPicker->setObjectName(QStringLiteral("presetPicker"));
    Accessible::label(presetCaption, m_presetPicker);
    m_presetPicker->setPlaceholderText(QStringLiteral("Select Project Preset"));
    // activated fires only on the operator's choice, never on setCurrentIndex(). Each item's data
    // is a preset id, and the "Custom target" entry carries an empty string, so choosing that
    // entry changes nothing.
    connect(m_presetPicker, &QComboBox::activated, this, [this](int index) {
        // "Custom target" is what the form holds already.
        if (const QString id = m_presetPicker->itemData(index).toString(); !id.isEmpty())
            m_state->setSelectedPresetId(id);
    });
    body->addWidget(m_presetPicker);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    QLabel* nameCaption = caption(QStringLiteral("Project Name"), card);
    QLabel* slugCaption = caption(QStringLiteral("Bitbucket Slug"), card);
    grid->addWidget(nameCaption, 0, 0);
    grid->addWidget(slugCaption, 0, 1);
    // addField() takes a row layout, so each of the two grid cells gets a row holding only its
    // field.
    auto* nameRow = new QHBoxLayout();
    addField(card, nameRow, int(Field::ProjectName), nameCaption, QString(), QStringLiteral("projectNameField"));
    auto* slugRow = new QHBoxLayout();
    addField(card, slugRow, int(Field::RepositorySlug), slugCaption, QString(), QStringLiteral("repositorySlugField"));
    grid->addLayout(nameRow, 1, 0);
    grid->addLayout(slugRow, 1, 1);
    body->addLayout(grid);

    QLabel* jobCaption = caption(QStringLiteral("Jenkins Pipeline Job Path"), card);
    body->addWidget(jobCaption);
    auto* jobRow = new QHBoxLayout();
    addField(card, jobRow, int(Field::JenkinsJobPath), jobCaption,
             QStringLiteral("e.g. norvik-labor/norvik-labor-uat/norvik-labor-api"), QStringLiteral("jobPathField"));
    auto* paste = new QPushButton(QStringLiteral("Paste"), card);
    paste->setObjectName(QStringLiteral("jobPathPasteButton"));
    paste->setProperty("secondary", true);
    paste->setIcon(Icons::icon(QStringLiteral("doc.on.clipboard"), IconRole::SecondaryText));
    paste->setToolTip(QStringLiteral("Paste Jenkins Job Path from clipboard"));
    // The button's visible text is a bare "Paste", so its accessible name says which field it
    // pastes into.
    Accessible::name(paste, QStringLiteral("Paste Jenkins Job Path"), paste->toolTip());
    connect(paste, &QPushButton::clicked, this, [this] { m_state->pasteInto(Field::JenkinsJobPath); });
    jobRow->addWidget(paste);
    body->addLayout(jobRow);
    return card;
}

// Card 2 builds its two rows, the Git ref and the commit hash, from one table. Object names are
// derived from `name`: "gitRef" gives gitRefField, gitRefPasteButton and gitRefCopyButton.
QWidget* WorkflowView::buildGitCard()
{
    auto* card = new Card(QStringLiteral("2. GIT REFERENCE & PRE-FLIGHT PREVIEW"), this);
    auto* preview = new QPushButton(QStringLiteral("Preview Changes"), card);
    preview->setObjectName(QStringLiteral("previewChangesButton"));
    preview->setProperty("secondary", true);
    preview->setIcon(Icons::icon(QStringLiteral("doc.text.magnifyingglass"), IconRole::Accent));
    connect(preview, &QPushButton::clicked, this, [this] { m_state->previewChanges(); });
    card->headerLayout()->addWidget(preview);

    auto* body = card->bodyLayout();
    struct FieldRow
    {
        Field field;
        QString label, placeholder, name, pasteHelp, copyHelp, copyLabel;
    };
    const FieldRow fieldRows[] = {
        {Field::GitRef, QStringLiteral("Git Ref (Branch / Tag / Commit)"), QStringLiteral("e.g. master or v1.0.4"),
         QStringLiteral("gitRef"), QStringLiteral("Paste Git Ref from clipboard"), QStringLiteral("Copy Git Ref"),
         QStringLiteral("Git Ref")},
        {Field::CommitHash, QStringLiteral("Commit Hash"), QStringLiteral("e.g. 85fd35c"), QStringLiteral("commitHash"),
         QStringLiteral("Paste Commit Hash from clipboard"), QStringLiteral("Copy Commit Hash"),
         QStringLiteral("Commit Hash")},
    };
    for (const FieldRow& fieldRow : fieldRows) {
        QLabel* fieldCaption = caption(fieldRow.label, card);
        body->addWidget(fieldCaption);
        auto* row = new QHBoxLayout();
        QLineEdit* edit = addField(card, row, int(fieldRow.field), fieldCaption, fieldRow.placeholder,
                                   fieldRow.name + QStringLiteral("Field"));
        // Refs and hashes are shown in the system's fixed-width font.
        edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        auto* paste = toolButton(card, QStringLiteral("doc.on.clipboard"), fieldRow.pasteHelp,
                                 fieldRow.name + QStringLiteral("PasteButton"));
        auto* copy = toolButton(card, QStringLiteral("doc.on.doc"), fieldRow.copyHelp,
                                fieldRow.name + QStringLiteral("CopyButton"));
        // The field and the label are copied out of the table entry, because the lambdas outlive
        // the local array that `fieldRow` refers to.
        const Field field = fieldRow.field;
        const QString label = fieldRow.copyLabel;
        connect(paste, &QPushButton::clicked, this, [this, field] { m_state->pasteInto(field); });
        connect(copy, &QPushButton::clicked, this,
                [this, field, label] { m_state->copyToClipboard(m_state->text(field), label); });
        row->addWidget(paste);
        row->addWidget(copy);
        body->addLayout(row);
    }
    return card;
}

// Card 3 holds the Jira key with Paste and Copy buttons, the health-probe switch with its "Test
// Probe" button, and the health URL field under them.
QWidget* WorkflowView::buildJiraCard()
{
    auto* card = new Card(QStringLiteral("3. ASSOCIATED JIRA CARD & HEALTH PROBE"), this);
    auto* body = card->bodyLayout();
    QLabel* jiraCaption = caption(QStringLiteral("Jira Issue Key"), card);
    body->addWidget(jiraCaption);
    auto* jiraRow = new QHBoxLayout();
    addField(card, jiraRow, int(Field::JiraIssueKey), jiraCaption, QStringLiteral("e.g. TBHS-340 or VESTRIL-1748"),
             QStringLiteral("jiraKeyField"));
    auto* paste =
        toolButton(card, QStringLiteral("doc.on.clipboard"), QStringLiteral("Paste Jira Issue Key from clipboard"),
                   QStringLiteral("jiraKeyPasteButton"));
    connect(paste, &QPushButton::clicked, this, [this] { m_state->pasteInto(Field::JiraIssueKey); });
    // Kept as a member because refreshForm() hides it while the Jira key is empty.
    m_jiraCopy = toolButton(card, QStringLiteral("doc.on.doc"), QStringLiteral("Copy Jira Key"),
                            QStringLiteral("jiraKeyCopyButton"));
    connect(m_jiraCopy, &QPushButton::clicked, this,
            [this] { m_state->copyToClipboard(m_state->text(Field::JiraIssueKey), QStringLiteral("Jira Key")); });
    jiraRow->addWidget(paste);
    jiraRow->addWidget(m_jiraCopy);
    body->addLayout(jiraRow);

    auto* probeRow = new QHBoxLayout();
    m_healthSwitch = new QCheckBox(QStringLiteral("Post-Deploy Health Probe"), card);
    m_healthSwitch->setObjectName(QStringLiteral("healthProbeSwitch"));
    // toggled also fires on setChecked(), which is why refreshForm() blocks this switch's signals
    // while it syncs the switch.
    connect(m_healthSwitch, &QCheckBox::toggled, this, [this](bool on) { m_state->setEnableHealthProbe(on); });
    auto* test = new QPushButton(QStringLiteral("Test Probe"), card);
    test->setObjectName(QStringLiteral("testProbeButton"));
    test->setProperty("secondary", true);
    test->setIcon(Icons::icon(QStringLiteral("bolt.horizontal.fill"), ThemeColors::warningText(true)));
    test->setToolTip(QStringLiteral("Open Live API Probe Tester"));
    test->setAccessibleDescription(test->toolTip());
    connect(test, &QPushButton::clicked, this, [this] { m_state->openProbe(); });
    probeRow->addWidget(m_healthSwitch);
    probeRow->addStretch(1);
    probeRow->addWidget(test);
    body->addLayout(probeRow);

    auto* urlRow = new QHBoxLayout();
    // The field sits under the probe's switch and has no caption of its own; its name says what it holds.
    auto* urlCaption = new QLabel(QStringLiteral("Health Check URL"), card);
    urlCaption->hide();
    // Kept as a member because refreshForm() disables it while the probe switch is off.
    m_healthUrl = addField(card, urlRow, int(Field::HealthCheckUrl), urlCaption, QStringLiteral("Health URL..."),
                           QStringLiteral("healthUrlField"));
    m_healthUrl->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    body->addLayout(urlRow);
    return card;
}

// Shows the summary as caption and value rows, followed by the Execute/progress/Stop row and the
// refusal text. addRow captures `grid` and `row` by reference, so each call fills the next grid
// row and then advances it.
QWidget* WorkflowView::buildSummaryCard()
{
    auto* card = new Card(QStringLiteral("PIPELINE SUMMARY"), this);
    card->setObjectName(QStringLiteral("summaryCard"));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    int row = 0;
    auto addRow = [&](const QString& label, const QString& name, QPushButton** copy) {
        QLabel* labelCaption = caption(label, card);
        grid->addWidget(labelCaption, row, 0);
        auto* value = new QLabel(card);
        value->setObjectName(name);
        // A selectable value takes focus; it is read as its caption and its value (a label's text
        // is not offered to the reader on its own), set with the value in refreshSummary().
        labelCaption->setBuddy(value);
        // Captions end in a colon that chopped(1) drops: "Git Reference:" becomes "Git Reference",
        // which yields the tooltip "Copy Git Reference" and the accessible name "Copy summary Git
        // Reference".
        value->setProperty("caption", label.chopped(1));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont font = value->font();
        font.setBold(true);
        value->setFont(font);
        grid->addWidget(value, row, 1);
        if (copy) {
            *copy = toolButton(card, QStringLiteral("doc.on.doc"), QStringLiteral("Copy ") + label.chopped(1),
                               name + QStringLiteral("CopyButton"));
            // The form has copy buttons of the same values.
            (*copy)->setAccessibleName(QStringLiteral("Copy summary ") + label.chopped(1));
            const QString copyLabel = label.chopped(1);
            // Copies the label's shown text, so during a run it copies the running run's value
            // rather than whatever the form holds at that moment.
            connect(*copy, &QPushButton::clicked, this,
                    [this, value, copyLabel] { m_state->copyToClipboard(value->text(), copyLabel); });
            grid->addWidget(*copy, row, 2);
        }
        ++row;
        return value;
    };
    m_summaryZone = addRow(QStringLiteral("Target Zone:"), QStringLiteral("summaryZone"), nullptr);
    m_summaryProject = addRow(QStringLiteral("Project:"), QStringLiteral("summaryProject"), nullptr);
    m_summaryGitRef = addRow(QStringLiteral("Git Reference:"), QStringLiteral("summaryGitRef"), &m_summaryGitRefCopy);
    m_summaryCommit = addRow(QStringLiteral("Commit Hash:"), QStringLiteral("summaryCommit"), &m_summaryCommitCopy);
    m_summaryJira = addRow(QStringLiteral("Jira Issue:"), QStringLiteral("summaryJira"), &m_summaryJiraCopy);
    m_summaryHealth = addRow(QStringLiteral("Health Check:"), QStringLiteral("summaryHealth"), nullptr);
    card->bodyLayout()->addLayout(grid);

    auto* run = new QHBoxLayout();
    // Its text, icon, enabled state and style tone are all set by refreshRun().
    m_execute = new QPushButton(card);
    m_execute->setObjectName(QStringLiteral("executeButton"));
    m_execute->setMinimumHeight(44);
    m_execute->setCursor(Qt::PointingHandCursor);
    connect(m_execute, &QPushButton::clicked, this, [this] { m_state->execute(); });
    m_executeProgress = new QProgressBar(card);
    m_executeProgress->setObjectName(QStringLiteral("executeProgress"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator; refreshRun() shows it only
    // while deploying.
    m_executeProgress->setRange(0, 0);
    m_executeProgress->setTextVisible(false);
    m_executeProgress->setFixedWidth(64);
    m_stop = new QPushButton(QStringLiteral("Stop"), card);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setAccessibleName(QStringLiteral("Stop deployment"));
    m_stop->setProperty("secondary", true);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_state->stop(); });
    run->addWidget(m_execute, 1);
    run->addWidget(m_executeProgress);
    run->addWidget(m_stop);
    card->bodyLayout()->addLayout(run);
    // Why Execute is off: the form does not hold a whole target.
    m_executeRefusal = new QLabel(card);
    m_executeRefusal->setObjectName(QStringLiteral("executeRefusalLabel"));
    m_executeRefusal->setWordWrap(true);
    Theme::setStyleProperty(m_executeRefusal, "tone", QStringLiteral("warning"));
    m_executeRefusal->hide();
    card->bodyLayout()->addWidget(m_executeRefusal);
    return card;
}

// The console card's header has an icon at position 0, the elapsed time inserted at position 2,
// then the All/Errors filter and a copy button. Its body is a stack: page 0 is the console, and
// page 1 is the "no errors" panel.
QWidget* WorkflowView::buildConsoleCard()
{
    auto* card = new Card(QStringLiteral("Live Orchestration Console"), this);
    card->setObjectName(QStringLiteral("consoleCard"));
    auto* icon = new IconLabel(QStringLiteral("terminal"), IconRole::Accent, 16, card);
    icon->setObjectName(QStringLiteral("consoleIcon"));
    card->headerLayout()->insertWidget(0, icon);
    m_elapsed = new QLabel(card);
    m_elapsed->setObjectName(QStringLiteral("elapsedLabel"));
    m_elapsed->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    card->headerLayout()->insertWidget(2, m_elapsed);
    m_logFilter = new SegmentedControl(card);
    m_logFilter->setObjectName(QStringLiteral("logFilterControl"));
    m_logFilter->setAccessibleName(QStringLiteral("Console lines"));
    // Both segments start without text; refreshConsoleCounts() names them with their line counts.
    m_logFilter->addSegment(QString(), QStringLiteral("allLogsButton"));
    m_logFilter->addSegment(QString(), QStringLiteral("errorLogsButton"));
    connect(m_logFilter, &SegmentedControl::segmentClicked, this, [this](int index) {
        m_state->setLogFilter(index == 1 ? QStringLiteral("ERRORS") : QStringLiteral("ALL"));
    });
    card->headerLayout()->addWidget(m_logFilter);
    auto* copy = toolButton(card, QStringLiteral("doc.on.doc"), QStringLiteral("Copy active logs to clipboard"),
                            QStringLiteral("copyConsoleButton"));
    connect(copy, &QPushButton::clicked, this, [this] { m_state->copyConsole(); });
    card->headerLayout()->addWidget(copy);

    m_consoleStack = new QStackedWidget(card);
    m_console = new ConsoleView(m_consoleStack);
    m_console->setObjectName(QStringLiteral("consoleView"));
    m_console->setAccessibleName(QStringLiteral("Live Orchestration Console"));
    m_console->setMinimumHeight(260);
    // The console's model sorts its lines with WorkflowPalette::classify, and its filter and tone
    // colours are set later by refreshConsole() and restyle().
    m_console->consoleModel()->setClassifier(&WorkflowPalette::classify);
    m_consoleStack->addWidget(m_console);

    auto* clean = new QWidget(m_consoleStack);
    clean->setObjectName(QStringLiteral("noErrorsPanel"));
    auto* cleanLayout = new QVBoxLayout(clean);
    cleanLayout->addStretch(1);
    auto* shield = new IconLabel(QStringLiteral("checkmark.shield.fill"), IconRole::Accent, 40, clean);
    shield->setObjectName(QStringLiteral("noErrorsIcon"));
    cleanLayout->addWidget(shield, 0, Qt::AlignHCenter);
    cleanLayout->addWidget(heading(QStringLiteral("No errors or exceptions detected."), clean), 0, Qt::AlignHCenter);
    cleanLayout->addWidget(caption(QStringLiteral("Pipeline execution is running cleanly."), clean), 0,
                           Qt::AlignHCenter);
    cleanLayout->addStretch(1);
    // Page 1 is shown only when the errors filter is on and there are no error lines, as decided
    // in refreshConsoleCounts().
    m_consoleStack->addWidget(clean);
    card->bodyLayout()->addWidget(m_consoleStack, 1);
    return card;
}

// ---- rendering ----

void WorkflowView::refreshForm()
{
    // Copies the whole form from the state into the widgets; it runs on every formChanged,
    // including the one caused by the operator's own keystroke.
    const WorkflowState& s = *m_state;
    // A rolled-back run's own zone that the form lacks: no zone looks chosen until one is.
    if (s.rollbackNeedsEnvironment())
        m_environment->clearSelection();
    else
        m_environment->setCurrentIndex(s.environment() == QLatin1String("uat") ? 1 : 0);
    // A field is written only when it differs from the state, because setText() moves the cursor
    // to the end and would disturb the field the operator is typing in.
    for (const auto& [field, edit] : std::as_const(m_fields)) {
        const QString value = s.text(static_cast<Field>(field));
        if (edit->text() != value)
            edit->setText(value);
    }
    // The "Custom target" entry is there exactly while the fields belong to no preset.
    if ((m_presetPicker->findData(QString()) >= 0) != s.isCustomTarget())
        refreshPresets();
    // With no preset selected, findData() gives -1, which clears the picker to its placeholder
    // unless the empty-id "Custom target" entry is present to match.
    const int presetIndex = m_presetPicker->findData(s.selectedPresetId());
    if (m_presetPicker->currentIndex() != presetIndex)
        m_presetPicker->setCurrentIndex(presetIndex);
    // There is nothing to copy from an empty key.
    m_jiraCopy->setVisible(!s.text(Field::JiraIssueKey).isEmpty());
    {
        // Prevents the setChecked() below from firing toggled and writing the value back into the
        // state.
        const QSignalBlocker block(m_healthSwitch);
        m_healthSwitch->setChecked(s.enableHealthProbe());
    }
    m_healthUrl->setEnabled(s.enableHealthProbe());
    // When the rolled-back run's zone is not offered, the banner adds the instruction to pick DEV
    // or UAT and passes true to showNotice(); any other rollback shows only its description.
    if (s.rollbackNeedsEnvironment())
        m_rollbackBanner->showNotice(s.rollback()->description() +
                                         QStringLiteral(" — this form deploys to DEV or UAT only: choose one to deploy "
                                                        "this target there"),
                                     true);
    else if (s.rollback())
        m_rollbackBanner->showNotice(s.rollback()->description());
    else
        m_rollbackBanner->clearNotice();
    // Execute's refusal and the summary both depend on the form, so every form change also
    // refreshes the run controls.
    refreshRun();
}

void WorkflowView::refreshSummary()
{
    const WorkflowState& s = *m_state;
    // While a run is going the summary is the running run's own target.
    const DeploymentRequest summary = s.summaryRequest();
    m_summaryZone->setText(summary.environment.toUpper() + QStringLiteral(" Cluster"));
    Theme::setStyleProperty(m_summaryZone, "tone",
                            summary.environment == QLatin1String("uat") ? QStringLiteral("uat")
                                                                        : QStringLiteral("dev"));
    m_summaryProject->setText(summary.projectName);
    m_summaryGitRef->setText(summary.gitRef);
    Theme::setStyleProperty(m_summaryGitRef, "tone", QStringLiteral("success"));
    m_summaryCommit->setText(summary.commitHash);
    // A summary with no Jira key shows "None" instead of an empty value.
    m_summaryJira->setText(summary.jiraIssueKey.isEmpty() ? QStringLiteral("None") : summary.jiraIssueKey);
    m_summaryHealth->setText(summary.enableHealthProbe ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    Theme::setStyleProperty(m_summaryHealth, "tone",
                            summary.enableHealthProbe ? QStringLiteral("success") : QStringLiteral("neutral"));
    // A copy button is hidden for an empty value and for "None", so a key that is literally "None"
    // also gets no copy button.
    auto copyable = [](const QString& value) {
        return !value.isEmpty() && value != QLatin1String("None");
    };
    m_summaryGitRefCopy->setVisible(copyable(m_summaryGitRef->text()));
    m_summaryCommitCopy->setVisible(copyable(m_summaryCommit->text()));
    m_summaryJiraCopy->setVisible(copyable(m_summaryJira->text()));
    for (QLabel* value :
         {m_summaryZone, m_summaryProject, m_summaryGitRef, m_summaryCommit, m_summaryJira, m_summaryHealth})
        value->setAccessibleName(value->property("caption").toString() + QStringLiteral(": ") + value->text());
}

void WorkflowView::refreshPresets()
{
    // Signals are blocked while the items are cleared, re-added and reselected.
    const QSignalBlocker block(m_presetPicker);
    m_presetPicker->clear();
    // The "Custom target" entry comes first, with an empty id, and only while the fields belong to
    // no preset.
    if (m_state->isCustomTarget())
        m_presetPicker->addItem(QStringLiteral("Custom target"), QString());
    for (const ProjectPreset& preset : m_state->presets())
        m_presetPicker->addItem(preset.name, preset.id);
    m_presetPicker->setCurrentIndex(m_presetPicker->findData(m_state->selectedPresetId()));
}

void WorkflowView::refreshRecent()
{
    // Removes every item from the last pass, including the trailing stretch, whose widget() is
    // null, so the delete is a no-op for it.
    while (QLayoutItem* item = m_recentChips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<RecentTarget>& targets = m_state->recentTargets();
    // The whole bar is hidden when there are no recent targets.
    m_recentBar->setVisible(!targets.isEmpty());
    QList<QWidget*> chips;
    int index = 0;
    for (const RecentTarget& target : targets) {
        // The ref by its name with the commit it built ("v1.0.4 (85fd35c)"), never a bare long hash.
        QString text =
            target.projectName + QStringLiteral(" · ") + CommitHash::refText(target.gitRef, target.commitHash);
        if (!target.jiraKey.isEmpty())
            text += QStringLiteral(" • ") + target.jiraKey;
        auto* chip = new Chip(text, m_recentChips->parentWidget());
        // Object names follow the chip's position in the list: recentTargetChip0,
        // recentTargetChip1 and so on.
        chip->setObjectName(QStringLiteral("recentTargetChip") + QString::number(index++));
        chip->setIcon(Icons::icon(QStringLiteral("shippingbox.fill"), IconRole::SecondaryText));
        chip->setToolTip(target.repoSlug + QStringLiteral(" • ") + target.jobPath);
        Accessible::name(chip, text, QStringLiteral("Fills the form with ") + chip->toolTip());
        // The target is captured by value because the chip outlives this loop.
        connect(chip, &QPushButton::clicked, this, [this, target] { m_state->chooseRecentTarget(target); });
        m_recentChips->addWidget(chip);
        chips.append(chip);
    }
    // The trailing stretch keeps the chips packed to the left of the strip.
    m_recentChips->addStretch(1);
    // New chips would join the end of the focus chain, after the console: they go where they are
    // shown, right after their strip's scroll area. setTabOrder() leaves a widget that takes no
    // focus alone, so the scroll area takes Tab focus while the chips are placed.
    auto* anchor = m_recentBar->findChild<QScrollArea*>(QStringLiteral("recentTargetsScroll"));
    anchor->setFocusPolicy(Qt::TabFocus);
    QWidget* before = anchor;
    for (QWidget* chip : std::as_const(chips)) {
        QWidget::setTabOrder(before, chip);
        before = chip;
    }
    anchor->setFocusPolicy(Qt::NoFocus);
}

void WorkflowView::refreshConsole()
{
    const WorkflowState& s = *m_state;
    // Runs on consoleReset: it reloads every line from the state and reapplies the current filter.
    m_console->consoleModel()->setFilterActive(s.isErrorFilterOn());
    m_console->setLines(s.logs());
    refreshConsoleCounts();
}

void WorkflowView::onLogFilterChanged()
{
    // The lines stay as they were read; only which of them are shown changes.
    m_console->consoleModel()->setFilterActive(m_state->isErrorFilterOn());
    refreshConsoleCounts();
}

void WorkflowView::onConsoleLineAppended(const QString& line)
{
    // A single new line is appended instead of reloading the whole console.
    m_console->appendLine(line);
    refreshConsoleCounts();
}

// For example, 120 lines of which 3 are errors show "All (120)" and "⚠️ Errors (3)", with the
// errors segment's "alert" property set. With the errors filter on and 0 errors, the stack shows
// the "no errors" panel.
void WorkflowView::refreshConsoleCounts()
{
    const WorkflowState& s = *m_state;
    const bool errorsOnly = s.isErrorFilterOn();
    const qsizetype errors = s.errorCount();
    // The selected segment is resynced too, so it follows filter changes that did not come from a
    // click.
    m_logFilter->setCurrentIndex(errorsOnly ? 1 : 0);
    m_logFilter->segment(0)->setText(QStringLiteral("All (") + QString::number(s.logs().size()) + QLatin1Char(')'));
    QPushButton* errorButton = m_logFilter->segment(1);
    errorButton->setText(QStringLiteral("⚠️ Errors (") + QString::number(errors) + QLatin1Char(')'));
    Theme::setStyleProperty(errorButton, "alert", errors > 0);
    m_consoleStack->setCurrentIndex(errorsOnly && errors == 0 ? 1 : 0);
}

void WorkflowView::refreshRun()
{
    const WorkflowState& s = *m_state;
    const bool deploying = s.isDeploying();
    // The refusal is asked for only when no run is going; during a run Execute is off and no
    // refusal text is shown.
    const std::optional<QString> refusal = deploying ? std::nullopt : s.executeRefusal();
    m_execute->setEnabled(!deploying && !refusal);
    m_executeRefusal->setText(refusal.value_or(QString()));
    m_executeRefusal->setVisible(refusal.has_value());
    // While deploying, the button shows the state's "Deploying to …" text; otherwise it shows its
    // label followed by the platform's shortcut hint.
    m_execute->setText(deploying ? s.deployingText()
                                 : QStringLiteral("Execute 1-Click Pipeline ➔   ") + ShortcutHint::commandReturn());
    // Read without the arrow and the shortcut, which the description gives.
    m_execute->setAccessibleName(deploying ? s.deployingText() : QStringLiteral("Execute 1-Click Pipeline"));
    // The description is the refusal when there is one, and otherwise the shortcut.
    m_execute->setAccessibleDescription(refusal.value_or(QStringLiteral("Shortcut: ") + ShortcutHint::commandReturn()));
    m_execute->setIcon(deploying ? QIcon() : Icons::icon(QStringLiteral("bolt.fill"), IconRole::OnAccent));
    // The tone comes from summaryRequest(), so during a UAT run the button keeps its UAT tone even
    // if the form has been switched to DEV.
    Theme::setStyleProperty(m_execute, "execute",
                            s.summaryRequest().environment == QLatin1String("uat") ? QStringLiteral("uat")
                                                                                   : QStringLiteral("dev"));
    m_executeProgress->setVisible(deploying);
    m_stop->setVisible(deploying);
    // The state's elapsed text is empty or zero on a fresh screen that has not seen a run.
    m_elapsed->setText(s.elapsedText());
    // Runs last, after the run controls are set, because the summary's target also changes with
    // whether a run is going.
    refreshSummary();
}

void WorkflowView::refreshToast()
{
    // Shows the state's toast message when there is one and dismisses the toast otherwise; the
    // state decides when the message ends.
    if (const auto message = m_state->toastMessage())
        m_toast->showMessage(*message);
    else
        m_toast->dismiss();
}

void WorkflowView::refreshDialogs()
{
    // Each call passes the dialog member, whether the state wants it shown, a factory that builds
    // the dialog, and a callback that clears the state's flag when the dialog closes. The preview
    // dialog is built over the preview state alone, the others over the whole state.
    const WorkflowState& s = *m_state;
    // Each sheet hands the focus back to the control that opened it when it closes.
    SheetFollower::follow<AddPresetDialog>(
        this, m_addPresetDialog, s.showAddPresetModal(), [this] { return new AddPresetDialog(m_state, this); },
        [this] { m_state->setShowAddPresetModal(false); });
    SheetFollower::follow<ProbeDialog>(
        this, m_probeDialog, s.probe()->showProbeModal(), [this] { return new ProbeDialog(m_state, this); },
        [this] { m_state->setShowProbeModal(false); });
    SheetFollower::follow<ChangePreviewDialog>(
        this, m_previewDialog, s.preview()->isShown(),
        [this] { return new ChangePreviewDialog(m_state->preview(), this); },
        [this] { m_state->preview()->setShown(false); });
}

void WorkflowView::restyle()
{
    // Everything else follows the application style sheet; the console paints its own lines.
    m_console->consoleModel()->setToneColors(WorkflowPalette::consoleColors(Theme::isDark()));
}

// ---- presentation hooks ----

void WorkflowView::presentToast(const QString& message)
{
    // The hooks change the state only, and the widgets follow through its signals, just as they do
    // for the operator's own actions.
    m_state->showToast(message);
}

void WorkflowView::presentProbe(const QString& url, const LiveProbeResult& result)
{
    // The probe dialog is opened on the URL first, and the result is presented after that.
    m_state->probe()->open(url);
    m_state->probe()->presentProbeResult(result);
}

void WorkflowView::presentChangePreview(const QList<BitbucketCommit>& commits, bool loading)
{
    // The preview is marked as shown before its commits and loading flag are presented.
    m_state->preview()->setShown(true);
    m_state->preview()->present(commits, loading);
}

void WorkflowView::presentAddPreset()
{
    // Opens the dialog the same way the "Add Preset" button does.
    m_state->setShowAddPresetModal(true);
}
