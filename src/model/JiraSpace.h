#pragma once

#include <QList>
#include <QString>

#include <optional>

// A Jira project (space) as the Jira connector lists it.
struct JiraSpace
{
    QString id;
    QString key;
    QString name;
    std::optional<QString> projectTypeKey;

    bool operator==(const JiraSpace&) const = default;
};

size_t qHash(const JiraSpace& value, size_t seed = 0);
