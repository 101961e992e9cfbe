// getRepositories over the 600-repository scale data set of the sandbox, against curl fetching
// the same six pages over one connection. Both run against the in-process sandbox on 127.0.0.1,
// on a thread of its own (as curl's server is to curl), which answers from prepared pages so that
// its own work does not hide the client's; the two clients take turns, round after round, so a
// busy machine slows both alike.
//
//   bench_connectors [--quick] [--json <file>] [--live]   (--live: the sandbox builds every page afresh)
#include "BenchReport.h"
#include "ServiceSandbox.h"
#include "connectors/HttpClient.h"
#include "connectors/NativeBitbucketService.h"
#include "demo/DemoSettings.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

QCoro::Task<> fetchAll(std::shared_ptr<qsizetype> count, std::shared_ptr<bool> done)
{
    const QList<BitbucketRepo> repos = co_await NativeBitbucketService::shared().getRepositories();
    *count = repos.size();
    *done = true;
}

// The same six pages through a bare QNetworkAccessManager: what the Qt stack costs by itself.
QCoro::Task<> fetchRaw(QStringList urls, QByteArray authorization, std::shared_ptr<bool> done)
{
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    for (const QString& url : urls) {
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Authorization", authorization);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        QNetworkReply* reply = manager->get(request);
        co_await reply;
        reply->readAll();
        reply->deleteLater();
    }
    *done = true;
}

// The sandbox on its own thread: serving a page does not hold up the client being measured.
class SandboxThread : public QThread
{
public:
    explicit SandboxThread(bool prepared)
        : m_prepared(prepared)
    {}

    // The addresses, once it listens; nothing when it could not start.
    std::optional<ServiceEndpoints> endpoints()
    {
        m_ready.acquire();
        return m_endpoints;
    }

protected:
    void run() override
    {
        ServiceSandbox sandbox;
        sandbox.loadScaleDataset();
        sandbox.setPreparedAnswers(m_prepared);
        if (sandbox.start())
            m_endpoints = sandbox.endpoints();
        m_ready.release();
        if (m_endpoints)
            exec();
    }

private:
    bool m_prepared;
    QSemaphore m_ready;
    std::optional<ServiceEndpoints> m_endpoints;
};

void spin(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchReport report(argc, argv);
    if (!report.valid())
        return 2;
    const int rounds = report.rounds(30, 5);
    const bool live = report.arguments().contains(QStringLiteral("--live"));
    QTemporaryDir home; // the settings store must never read or write the real home
    Platform::setHomeDirectoryOverride(home.path());

    SandboxThread sandbox(!live);
    sandbox.start();
    const std::optional<ServiceEndpoints> endpoints = sandbox.endpoints();
    if (!endpoints)
        return report.finish(false);
    DemoSettings::applyEndpoints(*endpoints, SettingsStore::shared());
    const auto stopSandbox = qScopeGuard([&sandbox] {
        sandbox.quit();
        sandbox.wait();
    });

    QStringList urls;
    for (int page = 1; page <= 6; ++page)
        urls << endpoints->bitbucketBaseUrl +
                    QStringLiteral("/repositories/q7lab?sort=-updated_on&pagelen=100&page=%1").arg(page);

    std::vector<double> connector;
    std::vector<double> raw;
    std::vector<double> curl;          // the curl process, start-up included
    std::vector<double> curlTransfers; // curl's own time for the six transfers (time_total summed)
    qsizetype repositories = 0;
    qsizetype curlBytes = 0;
    for (int i = 0; i <= rounds; ++i) { // the first round warms the connection and the pages
        auto count = std::make_shared<qsizetype>(0);
        auto done = std::make_shared<bool>(false);
        QElapsedTimer timer;
        timer.start();
        fetchAll(count, done);
        spin(*done);
        if (i > 0)
            connector.push_back(double(timer.nsecsElapsed()) / 1e6);
        repositories = *count;

        auto rawDone = std::make_shared<bool>(false);
        timer.restart();
        fetchRaw(
            urls,
            HttpClient::authorizationHeader(ServiceSandbox::bitbucketUsername(), ServiceSandbox::bitbucketPassword()),
            rawDone);
        spin(*rawDone);
        if (i > 0)
            raw.push_back(double(timer.nsecsElapsed()) / 1e6);

        QProcess process;
        bool finished = false;
        QObject::connect(&process, &QProcess::finished, &app, [&finished] { finished = true; });
        QObject::connect(&process, &QProcess::errorOccurred, &app,
                         [&finished](QProcess::ProcessError) { finished = true; });
        timer.restart();
        // Credentials go through stdin, never the argument list.
        process.start(QStringLiteral("curl"),
                      QStringList{QStringLiteral("-s"), QStringLiteral("-K"), QStringLiteral("-"), QStringLiteral("-w"),
                                  QStringLiteral("\n@@transfer %{time_total} %{size_download}\n")} +
                          urls);
        process.write(QStringLiteral("user = \"%1:%2\"\n")
                          .arg(ServiceSandbox::bitbucketUsername(), ServiceSandbox::bitbucketPassword())
                          .toUtf8());
        process.closeWriteChannel();
        spin(finished);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            QTextStream(stderr) << "curl failed: " << process.errorString() << '\n';
            return report.finish(false);
        }
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        double transfers = 0;
        curlBytes = 0;
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            if (!line.startsWith("@@transfer "))
                continue;
            const QList<QByteArray> fields = line.split(' ');
            transfers += fields.value(1).toDouble() * 1000.0;
            curlBytes += fields.value(2).toLongLong();
        }
        if (i > 0) {
            curl.push_back(elapsed);
            curlTransfers.push_back(transfers);
        }
    }

    if (repositories != 600) {
        QTextStream(stderr) << "getRepositories gave " << repositories << " repositories instead of 600\n";
        return report.finish(false);
    }
    report.note(QStringLiteral("%1 rounds, %2 pages; curl read %3 bytes per round")
                    .arg(rounds)
                    .arg(live ? QStringLiteral("live") : QStringLiteral("prepared"))
                    .arg(curlBytes));
    const QString name = QStringLiteral("getRepositories, 600 repositories in 6 pages");
    BenchRow transfers{name, QStringLiteral("ms"), connector};
    transfers.referenceName = QStringLiteral("curl, one process with keep-alive: its six transfers (time_total)");
    transfers.reference = curlTransfers;
    transfers.target = BenchRow::Target::Ratio;
    transfers.targetMax = 1.05;
    report.add(transfers);
    BenchRow process{name, QStringLiteral("ms"), connector};
    process.referenceName = QStringLiteral("curl, one process with keep-alive, start-up included");
    process.reference = curl;
    report.add(process);
    BenchRow bare{QStringLiteral("bare QNetworkAccessManager GETs of the same 6 pages"), QStringLiteral("ms"), raw};
    bare.referenceName = transfers.referenceName;
    bare.reference = curlTransfers;
    report.add(bare);
    return report.finish();
}
