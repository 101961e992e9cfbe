#pragma once

#include <QString>

// The browsers' search fields: what counts as no query at all.
namespace SearchQuery {

// Whether `query` holds nothing but spaces and tabs (line breaks count as text), so it filters
// nothing.
bool isBlank(const QString& query);

} // namespace SearchQuery
