#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A saved deployment target (configuration file and the preset sharing text).
struct ProjectPreset
{
    QString id;
    QString name;
    QString repo;
    QString jobPath;
    QString defaultRef;
    QString defaultJira;
    std::optional<QString> healthCheckUrl;

    ProjectPreset() = default;
    // Without an id a fresh upper-case UUID text is generated.
    ProjectPreset(QString name, QString repo, QString jobPath, QString defaultRef, QString defaultJira,
                  std::optional<QString> healthCheckUrl = std::nullopt);
    ProjectPreset(QString id, QString name, QString repo, QString jobPath, QString defaultRef, QString defaultJira,
                  std::optional<QString> healthCheckUrl);

    static QString newId();

    QJsonObject toJson() const;
    static std::optional<ProjectPreset> fromJson(const QJsonObject& object);

    bool operator==(const ProjectPreset&) const = default;
};

size_t qHash(const ProjectPreset& preset, size_t seed = 0);
