// Every Jenkins read mapped from whatever the server answers.
#include "FuzzSupport.h"
#include "TestSupport.h"
#include "connectors/NativeJenkinsService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::serveEverywhere(data, size);
    NativeJenkinsService& jenkins = NativeJenkinsService::shared();
    const QString job = QStringLiteral("tavro/tavrobank-api-hr-app");
    // All started before the first is awaited, as the screens do.
    auto ping = jenkins.pingDetailed();
    auto items = jenkins.getItemsAtPathDetailed(QStringLiteral("tavro"));
    auto details = jenkins.getJobDetailsDetailed(job);
    auto trigger = jenkins.triggerBuildDetailed(job, {{QStringLiteral("BRANCH"), QStringLiteral("main")}});
    auto queue = jenkins.getQueueStatusDetailed(QStringLiteral("4711"));
    auto console = jenkins.getBuildConsoleDetailed(job, 7);
    auto status = jenkins.getBuildStatusDetailed(job, 7);
    auto found = jenkins.findBuildByQueueIdDetailed(job, QStringLiteral("4711"));
    auto activity = jenkins.getJobActivityDetailed(job);
    auto tail = jenkins.getBuildConsoleTail(job, 7, 40);
    const bool finished = awaitTask(std::move(ping)) && awaitTask(std::move(items)) && awaitTask(std::move(details)) &&
                          awaitTask(std::move(trigger)) && awaitTask(std::move(queue)) &&
                          awaitTask(std::move(console)) && awaitTask(std::move(status)) &&
                          awaitTask(std::move(found)) && awaitTask(std::move(activity)) && awaitTask(std::move(tail));
    if (!finished)
        FuzzSupport::fail("a Jenkins read did not finish");
    return 0;
}
