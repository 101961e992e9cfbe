// Every Jira read mapped from whatever the server answers.
#include "FuzzSupport.h"
#include "TestSupport.h"
#include "connectors/NativeJiraService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::serveEverywhere(data, size);
    NativeJiraService& jira = NativeJiraService::shared();
    const QString issue = QStringLiteral("TBHS-340");
    auto ping = jira.pingDetailed();
    auto spaces = jira.getSpacesDetailed();
    auto assigned = jira.getAssignedIssuesDetailed(QStringLiteral("TBHS"), QStringLiteral("all"));
    auto transitions = jira.getTransitionsDetailed(issue);
    auto targets = jira.getTransitionTargetsDetailed(issue);
    auto status = jira.getIssueStatusDetailed(issue);
    auto moved = jira.executeTransitionDetailed(issue, QStringLiteral("31"));
    auto comment = jira.addCommentDetailed(issue, QStringLiteral("Deployed"));
    const bool finished = awaitTask(std::move(ping)) && awaitTask(std::move(spaces)) &&
                          awaitTask(std::move(assigned)) && awaitTask(std::move(transitions)) &&
                          awaitTask(std::move(targets)) && awaitTask(std::move(status)) &&
                          awaitTask(std::move(moved)) && awaitTask(std::move(comment));
    if (!finished)
        FuzzSupport::fail("a Jira read did not finish");
    return 0;
}
