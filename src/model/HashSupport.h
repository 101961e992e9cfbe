#pragma once

#include <QHashFunctions>

#include <optional>

// An optional value hashes as "present or not" and, when present, its value.
template <typename T> size_t qHashOptional(const std::optional<T>& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}
