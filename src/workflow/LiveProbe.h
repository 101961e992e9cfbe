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
    qint64 keptBytes = 0;     // the body bytes kept for display, at most KeptBodyBytes
    bool truncated = false;
    std::optional<QString> error;
};

// The interactive API tester behind the probe dialog: any URL, GET/POST/HEAD, no body.
class LiveProbe
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{8000};
    // What a person reads of a reply: the first 256 KB are kept and shown, the rest only counted.
    static constexpr qint64 KeptBodyBytes = 256 * 1024;
    // No shown line is longer; a longer one continues on the next line.
    static constexpr qsizetype ShownLineLength = 1000;

    static QStringList methods();

    // `urlString` is trimmed before it is parsed. Never throws.
    static QCoro::Task<LiveProbeResult> send(QString urlString, QString method,
                                             std::chrono::milliseconds timeout = DefaultTimeout);

    // The display text of a body: JSON of any top-level value re-indented, else UTF-8 text, else
    // "Response received (n bytes)". A cut-off body is shown as the text it starts with.
    static QString formatBody(const QByteArray& data, qint64 totalBytes, bool truncated);

    // `body` as the payload area shows it: every line longer than ShownLineLength broken into
    // pieces of that length, so no single line costs the text area a long layout.
    static QString shownText(const QString& body);
};
