#pragma once

#include "store/StorageContainer.h"
#include "store/StoreFiles.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The ledger file's own operations, made to run on a worker thread: they take values (paths,
// what the caller last read, the record to add) and give values back, never touching the
// caller's live state.
class LedgerFile
{
public:
    // One read of the file: its container (empty when the file is missing or undecodable) and
    // the version of the file it came from.
    struct Snapshot
    {
        StorageContainer container;
        // The container's records encoded, made once when the file is read and kept in step.
        StorageContainer::Encoded encoded;
        StoreFiles::FileSignature signature;
        // The file exists but does not decode: it must be moved aside before a write.
        bool undecodable = false;
    };

    struct AppendInput
    {
        QString directory;
        QString path;
        // What the caller read last; nothing when it has not read the file yet.
        std::optional<Snapshot> known;
        // The caller's clock, for the record's stamp and the name of a file moved aside.
        QDateTime now;
    };

    template <typename Record> struct AppendOutcome
    {
        // Present only when the record is in the file.
        std::optional<Record> record;
        QString error;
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

    // Reads the file unless it is still the version `known` (then nothing).
    static std::optional<Snapshot> readIfChanged(const QString& path,
                                                 const std::optional<StoreFiles::FileSignature>& known);

    // Adds `record` at the front of its list under the lock file: the file is read again first
    // when it changed since `input.known`, the record gets the next identifier and the stamp,
    // the list is capped and the whole file is replaced atomically (0600).
    template <typename Record> static AppendOutcome<Record> append(const AppendInput& input, Record record);
};
