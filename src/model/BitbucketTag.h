/*
 * Declares the tag value type, keyed by name, whose message may be absent; equality and qHash
 * cover every field.
 */
#pragma once

#include <QList>
#include <QString>

#include <optional>

// A tag of a Bitbucket repository.
struct BitbucketTag
{
    QString name;
    QString hash;
    QString date;
    std::optional<QString> message;

    const QString& id() const { return name; }

    bool operator==(const BitbucketTag&) const = default;
};

size_t qHash(const BitbucketTag& value, size_t seed = 0);
