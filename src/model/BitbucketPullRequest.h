#pragma once

#include <QList>
#include <QString>

#include <optional>

// An open pull request of a Bitbucket repository.
struct BitbucketPullRequest
{
    qint64 id = 0;
    QString title;
    QString state;
    QString author;
    QString sourceBranch;
    QString targetBranch;

    bool operator==(const BitbucketPullRequest&) const = default;
};

size_t qHash(const BitbucketPullRequest& value, size_t seed = 0);
