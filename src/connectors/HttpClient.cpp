#include "connectors/HttpClient.h"

#include "connectors/NetworkErrorText.h"
#include "connectors/ReplyBody.h"
#include "connectors/ReplyHeaders.h"
#include "platform/Async.h"
#include "platform/Platform.h"
#include "platform/Waits.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// Unread bytes Qt holds for a streamed reply before it stops reading from the socket.
constexpr qint64 StreamedReadBuffer = 1024 * 1024;

} // namespace

QByteArray HttpClient::Response::header(const QByteArray& name) const
{
    for (const auto& pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

QNetworkAccessManager& HttpClient::manager()
{
    // Lives as long as the process; never deleted while a reply may be awaited.
    static QNetworkAccessManager* instance = [] {
        auto* nam = new QNetworkAccessManager();
        // Qt 6.4 would forward the raw Authorization header to whatever host a redirect names
        // and turn a redirected POST into a GET: redirects are reported, never followed.
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return nam;
    }();
    return *instance;
}

QByteArray HttpClient::authorizationHeader(const QString& user, const QString& secret)
{
    return QByteArrayLiteral("Basic ") + (user + QLatin1Char(':') + secret).toUtf8().toBase64();
}

bool HttpClient::hasCredentials(const QString& user, const QString& secret)
{
    return !user.isEmpty() && !secret.isEmpty();
}

std::optional<QUrl> HttpClient::parseUrl(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

std::optional<QString> HttpClient::pathSegment(const QString& value)
{
    // Percent-encoding leaves "." and ".." as they are, and the network layer would resolve them.
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString HttpClient::queryComponent(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QCoro::Task<HttpClient::Response> HttpClient::sendOnce(Request request)
{
    Response response;
    if (!hasCredentials(request.user, request.secret)) {
        response.error = ServiceError::noCredentials();
        co_return response;
    }
    const std::optional<QUrl> url = parseUrl(request.url);
    if (!url) {
        response.error = ServiceError::invalidUrl();
        co_return response;
    }

    QNetworkRequest networkRequest(*url);
    networkRequest.setRawHeader(QByteArrayLiteral("Authorization"), authorizationHeader(request.user, request.secret));
    for (const auto& header : std::as_const(request.headers))
        networkRequest.setRawHeader(header.first, header.second);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt 6.4.2's HTTP/2 stack carries unpatched flaws (CVE-2023-51714, CVE-2024-39936).
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    const std::chrono::milliseconds deadline = Waits::scaledTimeout(request.timeout);
    // Qt's transfer timeout only measures inactivity; the timer below bounds the whole exchange.
    networkRequest.setTransferTimeout(int(deadline.count()));

    const bool sendsBody = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    // Some proxies refuse a body-less POST without a length (411): every body carries one.
    if (sendsBody)
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, qlonglong(request.body.size()));

    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = nullptr;
    if (request.method == "GET")
        reply = manager().get(networkRequest);
    else if (sendsBody)
        reply = manager().sendCustomRequest(networkRequest, request.method, request.body);
    else
        reply = manager().sendCustomRequest(networkRequest, request.method);

    std::shared_ptr<ReplyBody> tail;
    auto tooLarge = std::make_shared<bool>(false);
    if (request.tailBytes > 0) {
        tail = std::make_shared<ReplyBody>(ReplyBody::Keep::Tail, request.tailBytes);
        // Qt stops reading from the socket while this much waits unread, so a fast server cannot
        // fill memory faster than the tail is taken.
        reply->setReadBufferSize(StreamedReadBuffer);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, tail, progress = request.onProgress] {
            tail->take(reply);
            if (progress)
                progress(tail->totalBytes());
        });
    } else {
        // A body is kept whole only up to maxBodyBytes: past that the reply is cut off, so a
        // hostile or broken server cannot fill memory.
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64) {
            if (received > maxBodyBytes && !*tooLarge) {
                *tooLarge = true;
                reply->abort();
            }
        });
    }

    auto timedOut = std::make_shared<bool>(false);
    auto* deadlineTimer = new QTimer(reply);
    deadlineTimer->setSingleShot(true);
    QObject::connect(deadlineTimer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    deadlineTimer->start(deadline);

    co_await reply;
    response.latencyMs = clock.elapsed();
    deadlineTimer->stop();

    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tail) {
        if (reply->isOpen())
            tail->take(reply);
        response.body = tail->bytes();
        response.bodyBytes = tail->totalBytes();
    } else if (reply->isOpen() && !*tooLarge) {
        response.body = reply->readAll();
        response.bodyBytes = response.body.size();
    }
    response.headers = reply->rawHeaderPairs();
    const QNetworkReply::NetworkError networkError = reply->error();

    if (*tooLarge) {
        response.error =
            ServiceError::malformed(QStringLiteral("the reply is larger than %1 MB").arg(maxBodyBytes / (1024 * 1024)));
    } else if (*timedOut || networkError == QNetworkReply::OperationCanceledError ||
               networkError == QNetworkReply::TimeoutError) {
        response.error = ServiceError::timeout(int(request.timeout.count()));
    } else if (response.status >= 300 && response.status < 400) {
        response.error = ServiceError::redirect(
            response.status, ReplyHeaders::redirectTarget(*url, response.header(QByteArrayLiteral("Location"))));
    } else if (response.status >= 200 && response.status < 300 && networkError == QNetworkReply::NoError) {
        response.error = {};
    } else if (response.status != 0 && (response.status < 200 || response.status >= 300)) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // The service's own words from the body already read, never what the request carried.
        const QStringList carried{request.secret, QString::fromLatin1(QUrl::toPercentEncoding(request.secret)),
                                  QString::fromLatin1(authorizationHeader(request.user, request.secret).mid(6))};
        response.error = ServiceError::httpStatus(
            response.status, reason, ServiceError::serviceMessage(response.body, response.status, reason, carried));
    } else {
        response.error = ServiceError::transport(NetworkErrorText::describe(networkError, *url));
    }
    if (!response.ok())
        response.latencyMs = 0;
    reply->deleteLater();
    co_return response;
}

QCoro::Task<HttpClient::Response> HttpClient::send(Request request)
{
    Response response = co_await sendOnce(request);
    const std::optional<std::chrono::milliseconds> wait = rateLimitWait(request.method, response);
    if (!wait)
        co_return response;
    co_await sleepScaled(*wait);
    co_return co_await sendOnce(std::move(request));
}

std::optional<std::chrono::milliseconds> HttpClient::rateLimitWait(const QByteArray& method, const Response& response)
{
    // A repeated GET changes nothing on the service; anything else might be done twice.
    if (response.status != 429 || method != "GET")
        return std::nullopt;
    const std::optional<std::chrono::milliseconds> asked =
        ReplyHeaders::retryAfter(response.header(QByteArrayLiteral("Retry-After")), Platform::currentDateTimeUtc());
    const std::chrono::milliseconds wait = asked.value_or(std::chrono::milliseconds(rateLimitDefaultWait));
    // A service that wants a longer rest gets it: the request fails now instead of trying early.
    if (wait > rateLimitLongestWait)
        return std::nullopt;
    return wait;
}

std::optional<QJsonObject> HttpClient::accept(Response& response, const Expect& expect)
{
    if (!expect.statuses.isEmpty()) {
        // A listed status is the service's answer even where it is a redirect (Jenkins answers a
        // merged trigger with 303 and the queue item): it is read, never followed.
        // A listed status answered in full, that is: a body cut off by the deadline, the size
        // bound or a broken connection still fails.
        const bool whole = response.error.kind == ServiceError::Kind::Redirect ||
                           response.error.kind == ServiceError::Kind::HttpStatus;
        if (expect.statuses.contains(response.status)) {
            if (whole)
                response.error = {};
        } else if (response.ok()) {
            response.error = ServiceError::malformed(QStringLiteral("HTTP %1 where the service answers %2")
                                                         .arg(response.status)
                                                         .arg(expect.statuses.first()));
            return std::nullopt;
        }
    }
    if (!response.ok())
        return std::nullopt;
    if (expect.body == Expect::Body::Any)
        return QJsonObject();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (expect.body == Expect::Body::OptionalJson)
        return document.object();
    if (parseError.error != QJsonParseError::NoError) {
        const QByteArray type = response.header(QByteArrayLiteral("Content-Type"));
        QString detail =
            QStringLiteral("not JSON (%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        if (!type.isEmpty())
            detail += QStringLiteral(", ") + QString::fromLatin1(type.left(80));
        response.error = ServiceError::malformed(detail + QLatin1Char(')'));
        return std::nullopt;
    }
    if (!document.isObject()) {
        response.error = ServiceError::malformed(QStringLiteral("expected a JSON object"));
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    if (!expect.member.isEmpty() && object.value(expect.member).type() != expect.memberType) {
        response.error = ServiceError::malformed(QStringLiteral("no \"%1\" member").arg(expect.member));
        return std::nullopt;
    }
    return object;
}

std::optional<QString> HttpClient::stringField(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> HttpClient::integerField(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::floor(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

std::optional<bool> HttpClient::boolField(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

QJsonObject HttpClient::objectField(const QJsonObject& object, const QString& key)
{
    return object.value(key).toObject();
}

QJsonArray HttpClient::arrayField(const QJsonObject& object, const QString& key)
{
    return object.value(key).toArray();
}
