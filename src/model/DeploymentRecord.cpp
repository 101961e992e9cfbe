/*
 * Converts a deployment record to and from a snake-case JSON object; required fields are always
 * written, optional ones through JsonFields::putOptional, and reading fails as a whole when
 * JsonFields reports any required read as failed.
 */
#include "model/DeploymentRecord.h"

#include "model/JsonFields.h"

QJsonObject DeploymentRecord::toJson() const
{
    // Key names here must match the ones fromJson reads, or a written record could not be read
    // back.
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("environment"), environment},
                       {QStringLiteral("project_name"), projectName},
                       {QStringLiteral("repository_slug"), repositorySlug},
                       {QStringLiteral("git_ref"), gitRef},
                       {QStringLiteral("jenkins_job_path"), jenkinsJobPath},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("triggered_by"), triggeredBy},
                       {QStringLiteral("duration_seconds"), durationSeconds},
                       {QStringLiteral("created_at"), createdAt}};
    // Optional fields are handed over as optionals rather than listed above, so an absent commit,
    // issue key, build number or logs is left to putOptional.
    JsonFields::putOptional(object, QStringLiteral("commit_hash"), commitHash);
    JsonFields::putOptional(object, QStringLiteral("jira_issue_key"), jiraIssueKey);
    JsonFields::putOptional(object, QStringLiteral("jenkins_build_number"), jenkinsBuildNumber);
    JsonFields::putOptional(object, QStringLiteral("logs"), logs);
    return object;
}

std::optional<DeploymentRecord> DeploymentRecord::fromJson(const QJsonObject& object)
{
    JsonFields fields(object);
    DeploymentRecord r;
    // Reads run in field order without stopping; JsonFields collects failures and ok() is checked
    // once below.
    r.id = fields.requiredInteger(QStringLiteral("id"));
    r.environment = fields.requiredString(QStringLiteral("environment"));
    r.projectName = fields.requiredString(QStringLiteral("project_name"));
    r.repositorySlug = fields.requiredString(QStringLiteral("repository_slug"));
    r.gitRef = fields.requiredString(QStringLiteral("git_ref"));
    r.commitHash = fields.optionalString(QStringLiteral("commit_hash"));
    r.jiraIssueKey = fields.optionalString(QStringLiteral("jira_issue_key"));
    r.jenkinsJobPath = fields.requiredString(QStringLiteral("jenkins_job_path"));
    r.jenkinsBuildNumber = fields.optionalInteger(QStringLiteral("jenkins_build_number"));
    r.status = fields.requiredString(QStringLiteral("status"));
    r.logs = fields.optionalString(QStringLiteral("logs"));
    r.triggeredBy = fields.requiredString(QStringLiteral("triggered_by"));
    r.durationSeconds = fields.requiredInteger(QStringLiteral("duration_seconds"));
    r.createdAt = fields.requiredString(QStringLiteral("created_at"));
    // Any failed required read discards the partly filled record, so callers get nullopt rather
    // than defaults such as id 0.
    if (!fields.ok())
        return std::nullopt;
    return r;
}
