#pragma once

#include <QString>

#include <optional>

struct DeploymentRecord;

// The past deployment a rollback hands back to the workflow form: which run it was, where it
// ran and what it deployed. The form shows it in a banner until the target is edited or
// deployed, and the run it starts carries the same words in its logs.
struct RollbackOrigin
{
    qint64 deploymentId = 0;
    QString projectName;
    QString environment; // as the record holds it ("uat")
    QString gitRef;      // the branch, tag or commit the record names
    // The full commit the run deployed, when the record names one; without it only the ref is
    // known, whose head may have moved since.
    std::optional<QString> commit = std::nullopt;

    static RollbackOrigin of(const DeploymentRecord& record);

    // The ref handed to the form: the commit when known (what ran then, not today's head of the
    // branch), the record's ref otherwise.
    QString deployedRef() const;
    bool isPinnedToCommit() const { return commit.has_value(); }
    // "Rolling back <project> on <ENV> to <ref> (deployment #<id>)", followed by a warning when
    // the record names no commit.
    QString description() const;

    bool operator==(const RollbackOrigin&) const = default;
};

size_t qHash(const RollbackOrigin& origin, size_t seed = 0);
