// One deployment's own overhead with a full ledger (500 records with 20 KB of realistic logs):
// the wall time of whole runs against the in-process service emulator with no added latency, a
// build that starts at the first queue poll and ends at once, and every product wait cut to a
// thousandth. What remains is the pipeline's work, the loopback round trips to the emulator
// (which shares the thread) and the ledger write it awaits. Reference: the same run with an
// empty ledger, in turns. Also the longest event-loop stall during a run, against an idle event
// loop watched as long.
#include "BenchClock.h"
#include "BenchReport.h"
#include "LedgerFixture.h"
#include "SandboxRoutes.h"
#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "StallMeter.h"
#include "pipeline/DeploymentPipeline.h"
#include "platform/Platform.h"
#include "platform/Waits.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Run
{
    double wallMs = 0;
    double stallMs = 0;
    double cpuMs = 0;
    bool succeeded = false;
};

bool pointLedgerAt(const QString& home)
{
    Platform::setHomeDirectoryOverride(home);
    NativeStorageService& ledger = NativeStorageService::shared();
    const QDeadlineTimer deadline(30000);
    while (!ledger.isLoaded() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return ledger.isLoaded();
}

Run deploy(DeploymentPipeline& pipeline, const DeploymentRequest& request, StallMeter& stall)
{
    Run run;
    QEventLoop loop;
    const auto connection =
        QObject::connect(&pipeline, &DeploymentPipeline::runFinished, &loop, [&](const QString& status) {
            run.succeeded = status == QLatin1String("SUCCESS");
            loop.quit();
        });
    stall.start();
    const double cpuBefore = BenchClock::threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    pipeline.start(request);
    loop.exec();
    run.wallMs = BenchClock::msSince(timer);
    run.cpuMs = BenchClock::threadCpuMs() - cpuBefore;
    run.stallMs = stall.stop();
    QObject::disconnect(connection);
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    BenchReport report(argc, argv);
    if (!report.valid())
        return 2;
    const int rounds = report.rounds(30, 5);

    QTemporaryDir fullHome;
    QTemporaryDir emptyHome;
    if (LedgerFixture::writeFullLedger(fullHome.path()) < 0)
        return report.finish(false);
    Platform::setHomeDirectoryOverride(emptyHome.path());
    // Every wait and deadline a thousandth: the one queue-poll wait becomes 1 ms, while the
    // deadlines (ten minutes, two hours) stay far beyond a run.
    Waits::setScaleForTests(0.001);

    ServiceSandbox sandbox;
    if (!sandbox.start()) {
        std::fprintf(stderr, "the emulator could not start\n");
        return report.finish(false);
    }
    SandboxSettings::configure(sandbox, SettingsStore::shared());
    sandbox.setQueuePollsBeforeStart(0);
    sandbox.setBuildDuration(std::chrono::milliseconds(0));

    DeploymentRequest request = SandboxRoute::seededDeployment(sandbox.healthUrl(), QStringLiteral("bench"));
    request.environment = QStringLiteral("dev");

    const double waits = 1.0; // the one queue-poll wait (1 ms) of a build that starts at once
    BenchRow overhead{QStringLiteral("one deployment's own overhead, full ledger"), QStringLiteral("ms")};
    overhead.referenceName = QStringLiteral("the same run with an empty ledger");
    overhead.target = BenchRow::Target::Figure;
    overhead.targetMax = 50;
    BenchRow block{QStringLiteral("longest event-loop block during it"), QStringLiteral("ms")};
    block.referenceName = QStringLiteral("idle event loop watched as long");
    block.target = BenchRow::Target::Figure;
    block.targetMax = 16;
    BenchRow cpu{QStringLiteral("main-thread CPU of one deployment, full ledger"), QStringLiteral("ms")};
    cpu.referenceName = overhead.referenceName;

    DeploymentPipeline pipeline;
    StallMeter stall;
    int failures = 0;
    qsizetype requests = 0;
    for (int i = 0; i <= rounds; ++i) { // round 0 warms the connections and the ledger
        Run full;
        Run empty;
        for (const bool withFull : {i % 2 == 0, i % 2 != 0}) {
            if (!pointLedgerAt(withFull ? fullHome.path() : emptyHome.path())) {
                std::fprintf(stderr, "the ledger did not load\n");
                return report.finish(false);
            }
            sandbox.clearRequests();
            (withFull ? full : empty) = deploy(pipeline, request, stall);
            requests = sandbox.requests().size();
        }
        failures += !full.succeeded + !empty.succeeded;
        if (i == 0)
            continue;
        overhead.figure.push_back(full.wallMs - waits);
        overhead.reference.push_back(empty.wallMs - waits);
        block.figure.push_back(full.stallMs);
        block.reference.push_back(stall.watchIdle(full.wallMs));
        cpu.figure.push_back(full.cpuMs);
        cpu.reference.push_back(empty.cpuMs);
    }
    report.note(QStringLiteral("%1 rounds, %2 requests per run, %3 runs failed; waits scaled to a thousandth")
                    .arg(rounds)
                    .arg(requests)
                    .arg(failures));
    report.add(overhead);
    report.add(block);
    report.add(cpu);
    return report.finish(failures == 0);
}
