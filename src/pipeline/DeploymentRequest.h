#pragma once

#include <QString>

// The target of one deployment run, taken from the workflow form when the run starts. Edits
// and hand-offs made while the run goes on affect the next run, never this one.
struct DeploymentRequest
{
    QString environment; // "dev" or "uat", as held by the form
    QString projectName;
    QString repositorySlug;
    QString jenkinsJobPath;
    QString gitRef;
    QString commitHash;
    QString jiraIssueKey;
    bool enableHealthProbe = true;
    QString healthCheckUrl;
    QString operatorName;

    bool operator==(const DeploymentRequest&) const = default;
};
