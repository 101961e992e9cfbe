#pragma once

#include <QString>

#include <optional>

// The hand-off record with which other screens pre-fill the workflow form.
struct WorkflowTarget
{
    std::optional<QString> issueKey;
    std::optional<QString> repoSlug;
    std::optional<QString> gitRef;
    std::optional<QString> jobPath;
    std::optional<QString> projectName;

    bool operator==(const WorkflowTarget&) const = default;
};

size_t qHash(const WorkflowTarget& target, size_t seed = 0);
