// Records deployments into a ledger directory from a separate process, for the tests of
// concurrent instances and of a writer killed mid-write.
// Usage: ledger_writer <directory> <count, negative for endless> <log bytes> <tag>
#include "store/NativeStorageService.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5)
        return 2;
    const NativeStorageService ledger(arguments.at(1));
    const int count = arguments.at(2).toInt();
    const QString logs(arguments.at(3).toInt(), QLatin1Char('x'));
    const QString tag = arguments.at(4);
    int refused = 0;
    for (int i = 0; count < 0 || i < count; ++i) {
        // A refusal (another instance held the ledger too long) leaves nothing written, so the
        // caller may simply try again.
        std::optional<DeploymentRecord> record;
        for (int attempt = 0; !record && attempt < 20; ++attempt) {
            record = ledger.recordDeployment(QStringLiteral("dev"), tag, QStringLiteral("w/repo"), QString::number(i),
                                             std::nullopt, std::nullopt, QStringLiteral("f/job"), i,
                                             QStringLiteral("SUCCESS"), logs, 1, QStringLiteral("writer"));
        }
        if (!record)
            ++refused;
        if (i == 0) {
            std::puts("started");
            std::fflush(stdout);
        }
    }
    return refused == 0 ? 0 : 1;
}
