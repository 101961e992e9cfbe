/*
 * Declares the branch value type, keyed by name, compared field by field and hashable for Qt
 * containers.
 */
#pragma once

#include <QList>
#include <QString>

#include <optional>

// A branch of a Bitbucket repository.
struct BitbucketBranch
{
    QString name;
    QString hash;

    const QString& id() const { return name; }

    bool operator==(const BitbucketBranch&) const = default;
};

size_t qHash(const BitbucketBranch& value, size_t seed = 0);
