// The live probe on a 6 MB reply of one line (minified JSON): the longest event-loop block
// while the probe dialog receives the reply and shows it, and the time until it is shown.
// Reference: a bare QNetworkAccessManager download of the same reply, in turns. The reply comes
// from a server on a thread of its own, so that writing 6 MB does not block the loop measured.
#include "BenchClock.h"
#include "BenchReport.h"
#include "StallMeter.h"
#include "platform/Platform.h"
#include "ui/Theme.h"
#include "workflow/ProbeState.h"
#include "workflow/WorkflowState.h"
#include "workflow/WorkflowView.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>

namespace {

// Minified JSON of about `bytes`, one line: records with names, numbers and non-ASCII text.
QByteArray oneLineBody(qsizetype bytes)
{
    QByteArray body = "{\"items\":[";
    for (int i = 0; body.size() < bytes; ++i) {
        body += QStringLiteral("{\"id\":%1,\"name\":\"service-%1\",\"status\":\"déployé ✓\",\"latencyMs\":%2,"
                               "\"tags\":[\"uat\",\"eu-central\"]},")
                    .arg(i)
                    .arg(i % 997)
                    .toUtf8();
    }
    body.chop(1);
    return body + "]}";
}

// Answers every request with the same reply, then closes the connection.
class ReplyServer : public QThread
{
public:
    explicit ReplyServer(QByteArray body)
        : m_body(std::move(body))
    {}

    quint16 port()
    {
        while (m_port.loadAcquire() == 0)
            QThread::msleep(1);
        return static_cast<quint16>(m_port.loadAcquire());
    }

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost))
            std::abort();
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n";
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &head, this] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(head);
                    socket->write(m_body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_port.storeRelease(server.serverPort());
        exec();
    }

private:
    QByteArray m_body;
    QAtomicInt m_port;
};

struct Outcome
{
    double untilShownMs = -1;
    double blockMs = 0;
};

// Runs the loop until `done`, watching its stalls; the time until `done`, or -1.
Outcome watch(StallMeter& stall, const std::function<void()>& begin, const std::function<bool()>& done)
{
    Outcome outcome;
    stall.start();
    QElapsedTimer timer;
    timer.start();
    begin();
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    if (done())
        outcome.untilShownMs = BenchClock::msSince(timer);
    // The paint of what was shown falls in the watch too.
    const QDeadlineTimer paint(50);
    while (!paint.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    outcome.blockMs = stall.stop();
    return outcome;
}

QCoro::Task<> download(QNetworkAccessManager* manager, QUrl url, std::shared_ptr<qsizetype> received)
{
    QNetworkReply* reply = manager->get(QNetworkRequest(url));
    co_await reply;
    *received = reply->readAll().size();
    reply->deleteLater();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    BenchReport report(argc, argv);
    if (!report.valid())
        return 2;
    const int rounds = report.rounds(10, 3);
    QTemporaryDir home;
    Platform::setHomeDirectoryOverride(home.path());
    Theme::apply(app);

    const QByteArray body = oneLineBody(6 * 1024 * 1024);
    ReplyServer server(body);
    server.start();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/status").arg(server.port()));

    WorkflowView view(std::nullopt);
    view.resize(1280, 820);
    view.show();
    const std::shared_ptr<ProbeState> probe = view.state()->probe();
    probe->open(url.toString());
    QNetworkAccessManager manager;
    StallMeter stall;

    BenchRow block{QStringLiteral("probe, 6 MB one-line reply: longest event-loop block"), QStringLiteral("ms")};
    block.referenceName = QStringLiteral("bare QNetworkAccessManager download of it");
    block.target = BenchRow::Target::Figure;
    block.targetMax = 100;
    BenchRow shown{QStringLiteral("probe, 6 MB one-line reply: until shown"), QStringLiteral("ms")};
    shown.referenceName = block.referenceName;
    for (int i = 0; i <= rounds; ++i) { // round 0 warms up
        const Outcome probed = watch(
            stall, [&] { probe->sendProbe(); }, [&] { return !probe->isProbing() && probe->probeStatusCode() == 200; });
        auto received = std::make_shared<qsizetype>(-1);
        const Outcome bare = watch(
            stall, [&] { download(&manager, url, received); }, [&] { return *received >= 0; });
        if (probed.untilShownMs < 0 || bare.untilShownMs < 0 || *received != body.size()) {
            std::fprintf(stderr, "the probe or the download did not complete\n");
            server.quit();
            server.wait();
            return report.finish(false);
        }
        if (i == 0)
            continue;
        block.figure.push_back(probed.blockMs);
        block.reference.push_back(bare.blockMs);
        shown.figure.push_back(probed.untilShownMs);
        shown.reference.push_back(bare.untilShownMs);
    }
    report.note(
        QStringLiteral("%1 rounds, reply of %2 bytes in one line; offscreen platform").arg(rounds).arg(body.size()));
    report.add(block);
    report.add(shown);
    server.quit();
    server.wait();
    return report.finish();
}
