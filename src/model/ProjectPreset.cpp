/*
 * Builds, serialises and hashes saved deployment presets. The short constructor delegates to the
 * full one with a fresh id from newId(). toJson writes six required texts, plus healthCheckUrl
 * only when it is set. fromJson reads them back strictly through JsonFields, so a round trip gives
 * an equal preset.
 */
#include "model/ProjectPreset.h"

#include "model/HashSupport.h"
#include "model/JsonFields.h"

#include <QUuid>

ProjectPreset::ProjectPreset(QString name_, QString repo_, QString jobPath_, QString defaultRef_, QString defaultJira_,
                             std::optional<QString> healthCheckUrl_)
    : ProjectPreset(newId(), std::move(name_), std::move(repo_), std::move(jobPath_), std::move(defaultRef_),
                    std::move(defaultJira_), std::move(healthCheckUrl_))
{}

ProjectPreset::ProjectPreset(QString id_, QString name_, QString repo_, QString jobPath_, QString defaultRef_,
                             QString defaultJira_, std::optional<QString> healthCheckUrl_)
    : id(std::move(id_))
    , name(std::move(name_))
    , repo(std::move(repo_))
    , jobPath(std::move(jobPath_))
    , defaultRef(std::move(defaultRef_))
    , defaultJira(std::move(defaultJira_))
    , healthCheckUrl(std::move(healthCheckUrl_))
{}

QString ProjectPreset::newId()
{
    // A random UUID in 8-4-4-4-12 hex form without braces, with letters upper-cased.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject ProjectPreset::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("repo"), repo},
                       {QStringLiteral("jobPath"), jobPath},
                       {QStringLiteral("defaultRef"), defaultRef},
                       {QStringLiteral("defaultJira"), defaultJira}};
    // An unset healthCheckUrl omits the key; fromJson reads a missing key and a null one alike as
    // nullopt.
    JsonFields::putOptional(object, QStringLiteral("healthCheckUrl"), healthCheckUrl);
    return object;
}

std::optional<ProjectPreset> ProjectPreset::fromJson(const QJsonObject& object)
{
    JsonFields fields(object);
    ProjectPreset preset;
    // Every field is read before ok() is checked, so one bad key lets the other reads run but
    // still rejects the whole preset.
    preset.id = fields.requiredString(QStringLiteral("id"));
    preset.name = fields.requiredString(QStringLiteral("name"));
    preset.repo = fields.requiredString(QStringLiteral("repo"));
    preset.jobPath = fields.requiredString(QStringLiteral("jobPath"));
    preset.defaultRef = fields.requiredString(QStringLiteral("defaultRef"));
    preset.defaultJira = fields.requiredString(QStringLiteral("defaultJira"));
    // A healthCheckUrl that is present but not a string rejects the preset, while a missing one is
    // simply nullopt.
    preset.healthCheckUrl = fields.optionalString(QStringLiteral("healthCheckUrl"));
    if (!fields.ok())
        return std::nullopt;
    return preset;
}

size_t qHash(const ProjectPreset& p, size_t seed)
{
    seed = qHashMulti(seed, p.id, p.name, p.repo, p.jobPath, p.defaultRef, p.defaultJira);
    // Every field that equality compares goes into the hash.
    return qHashOptional(p.healthCheckUrl, seed);
}
