/*
 * Hashes id, key and name, then projectTypeKey as present or absent plus its value.
 */
#include "model/JiraSpace.h"

#include "model/HashSupport.h"

size_t qHash(const JiraSpace& v, size_t seed)
{
    return qHashOptional(v.projectTypeKey, qHashMulti(seed, v.id, v.key, v.name));
}
