#pragma once

#include "model/JenkinsParameterDef.h"

#include <QList>
#include <QString>

// A Jenkins job or folder with its parameters and recent build numbers (newest first).
struct JenkinsJobDetail
{
    QString name;
    QString path;
    bool isFolder = false;
    bool buildable = false;
    QList<JenkinsParameterDef> parameters;
    QList<qint64> recentBuilds;

    bool operator==(const JenkinsJobDetail&) const = default;
};

size_t qHash(const JenkinsJobDetail& value, size_t seed = 0);
