#include "workflow/ProbeDialog.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"
#include "workflow/WorkflowPalette.h"
#include "workflow/WorkflowState.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

ProbeDialog::ProbeDialog(std::shared_ptr<WorkflowState> state, QWidget* parent)
    : StyledDialog(QStringLiteral("bolt.horizontal.circle.fill"), QStringLiteral("API Test Probe & Health Inspector"),
                   QStringLiteral("Live HTTP latency, status code & payload analyzer"), QStringLiteral("Done"), parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("probeDialog"));
    dismissButton()->setObjectName(QStringLiteral("probeDoneButton"));
    setMinimumSize(640, 520);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    auto* request = new QHBoxLayout();
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("probeMethodPicker"));
    m_method->addItems(LiveProbe::methods());
    connect(m_method, &QComboBox::activated, this,
            [this](int index) { m_state->setProbeMethod(m_method->itemText(index)); });
    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("probeUrlField"));
    m_url->setPlaceholderText(QStringLiteral("https://api.example.com/health"));
    m_url->setFont(mono);
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString& text) { m_state->setProbeUrl(text); });
    connect(m_url, &QLineEdit::returnPressed, this, [this] { m_state->sendProbe(); });
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("probeSendButton"));
    m_send->setProperty("primary", true);
    m_send->setIcon(Icons::icon(QStringLiteral("paperplane.fill"), Qt::white));
    m_send->setAutoDefault(false);
    connect(m_send, &QPushButton::clicked, this, [this] { m_state->sendProbe(); });
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("probeProgress"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(72);
    request->addWidget(m_method);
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
    m_copy->setProperty("secondary", true);
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this,
            [this] { m_state->copyToClipboard(m_state->probeResponseBody(), QStringLiteral("Probe Response")); });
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
    m_body->setProperty("textArea", true);
    m_body->setReadOnly(true);
    m_body->setFont(mono);
    contentLayout()->addWidget(m_body, 1);

    connect(m_state.get(), &WorkflowState::probeChanged, this, &ProbeDialog::refresh);
    refresh();
}

void ProbeDialog::refresh()
{
    const WorkflowState& s = *m_state;
    m_method->setCurrentText(s.probeMethod());
    if (m_url->text() != s.probeUrl())
        m_url->setText(s.probeUrl());
    m_send->setVisible(!s.isProbing());
    m_send->setEnabled(s.canSendProbe());
    m_busy->setVisible(s.isProbing());

    const WorkflowState::ToneText status = s.probeStatus();
    m_status->setText(status.text);
    m_status->setStyleSheet(WorkflowPalette::colorStyle(WorkflowPalette::toneColor(status.tone)));
    const WorkflowState::ToneText latency = s.probeLatency();
    m_latencyCaption->setVisible(s.probeLatencyMs().has_value());
    m_latency->setVisible(s.probeLatencyMs().has_value());
    m_latency->setText(latency.text);
    m_latency->setStyleSheet(WorkflowPalette::colorStyle(WorkflowPalette::toneColor(latency.tone)));

    const QString body = s.probeResponseBody();
    m_copy->setVisible(!body.isEmpty());
    QString size;
    if (!body.isEmpty()) {
        if (s.probeTruncated())
            size = QString::number(s.probeReceivedBytes()) + QStringLiteral(" bytes (first ") +
                   QString::number(body.toUtf8().size()) + QStringLiteral(" shown)");
        else
            size = QString::number(body.toUtf8().size()) + QStringLiteral(" bytes");
    }
    m_size->setText(size);

    QString text;
    QColor color = ThemeColors::textPrimary(Theme::isDark());
    if (s.probeError()) {
        text = QStringLiteral("⚠️ Connection Error: ") + *s.probeError();
        color = WorkflowPalette::red();
    } else if (!body.isEmpty()) {
        text = body;
    } else if (s.isProbing()) {
        text = QStringLiteral("Sending HTTP request to endpoint...");
        color = WorkflowPalette::grey();
    } else {
        text = QStringLiteral("Press 'Send' to inspect API endpoint response.");
        color = WorkflowPalette::grey();
    }
    if (m_body->toPlainText() != text)
        m_body->setPlainText(text);
    m_body->setStyleSheet(QStringLiteral("QPlainTextEdit { ") + WorkflowPalette::colorStyle(color) +
                          QStringLiteral(" }"));
}
