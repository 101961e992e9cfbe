#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// The answer of one health probe.
struct HealthProbeResult
{
    bool healthy = false;          // an HTTP status from 200 to 399
    std::optional<int> statusCode; // absent when no HTTP response arrived
    qint64 latencyMs = 0;
    QString errorText; // empty when a response arrived
    // The wait a 429 or 503 answer asked for with "Retry-After"; absent otherwise.
    std::optional<std::chrono::milliseconds> retryAfter;
};

// The post-deployment health check: one quiet GET of a health URL. Shared by the workflow
// screen and the deployment pipeline's health step.
class HealthProbe
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{5000};

    // Never throws; every failure (bad URL, transport error, timeout, status) is "not healthy".
    static QCoro::Task<HealthProbeResult> probe(QString url, std::chrono::milliseconds timeout = DefaultTimeout);

    // Why `text` cannot be a health address, or nothing when it can: an absolute http or https
    // URL with a host. The add-preset form and `velm deploy --health` refuse with these words.
    static std::optional<QString> addressProblem(const QString& text);
};
