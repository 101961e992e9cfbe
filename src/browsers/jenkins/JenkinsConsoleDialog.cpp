/*
 * Shows a JenkinsConsoleState as a dialog: a Refresh button in the header, a status line, a notice
 * that only the log's end is kept, and a stack that shows either a placeholder text or a
 * ConsoleView. The ConsoleView reads the state's line model directly. The state's `changed` signal
 * and the model's `countsChanged` signal both call refresh(), which rebuilds every text from the
 * state. Refresh and the notice's link only call back into the state. restyle() re-tints the
 * Refresh icon whenever the theme changes.
 */
#include "browsers/jenkins/JenkinsConsoleDialog.h"

#include "browsers/jenkins/JenkinsConsoleState.h"
#include "platform/Platform.h"
#include "ui/ConsoleView.h"
#include "ui/Icons.h"
#include "ui/RowPainter.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>

JenkinsConsoleDialog::JenkinsConsoleDialog(std::shared_ptr<JenkinsConsoleState> state, QWidget* parent)
    : StyledDialog(QStringLiteral("terminal"), QString(), QString(), QStringLiteral("Close"), parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("jenkinsConsoleDialog"));
    resize(900, 600);
    setMinimumSize(620, 420);
    dismissButton()->setObjectName(QStringLiteral("consoleCloseButton"));
    header()->setSubtitleIsPath();

    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("consoleRefreshButton"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh console output"));
    m_refresh->setProperty("secondary", true);
    // Without this, the button could become the dialog's default button when it takes focus, and
    // Enter would start a new reading.
    m_refresh->setAutoDefault(false);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setIconSize(QSize(15, 15));
    header()->addButton(m_refresh);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("consoleStatusLabel"));
    // The status can hold failure text built from the server's error, so it is shown as plain text
    // and never read as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    contentLayout()->addWidget(m_status);

    m_cutNotice = new QLabel(this);
    m_cutNotice->setObjectName(QStringLiteral("consoleCutNotice"));
    // Rich text lets the anchor written by refresh() render as a link; the flags below make a
    // click or a key press emit linkActivated.
    m_cutNotice->setTextFormat(Qt::RichText);
    m_cutNotice->setWordWrap(true);
    m_cutNotice->setProperty("secondary", true);
    m_cutNotice->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    contentLayout()->addWidget(m_cutNotice);

    // The placeholder goes in first and the view second; refresh() picks between them by the
    // model's line count.
    m_stack = new QStackedWidget(this);
    m_placeholder = new QLabel(m_stack);
    m_placeholder->setObjectName(QStringLiteral("consolePlaceholder"));
    m_placeholder->setProperty("console", QStringLiteral("terminal"));
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setWordWrap(true);
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_placeholder->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_view = new ConsoleView(m_stack);
    m_view->setObjectName(QStringLiteral("consoleLines"));
    m_view->setAccessibleName(QStringLiteral("Console output"));
    m_view->setProperty("console", QStringLiteral("terminal"));
    // The view shares the state's model, so lines appended by the state appear without this dialog
    // copying them.
    m_view->setConsoleModel(m_state->lines());
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_view);
    contentLayout()->addWidget(m_stack, 1);

    // The lambdas capture the raw pointer; m_state keeps the state alive for as long as this
    // dialog, and each connection ends with its context object.
    JenkinsConsoleState* s = m_state.get();
    connect(s, &JenkinsConsoleState::changed, this, &JenkinsConsoleDialog::refresh);
    // Lines can arrive without a phase change, so the line count alone must also be able to switch
    // the placeholder to the view.
    connect(s->lines(), &ConsoleModel::countsChanged, this, &JenkinsConsoleDialog::refresh);
    connect(m_refresh, &QPushButton::clicked, this, [s] { s->refresh(); });
    // The link's href is ignored: the URL is asked from the state on each click, and nothing opens
    // while no build is known.
    connect(m_cutNotice, &QLabel::linkActivated, this, [s] {
        const QString url = s->fullLogUrl();
        if (!url.isEmpty())
            Platform::openUrl(QUrl(url));
    });
    connect(&Theme::instance(), &Theme::changed, this, &JenkinsConsoleDialog::restyle);
    // Both run once here, because the state may already be part-way through a reading when the
    // dialog opens.
    restyle();
    refresh();
}

JenkinsConsoleDialog::~JenkinsConsoleDialog() = default;

// Uses binary units, e.g. 1 → "1 byte", 1536 → "1.5 KB", 10240 → "10 KB", 4194304 → "4 MB",
// 5000000 → "4.8 MB".
QString JenkinsConsoleDialog::sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    const double kilobytes = double(bytes) / 1024.0;
    if (kilobytes < 1024.0)
        return QString::number(kilobytes, 'f', kilobytes < 10.0 ? 1 : 0) + QStringLiteral(" KB");
    const double megabytes = kilobytes / 1024.0;
    // Shows one decimal unless the size is a whole number of megabytes.
    return QString::number(megabytes, 'f', bytes % (1024 * 1024) == 0 ? 0 : 1) + QStringLiteral(" MB");
}

void JenkinsConsoleDialog::refresh()
{
    const JenkinsConsoleState& s = *m_state;
    // The heading is only rewritten while a job is selected, so after close() it keeps the last
    // job's name.
    if (const auto& job = s.selectedJobForConsole()) {
        setHeading(QStringLiteral("Live Console: ") + RowPainter::singleLine(job->name, 120),
                   RowPainter::singleLine(job->path, 200));
    }

    // Before the newest build is known, the text says just "Build".
    const QString build =
        s.buildNumber() ? QStringLiteral("Build #") + QString::number(*s.buildNumber()) : QStringLiteral("Build");
    QString status;
    QString tone = QStringLiteral("neutral");
    switch (s.phase()) {
    case JenkinsConsoleState::Phase::Closed:
    case JenkinsConsoleState::Phase::Loading: status = QStringLiteral("Finding the newest build..."); break;
    case JenkinsConsoleState::Phase::Reading:
        // The state sets the build number before it enters Reading, so the 0 fallback does not
        // show in practice.
        status = QStringLiteral("Reading the log of build #") + QString::number(s.buildNumber().value_or(0)) +
                 QStringLiteral("...");
        // streamedBytes goes back to 0 after each answer, and the state signals at most once per
        // megabyte, so this figure rises in 1 MB steps.
        if (s.streamedBytes() > 0)
            status += QLatin1Char(' ') + sizeText(s.streamedBytes()) + QStringLiteral(" so far");
        break;
    case JenkinsConsoleState::Phase::Following:
        status = QStringLiteral("● ") + build + QStringLiteral(" is running: following its log live");
        tone = QStringLiteral("success");
        break;
    case JenkinsConsoleState::Phase::Finished:
        status = build + QStringLiteral(" · finished, its log is ") + sizeText(s.logBytes());
        break;
    case JenkinsConsoleState::Phase::NoBuilds: status = QStringLiteral("This job has no builds yet."); break;
    case JenkinsConsoleState::Phase::Failed:
        status = s.failureText();
        tone = QStringLiteral("danger");
        break;
    }
    m_status->setText(status);
    // The tone is "neutral", "success" or "danger"; it is set as a property for the theme to style
    // by.
    Theme::setStyleProperty(m_status, "tone", tone);

    if (s.isCut()) {
        // KeptCharacters is shown as a byte size: 4194304 → "4 MB".
        const QString kept = sizeText(JenkinsConsoleState::KeptCharacters);
        QString text = QStringLiteral("Only the end of this log is kept here: at most the last ") + kept;
        if (s.logBytes() > 0)
            text += QStringLiteral(" of ") + sizeText(s.logBytes());
        text += QStringLiteral(". ");
        if (!s.fullLogUrl().isEmpty())
            text += QStringLiteral("<a href=\"full-log\">Open the full log in the browser</a>");
        m_cutNotice->setText(text);
        m_cutNotice->show();
    } else {
        m_cutNotice->hide();
    }

    if (s.lines()->lineCount() > 0) {
        m_stack->setCurrentWidget(m_view);
    } else {
        // After a failure the placeholder text is empty, because the status line already carries
        // the failure.
        m_placeholder->setText(s.placeholderText());
        m_stack->setCurrentWidget(m_placeholder);
    }
}

void JenkinsConsoleDialog::restyle()
{
    // The icon colour follows the theme's primary text colour, so it is rebuilt each time the
    // theme changes.
    m_refresh->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), ThemeColors::textPrimary(Theme::isDark())));
}
