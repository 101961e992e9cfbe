#pragma once

#include <QAbstractHttpServer>

class SandboxServer;
class QTcpSocket;

// The control endpoint of `velm-sandbox --control`, on a loopback port of its own. It sets and
// clears the sandbox's per-route faults and reads its request log, all as JSON:
//
//     GET    /faults     the faults in force, first match first
//     POST   /faults     {"path": "<regular expression>", "kind": "status", "status": 429, ...}
//     DELETE /faults     clears them all
//     GET    /requests   [{"method", "path", "query", "body", "time"}], oldest first (the newest
//                         10,000 are kept); ?path=<regex>
//     DELETE /requests   empties the log
class SandboxControl : public QAbstractHttpServer
{
    Q_OBJECT

public:
    explicit SandboxControl(SandboxServer& sandbox, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    SandboxServer& m_sandbox;
};
