/*
 * Turns a typed health address into a HealthProbeResult: parseUrl gates it, then one GET is sent
 * that keeps no body and allows three times the inactivity timeout for the whole exchange (15 s
 * for the default 5 s).
 */
#include "pipeline/HealthProbe.h"

#include "connectors/ReplyHeaders.h"
#include "pipeline/ProbeTransport.h"
#include "platform/Platform.h"

QCoro::Task<HealthProbeResult> HealthProbe::probe(QString url, std::chrono::milliseconds timeout)
{
    HealthProbeResult result;
    const std::optional<QUrl> parsed = ProbeTransport::parseUrl(url);
    if (!parsed) {
        result.errorText = QStringLiteral("Invalid URL format");
        co_return result;
    }
    // The body is not looked at; keep none of it.
    const ProbeResponse response = co_await ProbeTransport::send(*parsed, "GET", {}, timeout, timeout * 3, 0);
    result.statusCode = response.statusCode;
    result.latencyMs = response.latencyMs;
    result.errorText = response.error.value_or(QString());
    // Any 2xx or 3xx answer is healthy. A missing status, from a transport failure or a timeout,
    // leaves it false, as does a status such as 404 or 500.
    result.healthy = response.statusCode && *response.statusCode >= 200 && *response.statusCode <= 399;
    // An empty optional never equals 429 or 503, so only a real slow-down answer gets a
    // retryAfter, read against the current UTC time.
    if (response.statusCode == 429 || response.statusCode == 503)
        result.retryAfter = ReplyHeaders::retryAfter(response.retryAfter, Platform::currentDateTimeUtc());
    co_return result;
}

std::optional<QString> HealthProbe::addressProblem(const QString& text)
{
    if (ProbeTransport::parseUrl(text))
        return std::nullopt;
    return QStringLiteral("The Health Check URL must be a full http:// or https:// address.");
}
