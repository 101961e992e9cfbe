#pragma once

#include <QList>
#include <QString>

#include <optional>

// Repositories grouped by their Bitbucket project; only the count changes.
struct BitbucketProjectGroup
{
    QString key;
    QString name;
    qint64 repoCount = 0;

    const QString& id() const { return key; }

    bool operator==(const BitbucketProjectGroup&) const = default;
};

size_t qHash(const BitbucketProjectGroup& value, size_t seed = 0);
