#include "store/LedgerFile.h"

#include "platform/Platform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

template <typename Record> struct RecordKind;

template <> struct RecordKind<DeploymentRecord>
{
    static QList<DeploymentRecord>& list(StorageContainer& container) { return container.deployments; }
    static QList<StorageContainer::UndecodedRecord>& undecoded(StorageContainer& container)
    {
        return container.undecodedDeployments;
    }
    static QList<QByteArray>& encoded(StorageContainer::Encoded& encoded) { return encoded.deployments; }
    static qint64& counter(StorageContainer& container) { return container.nextDeploymentId; }
    static QString name() { return QStringLiteral("deployment"); }
};

template <> struct RecordKind<AuditLogRecord>
{
    static QList<AuditLogRecord>& list(StorageContainer& container) { return container.auditLogs; }
    static QList<StorageContainer::UndecodedRecord>& undecoded(StorageContainer& container)
    {
        return container.undecodedAuditLogs;
    }
    static QList<QByteArray>& encoded(StorageContainer::Encoded& encoded) { return encoded.auditLogs; }
    static qint64& counter(StorageContainer& container) { return container.nextAuditId; }
    static QString name() { return QStringLiteral("audit"); }
};

// Why the file at `path`, which exists, gives no bytes to decode.
QString unreadableFileReason(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("it is a symbolic link, which Velm does not follow");
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return QStringLiteral("it could not be read whole");
}

// As StoreFiles::readDecoded, keeping why a file does not decode.
LedgerFile::Snapshot read(const QString& path)
{
    LedgerFile::Snapshot snapshot;
    if (!StoreFiles::exists(path))
        return snapshot;
    snapshot.undecodable = true;
    snapshot.signature = StoreFiles::signatureOf(path);
    const std::optional<QByteArray> bytes = StoreFiles::readAll(path, &snapshot.signature);
    if (!bytes) {
        snapshot.unreadableReason = unreadableFileReason(path);
        return snapshot;
    }
    StorageContainer::Decoded decoded = StorageContainer::decode(*bytes);
    snapshot.container = std::move(decoded.container);
    snapshot.encoded = snapshot.container.encode();
    snapshot.undecodable = !decoded.ok();
    snapshot.unreadableReason = std::move(decoded.error);
    return snapshot;
}

// Waits for another instance's write in short steps (QLockFile's own wait doubles from 100 ms),
// bounded by the deadline. This runs on the ledger's worker thread, never on the main thread.
bool acquire(QLockFile& lock)
{
    const QDeadlineTimer deadline(LedgerFile::lockWaitMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

QString lockFailure(const QLockFile& lock, const QString& directory, const QString& path)
{
    if (lock.error() == QLockFile::LockFailedError)
        return QStringLiteral("Another Velm instance kept ") + path + QStringLiteral(" busy for more than ") +
               QString::number(LedgerFile::lockWaitMs / 1000) + QStringLiteral(" s");
    // The lock file could not be made: the directory takes no new file.
    const QByteArray name = QFile::encodeName(directory);
    if (::access(name.constData(), W_OK) != 0)
        return qt_error_string(errno) + QStringLiteral(" writing ") + directory;
    struct statvfs disk;
    if (::statvfs(name.constData(), &disk) == 0 && (disk.f_bavail == 0 || disk.f_favail == 0))
        return qt_error_string(ENOSPC) + QStringLiteral(" writing ") + directory;
    return QStringLiteral("Could not lock ") + path;
}

// Puts `record` at the front of its list with the next identifier and the stamp, capping the
// list; false (and why in `error`) when no identifier is left.
template <typename Record>
bool prepend(LedgerFile::Snapshot& current, Record& record, const LedgerFile::AppendInput& input, QString* error)
{
    StorageContainer& container = current.container;
    qint64& next = RecordKind<Record>::counter(container);
    // The identifier after the largest one does not exist; never wrap into reused ids.
    if (next == std::numeric_limits<qint64>::max()) {
        *error = QStringLiteral("No identifiers are left for ") + RecordKind<Record>::name() +
                 QStringLiteral(" records in ") + input.path;
        return false;
    }
    record.id = next;
    ++next;
    record.createdAt = Platform::isoTimestamp(input.now);
    QList<Record>& records = RecordKind<Record>::list(container);
    QList<QByteArray>& encoded = RecordKind<Record>::encoded(current.encoded);
    QList<StorageContainer::UndecodedRecord>& undecoded = RecordKind<Record>::undecoded(container);
    records.prepend(record);
    encoded.prepend(StorageContainer::encode(record));
    // Records that do not decode stay where they were among the others (rare: a short loop).
    for (StorageContainer::UndecodedRecord& kept : undecoded)
        ++kept.position;
    if (records.size() > LedgerFile::maximumRecords) {
        records.resize(LedgerFile::maximumRecords);
        encoded.resize(LedgerFile::maximumRecords);
        // Never dropped: one past the records that are left.
        for (StorageContainer::UndecodedRecord& kept : undecoded)
            kept.position = std::min<qsizetype>(kept.position, records.size());
    }
    return true;
}

} // namespace

QString LedgerFile::lockFile(const QString& directory)
{
    return QDir(directory).filePath(QStringLiteral("data.json.lock"));
}

std::optional<LedgerFile::Snapshot> LedgerFile::readIfChanged(const QString& path,
                                                              const std::optional<StoreFiles::FileSignature>& known,
                                                              const std::shared_ptr<LastSeen>& lastSeen)
{
    const StoreFiles::FileSignature onDisk = StoreFiles::signatureOf(path);
    if (known && onDisk == *known)
        return std::nullopt;
    if (lastSeen && lastSeen->snapshot && lastSeen->snapshot->signature == onDisk)
        return lastSeen->snapshot;
    Snapshot snapshot = read(path);
    if (lastSeen)
        lastSeen->snapshot = snapshot;
    return snapshot;
}

template <typename Record>
LedgerFile::AppendOutcome<Record> LedgerFile::append(const AppendInput& input, Record record, FollowUp<Record> followUp)
{
    AppendOutcome<Record> outcome;
    const auto finish = [&outcome, &input] {
        if (input.lastSeen && outcome.snapshot)
            input.lastSeen->snapshot = outcome.snapshot;
        if (!outcome.followUp && outcome.followUpError.isEmpty())
            outcome.followUpError = outcome.error;
        return std::move(outcome);
    };
    if (SaveOutcome directory = StoreFiles::ensureDirectory(input.directory); !directory.ok()) {
        outcome.error = directory.error;
        return finish();
    }
    const QString lockPath = lockFile(input.directory);
    QLockFile lock(lockPath);
    lock.setStaleLockTime(staleLockMs);
    // Held by another instance: refuse rather than overwrite its record.
    if (!acquire(lock)) {
        outcome.error = lockFailure(lock, input.directory, input.path);
        return finish();
    }

    // Another instance may have written since this worker last saw the file: start from what
    // the file holds now, so neither instance overwrites the other's records.
    const StoreFiles::FileSignature onDisk = StoreFiles::signatureOf(input.path);
    const bool unchanged = input.lastSeen && input.lastSeen->snapshot && input.lastSeen->snapshot->signature == onDisk;
    Snapshot current = unchanged ? *input.lastSeen->snapshot : read(input.path);
    outcome.snapshot = current;

    // Never expected out of step; then encode afresh rather than write what may not match.
    if (current.encoded.deployments.size() != current.container.deployments.size() ||
        current.encoded.auditLogs.size() != current.container.auditLogs.size())
        current.encoded = current.container.encode();
    if (!prepend(current, record, input, &outcome.error))
        return finish();
    std::optional<AuditLogRecord> event;
    if (followUp) {
        AuditLogRecord made = followUp(record);
        // The record is written even when its event is refused.
        if (prepend(current, made, input, &outcome.followUpError))
            event = std::move(made);
    }

    if (current.undecodable) {
        if (SaveOutcome moved = StoreFiles::setAside(input.path, input.now, &outcome.movedAsideTo); !moved.ok()) {
            outcome.error = moved.error;
            return finish();
        }
        // From here on there is no file until the write below puts one in place.
        outcome.snapshot = Snapshot{};
    }
    const auto write = [&current](QIODevice& device) {
        return current.container.writeJson(device, current.encoded);
    };
    if (SaveOutcome saved = StoreFiles::saveWhole(input.path, write, StoreFiles::ownerReadWrite); !saved.ok()) {
        outcome.error = saved.error;
        return finish();
    }
    outcome.snapshot = Snapshot{current.container, current.encoded, StoreFiles::signatureOf(input.path), false, {}};
    outcome.record = std::move(record);
    outcome.followUp = std::move(event);
    return finish();
}

template LedgerFile::AppendOutcome<DeploymentRecord> LedgerFile::append(const AppendInput&, DeploymentRecord,
                                                                        FollowUp<DeploymentRecord>);
template LedgerFile::AppendOutcome<AuditLogRecord> LedgerFile::append(const AppendInput&, AuditLogRecord,
                                                                      FollowUp<AuditLogRecord>);
