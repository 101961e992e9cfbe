/*
 * Hashes a JenkinsItem over all nine fields its defaulted equality compares, so equal items hash
 * alike.
 */
#include "model/JenkinsItem.h"

#include "model/HashSupport.h"

size_t qHash(const JenkinsItem& v, size_t seed)
{
    seed = qHashMulti(seed, v.name, v.path, v.isFolder, v.status, v.weather);
    seed = qHashOptional(v.lastSuccess, seed);
    seed = qHashOptional(v.lastFailure, seed);
    seed = qHashOptional(v.duration, seed);
    return qHashOptional(v.url, seed);
}
