/*
 * Builds the workflow form's pre-fill for redeploying a past ledger record, and hashes targets
 * field by field for Qt hash containers. forRollback takes the ref, commit and origin from the
 * record's RollbackOrigin and copies the remaining fields from the record.
 */
#include "model/WorkflowTarget.h"

#include "model/DeploymentRecord.h"
#include "model/HashSupport.h"

WorkflowTarget WorkflowTarget::forRollback(const DeploymentRecord& record)
{
    const RollbackOrigin origin = RollbackOrigin::of(record);
    WorkflowTarget target;
    // An empty issue key stays absent rather than becoming an empty value.
    if (record.jiraIssueKey && !record.jiraIssueKey->isEmpty())
        target.issueKey = record.jiraIssueKey;
    target.repoSlug = record.repositorySlug;
    // The ref keeps its name ("v1.0.4"); the commit it built is what is deployed again.
    target.gitRef = origin.gitRef.trimmed().isEmpty() ? origin.deployedRef() : origin.gitRef;
    target.commitHash = origin.commit;
    target.jobPath = record.jenkinsJobPath;
    target.projectName = record.projectName;
    target.environment = record.environment;
    target.rollback = origin;
    return target;
}

// Every field the defaulted equality compares feeds the seed in turn, so equal targets hash alike.
size_t qHash(const WorkflowTarget& t, size_t seed)
{
    seed = qHashOptional(t.issueKey, seed);
    seed = qHashOptional(t.repoSlug, seed);
    seed = qHashOptional(t.gitRef, seed);
    seed = qHashOptional(t.jobPath, seed);
    seed = qHashOptional(t.projectName, seed);
    seed = qHashOptional(t.commitHash, seed);
    seed = qHashOptional(t.environment, seed);
    return qHashOptional(t.rollback, seed);
}
