#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// A local port that fails every request one of two ways: closed (the connection is refused), or
// listening and closing each connection as soon as it is accepted (the server hangs up).
class RefusingServer
{
public:
    explicit RefusingServer(bool acceptsAndCloses)
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            return;
        m_port = m_server.serverPort();
        if (!acceptsAndCloses) {
            m_server.close();
            return;
        }
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->close();
                socket->deleteLater();
            }
        });
    }

    // 0 when no port could be had.
    quint16 port() const { return m_port; }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    QTcpServer m_server;
    quint16 m_port = 0;
};
