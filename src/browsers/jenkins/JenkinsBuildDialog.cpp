/*
 * Lays out the build dialog once, then redraws it from the JenkinsBuildState every time the state
 * emits changed. The constructor builds fixed widgets: banner, loading row, failure box with
 * Retry, heading, no-parameters note, editor column and footer. refresh() only changes their
 * visibility and text. The parameter editors are the one part that is rebuilt, and only when the
 * job's parameter list differs from the one they were made for. Execute and Retry call the state,
 * and the resulting changed signal brings the update; Cancel rejects the dialog.
 */
#include "browsers/jenkins/JenkinsBuildDialog.h"

#include "browsers/jenkins/BuildOutcomeBanner.h"
#include "browsers/jenkins/BuildParameterEditor.h"
#include "browsers/jenkins/JenkinsBuildState.h"
#include "ui/BusyIndicator.h"
#include "ui/RowPainter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

JenkinsBuildDialog::JenkinsBuildDialog(std::shared_ptr<JenkinsBuildState> state, QWidget* parent)
    : StyledDialog(QStringLiteral("play.fill"), QString(), QString(), QStringLiteral("Close"), parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("jenkinsBuildDialog"));
    resize(600, 560);
    setMinimumSize(520, 420);
    dismissButton()->setObjectName(QStringLiteral("buildCloseButton"));
    header()->setSubtitleIsPath();

    QVBoxLayout* column = addScrollingBody(QStringLiteral("buildBody"));
    // The body widget is the parent of everything placed in the scrolling column, including the
    // editors created later.
    QWidget* body = column->parentWidget();

    m_banner = new BuildOutcomeBanner(body);
    m_banner->setObjectName(QStringLiteral("buildOutcomeBanner"));
    column->addWidget(m_banner);

    m_loading = new QWidget(body);
    m_loading->setObjectName(QStringLiteral("parameterLoading"));
    auto* loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setContentsMargins(0, 24, 0, 24);
    loadingRow->addStretch(1);
    loadingRow->addWidget(new BusyIndicator(26, m_loading));
    loadingRow->addStretch(1);
    column->addWidget(m_loading);

    m_failure = new QWidget(body);
    m_failure->setObjectName(QStringLiteral("parameterFailure"));
    auto* failureColumn = new QVBoxLayout(m_failure);
    failureColumn->setContentsMargins(0, 8, 0, 8);
    auto* failureTitle = new QLabel(QStringLiteral("Could not read this job's parameters"), m_failure);
    failureTitle->setProperty("tone", QStringLiteral("danger"));
    QFont bold = failureTitle->font();
    bold.setBold(true);
    failureTitle->setFont(bold);
    m_failureText = new QLabel(m_failure);
    m_failureText->setObjectName(QStringLiteral("parameterFailureLabel"));
    m_failureText->setWordWrap(true);
    // Plain text, so a failure description from the service shows literally.
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setProperty("secondary", true);
    auto* retry = new QPushButton(QStringLiteral("Retry"), m_failure);
    retry->setObjectName(QStringLiteral("parameterRetryButton"));
    retry->setProperty("secondary", true);
    retry->setAutoDefault(false);
    auto* retryRow = new QHBoxLayout();
    retryRow->addWidget(retry);
    retryRow->addStretch(1);
    failureColumn->addWidget(failureTitle);
    failureColumn->addWidget(m_failureText);
    failureColumn->addLayout(retryRow);
    column->addWidget(m_failure);

    m_heading = new QLabel(body);
    m_heading->setObjectName(QStringLiteral("parameterHeading"));
    QFont headingFont = m_heading->font();
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    column->addWidget(m_heading);
    m_noParameters = new QLabel(QStringLiteral("This job takes no parameters. Ready to trigger standard build."), body);
    m_noParameters->setObjectName(QStringLiteral("noParametersLabel"));
    m_noParameters->setProperty("secondary", true);
    m_noParameters->setWordWrap(true);
    column->addWidget(m_noParameters);
    // The editors get their own layout so rebuildEditors can swap them without disturbing the
    // fixed rows around them. The stretch added after it keeps the content at the top.
    m_editorLayout = new QVBoxLayout();
    m_editorLayout->setSpacing(10);
    column->addLayout(m_editorLayout);
    column->addStretch(1);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(10);
    footer->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("buildCancelButton"));
    m_cancel->setProperty("secondary", true);
    m_cancel->setAutoDefault(false);
    m_triggering = new BusyIndicator(18, this);
    m_execute = new QPushButton(QStringLiteral("Execute Build"), this);
    m_execute->setObjectName(QStringLiteral("executeBuildButton"));
    m_execute->setProperty("primary", true);
    m_execute->setAutoDefault(false);
    m_execute->setCursor(Qt::PointingHandCursor);
    footer->addWidget(m_cancel);
    footer->addWidget(m_triggering);
    footer->addWidget(m_execute);
    // The footer goes into the dialog's content layout, not the body column, so it is not part of
    // the scrolled body.
    contentLayout()->addLayout(footer);

    JenkinsBuildState* s = m_state.get();
    // Every state change redraws the whole dialog through refresh().
    connect(s, &JenkinsBuildState::changed, this, &JenkinsBuildDialog::refresh);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_execute, &QPushButton::clicked, this, [s] { s->executeBuild(); });
    connect(retry, &QPushButton::clicked, this, [s] { s->reloadDetails(); });
    refresh();
}

JenkinsBuildDialog::~JenkinsBuildDialog() = default;

// Linear search by name that returns the first match, or nullptr when no editor has that name.
BuildParameterEditor* JenkinsBuildDialog::editor(const QString& parameterName) const
{
    for (BuildParameterEditor* editor : m_editors) {
        if (editor->parameter().name == parameterName)
            return editor;
    }
    return nullptr;
}

void JenkinsBuildDialog::rebuildEditors()
{
    const auto& details = m_state->jobDetails();
    // Without details the list is empty, so any existing editors are removed.
    const QList<JenkinsParameterDef> parameters = details ? details->parameters : QList<JenkinsParameterDef>();
    // refresh() calls this on every change, including each keystroke through setParamValue.
    // Without this check every keystroke would replace the field being typed in and lose its
    // focus.
    if (parameters == m_editorParameters && m_editors.size() == parameters.size())
        return;
    m_editorParameters = parameters;
    for (BuildParameterEditor* editor : std::as_const(m_editors)) {
        m_editorLayout->removeWidget(editor);
        editor->hide();
        // The editor is hidden and detached from the layout at once, but deleteLater leaves the
        // actual deletion to the event loop.
        editor->deleteLater();
    }
    m_editors.clear();
    for (const JenkinsParameterDef& parameter : parameters) {
        // Every editor shares the same state pointer, so edits from any of them land in the one
        // value map.
        auto* editor = new BuildParameterEditor(parameter, m_state, m_editorLayout->parentWidget());
        m_editorLayout->addWidget(editor);
        m_editors.append(editor);
    }
}

void JenkinsBuildDialog::refresh()
{
    const JenkinsBuildState& s = *m_state;
    // The heading is updated only while a job is selected; after a close it keeps its last text.
    if (const auto& job = s.selectedJobForBuild()) {
        setHeading(QStringLiteral("Trigger Build: ") + RowPainter::singleLine(job->name, 120),
                   RowPainter::singleLine(job->path, 200));
    }
    // The banner shows whenever there is a message. It counts as a success unless the state
    // recorded a refusal.
    if (const auto& message = s.buildSuccessMessage())
        m_banner->showOutcome(!s.wasRefused(), *message, s.refusalDetail());
    else
        m_banner->hide();

    const auto& details = s.jobDetails();
    // The spinner and the failure box each show only while no details are loaded; the failure box
    // also needs a non-empty failure text.
    m_loading->setVisible(!details && s.isLoadingDetails());
    m_failure->setVisible(!details && !s.detailsFailureText().isEmpty());
    m_failureText->setText(s.detailsFailureText());
    const qsizetype count = details ? details->parameters.size() : 0;
    m_heading->setVisible(count > 0);
    // For three parameters the heading reads "Job Parameters (3)".
    m_heading->setText(QStringLiteral("Job Parameters (") + QString::number(count) + QLatin1Char(')'));
    // The note needs loaded details with zero parameters. This tells "takes none" apart from
    // "still loading".
    m_noParameters->setVisible(details && count == 0);
    // Editors are rebuilt before the refresh loop, so new editors show the current values at once.
    rebuildEditors();
    for (BuildParameterEditor* editor : std::as_const(m_editors))
        editor->refresh();

    // While a request runs, Execute is disabled and reads "Queueing...". Together with
    // executeBuild's own guard, this stops a second request.
    m_triggering->setVisible(s.isTriggering());
    m_execute->setEnabled(!s.isTriggering());
    m_execute->setText(s.isTriggering() ? QStringLiteral("Queueing...") : QStringLiteral("Execute Build"));
}
