/*
 * Lists named request paths as regular expressions in two groups: the calls a deployment makes in
 * order, ending with a health check, and the per-service prefixes a screen load touches.
 */
#include "SandboxRoutes.h"

// The labels name each step, and each pattern is matched against a request path: "$" anchors the
// step's endpoint, "^" anchors a prefix.
QList<SandboxRoute> SandboxRoute::deploymentSteps()
{
    return {
        {QStringLiteral("mark commit"), QStringLiteral("/commit/85fd35c/statuses/build$")},
        {QStringLiteral("move issue"), QStringLiteral("/issue/TBHS-341/transitions$")},
        {QStringLiteral("trigger"), QStringLiteral("/job/tavrobank-api-hr-app/buildWithParameters$")},
        {QStringLiteral("queue"), QStringLiteral("^/jenkins/queue/item/")},
        {QStringLiteral("build"), QStringLiteral("/job/tavrobank-api-hr-app/[0-9]+/api/json$")},
        {QStringLiteral("health"), QStringLiteral("^/health")},
    };
}

// One prefix per service, matching the prefixes the server strips before routing.
QList<SandboxRoute> SandboxRoute::screenLoads()
{
    return {
        {QStringLiteral("bitbucket"), QStringLiteral("^/bitbucket/")},
        {QStringLiteral("jira"), QStringLiteral("^/jira/")},
        {QStringLiteral("jenkins"), QStringLiteral("^/jenkins/")},
    };
}
