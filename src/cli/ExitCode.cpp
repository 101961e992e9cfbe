/*
 * Turns a finished deployment's result into the process exit code and supplies the code table
 * printed by `velm deploy --help`.
 */
#include "cli/ExitCode.h"

#include "pipeline/DeploymentResult.h"

namespace ExitCode {

int forResult(const DeploymentResult& result)
{
    // Checked before the ending, so a run that succeeded but whose record could not be saved exits
    // 8, not 0.
    if (!result.recordSaved())
        return RecordNotSaved;
    switch (result.ending) {
    case DeploymentResult::Ending::Succeeded: return Success;
    case DeploymentResult::Ending::RefNotFound: return RefNotFound;
    case DeploymentResult::Ending::NotQueued: return NotQueued;
    case DeploymentResult::Ending::QueueEnded: return QueueEnded;
    case DeploymentResult::Ending::BuildFailed: return BuildFailed;
    case DeploymentResult::Ending::Unhealthy: return Unhealthy;
    // The Stopped ending maps to Aborted (7).
    case DeploymentResult::Ending::Stopped: return Aborted;
    case DeploymentResult::Ending::Unknown: return Unknown;
    }
    // Reached only when `ending` matches none of the cases above; such a value exits 1.
    return Failure;
}

QString table()
{
    // The table is written out by hand rather than built from the enum, so any new or changed code
    // must be edited both here and in ExitCode.h.
    return QStringLiteral(
        "Exit codes:\n"
        "   0  the deployment succeeded\n"
        "   1  the demo services or a file could not be used\n"
        "   2  usage error (an unknown preset lists the known ones)\n"
        "   3  Jenkins refused the trigger or did not queue the build\n"
        "   4  the queue item was cancelled or the build did not start in time\n"
        "   5  the build ended other than SUCCESS, or did not finish in time\n"
        "   6  the service stayed unhealthy\n"
        "   7  aborted (Ctrl+C or SIGTERM): the record says ABORTED, the Jenkins build is left alone\n"
        "   8  the run ended but its record could not be saved\n"
        "   9  credentials missing\n"
        "  10  outcome unknown: the trigger timed out and no queued build was found\n"
        "  11  the ref does not exist\n");
}

} // namespace ExitCode
