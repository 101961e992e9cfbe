/*
 * Hashes a repository over all six fields its defaulted equality compares.
 */
#include "model/BitbucketRepo.h"

#include "model/HashSupport.h"

size_t qHash(const BitbucketRepo& v, size_t seed)
{
    return qHashMulti(seed, v.slug, v.name, v.projectKey, v.projectName, v.defaultBranch, v.updatedOn);
}
