/*
 * Converts a recent target to and from a JSON object with seven string keys, and hashes it.
 * fromJson requires all seven as strings; after all seven are read, any missing or mistyped key
 * yields nullopt.
 */
#include "model/RecentTarget.h"

#include "model/JsonFields.h"

#include <QHashFunctions>

QJsonObject RecentTarget::toJson() const
{
    // Every field is written, even when empty, so fromJson's required reads accept any object this
    // produced.
    return QJsonObject{{QStringLiteral("projectName"), projectName}, {QStringLiteral("repoSlug"), repoSlug},
                       {QStringLiteral("gitRef"), gitRef},           {QStringLiteral("commitHash"), commitHash},
                       {QStringLiteral("jiraKey"), jiraKey},         {QStringLiteral("jobPath"), jobPath},
                       {QStringLiteral("timestamp"), timestamp}};
}

std::optional<RecentTarget> RecentTarget::fromJson(const QJsonObject& object)
{
    JsonFields fields(object);
    RecentTarget target;
    target.projectName = fields.requiredString(QStringLiteral("projectName"));
    target.repoSlug = fields.requiredString(QStringLiteral("repoSlug"));
    target.gitRef = fields.requiredString(QStringLiteral("gitRef"));
    target.commitHash = fields.requiredString(QStringLiteral("commitHash"));
    target.jiraKey = fields.requiredString(QStringLiteral("jiraKey"));
    target.jobPath = fields.requiredString(QStringLiteral("jobPath"));
    target.timestamp = fields.requiredString(QStringLiteral("timestamp"));
    if (!fields.ok())
        return std::nullopt;
    return target;
}

size_t qHash(const RecentTarget& t, size_t seed)
{
    // All seven fields are hashed, matching the defaulted equality.
    return qHashMulti(seed, t.projectName, t.repoSlug, t.gitRef, t.commitHash, t.jiraKey, t.jobPath, t.timestamp);
}
