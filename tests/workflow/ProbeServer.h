#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QUrl>

// A minimal HTTP/1.1 server on 127.0.0.1 for the probe tests. Routes:
//   /status/<code>  that status, empty body, no Location header (so nothing is followed)
//   /json           a one-line JSON object
//   /scalar         the JSON number 42
//   /text           plain UTF-8 text
//   /binary         bytes that are neither JSON nor UTF-8
//   /big            `bigSize` bytes of text
//   /oneline        `oneLineSize` bytes of JSON-looking text on one line, no line break
//   /stall          accepts the request and never answers
//   /trickle        answers headers, then one body byte every 20 ms, never finishing
class ProbeServer : public QTcpServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray userAgent;
    };

    explicit ProbeServer(QObject* parent = nullptr);

    QUrl url(const QString& path) const;
    const QList<Request>& requests() const { return m_requests; }

    static constexpr qint64 bigSize = 5 * 1024 * 1024;
    static constexpr qint64 oneLineSize = 6 * 1024 * 1024;

private:
    void onConnection();
    void answer(QTcpSocket* socket, const Request& request);

    QList<Request> m_requests;
};
