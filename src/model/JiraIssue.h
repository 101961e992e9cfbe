#pragma once

#include <QList>
#include <QString>

#include <optional>

// One Jira issue as the Jira connector reads it.
struct JiraIssue
{
    QString id;
    QString key;
    QString summary;
    QString status;
    QString priority; // empty: the issue has no priority (Jira sent none)
    QString reporter;
    QString assignee;
    QString description;
    QString issueType = QStringLiteral("Task");

    bool operator==(const JiraIssue&) const = default;
};

size_t qHash(const JiraIssue& value, size_t seed = 0);
