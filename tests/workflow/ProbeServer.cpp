/*
 * Answers HTTP/1.1 requests on a loopback port picked by the system with canned replies chosen by
 * path. Each accepted socket gets its own buffer. Once a full request head has arrived, its
 * method, path and User-Agent are parsed, appended to m_requests in arrival order and passed to
 * answer. Most routes close the connection after writing; /stall and /trickle leave it open.
 */
#include "ProbeServer.h"

#include <QTcpSocket>
#include <QTimer>

ProbeServer::ProbeServer(QObject* parent)
    : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &ProbeServer::onConnection);
    // Port 0 lets the system choose a free port, which url() reads back through serverPort().
    listen(QHostAddress::LocalHost, 0);
}

QUrl ProbeServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(serverPort()) + path);
}

void ProbeServer::onConnection()
{
    while (QTcpSocket* socket = nextPendingConnection()) {
        // Shared with the lambda so that partial reads on this socket build up across readyRead
        // calls.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Nothing is parsed until the blank line that ends the head, so a head split over
            // several packets waits here; any request body is ignored.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            Request request{requestLine.value(0), requestLine.value(1), {}};
            for (const QByteArray& line : lines) {
                // The name is matched case-insensitively, and 11 is the length of "user-agent:";
                // trimmed() also drops the '\r' left by splitting on '\n'.
                if (line.toLower().startsWith("user-agent:"))
                    request.userAgent = line.mid(11).trimmed();
            }
            // Cleared so that a later request on the same socket is parsed from an empty head.
            buffer->clear();
            m_requests.append(request);
            answer(socket, request);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ProbeServer::answer(QTcpSocket* socket, const Request& request)
{
    // Content-Length always states the body size, even for HEAD, where only the body itself is
    // left out.
    auto reply = [&](int code, const QByteArray& type, const QByteArray& body) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(code) +
                          " Status\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        if (!type.isEmpty())
            head += "Content-Type: " + type + "\r\n";
        socket->write(head + "\r\n");
        if (request.method != "HEAD")
            socket->write(body);
        socket->disconnectFromHost();
    };
    const QByteArray path = request.path;
    // For example, "/status/503" gives mid(8) = "503", so the reply is 503 with an empty body.
    if (path.startsWith("/status/"))
        reply(path.mid(8).toInt(), {}, {});
    else if (path == "/json")
        reply(200, "application/json", R"({"service":"hr","ok":true,"checks":[1,2]})");
    else if (path == "/scalar")
        reply(200, "application/json", "42");
    else if (path == "/text")
        reply(200, "text/plain", "plain words ✓");
    else if (path == "/binary")
        reply(200, "application/octet-stream", QByteArray("\xff\xfe\xfd", 3));
    else if (path == "/big")
        reply(200, "text/plain", QByteArray(bigSize, 'x'));
    else if (path == "/oneline") {
        QByteArray body = "{\"items\":[";
        // Each item adds 38 bytes, so the loop stops fewer than 64 bytes short, the space padding
        // is always positive and the body ends up exactly oneLineSize bytes long.
        while (body.size() < oneLineSize - 64)
            body += "{\"id\":12345,\"name\":\"payroll-service\"},";
        body += QByteArray(oneLineSize - body.size(), ' ');
        reply(200, "application/json", body);
    } else if (path == "/trickle") {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        // Parented to the socket, so the timer goes away when the socket is deleted after
        // disconnecting.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
        timer->start(20);
    } else if (path != "/stall")
        reply(404, {}, {});
}
