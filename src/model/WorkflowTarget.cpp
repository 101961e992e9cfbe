#include "model/WorkflowTarget.h"

#include "model/HashSupport.h"

size_t qHash(const WorkflowTarget& t, size_t seed)
{
    seed = qHashOptional(t.issueKey, seed);
    seed = qHashOptional(t.repoSlug, seed);
    seed = qHashOptional(t.gitRef, seed);
    seed = qHashOptional(t.jobPath, seed);
    return qHashOptional(t.projectName, seed);
}
