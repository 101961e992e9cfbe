/*
 * Hashes every compared field, folding in each parameter through its own qHash in list order, so
 * order matters.
 */
#include "model/JenkinsJobDetail.h"

#include <QHashFunctions>

size_t qHash(const JenkinsJobDetail& v, size_t seed)
{
    seed = qHashMulti(seed, v.name, v.path, v.isFolder, v.buildable, v.recentBuilds);
    for (const JenkinsParameterDef& parameter : v.parameters)
        seed = qHash(parameter, seed);
    return seed;
}
