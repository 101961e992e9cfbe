// Times the ledger and the vault on this machine: recordDeployment and getDeployments on a
// full ledger (500 records with 20 KB of logs each) and a vault saveSecret. Everything runs in
// a temporary directory.
#include "platform/Platform.h"
#include "store/NativeKeychainService.h"
#include "store/NativeStorageService.h"
#include "store/StorageContainer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void report(const char* name, int runs, const std::function<void()>& operation)
{
    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        operation();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-34s runs %3d  median %8.2f ms  min %8.2f ms  max %8.2f ms\n", name, runs, times[times.size() / 2],
                times.front(), times.back());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir directory;
    Platform::setHomeDirectoryOverride(directory.path());
    Platform::setLoginNameOverride(QStringLiteral("bench"));

    const NativeStorageService ledger(directory.path());
    const QString logs(20 * 1024, QLatin1Char('x'));
    StorageContainer full;
    for (int i = 500; i >= 1; --i) {
        DeploymentRecord record;
        record.id = i;
        record.environment = QStringLiteral("dev");
        record.projectName = QStringLiteral("Project %1").arg(i % 7);
        record.repositorySlug = QStringLiteral("q7lab/repo");
        record.gitRef = QStringLiteral("release-%1").arg(i);
        record.commitHash = QStringLiteral("85fd35c");
        record.jenkinsJobPath = QStringLiteral("folder/job");
        record.jenkinsBuildNumber = i;
        record.status = QStringLiteral("SUCCESS");
        record.logs = logs;
        record.triggeredBy = QStringLiteral("bench");
        record.durationSeconds = 60;
        record.createdAt = QStringLiteral("2025-03-01T09:30:00Z");
        full.deployments.append(record);
    }
    full.nextDeploymentId = 501;
    QFile file(ledger.storageFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(full.toJson()) < 0)
        return 1;
    file.close();
    std::printf("ledger file: %.1f MB, 500 deployments with 20 KB logs\n",
                static_cast<double>(QFileInfo(ledger.storageFile()).size()) / (1024.0 * 1024.0));

    report("getDeployments (500 records)", 20, [&] {
        if (ledger.getDeployments().size() != 500)
            std::abort();
    });
    report("recordDeployment (at the cap)", 20, [&] {
        if (!ledger.recordDeployment(QStringLiteral("dev"), QStringLiteral("Project"), QStringLiteral("q7lab/repo"),
                                     QStringLiteral("main"), QStringLiteral("abc"), std::nullopt,
                                     QStringLiteral("folder/job"), 1, QStringLiteral("SUCCESS"), logs, 60,
                                     QStringLiteral("bench")))
            std::abort();
    });

    report("getDeployments (after writes)", 20, [&] {
        if (ledger.getDeployments().size() != 500)
            std::abort();
    });

    const NativeKeychainService vault(directory.path());
    report("vault saveSecret", 200, [&] {
        if (!vault.saveSecret(QStringLiteral("jira_api_token"), QStringLiteral("ATATT3xFfGF0-token")))
            std::abort();
    });
    report("vault getSecret", 200, [&] {
        if (!vault.getSecret(QStringLiteral("jira_api_token")))
            std::abort();
    });
    return 0;
}
