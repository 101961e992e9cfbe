#pragma once

#include "model/DeploymentRecord.h"
#include "model/TeamDeployment.h"

#include <QDateTime>
#include <QString>

#include <optional>

// How the team's deployments read from Jenkins (TeamDeployment) are put into words, and how
// they compare with this machine's ledger. Build numbers are written "build #43", ledger
// records "deployment #9"; ages as EnvironmentMatrix::ageText writes them.
namespace TeamDeploymentText {

// "v1.0.4 (85fd35c), deployed 2 h ago by Marek Novak, build #41": the parts the run has.
QString runText(const TeamDeployment::Run& run, const QDateTime& now);
// "build #41 FAILURE, 26 h ago by Lena Kovacs" (RUNNING while it runs).
QString attemptText(const TeamDeployment::Run& run, const QDateTime& now);

// The line a run starts with, for its target environment `environment` (any case) of the job
// `jobPath`: what runs there now per Jenkins, or why that is not known. `job` is the job as
// read; nothing when the read failed, and then `failure` says why.
QString preflightLine(const QString& environment, const QString& jobPath, const std::optional<TeamDeployment::Job>& job,
                      const QString& failure, const QDateTime& now);

// Whether what Jenkins says runs in an environment is what this machine last deployed there.
enum class Agreement {
    Agree,     // the same Jenkins job and build, or the same commit
    Disagree,  // both deployed, something else runs there
    TeamOnly,  // Jenkins shows a deployment, the ledger has none here
    LocalOnly, // the ledger has one, Jenkins shows none among the job's recent builds
    Neither,   // nobody deployed there
};

// Refs are never compared (a rollback sends a commit hash as GIT_REF): only job and build
// number, or the commits (a short commit matches the full one it begins).
Agreement compare(const QString& jobPath, const std::optional<TeamDeployment::Run>& team,
                  const std::optional<DeploymentRecord>& local);

// The comparison in words, for `environment` (upper-cased as shown):
// Agree      "UAT runs your deployment #9: v1.0.4 (85fd35c), build #41"
// Disagree   "UAT runs v1.0.5 (…), deployed 2 h ago by Marek Novak, build #43; your last: v1.0.4
//             (85fd35c), deployment #9"
// TeamOnly   "UAT runs v1.0.5 (…), …, build #43; not deployed from this machine"
// LocalOnly  "Jenkins shows no successful deployment to UAT in its recent builds; your last: …"
// Neither    empty.
QString agreementText(const QString& environment, const QString& jobPath,
                      const std::optional<TeamDeployment::Run>& team, const std::optional<DeploymentRecord>& local,
                      const QDateTime& now);

} // namespace TeamDeploymentText
