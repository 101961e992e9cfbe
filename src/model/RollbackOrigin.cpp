/*
 * Captures from a deployment record what a rollback needs, and words it for the banner and logs.
 * of() copies the identity and ref, and pins a commit only when a value passes
 * CommitHash::isCommitHash. deployedRef() and description() then behave differently depending on
 * whether that pin exists.
 */
#include "model/RollbackOrigin.h"

#include "model/CommitHash.h"
#include "model/DeploymentRecord.h"
#include "model/HashSupport.h"

RollbackOrigin RollbackOrigin::of(const DeploymentRecord& record)
{
    RollbackOrigin origin;
    origin.deploymentId = record.id;
    origin.projectName = record.projectName;
    origin.environment = record.environment;
    origin.gitRef = record.gitRef;
    // The record's own commitHash wins. The ref is used only when it is itself a commit; otherwise
    // commit stays nullopt.
    if (record.commitHash && CommitHash::isCommitHash(*record.commitHash))
        origin.commit = record.commitHash;
    else if (CommitHash::isCommitHash(record.gitRef))
        origin.commit = record.gitRef; // the ref typed was a commit already
    return origin;
}

QString RollbackOrigin::deployedRef() const
{
    return commit ? *commit : gitRef;
}

QString RollbackOrigin::description() const
{
    QString ref;
    if (!commit)
        ref = gitRef;
    else if (!gitRef.isEmpty() && !commit->startsWith(gitRef, Qt::CaseInsensitive))
        ref = gitRef + QStringLiteral(" at commit ") + commit->left(7);
    else
        ref = QStringLiteral("commit ") + commit->left(7);
    // The environment is upper-cased only here, so "uat" reads "UAT" while the field keeps the
    // record's spelling.
    QString text = QStringLiteral("Rolling back ") + projectName + QStringLiteral(" on ") + environment.toUpper() +
                   QStringLiteral(" to ") + ref + QStringLiteral(" (deployment #") + QString::number(deploymentId) +
                   QLatin1Char(')');
    if (!commit)
        text += QStringLiteral(" — the record names no commit, so ") + gitRef +
                QStringLiteral(" is deployed as it stands now, which may differ from what ran then");
    return text;
}

size_t qHash(const RollbackOrigin& o, size_t seed)
{
    seed = qHashMulti(seed, o.deploymentId, o.projectName, o.environment, o.gitRef);
    return qHashOptional(o.commit, seed);
}
