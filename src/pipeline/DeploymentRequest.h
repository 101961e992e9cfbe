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
    // Set when the target came from a history rollback: the words of the form's banner, which
    // the run's console and record repeat.
    QString rollbackNote;
    // Jenkins builds `commitHash` itself rather than what `gitRef` names now (a rollback): the
    // ref keeps its name in the console and the record.
    bool deployCommit = false;

    bool operator==(const DeploymentRequest&) const = default;
};
