/*
 * Hashes all nine fields that the defaulted equality compares, so equal issues hash alike.
 */
#include "model/JiraIssue.h"

#include "model/HashSupport.h"

size_t qHash(const JiraIssue& v, size_t seed)
{
    return qHashMulti(seed, v.id, v.key, v.summary, v.status, v.priority, v.reporter, v.assignee, v.description,
                      v.issueType);
}
