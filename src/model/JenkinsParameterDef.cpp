/*
 * Hashes the four texts, then the choices as present or absent plus their value.
 */
#include "model/JenkinsParameterDef.h"

#include "model/HashSupport.h"

size_t qHash(const JenkinsParameterDef& v, size_t seed)
{
    return qHashOptional(v.choices, qHashMulti(seed, v.name, v.type, v.description, v.defaultValue));
}
