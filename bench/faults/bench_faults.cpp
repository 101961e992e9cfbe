// The UI's event loop while the services misbehave: every fault of SandboxFault::catalogue()
// (stall, trickle, reset, truncation, 401/403/404/429/503, malformed JSON, a redirect to another
// origin, a 200 MB body) on every step of a deployment and on every browser screen's loads. The
// emulator runs on a thread of its own, so its work (a 200 MB body is generated as it is sent)
// does not count, and takes its faults through its control endpoint, as `velm-sandbox --control`
// does. Figure: per fault, the longest event-loop block over the runs and loads under it;
// reference: an idle event loop watched as long. Product waits are a ten-thousandth and network
// deadlines a hundredth, so a stall costs milliseconds.
#include "BenchReport.h"
#include "FaultScreen.h"
#include "SandboxRoutes.h"
#include "ServiceSandbox.h"
#include "StallMeter.h"
#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/BitbucketView.h"
#include "browsers/jenkins/JenkinsState.h"
#include "browsers/jenkins/JenkinsView.h"
#include "browsers/jira/JiraState.h"
#include "browsers/jira/JiraView.h"
#include "demo/DemoSettings.h"
#include "model/NavTab.h"
#include "pipeline/DeploymentPipeline.h"
#include "platform/Platform.h"
#include "platform/Waits.h"
#include "store/SettingsStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The emulator on its own thread, with its control endpoint.
class SandboxThread : public QThread
{
public:
    // The addresses and the control endpoint once it listens; nothing when it could not start.
    std::optional<std::pair<ServiceEndpoints, QString>> addresses()
    {
        m_ready.acquire();
        return m_addresses;
    }

protected:
    void run() override
    {
        ServiceSandbox sandbox;
        sandbox.setQueuePollsBeforeStart(0);
        sandbox.setQuietPeriod(std::chrono::milliseconds(0));
        sandbox.setBuildDuration(std::chrono::milliseconds(20));
        if (sandbox.start() && sandbox.startControl())
            m_addresses = std::make_pair(sandbox.endpoints(), sandbox.controlUrl());
        m_ready.release();
        if (m_addresses)
            exec();
    }

private:
    QSemaphore m_ready;
    std::optional<std::pair<ServiceEndpoints, QString>> m_addresses;
};

// One control request, waited for; true for a 2xx answer.
bool control(QNetworkAccessManager& manager, const QByteArray& method, const QString& url, const QByteArray& body = {})
{
    QNetworkReply* reply = manager.sendCustomRequest(QNetworkRequest(QUrl(url)), method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status >= 200 && status < 300;
}

// Runs the event loop until `done` or `ms` pass; false when time ran out.
bool spinUntil(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return done();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    BenchReport report(argc, argv);
    if (!report.valid())
        return 2;
    const int rounds = report.rounds(3, 1);
    QTemporaryDir home;
    Platform::setHomeDirectoryOverride(home.path());
    Waits::setScaleForTests(0.0001);
    Waits::setTimeoutScaleForTests(0.01);

    SandboxThread sandbox;
    sandbox.start();
    const auto addresses = sandbox.addresses();
    const auto stopSandbox = qScopeGuard([&sandbox] {
        sandbox.quit();
        sandbox.wait();
    });
    if (!addresses) {
        std::fprintf(stderr, "the emulator could not start\n");
        return report.finish(false);
    }
    const ServiceEndpoints& endpoints = addresses->first;
    const QString faultsUrl = addresses->second + QStringLiteral("/faults");
    DemoSettings::applyEndpoints(endpoints, SettingsStore::shared());
    QNetworkAccessManager manager;

    const DeploymentRequest request = SandboxRoute::seededDeployment(endpoints.healthUrl, QStringLiteral("bench"));

    StallMeter stall;
    DeploymentPipeline pipeline;
    int lost = 0; // runs that never finished, screens that never stopped loading
    int cells = 0;
    double worst = 0;
    QString worstCell;
    for (const auto& [faultName, fault] : SandboxFault::catalogue()) {
        BenchRow row{QStringLiteral("longest event-loop block, %1 on every step and screen").arg(faultName),
                     QStringLiteral("ms")};
        row.referenceName = QStringLiteral("idle event loop watched as long");
        row.target = BenchRow::Target::Figure;
        row.targetMax = 100;
        for (int round = 0; round < rounds; ++round) {
            double longest = 0;
            double watchedMs = 0;
            int measured = 0;
            // `run` is watched from its start to its end, after `prepare` (building a screen).
            const auto measure = [&](const QString& cell, const QString& pattern, const std::function<void()>& prepare,
                                     const std::function<bool()>& run) {
                QJsonObject json = fault.toJson();
                json.insert(QStringLiteral("path"), pattern);
                if (!control(manager, "DELETE", faultsUrl) ||
                    !control(manager, "POST", faultsUrl, QJsonDocument(json).toJson(QJsonDocument::Compact))) {
                    ++lost;
                    return;
                }
                prepare();
                QElapsedTimer clock;
                clock.start();
                stall.start();
                lost += !run();
                const double block = stall.stop();
                watchedMs += double(clock.elapsed());
                longest = std::max(longest, block);
                ++cells;
                ++measured;
                if (block > worst) {
                    worst = block;
                    worstCell = cell + QStringLiteral(" × ") + faultName;
                }
            };
            for (const SandboxRoute& step : SandboxRoute::deploymentSteps()) {
                measure(
                    step.name, step.pathPattern, [] {},
                    [&] {
                        bool finished = false;
                        const auto connection = QObject::connect(&pipeline, &DeploymentPipeline::runFinished,
                                                                 [&finished](const QString&) { finished = true; });
                        pipeline.start(request);
                        const bool ended = spinUntil([&] { return finished; }, 60000);
                        QObject::disconnect(connection);
                        return ended;
                    });
            }
            for (const SandboxRoute& screen : SandboxRoute::screenLoads()) {
                // The screen is built before the watch; its load starts when it is shown.
                std::unique_ptr<QWidget> window;
                std::function<bool()> loading;
                measure(
                    screen.name, screen.pathPattern,
                    [&] {
                        window = std::make_unique<QWidget>();
                        loading = FaultScreen::build(screen.name, *window).loading;
                    },
                    [&] {
                        window->show();
                        spinUntil([] { return false; }, 5);
                        return spinUntil([&] { return !loading(); }, 60000);
                    });
            }
            row.figure.push_back(longest);
            row.reference.push_back(stall.watchIdle(watchedMs / double(std::max(measured, 1))));
        }
        report.add(row);
    }
    control(manager, "DELETE", faultsUrl);
    report.note(QStringLiteral("%1 rounds of %2 faults × %3 deployment steps and %4 screens (%5 cells); the longest "
                               "block of all: %6 ms (%7); %8 runs or loads did not end")
                    .arg(rounds)
                    .arg(SandboxFault::catalogue().size())
                    .arg(SandboxRoute::deploymentSteps().size())
                    .arg(SandboxRoute::screenLoads().size())
                    .arg(cells)
                    .arg(worst, 0, 'f', 1)
                    .arg(worstCell)
                    .arg(lost));
    return report.finish(lost == 0);
}
