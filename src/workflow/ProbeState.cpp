/*
 * Holds the probe dialog's request and answer and turns them into display strings. Setters change
 * a field and emit changed only on a real change. sendProbe starts performLiveProbe, which clears
 * the old answer, checks the URL, marks the probe running and awaits LiveProbe::send.
 * presentProbeResult then stores the outcome. Each getter builds its text from m_result,
 * m_shownBody and the optional status, latency and error, so the dialog only reads.
 */
#include "workflow/ProbeState.h"

#include "pipeline/ProbeTransport.h"
#include "platform/Async.h"

std::shared_ptr<ProbeState> ProbeState::create()
{
    return std::shared_ptr<ProbeState>(new ProbeState());
}

void ProbeState::setShowProbeModal(bool shown)
{
    if (shown == m_showProbeModal)
        return;
    m_showProbeModal = shown;
    emit changed();
}

// Unlike the setters, this always emits, so the dialog opens even when the URL and visibility are
// unchanged. An earlier answer is kept.
void ProbeState::open(const QString& url)
{
    m_probeUrl = url;
    m_showProbeModal = true;
    emit changed();
}

void ProbeState::setProbeUrl(const QString& url)
{
    if (url == m_probeUrl)
        return;
    m_probeUrl = url;
    emit changed();
}

void ProbeState::setProbeMethod(const QString& method)
{
    // Methods that LiveProbe does not list are ignored, so m_probeMethod always holds one that
    // send accepts.
    if (method == m_probeMethod || !LiveProbe::methods().contains(method))
        return;
    m_probeMethod = method;
    emit changed();
}

ProbeState::ToneText ProbeState::probeStatus() const
{
    // A status code outranks an error. For example, 204 gives "204 OK" (Good), 404 gives "404
    // Client Error" and 503 gives "503 Server Error" (both Bad).
    if (m_probeStatusCode) {
        const int code = *m_probeStatusCode;
        const QString number = QString::number(code);
        if (code >= 200 && code <= 299)
            return {number + QStringLiteral(" OK"), Tone::Good};
        if (code >= 400 && code <= 499)
            return {number + QStringLiteral(" Client Error"), Tone::Bad};
        return {number + QStringLiteral(" Server Error"), Tone::Bad};
    }
    if (m_probeError)
        return {QStringLiteral("ERROR"), Tone::Bad};
    return {QStringLiteral("Ready"), Tone::Neutral};
}

ProbeState::ToneText ProbeState::probeLatency() const
{
    if (!m_probeLatencyMs)
        return {};
    return {QString::number(*m_probeLatencyMs) + QStringLiteral(" ms"),
            *m_probeLatencyMs > 299 ? Tone::Warning : Tone::Good};
}

QString ProbeState::sizeText() const
{
    if (m_result.body.isEmpty())
        return {};
    const QString total = QString::number(m_result.receivedBytes);
    if (!m_result.truncated)
        return total + QStringLiteral(" bytes");
    // For example, with 5000 bytes received and 1024 kept, this gives "showing 1024 of 5000
    // bytes".
    return QStringLiteral("showing ") + QString::number(m_result.keptBytes) + QStringLiteral(" of ") + total +
           QStringLiteral(" bytes");
}

ProbeState::ToneText ProbeState::payloadText() const
{
    // The order matters: an error wins over any body, a body wins over the sending notice, and the
    // idle prompt comes last.
    if (m_probeError)
        return {QStringLiteral("⚠️ Connection Error: ") + *m_probeError, Tone::Bad};
    if (!m_shownBody.isEmpty())
        return {m_shownBody, Tone::Plain};
    if (m_isProbing)
        return {QStringLiteral("Sending HTTP request to endpoint..."), Tone::Neutral};
    return {QStringLiteral("Press 'Send' to inspect API endpoint response."), Tone::Neutral};
}

QString ProbeState::toneName(Tone tone)
{
    switch (tone) {
    case Tone::Good: return QStringLiteral("success");
    case Tone::Warning: return QStringLiteral("warning");
    case Tone::Bad: return QStringLiteral("danger");
    case Tone::Neutral: return QStringLiteral("neutral");
    case Tone::Plain: return {};
    }
    // This is reached only for a value outside the five enumerators.
    return {};
}

void ProbeState::sendProbe()
{
    // The same guard serves both Send and Return, so a second request cannot start while one is in
    // flight.
    if (!canSendProbe())
        return;
    detach(performLiveProbe(m_probeUrl));
}

void ProbeState::clearAnswer()
{
    m_probeStatusCode.reset();
    m_probeLatencyMs.reset();
    m_result = {};
    m_shownBody.clear();
}

QCoro::Task<> ProbeState::performLiveProbe(QString urlString)
{
    // This keeps the object alive across the co_await even if the screen drops its reference. It
    // needs shared_ptr ownership, which the private constructor and create() ensure.
    auto self = shared_from_this();
    // Any new outcome, an error included, replaces everything the previous answer showed.
    clearAnswer();
    // On a malformed URL no request is sent, and the error alone is shown, because clearAnswer has
    // already emptied the old answer.
    if (!ProbeTransport::parseUrl(urlString.trimmed())) {
        m_probeError = QStringLiteral("Invalid URL format");
        m_isProbing = false;
        emit changed();
        co_return;
    }
    m_isProbing = true;
    m_probeError.reset();
    // Emitting before the await lets the dialog show the busy bar and the sending notice while the
    // request runs.
    emit changed();

    const LiveProbeResult result = co_await LiveProbe::send(urlString, m_probeMethod, m_probeTimeout);
    presentProbeResult(result);
}

void ProbeState::presentProbeResult(const LiveProbeResult& result)
{
    m_isProbing = false;
    m_probeStatusCode = result.statusCode;
    m_probeError = result.error;
    // An invalid-URL result carries no meaningful latency, so the latency row stays hidden.
    m_probeLatencyMs = result.invalidUrl ? std::nullopt : result.latencyMs;
    m_result = result;
    if (result.error)
        m_result.body.clear();
    m_shownBody = LiveProbe::shownText(m_result.body);
    emit changed();
}
