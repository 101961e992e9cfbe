// getRepositories over the 600-repository scale data set of the sandbox, against curl fetching
// the same six pages over one connection. Both run against the in-process sandbox on 127.0.0.1.
#include "ServiceSandbox.h"
#include "connectors/NativeBitbucketService.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

QCoro::Task<> fetchAll(std::shared_ptr<qsizetype> count, std::shared_ptr<bool> done)
{
    const QList<BitbucketRepo> repos = co_await NativeBitbucketService::shared().getRepositories();
    *count = repos.size();
    *done = true;
}

void spin(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    QTemporaryDir home; // the settings store must never read or write the real home
    Platform::setHomeDirectoryOverride(home.path());

    ServiceSandbox sandbox;
    sandbox.loadScaleDataset();
    if (!sandbox.start())
        return 1;
    sandbox.configureSettings(SettingsStore::shared());
    QTextStream out(stdout);

    QList<double> connector;
    qsizetype repositories = 0;
    for (int i = 0; i <= rounds; ++i) {
        auto count = std::make_shared<qsizetype>(0);
        auto done = std::make_shared<bool>(false);
        QElapsedTimer timer;
        timer.start();
        fetchAll(count, done);
        spin(*done);
        if (i > 0) // the first round warms the connection
            connector << double(timer.nsecsElapsed()) / 1e6;
        repositories = *count;
    }

    QStringList urls;
    for (int page = 1; page <= 6; ++page)
        urls << sandbox.bitbucketBaseUrl() +
                    QStringLiteral("/repositories/q7lab?sort=-updated_on&pagelen=100&page=%1").arg(page);
    QList<double> curl;
    qsizetype curlBytes = 0;
    for (int i = 0; i <= rounds; ++i) {
        QProcess process;
        bool done = false;
        QObject::connect(&process, &QProcess::finished, &app, [&done] { done = true; });
        QObject::connect(&process, &QProcess::errorOccurred, &app, [&done](QProcess::ProcessError) { done = true; });
        QElapsedTimer timer;
        timer.start();
        // Credentials go through stdin, never the argument list.
        process.start(QStringLiteral("curl"),
                      QStringList{QStringLiteral("-s"), QStringLiteral("-K"), QStringLiteral("-")} + urls);
        process.write(QStringLiteral("user = \"%1:%2\"\n")
                          .arg(ServiceSandbox::bitbucketUsername(), ServiceSandbox::bitbucketPassword())
                          .toUtf8());
        process.closeWriteChannel();
        spin(done);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            out << "curl failed: " << process.errorString() << '\n';
            return 1;
        }
        if (i > 0)
            curl << double(timer.nsecsElapsed()) / 1e6;
        curlBytes = process.readAllStandardOutput().size();
    }

    out << "getRepositories: " << repositories << " repositories in 6 pages, median "
        << QString::number(median(connector), 'f', 1) << " ms, min "
        << QString::number(*std::min_element(connector.cbegin(), connector.cend()), 'f', 1) << " ms over " << rounds
        << " rounds\n";
    out << "curl (6 pages, one process, " << curlBytes << " bytes): median " << QString::number(median(curl), 'f', 1)
        << " ms, min " << QString::number(*std::min_element(curl.cbegin(), curl.cend()), 'f', 1) << " ms\n";
    return 0;
}
