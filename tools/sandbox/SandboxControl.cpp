/*
 * Serves the sandbox's control port: it lists, adds and clears the faults the sandbox applies to
 * routes, and reads or empties its request log. The two shared collections, `faults` and `log`,
 * live on the SandboxServer that is passed in and are read and changed in place. Each request is
 * matched by exact path and then by method; anything else gets a JSON 404 or 405, and every answer
 * is written to the socket through the sandbox's own reply encoder.
 */
#include "SandboxControl.h"

#include "SandboxServer.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {

SandboxReply errorReply(int status, const QString& message)
{
    return SandboxReply::json(status, {{QStringLiteral("error"), message}});
}

// Faults are listed in the order they are held, which is the order they were added, each with its
// regular expression added as `path`.
QJsonObject faultsJson(const SandboxServer& sandbox)
{
    QJsonArray faults;
    for (const auto& entry : sandbox.faults) {
        QJsonObject fault = entry.second.toJson();
        fault.insert(QStringLiteral("path"), entry.first.pattern());
        faults.append(fault);
    }
    return {{QStringLiteral("faults"), faults}};
}

// An entry is kept when the pattern matches anywhere in its path. A default-constructed expression
// has an empty pattern, which matches every path.
QJsonObject requestsJson(const SandboxServer& sandbox, const QRegularExpression& path)
{
    QJsonArray requests;
    for (const SandboxRequest& request : sandbox.log) {
        if (!path.match(request.path).hasMatch())
            continue;
        requests.append(QJsonObject{
            {QStringLiteral("method"), QString::fromLatin1(request.method)},
            {QStringLiteral("path"), request.path},
            {QStringLiteral("query"), request.query},
            {QStringLiteral("body"), QString::fromUtf8(request.body)},
            {QStringLiteral("time"),
             QDateTime::fromMSecsSinceEpoch(request.timeMs, Qt::UTC).toString(Qt::ISODateWithMs)},
        });
    }
    return {{QStringLiteral("requests"), requests}};
}

} // namespace

SandboxControl::SandboxControl(SandboxServer& sandbox, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_sandbox(sandbox)
{}

void SandboxControl::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    socket->write(SandboxServer::encodeReply(errorReply(404, QStringLiteral("no such control route"))));
}

// Returns true in every case, so each request is answered here, including those for unknown
// routes.
bool SandboxControl::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path();
    const QHttpServerRequest::Method method = request.method();
    using Method = QHttpServerRequest::Method;
    SandboxReply reply = errorReply(404, QStringLiteral("no such control route"));

    if (path == QLatin1String("/faults")) {
        if (method == Method::Get) {
            reply = SandboxReply::json(200, faultsJson(m_sandbox));
        } else if (method == Method::Delete) {
            m_sandbox.faults.clear();
            reply = SandboxReply::json(200, faultsJson(m_sandbox));
        } else if (method == Method::Post) {
            QJsonParseError parseError;
            // The pattern and the fault are both built before any check. The error reported still
            // follows the order body, then path, then fault fields.
            const QJsonDocument document = QJsonDocument::fromJson(request.body(), &parseError);
            const QJsonObject object = document.object();
            const QRegularExpression pattern(object.value(QStringLiteral("path")).toString());
            QString error;
            const std::optional<SandboxFault> fault =
                document.isObject() ? SandboxFault::fromJson(object, &error) : std::nullopt;
            if (!document.isObject())
                reply = errorReply(400, QStringLiteral("the body must be a JSON object"));
            else if (!object.value(QStringLiteral("path")).isString() || !pattern.isValid())
                reply = errorReply(400, QStringLiteral("\"path\" must be a regular expression on the request path"));
            else if (!fault)
                reply = errorReply(400, error);
            else {
                // New faults go to the end of the list, so a fault added earlier keeps precedence
                // over a later one with a matching pattern.
                m_sandbox.faults.append({pattern, *fault});
                reply = SandboxReply::json(201, faultsJson(m_sandbox));
            }
        } else {
            reply = errorReply(405, QStringLiteral("use GET, POST or DELETE"));
        }
    } else if (path == QLatin1String("/requests")) {
        if (method == Method::Get) {
            // A missing `path` item reads as an empty pattern, which lists every logged request.
            const QRegularExpression filter(
                QUrlQuery(request.url()).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded));
            reply = filter.isValid() ? SandboxReply::json(200, requestsJson(m_sandbox, filter))
                                     : errorReply(400, QStringLiteral("\"path\" must be a regular expression"));
        } else if (method == Method::Delete) {
            m_sandbox.log.clear();
            // The answer after clearing is the now empty list.
            reply = SandboxReply::json(200, requestsJson(m_sandbox, QRegularExpression()));
        } else {
            reply = errorReply(405, QStringLiteral("use GET or DELETE"));
        }
    }
    socket->write(SandboxServer::encodeReply(reply));
    return true;
}
