/*
 * Hashes a branch over its name and commit hash, the fields equality compares.
 */
#include "model/BitbucketBranch.h"

#include "model/HashSupport.h"

size_t qHash(const BitbucketBranch& v, size_t seed)
{
    return qHashMulti(seed, v.name, v.hash);
}
