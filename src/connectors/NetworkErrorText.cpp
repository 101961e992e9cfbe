/*
 * Turns a failed exchange into a sentence a user can act on. describe works out the server's
 * "host:port" once through serverName and picks a sentence per Qt error code, most of them naming
 * that server. Codes with no case of their own fall out of the switch to a generic sentence
 * carrying the numeric code. timedOut words a deadline the caller measured itself, and is
 * independent of the other two.
 */
#include "connectors/NetworkErrorText.h"

#include <algorithm>
#include <cmath>

namespace NetworkErrorText {

QString serverName(const QUrl& url)
{
    const QString host = url.host();
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
    // QUrl::host returns an IPv6 address without brackets; adding them keeps the port's colon
    // apart from the address's own, so "::1" on port 8080 becomes "[::1]:8080".
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return port < 0 ? shown : shown + QLatin1Char(':') + QString::number(port);
}

QString timedOut(std::chrono::milliseconds deadline)
{
    // Rounds up to whole seconds and never goes below 1: 1500 ms gives 2, 60000 ms gives 60, and 0
    // ms or a negative deadline gives 1 rather than "0 s".
    const qint64 seconds = std::max<qint64>(1, qint64(std::ceil(double(deadline.count()) / 1000.0)));
    return QStringLiteral("Timed out after %1 s").arg(seconds);
}

QString describe(QNetworkReply::NetworkError error, const QUrl& url)
{
    // Built once before the switch because most cases name the server; no case quotes the path,
    // query or user information.
    const QString server = serverName(url);
    const QString atServer = QStringLiteral("The server at ") + server;
    using E = QNetworkReply::NetworkError;
    // No default: a value a later Qt adds shows up here as a compiler warning.
    switch (error) {
    // Empty text for NoError, so a caller can test the result with isEmpty.
    case E::NoError: return {};

    // Reaching the server.
    case E::ConnectionRefusedError: return QStringLiteral("Connection refused by ") + server;
    case E::RemoteHostClosedError: return QStringLiteral("The server closed the connection");
    case E::HostNotFoundError: return QStringLiteral("Host not found: ") + url.host();
    case E::TimeoutError: return atServer + QStringLiteral(" stopped answering");
    case E::OperationCanceledError: return QStringLiteral("The request to ") + server + QStringLiteral(" was stopped");
    case E::SslHandshakeFailedError:
        return QStringLiteral("The secure connection to ") + server +
               QStringLiteral(" failed (TLS handshake; check the server's certificate)");
    case E::TemporaryNetworkFailureError: return QStringLiteral("The network connection was lost");
    case E::NetworkSessionFailedError: return QStringLiteral("No network connection is available");
    case E::BackgroundRequestNotAllowedError:
        return QStringLiteral("The system does not allow network access in the background");
    case E::TooManyRedirectsError: return atServer + QStringLiteral(" redirected too many times");
    case E::InsecureRedirectError:
        return atServer + QStringLiteral(" redirected from https to plain http, which is refused");
    case E::UnknownNetworkError: return QStringLiteral("The connection to ") + server + QStringLiteral(" failed");

    // The proxy in between.
    case E::ProxyConnectionRefusedError: return QStringLiteral("The proxy server refused the connection");
    case E::ProxyConnectionClosedError: return QStringLiteral("The proxy server closed the connection");
    case E::ProxyNotFoundError: return QStringLiteral("The proxy server was not found");
    case E::ProxyTimeoutError: return QStringLiteral("The proxy server did not answer in time");
    case E::ProxyAuthenticationRequiredError:
        return QStringLiteral("The proxy server asks for a user name and password");
    case E::UnknownProxyError: return QStringLiteral("The proxy server could not reach ") + server;

    // What the server answered.
    case E::ContentAccessDenied: return atServer + QStringLiteral(" denied access");
    case E::ContentOperationNotPermittedError: return atServer + QStringLiteral(" does not permit this request");
    case E::ContentNotFoundError: return atServer + QStringLiteral(" has nothing at this address");
    case E::AuthenticationRequiredError: return atServer + QStringLiteral(" did not accept the credentials");
    case E::ContentReSendError:
        return QStringLiteral("The request to ") + server + QStringLiteral(" could not be sent again");
    case E::ContentConflictError: return atServer + QStringLiteral(" reported a conflict with the current state");
    case E::ContentGoneError: return atServer + QStringLiteral(" no longer has this address");
    case E::UnknownContentError: return atServer + QStringLiteral(" refused the request");
    case E::InternalServerError: return atServer + QStringLiteral(" reported an internal error");
    case E::OperationNotImplementedError: return atServer + QStringLiteral(" does not support this request");
    case E::ServiceUnavailableError: return atServer + QStringLiteral(" is unavailable right now");
    case E::UnknownServerError: return atServer + QStringLiteral(" reported an error");

    // The exchange itself.
    case E::ProtocolUnknownError:
        // Quotes the scheme, the only part of the address shown here besides host and port, since
        // it is what was not supported.
        return QStringLiteral("The address's protocol is not supported (") + url.scheme() + QLatin1Char(')');
    case E::ProtocolInvalidOperationError: return atServer + QStringLiteral(" rejected the request as invalid");
    case E::ProtocolFailure: return atServer + QStringLiteral(" sent an answer that could not be read");
    }
    // Reached only for a value no case matches, such as a code a later Qt adds; the numeric code
    // keeps such a failure traceable.
    return QStringLiteral("The connection to %1 failed (network error %2)").arg(server).arg(int(error));
}

} // namespace NetworkErrorText
