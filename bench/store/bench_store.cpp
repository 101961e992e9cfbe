// Times the ledger and the vault on this machine, in a temporary directory: the first load of a
// full ledger (500 records with 20 KB of console-like logs each), the recent targets and lists
// read from memory, recordDeployment as its caller sees it, and the longest stall of the event
// loop while the ledger is read and written off the main thread.
#include "platform/Async.h"
#include "platform/Platform.h"
#include "store/NativeKeychainService.h"
#include "store/NativeStorageService.h"
#include "store/StorageContainer.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <ctime>

#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Figures
{
    std::vector<double> ms;

    void add(double value) { ms.push_back(value); }
    void print(const char* name)
    {
        std::sort(ms.begin(), ms.end());
        std::printf("%-44s runs %3zu  median %9.3f ms  min %9.3f ms  max %9.3f ms\n", name, ms.size(),
                    ms[ms.size() / 2], ms.front(), ms.back());
    }
};

double millisecondsSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// CPU time the calling (main) thread used, in milliseconds: what the main thread itself spent,
// apart from the time it waited for the processor on a busy machine.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest time the event loop went without turning while it was watched: a 1 ms timer
// notes the gaps between its ticks.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, millisecondsSince(m_sinceTick));
            m_sinceTick.restart();
        });
    }

    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }

    // The longest gap, the last one (up to now) included.
    double stop()
    {
        m_timer.stop();
        return std::max(m_longest, millisecondsSince(m_sinceTick));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};

// Console text as a deployment records it: bracketed sources, quotes, paths, JSON fragments,
// non-ASCII names and symbols, numbers that change from line to line.
QString realisticLogs(QRandomGenerator& random, int bytes)
{
    static const QStringList templates = {
        QStringLiteral("[Jenkins] | Step %1/14 : RUN npm ci --prefer-offline --no-audit (%2 packages)"),
        QStringLiteral("[Jenkins] | \"image\": \"registry.q7lab.io/tavro/hr-api:%1\", \"digest\": \"sha256:%2\""),
        QStringLiteral("[Bitbucket] Marked commit %2 as INPROGRESS for build #%1."),
        QStringLiteral("[Jira] Comment posted on TBHS-%1 — “déploiement vérifié” ✓ (%2)"),
        QStringLiteral("[Jenkins] | Tests: %1 passed, 0 failed, %2 skipped — Zürich/Österreich locale ok"),
        QStringLiteral("[HealthCheck] GET https://uat.q7lab.io/health → 200 OK in %1 ms (body %2 bytes)"),
        QStringLiteral("[Jenkins] | WARNING: C:\\\\build\\\\cache\\\\%1 not found, using '/var/cache/%2'"),
        QStringLiteral("[Jenkins] | 日本語のログ行 %1 — 배포 완료 %2 — Ελληνικά\tκείμενο"),
        QStringLiteral("[Velm] Waiting for queue item %1 (attempt %2)…"),
        QStringLiteral("[Jenkins] | {\"level\":\"info\",\"msg\":\"pod hr-api-%1 ready\",\"restarts\":%2}"),
    };
    QString text;
    qsizetype utf8Size = 0;
    while (utf8Size < bytes) {
        const QString line = templates.at(random.bounded(templates.size()))
                                 .arg(random.bounded(100000))
                                 .arg(QString::number(random.generate64(), 16));
        text += line + QLatin1Char('\n');
        utf8Size += line.toUtf8().size() + 1;
    }
    return text;
}

StorageContainer fullLedger()
{
    QRandomGenerator random(20250301);
    StorageContainer full;
    for (int i = 500; i >= 1; --i) {
        DeploymentRecord record;
        record.id = i;
        record.environment = i % 3 == 0 ? QStringLiteral("uat") : QStringLiteral("dev");
        record.projectName = QStringLiteral("Project %1").arg(i % 7);
        record.repositorySlug = QStringLiteral("q7lab/repo-%1").arg(i % 7);
        record.gitRef = QStringLiteral("release-%1").arg(i % 40);
        record.commitHash = QString::number(random.generate64(), 16).left(7);
        record.jiraIssueKey = QStringLiteral("TBHS-%1").arg(300 + i);
        record.jenkinsJobPath = QStringLiteral("folder/job-%1").arg(i % 7);
        record.jenkinsBuildNumber = i;
        record.status = i % 5 == 0 ? QStringLiteral("FAILED") : QStringLiteral("SUCCESS");
        record.logs = realisticLogs(random, 20 * 1024);
        record.triggeredBy = QStringLiteral("bench");
        record.durationSeconds = 60 + i % 300;
        record.createdAt = QStringLiteral("2025-03-01T09:30:00Z");
        full.deployments.append(record);
    }
    full.nextDeploymentId = 501;
    return full;
}

QCoro::Task<LedgerWrite<DeploymentRecord>> record(NativeStorageService& ledger, const QString& project,
                                                  const QString& logs)
{
    return ledger.recordDeployment(QStringLiteral("dev"), project, QStringLiteral("q7lab/repo"), QStringLiteral("main"),
                                   QStringLiteral("abc1234"), QStringLiteral("TBHS-340"), QStringLiteral("folder/job"),
                                   1, QStringLiteral("SUCCESS"), logs, 60, QStringLiteral("bench"));
}

long peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

long currentRssMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024) : -1;
}

QCoro::Task<> run(QString directory)
{
    const QByteArray fileBytes = fullLedger().toJson();
    const QString path = directory + QStringLiteral("/data.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(fileBytes) != fileBytes.size())
            std::abort();
    }
    std::printf("ledger file: %.1f MB, 500 deployments with 20 KB of logs each\n",
                static_cast<double>(fileBytes.size()) / (1024.0 * 1024.0));
    StallMeter stall;
    stall.start();
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    std::printf("longest event-loop stall of an idle loop (300 ms): %.3f ms\n", stall.stop());

    // The first load of the process, as at start.
    std::printf("RSS before loading: %ld MB (peak %ld MB)\n", currentRssMb(), peakRssMb());
    {
        stall.start();
        QElapsedTimer timer;
        timer.start();
        NativeStorageService ledger(directory);
        co_await ledger.load();
        std::printf("first load in this process: %.3f ms, longest stall %.3f ms\n", millisecondsSince(timer),
                    stall.stop());
        std::printf("RSS with the ledger in memory: %ld MB (peak %ld MB)\n", currentRssMb(), peakRssMb());
    }

    Figures firstLoad;
    Figures loadStall;
    Figures loadCpu;
    Figures construction;
    for (int i = 0; i < 10; ++i) {
        stall.start();
        const double cpuBefore = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        auto* ledger = new NativeStorageService(directory);
        construction.add(millisecondsSince(timer));
        co_await ledger->load();
        firstLoad.add(millisecondsSince(timer));
        loadStall.add(stall.stop());
        loadCpu.add(threadCpuMs() - cpuBefore);
        if (ledger->getDeployments().size() != 500)
            std::abort();
        delete ledger;
    }
    construction.print("construct the service (main thread)");
    firstLoad.print("first load, until the lists are in memory");
    loadStall.print("longest event-loop stall during it");
    loadCpu.print("main-thread CPU time during it");
    std::printf("RSS after the loads: %ld MB (peak %ld MB)\n", currentRssMb(), peakRssMb());

    NativeStorageService ledger(directory);
    co_await ledger.load();

    Figures recent;
    Figures lists;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (ledger.getRecentTargets(5).size() != 5)
            std::abort();
        recent.add(millisecondsSince(timer));
        timer.restart();
        if (ledger.getDeployments(QStringLiteral("uat")).isEmpty())
            std::abort();
        lists.add(millisecondsSince(timer));
    }
    recent.print("getRecentTargets(5) from memory");
    lists.print("getDeployments(\"uat\") from memory");

    QRandomGenerator random(7);
    const QString logs = realisticLogs(random, 20 * 1024);
    Figures latency;
    Figures writeStall;
    Figures writeCpu;
    for (int i = 0; i < 20; ++i) {
        stall.start();
        const double cpuBefore = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        const LedgerWrite<DeploymentRecord> written = co_await record(ledger, QStringLiteral("Project"), logs);
        latency.add(millisecondsSince(timer));
        writeStall.add(stall.stop());
        writeCpu.add(threadCpuMs() - cpuBefore);
        if (!written.ok())
            std::abort();
    }
    latency.print("recordDeployment at the cap, as awaited");
    writeStall.print("longest event-loop stall during it");
    writeCpu.print("main-thread CPU time during it");

    // Another instance wrote in between: the write reads the file again under the lock.
    NativeStorageService other(directory);
    co_await other.load();
    Figures afterOther;
    Figures afterOtherStall;
    for (int i = 0; i < 10; ++i) {
        const LedgerWrite<DeploymentRecord> theirs = co_await record(other, QStringLiteral("Other"), logs);
        if (!theirs.ok())
            std::abort();
        stall.start();
        QElapsedTimer timer;
        timer.start();
        const LedgerWrite<DeploymentRecord> mine = co_await record(ledger, QStringLiteral("Project"), logs);
        afterOther.add(millisecondsSince(timer));
        afterOtherStall.add(stall.stop());
        if (!mine.ok() || mine.record->id != theirs.record->id + 1)
            std::abort();
    }
    afterOther.print("recordDeployment after another instance's");
    afterOtherStall.print("longest event-loop stall during it");
    std::printf("RSS after the writes: %ld MB (peak %ld MB)\n", currentRssMb(), peakRssMb());

    const NativeKeychainService vault(directory);
    Figures saveSecret;
    Figures getSecret;
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!vault.saveSecret(QStringLiteral("jira_api_token"), QStringLiteral("ATATT3xFfGF0-token")))
            std::abort();
        saveSecret.add(millisecondsSince(timer));
        timer.restart();
        if (!vault.getSecret(QStringLiteral("jira_api_token")))
            std::abort();
        getSecret.add(millisecondsSince(timer));
    }
    saveSecret.print("vault saveSecret");
    getSecret.print("vault getSecret");
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir directory;
    Platform::setHomeDirectoryOverride(directory.path());
    Platform::setLoginNameOverride(QStringLiteral("bench"));
    QTimer::singleShot(0, &app, [&] { detach(run(directory.path())); });
    return app.exec();
}
