#pragma once

#include "model/RollbackOrigin.h"

#include <QString>

#include <optional>

struct DeploymentRecord;

// The hand-off record with which other screens pre-fill the workflow form.
struct WorkflowTarget
{
    std::optional<QString> issueKey;
    std::optional<QString> repoSlug;
    std::optional<QString> gitRef;
    std::optional<QString> jobPath;
    std::optional<QString> projectName;
    // The commit the ref named when it was deployed (a rollback): the form pins it, while the
    // ref keeps its name for people to read. Absent: the ref is resolved when the run starts.
    std::optional<QString> commitHash = std::nullopt;
    // The zone to deploy to ("dev", "uat"); absent: the form keeps its own.
    std::optional<QString> environment = std::nullopt;
    // Set by a rollback: the target is the whole of a past deployment, so the form takes it as a
    // whole (fields absent here are cleared, not kept) and says where it came from.
    std::optional<RollbackOrigin> rollback = std::nullopt;

    // The target that redeploys a past deployment: its commit as the ref, its environment, and
    // nothing the record does not name.
    static WorkflowTarget forRollback(const DeploymentRecord& record);

    bool operator==(const WorkflowTarget&) const = default;
};

size_t qHash(const WorkflowTarget& target, size_t seed = 0);
