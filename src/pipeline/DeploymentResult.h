#pragma once

#include <QString>

#include <optional>

// How a finished run ended, for callers that act on it (the command line's exit code and its
// JSON summary). The record and the console say the same in words.
struct DeploymentResult
{
    // Where the run ended. Every FAILED run has one of the failure endings.
    enum class Ending {
        Succeeded,
        RefNotFound, // Bitbucket has no such branch, tag or commit: nothing was marked, moved or triggered
        NotQueued,   // Jenkins refused the trigger or answered without a queue item
        QueueEnded,  // the queue item was cancelled, or the build did not start in time
        BuildFailed, // the build ended other than SUCCESS, or did not finish in time
        Unhealthy,   // the service stayed unhealthy (or its health address is no address)
        Stopped,     // stopped by the operator; the record says ABORTED
        Unknown,     // the trigger timed out and no queued build could be found
    };

    Ending ending = Ending::Succeeded;
    QString status; // "SUCCESS", "FAILED" or "ABORTED"
    QString reason; // empty on success
    std::optional<qint64> buildNumber;
    std::optional<qint64> recordId; // none when the record could not be saved
    QString recordError;            // why not; empty when saved
    qint64 durationSeconds = 0;

    bool recordSaved() const { return recordId.has_value(); }
};
