/*
 * Hashes name, hash and date, then folds in the optional message.
 */
#include "model/BitbucketTag.h"

#include "model/HashSupport.h"

size_t qHash(const BitbucketTag& v, size_t seed)
{
    return qHashOptional(v.message, qHashMulti(seed, v.name, v.hash, v.date));
}
