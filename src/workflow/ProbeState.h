#pragma once

#include "workflow/LiveProbe.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

// The state of the live API probe dialog: the request (method, URL), the answer (status,
// latency, payload) and whether the dialog is shown. It lives as long as the workflow screen, so
// the last answer is still there when the dialog is opened again. Owned through std::shared_ptr:
// a probe still in flight when the screen is rebuilt lands here harmlessly.
class ProbeState : public QObject, public std::enable_shared_from_this<ProbeState>
{
    Q_OBJECT

public:
    enum class Tone { Good, Warning, Bad, Neutral, Plain };
    struct ToneText
    {
        QString text;
        Tone tone = Tone::Neutral;
    };

    static std::shared_ptr<ProbeState> create();

    bool showProbeModal() const { return m_showProbeModal; }
    void setShowProbeModal(bool shown);
    // Opens the dialog on `url` (the "Test Probe" button passes the health URL).
    void open(const QString& url);

    QString probeUrl() const { return m_probeUrl; }
    void setProbeUrl(const QString& url);
    QString probeMethod() const { return m_probeMethod; }
    void setProbeMethod(const QString& method);

    bool isProbing() const { return m_isProbing; }
    std::optional<int> probeStatusCode() const { return m_probeStatusCode; }
    std::optional<qint64> probeLatencyMs() const { return m_probeLatencyMs; }
    // The kept payload: pretty-printed JSON, text, or the byte-count line. What "Copy Payload"
    // copies.
    QString probeResponseBody() const { return m_result.body; }
    std::optional<QString> probeError() const { return m_probeError; }

    ToneText probeStatus() const;
    ToneText probeLatency() const; // empty text while no latency is known
    // "n bytes", or "showing k of n bytes" when only the first part was kept; empty without a
    // payload. Counts the reply's own bytes.
    QString sizeText() const;
    // What the payload area shows, with its tone. Lines of a long payload are broken so that no
    // shown line passes LiveProbe::ShownLineLength.
    ToneText payloadText() const;
    // The tone as the style sheet's `tone` property names it ("success", "danger", ...).
    static QString toneName(Tone tone);

    bool canSendProbe() const { return !m_isProbing && !m_probeUrl.isEmpty(); }
    void sendProbe(); // the dialog's "Send"
    QCoro::Task<> performLiveProbe(QString urlString);
    void presentProbeResult(const LiveProbeResult& result);
    void setProbeTimeout(std::chrono::milliseconds timeout) { m_probeTimeout = timeout; }

signals:
    void changed();

private:
    ProbeState() = default;
    void clearAnswer();

    bool m_showProbeModal = false;
    QString m_probeUrl;
    QString m_probeMethod = QStringLiteral("GET");
    bool m_isProbing = false;
    std::optional<int> m_probeStatusCode;
    std::optional<qint64> m_probeLatencyMs;
    std::optional<QString> m_probeError;
    LiveProbeResult m_result; // body and byte counts of the last answer
    QString m_shownBody;      // the body as the payload area shows it
    std::chrono::milliseconds m_probeTimeout = LiveProbe::DefaultTimeout;
};
