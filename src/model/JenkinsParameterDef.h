/*
 * A parameter is identified by its name, which id() returns; equality and qHash both cover every
 * field, choices included.
 */
#pragma once

#include <QList>
#include <QString>

#include <optional>

// One build parameter of a parameterised Jenkins job.
struct JenkinsParameterDef
{
    QString name;
    QString type;
    QString description;
    QString defaultValue;
    std::optional<QList<QString>> choices;

    const QString& id() const { return name; }

    bool operator==(const JenkinsParameterDef&) const = default;
};

size_t qHash(const JenkinsParameterDef& value, size_t seed = 0);
