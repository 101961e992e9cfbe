#pragma once

#include <QString>

struct DeploymentResult;

// What `velm deploy` (and the other commands) exit with. Scripts act on these numbers: they are
// listed in `velm deploy --help` and the README, and never change meaning.
namespace ExitCode {

enum : int {
    Success = 0,
    Failure = 1, // anything else: a file or the demo services could not be used
    Usage = 2,
    NotQueued = 3,
    QueueEnded = 4,
    BuildFailed = 5,
    Unhealthy = 6,
    Aborted = 7,
    RecordNotSaved = 8,
    MissingCredentials = 9,
    Unknown = 10,
    RefNotFound = 11,
};

// The code for a finished run. A record that could not be saved wins over the run's outcome:
// the run ended, but the ledger does not know it.
int forResult(const DeploymentResult& result);

// The table printed by `velm deploy --help`.
QString table();

} // namespace ExitCode
