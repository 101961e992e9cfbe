// The deployment pipeline's own overhead: the wall time of whole runs against the in-process
// service emulator with no added latency, a build that starts at the first queue poll and ends
// at once, and every product wait cut to a thousandth. What remains is the pipeline's work plus the
// HTTP round trips to the emulator (which shares the thread).
//
//   bench_pipeline [runs]

#include "ServiceSandbox.h"
#include "pipeline/DeploymentPipeline.h"
#include "platform/Platform.h"
#include "platform/Waits.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    QTemporaryDir home;
    Platform::setHomeDirectoryOverride(home.path());
    // Every wait and deadline a thousandth: the one queue-poll wait becomes 1 ms, while the
    // deadlines (ten minutes, two hours) stay far beyond a run.
    Waits::setScaleForTests(0.001);

    ServiceSandbox sandbox;
    if (!sandbox.start()) {
        std::fprintf(stderr, "the emulator could not start\n");
        return 1;
    }
    sandbox.configureSettings(SettingsStore::shared());
    sandbox.setQueuePollsBeforeStart(0);
    sandbox.setBuildDuration(std::chrono::milliseconds(0));

    DeploymentRequest request;
    request.environment = QStringLiteral("dev");
    request.projectName = QStringLiteral("Tavro Bank (HR System API)");
    request.repositorySlug = QStringLiteral("q7lab/tavrobank-api-hr-app");
    request.jenkinsJobPath = QStringLiteral("tavro/tavrobank-api-hr-app");
    request.gitRef = QStringLiteral("85fd35c");
    request.commitHash = QStringLiteral("85fd35c");
    request.jiraIssueKey = QStringLiteral("TBHS-341");
    request.healthCheckUrl = sandbox.healthUrl();
    request.operatorName = QStringLiteral("bench");

    DeploymentPipeline pipeline;
    std::vector<double> times;
    qsizetype requests = 0;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        sandbox.clearRequests();
        QEventLoop loop;
        QString status;
        const auto connection =
            QObject::connect(&pipeline, &DeploymentPipeline::runFinished, &loop, [&](const QString& s) {
                status = s;
                loop.quit();
            });
        QElapsedTimer timer;
        timer.start();
        pipeline.start(request);
        loop.exec();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        QObject::disconnect(connection);
        failures += status != QLatin1String("SUCCESS");
        requests = sandbox.requests().size();
    }
    std::sort(times.begin(), times.end());
    const double waits = 1.0; // the one queue-poll wait (1 ms) of a build that starts at once
    std::printf("runs: %d (failed: %d), requests per run: %lld\n", runs, failures, static_cast<long long>(requests));
    std::printf("wall time per run: median %.1f ms, min %.1f ms, max %.1f ms\n", times[times.size() / 2], times.front(),
                times.back());
    std::printf("pipeline overhead (median minus %.0f ms of waits, no added latency): %.1f ms\n", waits,
                times[times.size() / 2] - waits);
    return failures == 0 ? 0 : 1;
}
