#pragma once

#include <QList>
#include <QString>

#include <optional>

// A Jenkins folder or job as listed by the Jenkins connector.
struct JenkinsItem
{
    QString name;
    QString path;
    bool isFolder = false;
    QString status;
    QString weather;
    std::optional<QString> lastSuccess;
    std::optional<QString> lastFailure;
    std::optional<QString> duration;
    std::optional<QString> url;

    const QString& id() const { return path; }

    bool operator==(const JenkinsItem&) const = default;
};

size_t qHash(const JenkinsItem& value, size_t seed = 0);
