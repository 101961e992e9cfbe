/*
 * Hashes a pull request over the same six fields equality compares.
 */
#include "model/BitbucketPullRequest.h"

#include "model/HashSupport.h"

size_t qHash(const BitbucketPullRequest& v, size_t seed)
{
    return qHashMulti(seed, v.id, v.title, v.state, v.author, v.sourceBranch, v.targetBranch);
}
