#pragma once

#include "store/StorageContainer.h"
#include "store/StoreFiles.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The ledger file's own operations, made to run on a worker thread: they take values (paths,
// what the caller last read, the record to add) and give values back, never touching the
// caller's live state.
class LedgerFile
{
public:
    // One read of the file: its container (no records when the file is missing or undecodable;
    // records that do not decode are kept in it, unlisted) and the version of the file it came from.
    struct Snapshot
    {
        StorageContainer container;
        // The container's records encoded, made once when the file is read and kept in step.
        StorageContainer::Encoded encoded;
        StoreFiles::FileSignature signature;
        // The file exists but the document does not decode (or cannot be read): it must be moved
        // aside before a write. `unreadableReason` says why.
        bool undecodable = false;
        QString unreadableReason;
    };

    // What the worker read or wrote last, touched only by the jobs (which run one at a time).
    // A job queued behind a write starts from what that write left, instead of reading and
    // parsing the whole file again because the caller had not yet seen the write.
    struct LastSeen
    {
        std::optional<Snapshot> snapshot;
    };

    struct AppendInput
    {
        QString directory;
        QString path;
        // Shared by the jobs on one file; may be null (then the file is read).
        std::shared_ptr<LastSeen> lastSeen;
        // The caller's clock, for the record's stamp and the name of a file moved aside.
        QDateTime now;
    };

    // Makes, from the record as saved (with its identifier and stamp), the audit event that goes
    // into the same write.
    template <typename Record> using FollowUp = std::function<AuditLogRecord(const Record&)>;

    template <typename Record> struct AppendOutcome
    {
        // Present only when the record is in the file.
        std::optional<Record> record;
        QString error;
        // The follow-up event, present only when it is in the file with the record; otherwise
        // (the record failed, or the event alone was refused) `followUpError` says why.
        std::optional<AuditLogRecord> followUp;
        QString followUpError;
        // What the file holds now, when the operation learnt it (with or without the record).
        std::optional<Snapshot> snapshot;
        // Where an undecodable file was moved before the write, if it was.
        QString movedAsideTo;
    };

    // Each list keeps the newest records only.
    static constexpr int maximumRecords = 500;
    // A record operation takes milliseconds; a lock older than this belongs to a hung instance.
    static constexpr int staleLockMs = 10000;
    // How long a write waits for another instance's write before it refuses.
    static constexpr int lockWaitMs = 3000;

    static QString lockFile(const QString& directory);

    // The file as it is, unless it is still the version `known` (then nothing). It is parsed
    // only when `lastSeen` does not hold that version already.
    static std::optional<Snapshot> readIfChanged(const QString& path,
                                                 const std::optional<StoreFiles::FileSignature>& known,
                                                 const std::shared_ptr<LastSeen>& lastSeen);

    // Adds `record` at the front of its list under the lock file, starting from the file as it
    // is then (parsed again only when it is not the version `input.lastSeen` holds): the record
    // gets the next identifier and the stamp, the list is capped and the whole file is replaced
    // atomically (0600). With `followUp`, the event it makes from the saved record is added in
    // the same write. Records of the file that do not decode are written back as they were, at
    // their places; the cap counts and drops only records that decode.
    template <typename Record>
    static AppendOutcome<Record> append(const AppendInput& input, Record record, FollowUp<Record> followUp = {});
};
