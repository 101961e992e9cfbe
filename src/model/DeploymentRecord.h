#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One deployment in the ledger. Keys of its JSON form are snake case.
struct DeploymentRecord
{
    qint64 id = 0;
    QString environment;
    QString projectName;
    QString repositorySlug;
    QString gitRef;
    std::optional<QString> commitHash;
    std::optional<QString> jiraIssueKey;
    QString jenkinsJobPath;
    std::optional<qint64> jenkinsBuildNumber;
    QString status;
    std::optional<QString> logs;
    QString triggeredBy;
    qint64 durationSeconds = 0;
    QString createdAt;

    QJsonObject toJson() const;
    static std::optional<DeploymentRecord> fromJson(const QJsonObject& object);
};
