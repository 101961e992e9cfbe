#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// What one probe request brought back. Failures are values: `error` is set instead.
struct ProbeResponse
{
    std::optional<int> statusCode; // absent on a transport failure
    QByteArray body;               // at most the body cap; the rest is counted, not kept
    qint64 totalBytes = 0;         // every body byte received, kept or not
    bool truncated = false;
    qint64 latencyMs = 0;
    QByteArray retryAfter;        // the "Retry-After" header as sent; empty when none
    std::optional<QString> error; // the transport's error text
    bool timedOut = false;
};

// The HTTP side shared by the health probe and the live API probe. Probes talk to arbitrary
// operator-typed addresses, so they use a network manager of their own that never carries the
// connectors' credentials, accept only http and https (the network manager would otherwise read
// file: and qrc: URLs from the local disk), and keep a bounded part of the body for display.
class ProbeTransport
{
public:
    static constexpr qint64 BodyCapBytes = 4 * 1024 * 1024;

    // The probes' own network manager (main thread, process lifetime).
    static QNetworkAccessManager& networkManager();

    // `text` as an absolute http(s) URL with a host, or nothing.
    static std::optional<QUrl> parseUrl(const QString& text);

    // Sends a body-less request. `timeout` is the inactivity timeout; the whole exchange is also
    // cut off after `deadline` so a server that trickles bytes cannot hold the probe forever. Both
    // go through Waits::scaledTimeout.
    static QCoro::Task<ProbeResponse> send(QUrl url, QByteArray method, QByteArray userAgent,
                                           std::chrono::milliseconds timeout, std::chrono::milliseconds deadline,
                                           qint64 bodyCap = BodyCapBytes);

    // The text shown for a timed-out request.
    static QString timeoutText();
};
