#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// The outcome of one live API probe, as the probe dialog shows it.
struct LiveProbeResult
{
    bool invalidUrl = false;
    std::optional<int> statusCode;
    std::optional<qint64> latencyMs;
    QString body;             // pretty-printed JSON, UTF-8 text or the byte-count line
    qint64 receivedBytes = 0; // every body byte, including any not kept for display
    bool truncated = false;
    std::optional<QString> error;
};

// The interactive API tester behind the probe dialog: any URL, GET/POST/HEAD, no body.
class LiveProbe
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{8000};

    static QStringList methods();

    // `urlString` is trimmed before it is parsed. Never throws.
    static QCoro::Task<LiveProbeResult> send(QString urlString, QString method,
                                             std::chrono::milliseconds timeout = DefaultTimeout);

    // The display text of a body: JSON of any top-level value re-indented, else UTF-8 text, else
    // "Response received (n bytes)". A cut-off body is shown as the text it starts with.
    static QString formatBody(const QByteArray& data, qint64 totalBytes, bool truncated);
};
