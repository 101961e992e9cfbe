#include "store/NativeStorageService.h"

#include "platform/Platform.h"
#include "store/StorageContainer.h"
#include "store/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSet>

#include <limits>

namespace {

// A record operation takes milliseconds; a lock older than this belongs to a hung instance.
constexpr int staleLockMs = 10000;
// Upper bound of the wait for another instance's write, kept short because callers run on the
// main thread.
constexpr int lockWaitMs = 3000;

using StoreFiles::FileState;

StoreFiles::DecodedFile<StorageContainer> readContainer(const QString& path)
{
    return StoreFiles::readDecoded<StorageContainer>(path, &StorageContainer::fromJson);
}

// The shared read-modify-write of both record operations.
template <typename Record>
std::optional<Record> appendRecord(const QString& directory, const QString& path, QList<Record> StorageContainer::*list,
                                   qint64 StorageContainer::*counter, Record record)
{
    StoreFiles::ensureDirectory(directory);
    QLockFile lock(QDir(directory).filePath(QStringLiteral("data.json.lock")));
    lock.setStaleLockTime(staleLockMs);
    // Held by another instance: refuse rather than overwrite its record. Any other lock failure
    // (a directory that cannot be written) fails the write below as well, which stays silent.
    if (!lock.tryLock(lockWaitMs) && lock.error() == QLockFile::LockFailedError)
        return std::nullopt;

    StoreFiles::DecodedFile<StorageContainer> read = readContainer(path);
    StorageContainer& container = read.value;
    qint64& next = container.*counter;
    // The identifier after the largest one does not exist; never wrap into reused ids.
    if (next == std::numeric_limits<qint64>::max())
        return std::nullopt;
    record.id = next;
    ++next;
    record.createdAt = Platform::isoTimestamp(Platform::currentDateTimeUtc());

    QList<Record>& records = container.*list;
    records.prepend(record);
    if (records.size() > NativeStorageService::maximumRecords)
        records.resize(NativeStorageService::maximumRecords);

    if (read.state == FileState::Undecodable && StoreFiles::exists(path) && StoreFiles::moveAside(path).isEmpty())
        return std::nullopt;
    StoreFiles::saveWhole(path, container.toJson());
    return record;
}

} // namespace

NativeStorageService& NativeStorageService::shared()
{
    static NativeStorageService instance;
    return instance;
}

NativeStorageService::NativeStorageService()
{
    StoreFiles::ensureDirectory(directory());
}

NativeStorageService::NativeStorageService(const QString& directory_)
    : m_fixedDirectory(directory_)
{
    StoreFiles::ensureDirectory(directory());
}

QString NativeStorageService::directory() const
{
    return m_fixedDirectory ? *m_fixedDirectory : Platform::dataDirectory();
}

QString NativeStorageService::storageFile() const
{
    return QDir(directory()).filePath(QStringLiteral("data.json"));
}

QList<DeploymentRecord> NativeStorageService::getDeployments(const std::optional<QString>& environment) const
{
    QList<DeploymentRecord> all = readContainer(storageFile()).value.deployments;
    if (!environment || environment->isEmpty() || environment->compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return all;
    const QString wanted = environment->toLower();
    QList<DeploymentRecord> matching;
    for (DeploymentRecord& record : all) {
        if (record.environment.toLower() == wanted)
            matching.append(std::move(record));
    }
    return matching;
}

QList<RecentTarget> NativeStorageService::getRecentTargets(int limit) const
{
    QList<RecentTarget> targets;
    if (limit <= 0)
        return targets;
    QSet<QString> seen;
    for (const DeploymentRecord& record : getDeployments()) {
        const QString key = record.projectName + QLatin1Char('-') + record.gitRef;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        targets.append(RecentTarget{record.projectName, record.repositorySlug, record.gitRef,
                                    record.commitHash.value_or(record.gitRef), record.jiraIssueKey.value_or(QString()),
                                    record.jenkinsJobPath, record.createdAt});
        if (targets.size() >= limit)
            break;
    }
    return targets;
}

QList<AuditLogRecord> NativeStorageService::getAuditLogs() const
{
    return readContainer(storageFile()).value.auditLogs;
}

std::optional<DeploymentRecord> NativeStorageService::recordDeployment(
    const QString& environment, const QString& projectName, const QString& repositorySlug, const QString& gitRef,
    const std::optional<QString>& commitHash, const std::optional<QString>& jiraIssueKey, const QString& jenkinsJobPath,
    std::optional<qint64> jenkinsBuildNumber, const QString& status, const std::optional<QString>& logs,
    qint64 durationSeconds, const QString& triggeredBy) const
{
    DeploymentRecord record;
    record.environment = environment;
    record.projectName = projectName;
    record.repositorySlug = repositorySlug;
    record.gitRef = gitRef;
    record.commitHash = commitHash;
    record.jiraIssueKey = jiraIssueKey;
    record.jenkinsJobPath = jenkinsJobPath;
    record.jenkinsBuildNumber = jenkinsBuildNumber;
    record.status = status;
    record.logs = logs;
    record.triggeredBy = triggeredBy;
    record.durationSeconds = durationSeconds;
    return appendRecord(directory(), storageFile(), &StorageContainer::deployments, &StorageContainer::nextDeploymentId,
                        std::move(record));
}

std::optional<AuditLogRecord> NativeStorageService::recordAudit(const QString& eventType, const QString& sourceSystem,
                                                                const QString& message,
                                                                const std::optional<QString>& metadata) const
{
    AuditLogRecord record;
    record.eventType = eventType;
    record.sourceSystem = sourceSystem;
    record.message = message;
    record.metadata = metadata;
    return appendRecord(directory(), storageFile(), &StorageContainer::auditLogs, &StorageContainer::nextAuditId,
                        std::move(record));
}
