#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A recently deployed target, derived from the ledger; a one-click refill of the workflow form.
struct RecentTarget
{
    QString projectName;
    QString repoSlug;
    QString gitRef;
    QString commitHash;
    QString jiraKey;
    QString jobPath;
    QString timestamp;

    QString id() const { return projectName + QLatin1Char('-') + gitRef; }

    QJsonObject toJson() const;
    static std::optional<RecentTarget> fromJson(const QJsonObject& object);

    bool operator==(const RecentTarget&) const = default;
};

size_t qHash(const RecentTarget& target, size_t seed = 0);
