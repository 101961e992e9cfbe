/*
 * Fetches one URL under address, size and time limits, hashing the body with SHA-256 as it
 * arrives. `isAllowedUrl` admits https to any host and plain http only to localhost or a loopback
 * address. `get` checks the URL and sends the request, and every received chunk passes through one
 * closure: it enforces the byte limit, feeds the hash, and writes the chunk either to the sink or
 * to an in-memory body. A refused redirect, the size limit or the deadline timer can abort the
 * reply and leave the reason in shared state. After the reply finishes, one error is chosen in a
 * fixed order, and the body, size and hash are returned only when there is none.
 */
#include "update/UpdateTransfer.h"

#include "connectors/HttpClient.h"
#include "connectors/NetworkErrorText.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// Multiplies each deadline passed to `get`; 1.0 keeps deadlines as given.
double g_deadlineScale = 1.0;

// Shared through a shared_ptr by the read, redirect and completion paths, so all of them see the
// same hash, byte count and first recorded error.
struct TransferState
{
    QCryptographicHash hash{QCryptographicHash::Sha256};
    QByteArray body;
    qint64 bytes = 0;
    QString error;
};

} // namespace

bool UpdateTransfer::isAllowedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain http only where nothing leaves the machine.
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void UpdateTransfer::setDeadlineScaleForTests(double factor)
{
    g_deadlineScale = factor;
}

QCoro::Task<UpdateTransfer::Result> UpdateTransfer::get(QUrl url, qint64 maximumBytes,
                                                        std::chrono::milliseconds deadline, QIODevice* sink,
                                                        Progress progress)
{
    Result result;
    if (!isAllowedUrl(url)) {
        result.error = QStringLiteral("refused address (https only; plain http only on this machine)");
        co_return result;
    }
    // Example: a 30-minute deadline (1,800,000 ms) at scale 0.001 becomes 1,800 ms. The clamp to
    // at least 1 ms keeps a tiny scale from yielding a zero timer.
    const auto bound = std::chrono::milliseconds(
        std::max<qint64>(1, qint64(std::llround(double(deadline.count()) * g_deadlineScale))));

    QNetworkRequest request(url);
    // Under this policy Qt follows a redirect only after `redirectAllowed` is emitted, which the
    // handler below does only for acceptable targets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    // Qt 6.4.2's HTTP/2 stack carries unpatched flaws (CVE-2023-51714, CVE-2024-39936).
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // The transfer timeout is capped at 30 s, while the single-shot timer below bounds the whole
    // exchange by the full deadline.
    request.setTransferTimeout(int(std::min<qint64>(bound.count(), 30000)));

    QNetworkReply* reply = HttpClient::manager().get(request);
    auto state = std::make_shared<TransferState>();
    // The first error wins, and later calls return at once. The Content-Length check refuses a
    // body announced as too large before reading any of it. The running count catches a server
    // that sends more than it announced, or announces nothing.
    auto take = [reply, state, sink, maximumBytes, progress] {
        if (!state->error.isEmpty())
            return;
        const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (total > maximumBytes) {
            state->error = QStringLiteral("larger than %1 bytes").arg(maximumBytes);
            reply->abort();
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        state->bytes += chunk.size();
        if (state->bytes > maximumBytes) {
            state->error = QStringLiteral("larger than %1 bytes").arg(maximumBytes);
            reply->abort();
            return;
        }
        state->hash.addData(chunk);
        if (sink) {
            if (sink->write(chunk) != chunk.size()) {
                state->error =
                    QStringLiteral("could not write the download (") + sink->errorString() + QLatin1Char(')');
                reply->abort();
                return;
            }
        } else {
            state->body += chunk;
        }
        if (progress)
            progress(state->bytes, total > 0 ? total : -1);
    };
    // Only 200 bodies are kept; an error page is not the file asked for.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, take] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            take();
    });
    // Taken from the requested URL, so only an exchange that began on loopback may be redirected
    // to plain http.
    const bool fromLoopback = url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, state, fromLoopback](const QUrl& target) {
        // A server elsewhere never sends the transfer to plain http, not even on this machine.
        const bool https = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        if (isAllowedUrl(target) && (https || fromLoopback)) {
            emit reply->redirectAllowed();
            return;
        }
        state->error = QStringLiteral("redirect to ") +
                       target.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) + QStringLiteral(" refused");
        reply->abort();
    });
    auto timedOut = std::make_shared<bool>(false);
    // The timer is parented to the reply and is deleted with it. `timedOut` lets the deadline's
    // own abort be reported as a time-out rather than a cancellation.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    timer->start(bound);

    co_await reply;
    timer->stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Takes bytes that arrived after the last readyRead, again only for a 200 answer.
    if (status == 200 && reply->isOpen())
        take();
    const QNetworkReply::NetworkError networkError = reply->error();
    // Order of precedence: the error recorded during the transfer, then the time-out, too many
    // redirects, a non-200 status, and finally any other network error.
    if (!state->error.isEmpty()) {
        result.error = state->error;
    } else if (*timedOut || networkError == QNetworkReply::TimeoutError) {
        result.error = NetworkErrorText::timedOut(bound);
    } else if (networkError == QNetworkReply::TooManyRedirectsError) {
        // Ahead of the status: the last answer was one more redirect.
        result.error = NetworkErrorText::describe(networkError, reply->url());
    } else if (status != 0 && status != 200) {
        result.error = QStringLiteral("HTTP %1").arg(status);
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        if (!reason.isEmpty())
            result.error += QLatin1Char(' ') + reason.left(80);
    } else if (networkError != QNetworkReply::NoError) {
        // The address the exchange ended at: after a redirect, that is the server that failed.
        result.error = NetworkErrorText::describe(networkError, reply->url());
    }
    if (result.ok()) {
        result.body = std::move(state->body);
        result.bytes = state->bytes;
        result.sha256 = state->hash.result().toHex();
    }
    // Deleted later rather than immediately; the timer goes with it.
    reply->deleteLater();
    co_return result;
}
