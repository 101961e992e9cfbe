#pragma once

#include "pipeline/DeploymentRequest.h"

#include <QList>
#include <QString>

// Where a client's requests land in the seeded sandbox, as path patterns a SandboxFault can be
// set on: one per step of a deployment of the seeded target, one per browser screen's loads.
struct SandboxRoute
{
    QString name;
    QString pathPattern;

    // The steps of a deployment of tavro/tavrobank-api-hr-app, commit 85fd35c, issue TBHS-341:
    // "mark commit", "move issue", "trigger", "queue", "build", "health".
    static QList<SandboxRoute> deploymentSteps();
    // That deployment, to "uat", probing `healthUrl`.
    static DeploymentRequest seededDeployment(const QString& healthUrl, const QString& operatorName);
    // Every request of the Bitbucket, Jira and Jenkins screens: "bitbucket", "jira", "jenkins".
    static QList<SandboxRoute> screenLoads();
};
