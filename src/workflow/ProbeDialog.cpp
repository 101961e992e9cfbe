/*
 * Shows a dialog for sending one HTTP request and reading its answer, with every widget bound to a
 * shared ProbeState. The constructor builds three rows: method, URL and Send; status, latency and
 * Copy; then a size line above a read-only payload view. User input goes one way only, through the
 * state's setters and sendProbe. Every ProbeState::changed signal runs refresh, which copies the
 * whole state back into the widgets. refresh is also called once at the end of the constructor, so
 * a dialog reopened after an earlier probe shows that probe's answer straight away.
 */
#include "workflow/ProbeDialog.h"

#include "ui/Accessible.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "workflow/ProbeState.h"
#include "workflow/WorkflowState.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

ProbeDialog::ProbeDialog(std::shared_ptr<WorkflowState> workflow, QWidget* parent)
    : StyledDialog(QStringLiteral("bolt.horizontal.circle.fill"), QStringLiteral("API Test Probe & Health Inspector"),
                   QStringLiteral("Live HTTP latency, status code & payload analyzer"), QStringLiteral("Done"), parent)
    , m_workflow(std::move(workflow))
    , m_state(m_workflow->probe())
{
    setObjectName(QStringLiteral("probeDialog"));
    dismissButton()->setObjectName(QStringLiteral("probeDoneButton"));
    setMinimumSize(640, 520);
    // The system fixed-width font is shared by the URL field and the payload view, so JSON columns
    // and URLs line up.
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    auto* request = new QHBoxLayout();
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("probeMethodPicker"));
    // On Linux a combo box is read by its value and its label (the buddy relation), not by its
    // accessible name: the label is there for the reader only.
    auto* methodLabel = new QLabel(QStringLiteral("Method"), this);
    methodLabel->hide();
    Accessible::label(methodLabel, m_method);
    // The picker is filled from the same list that ProbeState::setProbeMethod checks against, so
    // every entry it offers is accepted.
    m_method->addItems(LiveProbe::methods());
    // activated fires only on a user's choice, not on the setCurrentText in refresh, so refreshing
    // never writes back into the state.
    connect(m_method, &QComboBox::activated, this,
            [this](int index) { m_state->setProbeMethod(m_method->itemText(index)); });
    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("probeUrlField"));
    m_url->setAccessibleName(QStringLiteral("Probe URL"));
    m_url->setPlaceholderText(QStringLiteral("https://api.example.com/health"));
    m_url->setFont(mono);
    // textEdited, unlike textChanged, is not emitted by refresh's setText, so state and field
    // cannot feed each other in a loop.
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString& text) { m_state->setProbeUrl(text); });
    // Return sends like the button does; sendProbe itself refuses while a probe is running or the
    // URL is empty.
    connect(m_url, &QLineEdit::returnPressed, this, [this] { m_state->sendProbe(); });
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("probeSendButton"));
    m_send->setProperty("primary", true);
    m_send->setIcon(Icons::icon(QStringLiteral("paperplane.fill"), IconRole::OnAccent));
    // This keeps Send from becoming the dialog's default button; Return in the URL field already
    // sends through returnPressed.
    m_send->setAutoDefault(false);
    connect(m_send, &QPushButton::clicked, this, [this] { m_state->sendProbe(); });
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("probeProgress"));
    // A range of 0 to 0 makes the bar an indefinite busy indicator rather than a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(72);
    request->addWidget(m_method);
    // The stretch factor of 1 gives the URL field all the spare width of the row.
    request->addWidget(m_url, 1);
    request->addWidget(m_send);
    request->addWidget(m_busy);
    contentLayout()->addLayout(request);

    auto* result = new QHBoxLayout();
    auto* statusCaption = new QLabel(QStringLiteral("STATUS:"), this);
    statusCaption->setProperty("secondary", true);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("probeStatusLabel"));
    m_latencyCaption = new QLabel(QStringLiteral("LATENCY:"), this);
    m_latencyCaption->setProperty("secondary", true);
    m_latency = new QLabel(this);
    m_latency->setObjectName(QStringLiteral("probeLatencyLabel"));
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_latency->setFont(bold);
    m_copy = new QPushButton(QStringLiteral("Copy Payload"), this);
    m_copy->setObjectName(QStringLiteral("probeCopyButton"));
    m_copy->setAccessibleDescription(QStringLiteral("Copies the response payload to the clipboard"));
    m_copy->setProperty("secondary", true);
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this,
            [this] { m_workflow->copyToClipboard(m_state->probeResponseBody(), QStringLiteral("Probe Response")); });
    result->addWidget(statusCaption);
    result->addWidget(m_status);
    result->addSpacing(18);
    result->addWidget(m_latencyCaption);
    result->addWidget(m_latency);
    result->addStretch(1);
    result->addWidget(m_copy);
    contentLayout()->addLayout(result);

    auto* bodyHeader = new QHBoxLayout();
    auto* bodyCaption = new QLabel(QStringLiteral("RESPONSE PAYLOAD (JSON/TEXT)"), this);
    bodyCaption->setProperty("secondary", true);
    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("probeSizeLabel"));
    m_size->setProperty("secondary", true);
    bodyHeader->addWidget(bodyCaption);
    bodyHeader->addStretch(1);
    bodyHeader->addWidget(m_size);
    contentLayout()->addLayout(bodyHeader);

    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(QStringLiteral("probeBodyView"));
    m_body->setAccessibleName(QStringLiteral("Response payload"));
    m_body->setProperty("textArea", true);
    m_body->setReadOnly(true);
    m_body->setFont(mono);
    // Lines arrive already broken to a bounded length; wrapping only fits them to the width.
    m_body->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    contentLayout()->addWidget(m_body, 1);

    connect(m_state.get(), &ProbeState::changed, this, &ProbeDialog::refresh);
    refresh();
}

void ProbeDialog::refresh()
{
    const ProbeState& s = *m_state;
    m_method->setCurrentText(s.probeMethod());
    // Setting identical text would still move the cursor to the end, so this comparison avoids
    // that while the user types.
    if (m_url->text() != s.probeUrl())
        m_url->setText(s.probeUrl());
    // Send and the busy bar swap places: only one of the two is visible at any moment.
    m_send->setVisible(!s.isProbing());
    m_send->setEnabled(s.canSendProbe());
    m_busy->setVisible(s.isProbing());

    const ProbeState::ToneText status = s.probeStatus();
    m_status->setText(status.text);
    Theme::setStyleProperty(m_status, "tone", ProbeState::toneName(status.tone));
    const ProbeState::ToneText latency = s.probeLatency();
    // Caption and value hide together while no latency is known, because probeLatency then returns
    // empty text.
    m_latencyCaption->setVisible(s.probeLatencyMs().has_value());
    m_latency->setVisible(s.probeLatencyMs().has_value());
    m_latency->setText(latency.text);
    Theme::setStyleProperty(m_latency, "tone", ProbeState::toneName(latency.tone));

    // There is nothing to copy before an answer, or after an error, which clears the body.
    m_copy->setVisible(!s.probeResponseBody().isEmpty());
    m_size->setText(s.sizeText());

    const ProbeState::ToneText payload = s.payloadText();
    // Compared with what was set last, not read back from the document (a payload is long).
    if (m_shownPayload != payload.text) {
        m_shownPayload = payload.text;
        m_body->setPlainText(payload.text);
    }
    // The tone is reapplied even when the text is unchanged, because the tone can change without
    // the text changing. Tone::Plain names no tone, so the body takes its default style.
    Theme::setStyleProperty(m_body, "tone", ProbeState::toneName(payload.tone));
}
