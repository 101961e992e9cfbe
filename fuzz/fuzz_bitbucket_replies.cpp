// Every Bitbucket read mapped from whatever the server answers.
#include "FuzzSupport.h"
#include "TestSupport.h"
#include "connectors/NativeBitbucketService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::serveEverywhere(data, size);
    NativeBitbucketService& bitbucket = NativeBitbucketService::shared();
    const QString repo = QStringLiteral("tavrobank-api-hr-app");
    auto ping = bitbucket.pingDetailed();
    auto repositories = bitbucket.getRepositoriesDetailed();
    auto tags = bitbucket.getTagsDetailed(repo);
    auto commits = bitbucket.getCommitsDetailed(repo);
    auto forRef = bitbucket.getCommitsForRefDetailed(repo, QStringLiteral("main"));
    auto branches = bitbucket.getBranchesDetailed(repo);
    auto pulls = bitbucket.getPullRequestsDetailed(repo);
    auto marked = bitbucket.setCommitStatusDetailed(repo, QStringLiteral("85fd35c"), QStringLiteral("SUCCESSFUL"));
    const bool finished = awaitTask(std::move(ping)) && awaitTask(std::move(repositories)) &&
                          awaitTask(std::move(tags)) && awaitTask(std::move(commits)) && awaitTask(std::move(forRef)) &&
                          awaitTask(std::move(branches)) && awaitTask(std::move(pulls)) && awaitTask(std::move(marked));
    if (!finished)
        FuzzSupport::fail("a Bitbucket read did not finish");
    return 0;
}
