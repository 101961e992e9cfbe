/*
 * Sends one body-less HTTP request for the probes on a process-wide network manager and turns the
 * reply into a ProbeResponse. Failures come back as values, not exceptions. parseUrl limits
 * addresses to absolute http or https ones with a host. send scales both waits and hands the
 * inactivity timeout to Qt's transfer timeout. A single-shot timer aborts the reply at the overall
 * deadline, and the body streams into a capped collector. Transport failures become error text,
 * and timeouts are told apart from other errors.
 */
#include "pipeline/ProbeTransport.h"

#include "connectors/NetworkErrorText.h"
#include "connectors/ReplyBody.h"
#include "platform/Waits.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

QNetworkAccessManager& ProbeTransport::networkManager()
{
    // Never deleted: a reply may still be in flight when the process winds down.
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    return *manager;
}

std::optional<QUrl> ProbeTransport::parseUrl(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // StrictMode refuses malformed text instead of repairing it; relative URLs and URLs without a
    // host are refused as well.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    // Compared in lower case, so an upper-case scheme passes too.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

QString ProbeTransport::timeoutText()
{
    return QStringLiteral("The request timed out.");
}

QCoro::Task<ProbeResponse> ProbeTransport::send(QUrl url, QByteArray method, QByteArray userAgent,
                                                std::chrono::milliseconds timeout, std::chrono::milliseconds deadline,
                                                qint64 bodyCap)
{
    timeout = Waits::scaledTimeout(timeout);
    deadline = Waits::scaledTimeout(deadline);
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    if (!userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);

    QElapsedTimer clock;
    clock.start();

    QNetworkAccessManager& manager = networkManager();
    QNetworkReply* reply = nullptr;
    if (method == "GET")
        reply = manager.get(request);
    else if (method == "HEAD")
        reply = manager.head(request);
    else
        reply = manager.sendCustomRequest(request, method);

    // The collector is shared with the readyRead handler, so bytes are taken as they arrive and
    // the cap holds during the download. It is called again after the reply finishes to pick up
    // what remains.
    auto collector = std::make_shared<ReplyBody>(ReplyBody::Keep::Head, bodyCap);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, collector] { collector->take(reply); });

    // The timer is a child of the reply and goes with it. The flag tells its abort apart from
    // other cancellations.
    auto deadlineHit = std::make_shared<bool>(false);
    auto* deadlineTimer = new QTimer(reply);
    deadlineTimer->setSingleShot(true);
    deadlineTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(deadlineTimer, &QTimer::timeout, reply, [reply, deadlineHit] {
        *deadlineHit = true;
        reply->abort();
    });
    deadlineTimer->start(deadline);

    co_await reply;
    deadlineTimer->stop();
    collector->take(reply);

    ProbeResponse response;
    response.latencyMs = clock.elapsed();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // When the deadline fired, a status that did arrive is ignored, so a server that sent headers
    // and then trickled the body still counts as timed out.
    if (status.isValid() && !*deadlineHit) {
        response.statusCode = status.toInt();
        response.retryAfter = reply->rawHeader(QByteArrayLiteral("Retry-After"));
        response.body = collector->bytes();
        response.totalBytes = collector->totalBytes();
        response.truncated = collector->cut();
    } else {
        // Nothing else aborts a probe, so a cancelled reply is a timed-out one.
        const auto error = reply->error();
        response.timedOut =
            *deadlineHit || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        response.error = response.timedOut ? timeoutText() : NetworkErrorText::describe(error, reply->url());
    }
    // Deleting the reply later also deletes its child deadline timer and its connections.
    reply->deleteLater();
    co_return response;
}
