#pragma once

#include <QList>
#include <QString>

#include <optional>

// A Bitbucket repository of the workspace.
struct BitbucketRepo
{
    QString slug;
    QString name;
    QString projectKey;
    QString projectName;
    QString defaultBranch; // the main branch; empty when the repository has none
    QString updatedOn;

    const QString& id() const { return slug; }

    bool operator==(const BitbucketRepo&) const = default;
};

size_t qHash(const BitbucketRepo& value, size_t seed = 0);
