/*
 * Lists the sandbox request paths that faults can target as name and regular-expression pairs,
 * plus the deployment request whose steps send requests to those paths.
 */
#include "SandboxRoutes.h"

QList<SandboxRoute> SandboxRoute::deploymentSteps()
{
    // A trailing $ anchors a pattern to the end of the path and a leading ^ to its start, so
    // "build" needs a numeric build number before /api/json, while "queue" matches any queue item
    // under /jenkins.
    return {
        {QStringLiteral("mark commit"), QStringLiteral("/commit/85fd35c/statuses/build$")},
        {QStringLiteral("move issue"), QStringLiteral("/issue/TBHS-341/transitions$")},
        {QStringLiteral("trigger"), QStringLiteral("/job/tavrobank-api-hr-app/buildWithParameters$")},
        {QStringLiteral("queue"), QStringLiteral("^/jenkins/queue/item/")},
        {QStringLiteral("build"), QStringLiteral("/job/tavrobank-api-hr-app/[0-9]+/api/json$")},
        {QStringLiteral("health"), QStringLiteral("^/health")},
    };
}

// gitRef and commitHash hold the commit in the "mark commit" pattern and jiraIssueKey the issue in
// "move issue", so this request's steps reach the paths deploymentSteps() lists.
DeploymentRequest SandboxRoute::seededDeployment(const QString& healthUrl, const QString& operatorName)
{
    DeploymentRequest request;
    request.environment = QStringLiteral("uat");
    request.projectName = QStringLiteral("Tavro Bank (HR System API)");
    request.repositorySlug = QStringLiteral("q7lab/tavrobank-api-hr-app");
    request.jenkinsJobPath = QStringLiteral("tavro/tavrobank-api-hr-app");
    request.gitRef = QStringLiteral("85fd35c");
    request.commitHash = QStringLiteral("85fd35c");
    request.jiraIssueKey = QStringLiteral("TBHS-341");
    request.healthCheckUrl = healthUrl;
    request.operatorName = operatorName;
    return request;
}

QList<SandboxRoute> SandboxRoute::screenLoads()
{
    // Each prefix is anchored at the start of the path, so a request matches only the screen whose
    // service prefix begins it.
    return {
        {QStringLiteral("bitbucket"), QStringLiteral("^/bitbucket/")},
        {QStringLiteral("jira"), QStringLiteral("^/jira/")},
        {QStringLiteral("jenkins"), QStringLiteral("^/jenkins/")},
    };
}
