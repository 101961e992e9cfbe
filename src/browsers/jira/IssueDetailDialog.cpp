/*
 * Shows one Jira issue from an IssueDetailState in a fixed-size dialog: a header with type and
 * status pills around the key and summary, a scrolling body with the issue's transitions, and a
 * row for posting a comment. Every widget is created once in the constructor. refresh, connected
 * to the state's changed signal, then sets each widget's text, enabled state and visibility from
 * the state. User actions go straight to the state through lambdas, and the state answers with
 * changed, which runs refresh again. Transition buttons are rebuilt only when the state's list
 * differs from the one last shown, and restyle repaints the badges on every refresh and on each
 * theme change.
 */
#include "browsers/jira/IssueDetailDialog.h"

#include "browsers/jira/IssueDetailState.h"
#include "browsers/jira/JiraIssueRules.h"
#include "browsers/jira/JiraPalette.h"
#include "ui/BusyIndicator.h"
#include "ui/PillLabel.h"
#include "ui/RowPainter.h"
#include "ui/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Transition buttons fill the grid row by row, so button index 4 lands in row 1, column 1.
constexpr int TransitionColumns = 3;

// Section headings are bold, 85% of the label's size and letter-spaced; the "secondary" property
// is left for the style sheet to pick up.
QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("secondary", true);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    label->setFont(font);
    return label;
}

// These labels start hidden; refresh decides when each one shows. The "tone" property carries
// "warning" or "danger" for styling.
QLabel* wrappedLabel(const QString& name, const char* tone, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setProperty("tone", QString::fromLatin1(tone));
    label->hide();
    return label;
}

// Text and fill both come from the badge's hue for the current light or dark theme, with the fill
// taken at 0.12.
RowPainter::PillStyle badge(const JiraIssueRules::Badge& badge, bool dark)
{
    return {.text = JiraPalette::hueText(badge.hue, dark),
            .fill = JiraPalette::hueFill(badge.hue, dark, 0.12f),
            .iconSymbol = badge.iconSymbol,
            .radius = 6};
}

} // namespace

// Title and subtitle start empty; refresh fills them from the selected issue.
IssueDetailDialog::IssueDetailDialog(std::shared_ptr<IssueDetailState> state, QWidget* parent)
    : StyledDialog(QString(), QString(), QString(), QStringLiteral("Close"), parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("issueDetailDialog"));
    setFixedSize(580, 420);
    dismissButton()->setObjectName(QStringLiteral("issueDetailCloseButton"));

    // Header: type badge, key and status badge on one line, the summary under them.
    m_typeBadge = new PillLabel(this);
    m_typeBadge->setObjectName(QStringLiteral("detailTypeBadge"));
    m_statusBadge = new PillLabel(this);
    m_statusBadge->setObjectName(QStringLiteral("detailStatusBadge"));
    header()->addBesideTitle(m_typeBadge, DialogHeader::Side::BeforeTitle);
    header()->addBesideTitle(m_statusBadge, DialogHeader::Side::AfterTitle);
    titleLabel()->setFont(RowPainter::monospaceFont(titleLabel()->font(), 1.0, true));
    subtitleLabel()->setWordWrap(true);

    auto* divider = new QFrame(this);
    divider->setProperty("frame", QStringLiteral("divider"));
    contentLayout()->addWidget(divider);

    // The column's parent widget is the scrolling body, so every section below is parented to it.
    QVBoxLayout* column = addScrollingBody();
    QWidget* body = column->parentWidget();

    column->addWidget(sectionTitle(QStringLiteral("AVAILABLE WORKFLOW TRANSITIONS"), body));
    m_samplesNote = wrappedLabel(QStringLiteral("sampleTransitionsNote"), "warning", body);
    m_samplesNote->setText(QStringLiteral("Sample transitions: Jira is not connected. Add the site address, e-mail "
                                          "and API token under Settings & Status to move your own issues."));
    column->addWidget(m_samplesNote);
    m_transitionsBusy = new BusyIndicator(22, body);
    m_transitionsBusy->setObjectName(QStringLiteral("transitionsBusyIndicator"));
    column->addWidget(m_transitionsBusy);
    m_transitionsBox = new QWidget(body);
    m_transitionsGrid = new QGridLayout(m_transitionsBox);
    m_transitionsGrid->setContentsMargins(0, 0, 0, 0);
    m_transitionsGrid->setSpacing(8);
    column->addWidget(m_transitionsBox);
    m_noTransitions = new QLabel(QStringLiteral("No transitions available for current status."), body);
    m_noTransitions->setObjectName(QStringLiteral("noTransitionsLabel"));
    m_noTransitions->setProperty("secondary", true);
    column->addWidget(m_noTransitions);
    m_transitionsFailure = wrappedLabel(QStringLiteral("transitionsFailureLabel"), "danger", body);
    column->addWidget(m_transitionsFailure);
    m_retry = new QPushButton(QStringLiteral("Retry"), body);
    m_retry->setObjectName(QStringLiteral("transitionsRetryButton"));
    m_retry->setProperty("secondary", true);
    // Without autoDefault this button never becomes the dialog's default, so Return in the comment
    // field is left to the field's returnPressed handler.
    m_retry->setAutoDefault(false);
    column->addWidget(m_retry, 0, Qt::AlignLeft);
    m_executeFailure = wrappedLabel(QStringLiteral("executeFailureLabel"), "danger", body);
    column->addWidget(m_executeFailure);

    auto* bodyDivider = new QFrame(body);
    bodyDivider->setProperty("frame", QStringLiteral("divider"));
    column->addWidget(bodyDivider);

    column->addWidget(sectionTitle(QStringLiteral("APPEND COMMENT / WORKLOG"), body));
    auto* commentRow = new QHBoxLayout();
    commentRow->setSpacing(8);
    m_commentField = new QLineEdit(body);
    m_commentField->setObjectName(QStringLiteral("commentField"));
    m_commentField->setPlaceholderText(QStringLiteral("Write deployment note or comment..."));
    m_commentField->setAccessibleName(QStringLiteral("Comment"));
    m_postButton = new QPushButton(QStringLiteral("Post Comment"), body);
    m_postButton->setObjectName(QStringLiteral("postCommentButton"));
    m_postButton->setProperty("primary", true);
    m_postButton->setAutoDefault(false);
    m_postButton->setCursor(Qt::PointingHandCursor);
    // The width is fixed from the labelled size because refresh empties the label while posting,
    // and the button would shrink to the spinner without it.
    m_postButton->setMinimumWidth(m_postButton->sizeHint().width() + 8);
    m_postBusy = new BusyIndicator(16, m_postButton);
    m_postBusy->setObjectName(QStringLiteral("postCommentBusyIndicator"));
    m_postBusy->hide();
    // The spinner takes the label's place while the comment is being posted.
    auto* postLayout = new QHBoxLayout(m_postButton);
    postLayout->setContentsMargins(0, 0, 0, 0);
    postLayout->addWidget(m_postBusy, 0, Qt::AlignCenter);
    commentRow->addWidget(m_commentField, 1);
    commentRow->addWidget(m_postButton);
    column->addLayout(commentRow);
    m_commentFailure = wrappedLabel(QStringLiteral("commentFailureLabel"), "danger", body);
    column->addWidget(m_commentFailure);
    column->addStretch(1);

    // The dialog keeps the shared_ptr for its whole life, so the raw pointer captured below stays
    // valid for as long as these connections exist; each one uses this as its context.
    IssueDetailState* s = m_state.get();
    connect(s, &IssueDetailState::changed, this, &IssueDetailDialog::refresh);
    connect(m_retry, &QPushButton::clicked, this, [s] { s->reloadTransitions(); });
    // Every keystroke is pushed into the state. The state ignores unchanged text, and refresh
    // writes the field back only when it differs, so the two never echo each other.
    connect(m_commentField, &QLineEdit::textChanged, this, [s](const QString& text) { s->setNewComment(text); });
    connect(m_commentField, &QLineEdit::returnPressed, this, [s] { s->postComment(); });
    connect(m_postButton, &QPushButton::clicked, this, [s] { s->postComment(); });
    connect(&Theme::instance(), &Theme::changed, this, &IssueDetailDialog::restyle);
    // Fills the widgets once from the state as it is now, before any changed signal has arrived.
    refresh();
}

IssueDetailDialog::~IssueDetailDialog() = default;

// Reads the whole state on every change instead of tracking which part moved.
void IssueDetailDialog::refresh()
{
    const IssueDetailState& s = *m_state;
    // With no selected issue, for example after close, the previous heading is left in place.
    if (const auto& issue = s.selectedIssue()) {
        setHeading(RowPainter::singleLine(issue->key, 60), RowPainter::singleLine(issue->summary, 240));
    }
    restyle();

    const bool loading = s.isTransitionLoading();
    const QString failure = s.transitionsFailureText();
    m_samplesNote->setVisible(s.showsSampleTransitions() && !loading);
    m_transitionsBusy->setVisible(loading);
    // Comparing with the snapshot keeps unrelated changes, such as a keystroke in the comment
    // field, from destroying and recreating the buttons.
    if (m_shownTransitions != s.transitions())
        rebuildTransitionButtons();
    // Once loading ends, the transitions area shows the buttons if any exist, otherwise the
    // failure with Retry if there is one, otherwise the "No transitions" line. While loading, only
    // the spinner shows.
    m_transitionsBox->setVisible(!loading && !s.transitions().isEmpty());
    m_noTransitions->setVisible(!loading && s.transitions().isEmpty() && failure.isEmpty());
    m_transitionsFailure->setText(QStringLiteral("Could not list the transitions: ") + failure);
    m_transitionsFailure->setVisible(!loading && !failure.isEmpty());
    m_retry->setVisible(!loading && !failure.isEmpty());
    // The text is set on every refresh and only visibility hides it. executeTransition sets the
    // loading flag, so during a transition the spinner replaces the buttons and this line.
    m_executeFailure->setText(QStringLiteral("The transition was not made: ") + s.executeFailureText());
    m_executeFailure->setVisible(!loading && !s.executeFailureText().isEmpty());

    // Setting identical text would move the cursor to the end and emit textChanged again.
    if (m_commentField->text() != s.newComment())
        m_commentField->setText(s.newComment());
    // While a comment is posting, the field is locked, canPostComment is false and the spinner
    // stands in for the label. An empty comment also disables the button.
    m_commentField->setEnabled(!s.isAddingComment());
    m_postButton->setEnabled(s.canPostComment());
    m_postButton->setText(s.isAddingComment() ? QString() : QStringLiteral("Post Comment"));
    m_postBusy->setVisible(s.isAddingComment());
    m_commentFailure->setText(QStringLiteral("The comment was not posted: ") + s.commentFailureText());
    m_commentFailure->setVisible(!s.commentFailureText().isEmpty());
}

// Nothing is repainted when no issue is selected.
void IssueDetailDialog::restyle()
{
    const auto& issue = m_state->selectedIssue();
    if (!issue)
        return;
    const bool dark = Theme::isDark();
    const QFont badgeFont = RowPainter::boldFont(font(), 0.8);
    const JiraIssueRules::Badge type = JiraIssueRules::typeBadge(issue->issueType);
    m_typeBadge->setPill(type.text, badge(type, dark), badgeFont);
    const JiraIssueRules::Badge status = JiraIssueRules::statusBadge(issue->status);
    m_statusBadge->setPill(status.text, badge(status, dark), badgeFont);
}

// deleteLater defers destruction to the event loop, so a button whose click started this chain is
// not destroyed while its signal is still being delivered.
void IssueDetailDialog::rebuildTransitionButtons()
{
    for (QPushButton* button : std::as_const(m_transitionButtons))
        button->deleteLater();
    m_transitionButtons.clear();
    // Kept so refresh can tell whether the state's list has changed since these buttons were
    // built.
    m_shownTransitions = m_state->transitions();
    IssueDetailState* s = m_state.get();
    for (qsizetype i = 0; i < m_shownTransitions.size(); ++i) {
        // Copied and captured by value, so a click executes this transition even after the state's
        // list has been replaced.
        const JiraTransition transition = m_shownTransitions.at(i);
        auto* button =
            new QPushButton(QStringLiteral("➔ ") + RowPainter::singleLine(transition.name, 60), m_transitionsBox);
        button->setObjectName(QStringLiteral("transitionButton"));
        button->setProperty("transition", true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(QStringLiteral("Move to ") + RowPainter::singleLine(transition.toStatus, 60));
        connect(button, &QPushButton::clicked, this, [s, transition] { s->executeTransition(transition); });
        // Five transitions go to cells (0,0) (0,1) (0,2) (1,0) (1,1).
        m_transitionsGrid->addWidget(button, int(i / TransitionColumns), int(i % TransitionColumns));
        m_transitionButtons.append(button);
    }
}
