#pragma once

#include <QList>
#include <QString>

#include <optional>

// A workflow transition offered for a Jira issue.
struct JiraTransition
{
    QString id;
    QString name;
    QString toStatus;

    bool operator==(const JiraTransition&) const = default;
};

size_t qHash(const JiraTransition& value, size_t seed = 0);
