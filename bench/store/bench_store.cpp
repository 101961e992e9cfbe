// The ledger and the vault, in a temporary directory: the first load of a full ledger (500
// records with 20 KB of realistic logs each), the lists read from memory, recordDeployment as its
// caller sees it (also right after another instance wrote), and the longest event-loop stall
// while the ledger is read and written off the main thread. References: reading and parsing
// the same file with QJsonDocument alone, saving the same bytes with QSaveFile alone, and an idle
// event loop watched as long.
#include "BenchClock.h"
#include "BenchReport.h"
#include "LedgerFixture.h"
#include "StallMeter.h"
#include "platform/Async.h"
#include "platform/Platform.h"
#include "store/NativeKeychainService.h"
#include "store/NativeStorageService.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using BenchClock::msSince;

namespace {

// Records one deployment with fixed fields plus the given project and logs, and returns the
// ledger's task unawaited so the caller's own co_await is what gets timed.
QCoro::Task<LedgerWrite<DeploymentRecord>> record(NativeStorageService& ledger, const QString& project,
                                                  const QString& logs)
{
    return ledger.recordDeployment(QStringLiteral("dev"), project, QStringLiteral("q7lab/repo"), QStringLiteral("main"),
                                   QStringLiteral("abc1234"), QStringLiteral("TBHS-340"), QStringLiteral("folder/job"),
                                   1, QStringLiteral("SUCCESS"), logs, 60, QStringLiteral("bench"));
}

// An idle event loop watched for `ms`: the machine's own noise in the stall figures.
QCoro::Task<double> idleStall(StallMeter& stall, double ms)
{
    stall.start();
    // The coroutine sleeps instead of working, so the event loop stays free and the meter sees
    // only the machine's own delays, over the same span as the measured work.
    co_await QCoro::sleepFor(std::chrono::microseconds(static_cast<qint64>(ms * 1000)));
    co_return stall.stop();
}

// Reading and parsing the file, nothing else: the floor of a load.
double bareParseMs(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    // A failed open or a null parse aborts the process instead of recording a time for work that
    // did not happen.
    if (!file.open(QIODevice::ReadOnly) || QJsonDocument::fromJson(file.readAll()).isNull())
        std::abort();
    return msSince(timer);
}

// Saving the same bytes whole (temporary file, write, sync, rename), nothing else: the floor of a
// write.
double bareSaveMs(const QByteArray& bytes, const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QSaveFile file(path);
    // The write must return exactly the byte count and commit must succeed, or the process aborts.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        std::abort();
    return msSince(timer);
}

// Runs the whole bench as one coroutine, in this order: fixture, first loads, in-memory reads,
// writes, writes after another instance, and vault calls. Each phase works on the ledger file the
// previous one left. At the end it sets *exitCode and quits the application.
QCoro::Task<> run(BenchReport* report, QString home, int* exitCode)
{
    // The fixture is written under home, while the services are given home/.korvane; path is the
    // data.json in that directory that the bare parse reads.
    const QString directory = QDir(home).filePath(QStringLiteral(".korvane"));
    const QString path = QDir(directory).filePath(QStringLiteral("data.json"));
    const qint64 bytes = LedgerFixture::writeFullLedger(home);
    if (bytes < 0)
        std::abort();
    report->note(QStringLiteral("ledger file %1 MB, 500 deployments with 20 KB of logs each; RSS before loading %2 MB")
                     .arg(static_cast<double>(bytes) / (1024.0 * 1024.0), 0, 'f', 1)
                     .arg(BenchClock::currentRssMb(), 0, 'f', 0));
    StallMeter stall;
    const int loads = report->rounds(10, 3);

    BenchRow load{QStringLiteral("ledger: first load until the lists are in memory"), QStringLiteral("ms")};
    load.referenceName = QStringLiteral("read + QJsonDocument::fromJson of the same file");
    BenchRow loadStall{QStringLiteral("ledger: longest event-loop stall during a load"), QStringLiteral("ms")};
    loadStall.referenceName = QStringLiteral("idle event loop watched as long");
    loadStall.target = BenchRow::Target::Figure;
    loadStall.targetMax = 16;
    BenchRow loadCpu{QStringLiteral("ledger: main-thread CPU during a load"), QStringLiteral("ms")};
    for (int i = 0; i < loads; ++i) {
        // The stall watch and the CPU reading start before the service is constructed, so
        // construction and load count together.
        stall.start();
        const double cpuBefore = BenchClock::threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        // Each round gets a fresh service, so every load reads the file from disk. It is deleted
        // before the reference parse runs, so the two do not hold memory at once.
        auto* ledger = new NativeStorageService(directory);
        co_await ledger->load();
        const double elapsed = msSince(timer);
        load.figure.push_back(elapsed);
        loadStall.figure.push_back(stall.stop());
        loadCpu.figure.push_back(BenchClock::threadCpuMs() - cpuBefore);
        // A load that does not yield all 500 deployments aborts.
        if (ledger->getDeployments().size() != 500)
            std::abort();
        delete ledger;
        load.reference.push_back(bareParseMs(path));
        // The idle watch lasts as long as this round's load, so the stall figure and its reference
        // cover equal spans.
        loadStall.reference.push_back(co_await idleStall(stall, elapsed));
    }
    report->add(load);
    report->add(loadStall);
    report->add(loadCpu);
    report->note(QStringLiteral("RSS after the loads %1 MB (peak %2 MB)")
                     .arg(BenchClock::currentRssMb(), 0, 'f', 0)
                     .arg(BenchClock::peakRssMb(), 0, 'f', 0));

    // One loaded ledger serves the in-memory reads, the timed writes and the writes after the
    // other instance.
    NativeStorageService ledger(directory);
    co_await ledger.load();
    BenchRow recent{QStringLiteral("ledger: getRecentTargets(5) from memory"), QStringLiteral("ms")};
    BenchRow lists{QStringLiteral("ledger: getDeployments(\"uat\") from memory"), QStringLiteral("ms")};
    // Both queries are timed separately each round; a wrong count of recent targets or an empty
    // uat list aborts.
    for (int i = 0; i < report->rounds(200, 20); ++i) {
        QElapsedTimer timer;
        timer.start();
        if (ledger.getRecentTargets(5).size() != 5)
            std::abort();
        recent.figure.push_back(msSince(timer));
        timer.restart();
        if (ledger.getDeployments(QStringLiteral("uat")).isEmpty())
            std::abort();
        lists.figure.push_back(msSince(timer));
    }
    report->add(recent);
    report->add(lists);

    QRandomGenerator random(7);
    // The fixed seed 7 yields the same 20 KB of logs on every run.
    const QString logs = LedgerFixture::realisticLogs(random, 20 * 1024);
    // The serialized full ledger is the byte payload the bare save reference writes each round.
    const QByteArray full = LedgerFixture::fullLedger().toJson();
    const QString scratch = QDir(home).filePath(QStringLiteral("scratch.json"));
    BenchRow write{QStringLiteral("ledger: recordDeployment at the cap, as awaited"), QStringLiteral("ms")};
    write.referenceName = QStringLiteral("QSaveFile of the same 10 MB (write, sync, rename)");
    BenchRow writeStall{QStringLiteral("ledger: longest event-loop stall during a write"), QStringLiteral("ms")};
    writeStall.referenceName = loadStall.referenceName;
    writeStall.target = BenchRow::Target::Figure;
    writeStall.targetMax = 16;
    for (int i = 0; i < report->rounds(20, 4); ++i) {
        stall.start();
        QElapsedTimer timer;
        timer.start();
        const LedgerWrite<DeploymentRecord> written = co_await record(ledger, QStringLiteral("Project"), logs);
        const double elapsed = msSince(timer);
        write.figure.push_back(elapsed);
        writeStall.figure.push_back(stall.stop());
        if (!written.ok())
            std::abort();
        // The reference saves to scratch.json, leaving the ledger's data.json untouched.
        write.reference.push_back(bareSaveMs(full, scratch));
        writeStall.reference.push_back(co_await idleStall(stall, elapsed));
    }
    report->add(write);
    report->add(writeStall);

    // Another instance wrote in between: the write reads the file again under the lock.
    NativeStorageService other(directory);
    co_await other.load();
    BenchRow afterOther{QStringLiteral("ledger: recordDeployment after another instance's"), QStringLiteral("ms")};
    afterOther.referenceName = QStringLiteral("read + QJsonDocument::fromJson, then QSaveFile");
    for (int i = 0; i < report->rounds(10, 3); ++i) {
        // Each round the other instance writes first, then this one; only this one's write is
        // timed.
        const LedgerWrite<DeploymentRecord> theirs = co_await record(other, QStringLiteral("Other"), logs);
        if (!theirs.ok())
            std::abort();
        QElapsedTimer timer;
        timer.start();
        const LedgerWrite<DeploymentRecord> mine = co_await record(ledger, QStringLiteral("Project"), logs);
        afterOther.figure.push_back(msSince(timer));
        // The id check shows this write saw the other's record: its id must be exactly one more
        // than theirs.
        if (!mine.ok() || mine.record->id != theirs.record->id + 1)
            std::abort();
        // The reference is the sum of a bare parse of the ledger file and a bare save of the full
        // bytes.
        afterOther.reference.push_back(bareParseMs(path) + bareSaveMs(full, scratch));
    }
    report->add(afterOther);
    report->note(QStringLiteral("RSS after the writes %1 MB (peak %2 MB)")
                     .arg(BenchClock::currentRssMb(), 0, 'f', 0)
                     .arg(BenchClock::peakRssMb(), 0, 'f', 0));

    // The vault uses the same directory. Each round saves and then reads one key; a failed save,
    // or a getSecret result that tests false, aborts.
    const NativeKeychainService vault(directory);
    BenchRow saveSecret{QStringLiteral("vault: saveSecret"), QStringLiteral("ms")};
    BenchRow getSecret{QStringLiteral("vault: getSecret"), QStringLiteral("ms")};
    for (int i = 0; i < report->rounds(100, 10); ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!vault.saveSecret(QStringLiteral("jira_api_token"), QStringLiteral("ATATT3xFfGF0-token")))
            std::abort();
        saveSecret.figure.push_back(msSince(timer));
        timer.restart();
        if (!vault.getSecret(QStringLiteral("jira_api_token")))
            std::abort();
        getSecret.figure.push_back(msSince(timer));
    }
    report->add(saveSecret);
    report->add(getSecret);
    *exitCode = report->finish();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchReport report(argc, argv);
    if (!report.valid())
        return 2;
    QTemporaryDir home;
    Platform::setHomeDirectoryOverride(home.path());
    Platform::setLoginNameOverride(QStringLiteral("bench"));
    // Starts at 1 and is replaced only when run reaches its end.
    int exitCode = 1;
    // A zero timer posts run, so it starts only once app.exec() is running the event loop its
    // awaits depend on.
    QTimer::singleShot(0, &app, [&] { detach(run(&report, home.path(), &exitCode)); });
    app.exec();
    return exitCode;
}
