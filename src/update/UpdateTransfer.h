#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QIODevice;

// One anonymous download of the release channel: the feed, its signature or the archive.
//
// The rules of the connectors hold: TLS is always verified, HTTP/2 stays off, an overall deadline
// bounds the whole exchange, and no more than a set number of bytes is accepted. Beyond them: the
// address must be https (plain http only to a loopback address), a redirect is followed only to an
// address that passes the same test, and no cookie or credential is sent.
class UpdateTransfer
{
public:
    struct Result
    {
        QString error;     // empty on success; a short reason otherwise ("HTTP 404 Not Found")
        QByteArray body;   // the body when no sink was given
        QByteArray sha256; // lower-case hex SHA-256 of every byte received
        qint64 bytes = 0;

        bool ok() const { return error.isEmpty(); }
    };
    // Bytes received so far and the expected total (-1 when unknown).
    using Progress = std::function<void(qint64 received, qint64 total)>;

    static constexpr int maximumRedirects = 5;

    // Whether the release channel may fetch this address.
    static bool isAllowedUrl(const QUrl& url);

    // GETs `url`. The body goes to `sink` when given (which must outlive the call), else into
    // Result::body; more than `maximumBytes` fails the transfer. Only 200 counts as success.
    static QCoro::Task<Result> get(QUrl url, qint64 maximumBytes, std::chrono::milliseconds deadline,
                                   QIODevice* sink = nullptr, Progress progress = {});

    // Test-only: multiplies every deadline (1.0 in the product).
    static void setDeadlineScaleForTests(double factor);
};
