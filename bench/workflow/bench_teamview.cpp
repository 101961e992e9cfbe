// The team view of 20 presets against the emulator's scale data set (1,000 more jobs in one
// folder, none of them read): one load of all twenty, four reads at a time, each answer parsed
// on the main thread. Figures: the time per arriving job (the load's wall time over the jobs),
// the time to the first job, and the longest event-loop stall during the load, against an idle
// event loop watched as long. Every round reads again (the answers' age is zero).
#include "BenchClock.h"
#include "BenchReport.h"
#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "StallMeter.h"
#include "pipeline/TeamView.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The four seeded deployment jobs, then jobs of the scale set's fleet folder.
QList<TeamView::JobKey> twentyJobs()
{
    QList<TeamView::JobKey> jobs{
        {QStringLiteral("tavro/tavrobank-api-hr-app"), QStringLiteral("q7lab/tavrobank-api-hr-app"),
         QStringLiteral("HR")},
        {QStringLiteral("tavro/tavrobank-api-recruitment"), QStringLiteral("q7lab/tavrobank-api-recruitment"),
         QStringLiteral("Recruitment")},
        {QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-api"), QString(), QStringLiteral("Norvik API")},
        {QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-web"), QString(), QStringLiteral("Norvik web")}};
    const QStringList services{QStringLiteral("payments-api"),    QStringLiteral("ledger-worker"),
                               QStringLiteral("auth-gateway"),    QStringLiteral("search-indexer"),
                               QStringLiteral("billing-api"),     QStringLiteral("notification-relay"),
                               QStringLiteral("catalog-service"), QStringLiteral("report-batch"),
                               QStringLiteral("profile-api"),     QStringLiteral("audit-stream")};
    for (int i = 0; jobs.size() < 20; i += 61) {
        const QString path =
            QStringLiteral("scale/fleet/%1-%2").arg(services.at(i % services.size())).arg(i, 4, 10, QLatin1Char('0'));
        jobs.append({path, QString(), path.section(QLatin1Char('/'), -1)});
    }
    return jobs;
}

struct Load
{
    double wallMs = 0;
    double firstMs = 0;
    double stallMs = 0;
    int arrived = 0;
    int failed = 0;
};

QCoro::Task<> loadAll(TeamView* view, QList<TeamView::JobKey> jobs, QEventLoop* loop)
{
    co_await view->load(std::move(jobs));
    loop->quit();
}

Load load(const QList<TeamView::JobKey>& jobs, StallMeter& stall)
{
    Load result;
    TeamView view(std::chrono::milliseconds(0));
    QEventLoop loop;
    QElapsedTimer timer;
    QObject::connect(&view, &TeamView::jobArrived, &loop, [&](const QString&) {
        if (result.arrived++ == 0)
            result.firstMs = BenchClock::msSince(timer);
    });
    stall.start();
    timer.start();
    auto task = loadAll(&view, jobs, &loop);
    loop.exec();
    result.wallMs = BenchClock::msSince(timer);
    result.stallMs = stall.stop();
    for (const TeamView::JobState& state : view.jobs())
        result.failed += state.isRead() ? 0 : 1;
    return result;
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

    QTemporaryDir home;
    Platform::setHomeDirectoryOverride(home.path());
    ServiceSandbox sandbox;
    if (!sandbox.start()) {
        std::fprintf(stderr, "the emulator could not start\n");
        return report.finish(false);
    }
    sandbox.loadScaleDataset();
    // Answers from memory after the first round: the emulator's own work does not hide the client's.
    sandbox.setPreparedAnswers(true);
    SandboxSettings::configure(sandbox, SettingsStore::shared());

    const QList<TeamView::JobKey> jobs = twentyJobs();
    BenchRow perJob{QStringLiteral("team view of 20 presets: time per arriving job"), QStringLiteral("ms")};
    BenchRow first{QStringLiteral("team view of 20 presets: first job arrived"), QStringLiteral("ms")};
    BenchRow block{QStringLiteral("longest event-loop block during the load"), QStringLiteral("ms")};
    block.referenceName = QStringLiteral("idle event loop watched as long");

    StallMeter stall;
    int failures = 0;
    for (int i = 0; i <= rounds; ++i) { // round 0 warms the connections and the emulator's answers
        sandbox.clearRequests();
        const Load round = load(jobs, stall);
        failures += round.failed + (round.arrived == jobs.size() ? 0 : 1);
        if (i == 0)
            continue;
        perJob.figure.push_back(round.wallMs / jobs.size());
        first.figure.push_back(round.firstMs);
        block.figure.push_back(round.stallMs);
        block.reference.push_back(stall.watchIdle(round.wallMs));
    }
    report.note(QStringLiteral("%1 rounds of %2 jobs, %3 reads at a time, %4 requests in the last round (the scale "
                               "set's other jobs are never read); %5 jobs failed")
                    .arg(rounds)
                    .arg(jobs.size())
                    .arg(TeamView::parallelReads)
                    .arg(sandbox.requests().size())
                    .arg(failures));
    report.add(perJob);
    report.add(first);
    report.add(block);
    return report.finish(failures == 0);
}
