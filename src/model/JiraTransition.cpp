/*
 * Hashes the same three fields that the defaulted equality compares.
 */
#include "model/JiraTransition.h"

#include "model/HashSupport.h"

size_t qHash(const JiraTransition& v, size_t seed)
{
    return qHashMulti(seed, v.id, v.name, v.toStatus);
}
