// Records deployments into a ledger directory from a separate process, for the tests of
// concurrent instances and of a writer killed mid-write.
// Usage: ledger_writer <directory> <count, negative for endless> <log bytes> <tag>
#include "platform/Async.h"
#include "store/NativeStorageService.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<> writeRecords(NativeStorageService* ledger, int count, QString logs, QString tag)
{
    int refused = 0;
    for (int i = 0; count < 0 || i < count; ++i) {
        // A refusal (another instance held the ledger too long) leaves nothing written, so the
        // writer may simply try again.
        bool written = false;
        for (int attempt = 0; !written && attempt < 20; ++attempt) {
            const LedgerWrite<DeploymentRecord> outcome = co_await ledger->recordDeployment(
                QStringLiteral("dev"), tag, QStringLiteral("w/repo"), QString::number(i), std::nullopt, std::nullopt,
                QStringLiteral("f/job"), i, QStringLiteral("SUCCESS"), logs, 1, QStringLiteral("writer"));
            written = outcome.ok();
        }
        if (!written)
            ++refused;
        if (i == 0) {
            std::puts("started");
            std::fflush(stdout);
        }
    }
    QCoreApplication::exit(refused == 0 ? 0 : 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5)
        return 2;
    NativeStorageService ledger(arguments.at(1));
    const int count = arguments.at(2).toInt();
    // Log text as a deployment writes it: lines, quotes and non-ASCII characters.
    const QString line = QStringLiteral("[Jenkins] | Step \"build\" → ok – 100 % ✓\n");
    QString logs;
    while (logs.size() < arguments.at(3).toInt())
        logs += line;
    logs.truncate(arguments.at(3).toInt());
    QTimer::singleShot(0, &app, [&] { detach(writeRecords(&ledger, count, logs, arguments.at(4))); });
    return app.exec();
}
