/*
 * Hashes a commit over all five fields that its defaulted operator== compares.
 */
#include "model/BitbucketCommit.h"

#include "model/HashSupport.h"

size_t qHash(const BitbucketCommit& v, size_t seed)
{
    return qHashMulti(seed, v.hash, v.shortHash, v.message, v.author, v.date);
}
