/*
 * Declares the commit value type, identified by its full hash, with memberwise equality and a
 * matching qHash for Qt hash containers.
 */
#pragma once

#include <QList>
#include <QString>

#include <optional>

// A commit of a Bitbucket repository.
struct BitbucketCommit
{
    QString hash;
    QString shortHash;
    QString message;
    QString author;
    QString date;

    const QString& id() const { return hash; }

    bool operator==(const BitbucketCommit&) const = default;
};

size_t qHash(const BitbucketCommit& value, size_t seed = 0);
