/*
 * Serves a fake set of web services over HTTP for tests. Each request is parsed into a call and
 * logged. Its Basic credentials are decoded and its service prefix is stripped. The first matching
 * injected fault, if any, is then applied: a stall, a reset, a canned error, a redirect, an
 * endless JSON stream, malformed JSON, or a truncated or trickled answer. Requests without a fault
 * go to the per-service handlers, and repeat GETs are served from a prepared-answer cache when
 * that is enabled. The reply is written once any fault latency has elapsed, as a fixed-length
 * body, a chunked stream, a half body followed by a close, or a slow trickle.
 */
#include "SandboxServer.h"

#include "SandboxUpdateFeed.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Unlisted codes get the generic phrase "Status", so the status line always has three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// These names are what the request log records and what a fault's `method` is compared with;
// unlisted methods become "OTHER".
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "OTHER";
    }
}

// Writes a streamed body in HTTP chunks as fast as the client takes them: never more than about
// a megabyte waits in the socket, so the body is never held whole on this side either.
class ReplyStream : public QObject
{
public:
    // Parented to the socket so it is destroyed with it; each bytesWritten signal calls fill
    // again, so writing proceeds only as the client reads.
    ReplyStream(QTcpSocket* socket, std::function<QByteArray()> next)
        : QObject(socket)
        , m_socket(socket)
        , m_next(std::move(next))
    {
        connect(socket, &QTcpSocket::bytesWritten, this, &ReplyStream::fill);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

    // Pulls pieces until about a megabyte is queued; an empty piece marks the end, so the
    // generator must never return empty before it is finished.
    void fill()
    {
        constexpr qint64 Waiting = 1024 * 1024;
        while (!m_done && m_socket->bytesToWrite() < Waiting) {
            const QByteArray piece = m_next();
            if (piece.isEmpty()) {
                m_done = true;
                // The zero-length chunk ends the chunked body; m_done stops any further
                // bytesWritten calls from pulling more.
                m_socket->write("0\r\n\r\n");
                deleteLater();
                return;
            }
            // Each chunk is its size in hex, CRLF, the data, CRLF; e.g. a 4096-byte piece is sent
            // as "1000\r\n…\r\n".
            m_socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        }
    }

private:
    QTcpSocket* m_socket;
    std::function<QByteArray()> m_next;
    bool m_done = false;
};

// Writes a whole answer a few bytes at a time, a pause between pieces, then closes: a server on
// a link that barely moves.
class ReplyTrickle : public QObject
{
public:
    // The first piece goes out at once, then one piece per timer tick; the timer is a child, so it
    // stops when this object is deleted.
    ReplyTrickle(QTcpSocket* socket, QByteArray bytes, int pieceBytes, int intervalMs)
        : QObject(socket)
        , m_socket(socket)
        , m_bytes(std::move(bytes))
        , m_pieceBytes(pieceBytes)
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &ReplyTrickle::next);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        timer->start(intervalMs);
        next();
    }

private:
    void next()
    {
        // The peer may have gone between ticks; stop quietly instead of writing to a closed
        // socket.
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            deleteLater();
            return;
        }
        // Close only after the last piece, so the client sees the whole answer arrive slowly, then
        // the end of the connection.
        if (m_at >= m_bytes.size()) {
            m_socket->disconnectFromHost();
            deleteLater();
            return;
        }
        m_socket->write(m_bytes.mid(m_at, m_pieceBytes));
        // The cursor may pass the end on the last piece; mid stops at the end, and the next tick
        // closes.
        m_at += m_pieceBytes;
    }

    QTcpSocket* m_socket;
    QByteArray m_bytes;
    int m_pieceBytes;
    qsizetype m_at = 0;
};

// About `bytes` of one valid JSON object ({"values":[{"name":"xx…"},…]}), made piece by piece.
std::function<QByteArray()> hugeJsonBody(qint64 bytes)
{
    static const QByteArray head = "{\"values\":[";
    static const QByteArray tail = "{\"name\":\"end\"}]}";
    static const QByteArray item = "{\"name\":\"" + QByteArray(51, 'x') + "\"},";
    static constexpr qint64 ItemsPerPiece = 1024;
    struct State
    {
        qint64 itemsLeft = 0;
        bool headSent = false;
        bool tailSent = false;
    };
    auto state = std::make_shared<State>();
    state->itemsLeft = std::max<qint64>(0, (bytes - head.size() - tail.size()) / item.size());
    return [state]() -> QByteArray {
        if (!state->headSent) {
            state->headSent = true;
            return head;
        }
        if (state->itemsLeft > 0) {
            const qint64 n = std::min(ItemsPerPiece, state->itemsLeft);
            state->itemsLeft -= n;
            return item.repeated(n);
        }
        if (!state->tailSent) {
            state->tailSent = true;
            return tail;
        }
        return {};
    };
}

} // namespace

// Case-insensitive and first match wins; an absent header gives an empty array, which is why
// hasHeader exists.
QByteArray SandboxRequest::header(const QByteArray& name) const
{
    for (const auto& pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

bool SandboxRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// An invalid body or one that is not a JSON object yields an empty object.
QJsonObject SandboxRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// The content type is left at the reply's default; only the status and the compact body are set.
SandboxReply SandboxReply::json(int status, const QJsonObject& object)
{
    SandboxReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

SandboxReply SandboxReply::text(int status, const QByteArray& text, const QByteArray& type)
{
    SandboxReply reply;
    reply.status = status;
    reply.contentType = type;
    reply.body = text;
    return reply;
}

// The elapsed clock and the epoch base are captured together, so clock offsets can be turned into
// wall time; seed() runs after both exist.
SandboxServer::SandboxServer(QObject* parent)
    : QAbstractHttpServer(parent)
{
    m_clock.start();
    m_epochBaseMs = QDateTime::currentMSecsSinceEpoch();
    seed();
}

// Any request the base server does not hand to handleRequest gets a plain, complete 404.
void SandboxServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    writeReply(socket, SandboxReply::text(404, "Not Found"), false);
}

// A query-string item wins over a form field of the same name; if neither exists the result is
// empty.
QString SandboxCall::param(const QString& name) const
{
    if (query.hasQueryItem(name))
        return query.queryItemValue(name, QUrl::FullyDecoded);
    return form.queryItemValue(name, QUrl::FullyDecoded);
}

// Returns true in every case, so the base server never falls back to missingHandler for a request
// that reaches here.
bool SandboxServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    SandboxCall call;
    call.logged.method = methodName(request.method());
    call.logged.path = request.url().path(QUrl::FullyEncoded);
    call.logged.query = request.url().query(QUrl::FullyEncoded);
    call.logged.headers = request.headers();
    call.logged.body = request.body();
    call.logged.timeMs = QDateTime::currentMSecsSinceEpoch();
    // The query is kept encoded so QUrlQuery decodes each value once, in param.
    call.query = QUrlQuery(request.url().query(QUrl::FullyEncoded));
    if (call.logged.header("Content-Type").startsWith("application/x-www-form-urlencoded")) {
        // A form body's "+" is a space; QUrlQuery leaves it as it is.
        QByteArray fields = call.logged.body;
        // "a+b" becomes "a%20b", which param then decodes to "a b".
        fields.replace('+', "%20");
        call.form = QUrlQuery(QString::fromUtf8(fields));
    }
    logRequest(call.logged);

    const QByteArray authorization = call.logged.header("Authorization");
    // Only a Basic header whose decoded value has a colon sets hasAuth; anything else leaves the
    // call anonymous.
    if (authorization.startsWith("Basic ")) {
        const QString pair = QString::fromUtf8(QByteArray::fromBase64(authorization.mid(6)));
        // The split is at the first colon, so a secret may itself contain colons.
        const qsizetype colon = pair.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            call.hasAuth = true;
            call.user = pair.left(colon);
            call.secret = pair.mid(colon + 1);
        }
    }

    QStringList segments;
    // The path's leading "/" yields an empty first part, skipped here; "/jenkins/job/x" becomes
    // segments "job", "x" with service "jenkins".
    const QStringList raw = call.logged.path.split(QLatin1Char('/'));
    for (qsizetype i = 1; i < raw.size(); ++i)
        segments << QUrl::fromPercentEncoding(raw.at(i).toUtf8());
    QString service;
    // The "bitbucket" prefix counts only with "2.0" after it; other paths keep all their segments
    // and no service.
    if (!segments.isEmpty() && segments.first() == QLatin1String("jenkins")) {
        service = QStringLiteral("jenkins");
        segments.removeFirst();
    } else if (segments.size() >= 2 && segments.at(0) == QLatin1String("bitbucket") &&
               segments.at(1) == QLatin1String("2.0")) {
        service = QStringLiteral("bitbucket");
        segments.remove(0, 2);
    } else if (!segments.isEmpty() && segments.first() == QLatin1String("jira")) {
        service = QStringLiteral("jira");
        segments.removeFirst();
    } else if (!segments.isEmpty() && segments.first() == QLatin1String("updates")) {
        service = QStringLiteral("updates");
        segments.removeFirst();
    }
    // "/jenkins/" and "/jenkins" name the same resource.
    if (!segments.isEmpty() && segments.last().isEmpty())
        segments.removeLast();
    call.segments = segments;

    std::optional<SandboxFault> fault;
    // The first fault whose pattern matches the path, and whose method (if set) matches, is used.
    // A positive `times` counts down and removes the fault at zero, so times 2 fires twice. Zero
    // or less never expires.
    for (qsizetype i = 0; i < faults.size(); ++i) {
        auto& entry = faults[i];
        if (!entry.first.match(call.logged.path).hasMatch())
            continue;
        if (!entry.second.method.isEmpty() && entry.second.method != call.logged.method)
            continue;
        fault = entry.second;
        if (entry.second.times > 0 && --entry.second.times == 0)
            faults.removeAt(i);
        break;
    }

    // Replies may be written later, so the socket is held weakly; a socket deleted in the meantime
    // reads as null.
    QPointer<QTcpSocket> guard(socket);
    // A stall sends nothing and leaves the connection open.
    if (fault && fault->kind == SandboxFault::Kind::Stall)
        return true; // the connection stays open and silent
    if (fault && fault->kind == SandboxFault::Kind::Reset) {
        socket->abort();
        return true;
    }

    SandboxReply reply;
    bool truncated = false;
    if (fault && (fault->kind == SandboxFault::Kind::Status || fault->kind == SandboxFault::Kind::Body)) {
        reply = faultReply(*fault, service);
    } else if (fault && fault->kind == SandboxFault::Kind::Redirect) {
        // The original path and query are appended to the fault's location, so the client is sent
        // to the same resource on another base.
        reply = SandboxReply::text(302, QByteArray(), "text/plain;charset=UTF-8");
        const QString query = call.logged.query.isEmpty() ? QString() : QLatin1Char('?') + call.logged.query;
        reply.addHeader("Location", (fault->location + call.logged.path + query).toUtf8());
    } else if (fault && fault->kind == SandboxFault::Kind::Huge) {
        // The streamed body has no length; writeReply sends it chunked.
        reply.status = 200;
        reply.stream = hugeJsonBody(fault->hugeBytes);
    } else if (fault && fault->kind == SandboxFault::Kind::Malformed) {
        reply = SandboxReply::text(200, "{\"values\": [ {\"slug\": oops", "application/json;charset=utf-8");
    } else if (preparedAnswers && !fault && call.logged.method == "GET") {
        // The same GET is answered from memory once prepared, so a benchmark measures the client.
        const QString key = call.logged.path + QLatin1Char('?') + call.logged.query + QLatin1Char('|') + call.user;
        const auto prepared = m_prepared.constFind(key);
        reply = prepared != m_prepared.cend() ? *prepared : route(call, service);
        if (!reply.stream) // a stream is read once
            m_prepared.insert(key, reply);
    } else {
        reply = route(call, service);
        // Truncation applies only to routed answers; every other fault kind built its reply above.
        truncated = fault && fault->kind == SandboxFault::Kind::Truncated;
    }

    // Latency delays every fault kind that reaches this point, including status, body and trickle
    // faults.
    const int latency = fault ? fault->latencyMs : 0;
    std::optional<SandboxFault> trickle;
    if (fault && fault->kind == SandboxFault::Kind::Trickle)
        trickle = fault;
    // The reply is captured by value so a delayed write still has it after this call returns.
    const auto write = [this, guard, reply, truncated, trickle] {
        // A trickle needs a whole encoded answer, so a streamed reply falls back to writeReply, as
        // does a vanished socket, where writeReply then does nothing.
        if (trickle && guard && !reply.stream)
            new ReplyTrickle(guard, encodeReply(reply), trickle->trickleBytes, trickle->trickleIntervalMs);
        else
            writeReply(guard, reply, truncated);
    };
    if (latency > 0)
        QTimer::singleShot(latency, this, write);
    else
        write();
    return true;
}

// Only the newest maxLoggedRequests entries are kept; the oldest are dropped from the front.
void SandboxServer::logRequest(const SandboxRequest& request)
{
    log.append(request);
    if (log.size() > maxLoggedRequests)
        log.remove(0, log.size() - maxLoggedRequests);
}

SandboxReply SandboxServer::faultReply(const SandboxFault& fault, const QString& service) const
{
    // A fault with no status set answers 200.
    const int status = fault.status ? fault.status : 200;
    SandboxReply reply;
    // A Body fault sends its text unchanged; otherwise the error is shaped the way the request's
    // service formats its errors.
    if (fault.kind == SandboxFault::Kind::Body) {
        reply = SandboxReply::text(status, fault.body, "application/json;charset=utf-8");
    } else if (service == QLatin1String("bitbucket")) {
        const QString message = status == 429 ? QStringLiteral("Rate limit for this resource has been exceeded")
                                              : QStringLiteral("Injected failure");
        reply =
            SandboxReply::json(status, {{QStringLiteral("type"), QStringLiteral("error")},
                                        {QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message}}}});
    } else if (service == QLatin1String("jira")) {
        // A 401 here is plain text rather than JSON.
        if (status == 401)
            reply = SandboxReply::text(401, "Client must be authenticated to access this resource.");
        else
            reply = SandboxReply::json(
                status, {{QStringLiteral("errorMessages"), QJsonArray{QStringLiteral("Injected failure")}},
                         {QStringLiteral("errors"), QJsonObject()}});
    } else {
        // Jetty's own error page, as Jenkins (or the proxy in front of it) answers a request it
        // fails before Jenkins has anything to say: it names the status and nothing else.
        const QByteArray line = QByteArray::number(status) + ' ' + reasonPhrase(status);
        reply = SandboxReply::text(
            status,
            "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\"/>\n"
            "<title>Error " +
                line + "</title>\n</head>\n<body><h2>HTTP ERROR " + line + "</h2>\n<table>\n<tr><th>STATUS:</th><td>" +
                QByteArray::number(status) + "</td></tr>\n<tr><th>MESSAGE:</th><td>" + reasonPhrase(status) +
                "</td></tr>\n</table>\n<hr/><a href=\"https://eclipse.org/jetty\">Powered by "
                "Jetty:// 10.0.20</a><hr/>\n</body>\n</html>\n",
            "text/html;charset=utf-8");
    }
    // The fault's own headers come first, so Retry-After and WWW-Authenticate are added after them
    // even if the fault already set them.
    for (const auto& header : fault.headers)
        reply.addHeader(header.first, header.second);
    if (status == 429 || status == 503)
        reply.addHeader("Retry-After", QByteArray::number(fault.retryAfterSeconds));
    if (status == 401)
        reply.addHeader("WWW-Authenticate", "Basic realm=\"Sandbox\"");
    return reply;
}

// Builds the status line and headers without the final blank line, so callers can add a length or
// a chunked marker first.
QByteArray SandboxServer::replyHead(const SandboxReply& reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    // Content-Type is left out only for a 204 with an empty body.
    if (!reply.body.isEmpty() || reply.status != 204)
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& header : reply.headers)
        head += header.first + ": " + header.second + "\r\n";
    return head;
}

QByteArray SandboxServer::encodeReply(const SandboxReply& reply)
{
    return replyHead(reply) + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
}

// Does nothing if the socket has gone; otherwise it writes one of three forms: a chunked stream, a
// half body followed by a close, or a complete answer with Content-Length.
void SandboxServer::writeReply(QPointer<QTcpSocket> socket, const SandboxReply& reply, bool truncated)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = replyHead(reply);
    if (reply.stream) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        socket->write(head);
        (new ReplyStream(socket, reply.stream))->fill();
        return;
    }
    if (truncated) {
        // A body cut short behind a 200: no length announced, the connection just ends.
        head += "Connection: close\r\n\r\n";
        // Half the body, rounded down: a 100-byte body sends 50.
        socket->write(head + reply.body.left(reply.body.size() / 2));
        socket->disconnectFromHost();
        return;
    }
    socket->write(encodeReply(reply));
}

// A healthy service answers 200 "UP"; an unhealthy one answers 503 with a database component that
// is down and a disk component that is up.
SandboxReply SandboxServer::healthReply(bool healthy)
{
    if (healthy)
        return SandboxReply::json(200, {{QStringLiteral("status"), QStringLiteral("UP")}});
    const QJsonObject database{{QStringLiteral("status"), QStringLiteral("DOWN")},
                               {QStringLiteral("details"),
                                QJsonObject{{QStringLiteral("error"), QStringLiteral("Connection refused: db:5432")}}}};
    return SandboxReply::json(
        503,
        {{QStringLiteral("status"), QStringLiteral("DOWN")},
         {QStringLiteral("components"),
          QJsonObject{{QStringLiteral("db"), database},
                      {QStringLiteral("diskSpace"), QJsonObject{{QStringLiteral("status"), QStringLiteral("UP")}}}}}});
}

// When no update feed is set, an "updates" request falls through to the health routes below, with
// its prefix already stripped.
SandboxReply SandboxServer::route(SandboxCall& call, const QString& service)
{
    if (service == QLatin1String("jenkins"))
        return jenkins(call);
    if (service == QLatin1String("bitbucket"))
        return bitbucket(call);
    if (service == QLatin1String("jira"))
        return jira(call);
    if (service == QLatin1String("updates") && updateFeed)
        return updateFeed->answer(call.segments.join(QLatin1Char('/')));
    // The deployed services' own health endpoints, as a post-deployment probe sees them: a
    // healthy one, one whose database is down, and one per seeded job for the service it deploys.
    const QStringList& s = call.segments;
    if (s == QStringList{QStringLiteral("health")})
        return healthReply(true);
    if (s == QStringList{QStringLiteral("health"), QStringLiteral("degraded")})
        return healthReply(false);
    // The job name is everything after "health/job", joined with "/"; folder jobs and unknown
    // names fall through to 404.
    if (s.size() > 2 && s.at(0) == QLatin1String("health") && s.at(1) == QLatin1String("job")) {
        const auto job = jobs.constFind(s.mid(2).join(QLatin1Char('/')));
        if (job != jobs.cend() && !job->folder)
            return healthReply(job->serviceHealthy);
    }
    return SandboxReply::text(404, "Not Found");
}
