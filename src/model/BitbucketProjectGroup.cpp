/*
 * Hashes a project group over key, name and repository count, as equality does.
 */
#include "model/BitbucketProjectGroup.h"

#include "model/HashSupport.h"

size_t qHash(const BitbucketProjectGroup& v, size_t seed)
{
    return qHashMulti(seed, v.key, v.name, v.repoCount);
}
