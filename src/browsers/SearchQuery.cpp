/*
 * Reports blank unless some character in the query is neither a space nor a tab.
 */
#include "browsers/SearchQuery.h"

namespace SearchQuery {

bool isBlank(const QString& query)
{
    for (const QChar c : query) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

} // namespace SearchQuery
