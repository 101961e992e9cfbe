#pragma once

#include "model/AuditLogRecord.h"
#include "model/DeploymentRecord.h"
#include "model/RecentTarget.h"
#include "store/LedgerFile.h"
#include "store/LedgerWrite.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <optional>

class QFileSystemWatcher;
class QTimer;

// The deployment ledger: deployments and audit events in ~/.korvane/data.json, each list capped
// at 500 records, newest first.
//
// The file is parsed once and kept in memory; the lists and the recent targets are read from
// there (empty until the first read finished, see isLoaded()). It is read again only when it
// changed underneath (its size, modification time or inode differ), which a file-system watcher
// notices for another instance's writes. Reads and writes of the file run on one worker thread,
// one at a time in the order they were asked for; a write holds a lock file and starts from the
// file as it is then, so two running instances never lose a record or reuse an identifier.
// `changed()` follows every read, reread and write, so a screen shows what the ledger holds.
//
// `shared()` follows Platform::dataDirectory() (tests redirect the home directory): when that
// changes it drops what it holds and reads the new ledger. Other instances keep the directory
// they were built with.
class NativeStorageService : public QObject
{
    Q_OBJECT

public:
    static constexpr int maximumRecords = LedgerFile::maximumRecords;

    static NativeStorageService& shared();
    // Start-up: services built while the first reads are held start reading only once they are
    // released, so the first window paints without a 10 MB read competing with it.
    static void holdFirstReads();
    static void releaseFirstReads();

    // Both start reading the ledger at once (unless held), without waiting for it.
    explicit NativeStorageService(QObject* parent = nullptr); // Platform::dataDirectory() as it is now
    explicit NativeStorageService(const QString& directory, QObject* parent = nullptr);
    ~NativeStorageService() override;

    QString storageFile() const;

    // True once the ledger was read (or written) since the service was built or re-pointed.
    bool isLoaded() const { return m_loaded; }
    // True when the last read found a ledger file whose document does not decode (not JSON, not
    // an object, a list that is not an array, a counter that is not an integer) or that cannot be
    // read; it is moved aside before the next write.
    bool isUndecodable() const { return m_loaded && m_snapshot.undecodable; }
    // Why, as a phrase ("unterminated array at offset 8", "\"deployments\" is not an array");
    // empty unless isUndecodable().
    QString unreadableReason() const;
    // Records of a ledger that decodes which do not decode themselves: they are not listed, and
    // every write keeps them in the file exactly as they are.
    qsizetype undecodedDeployments() const { return m_snapshot.container.undecodedDeployments.size(); }
    qsizetype undecodedAuditLogs() const { return m_snapshot.container.undecodedAuditLogs.size(); }
    qsizetype undecodedRecords() const { return m_snapshot.container.undecodedCount(); }
    // Brings memory up to date with the file (reading it off the main thread when it changed).
    QCoro::Task<> load();

    QList<DeploymentRecord> getDeployments(const std::optional<QString>& environment = std::nullopt) const;
    QList<RecentTarget> getRecentTargets(int limit = 4) const;
    QList<AuditLogRecord> getAuditLogs() const;

    // Adds a record; the outcome says whether it is in the file, and why not. A refusal (the
    // identifier counter is exhausted, another instance holds the ledger too long, an unreadable
    // ledger could not be moved aside) or a failed write leaves nothing written. A failure is
    // also raised on StoreEvents.
    QCoro::Task<LedgerWrite<DeploymentRecord>>
    recordDeployment(const QString& environment, const QString& projectName, const QString& repositorySlug,
                     const QString& gitRef, const std::optional<QString>& commitHash,
                     const std::optional<QString>& jiraIssueKey, const QString& jenkinsJobPath,
                     std::optional<qint64> jenkinsBuildNumber, const QString& status,
                     const std::optional<QString>& logs, qint64 durationSeconds, const QString& triggeredBy);
    // The record and the audit event that closes it, in one write: `closingEvent` (if any) makes
    // the event from the record as saved (it runs on the ledger's worker thread, so it must only use what
    // it holds). When the record cannot be added nothing is written and both outcomes say why;
    // when only the event is refused the record is still written.
    struct DeploymentWrite
    {
        LedgerWrite<DeploymentRecord> record;
        LedgerWrite<AuditLogRecord> event;
    };
    QCoro::Task<DeploymentWrite> recordDeployment(DeploymentRecord record,
                                                  LedgerFile::FollowUp<DeploymentRecord> closingEvent);
    QCoro::Task<LedgerWrite<AuditLogRecord>> recordAudit(const QString& eventType, const QString& sourceSystem,
                                                         const QString& message,
                                                         const std::optional<QString>& metadata = std::nullopt);

signals:
    void changed();

private:
    void pointAt(const QString& directory);
    void watch();
    void onFileEvent();
    void checkForChange();
    void loadUnlessHeld();
    template <typename Record>
    QCoro::Task<LedgerFile::AppendOutcome<Record>> append(Record record, QString what,
                                                          LedgerFile::FollowUp<Record> followUp = {});
    std::optional<StoreFiles::FileSignature> knownSignature() const;
    // Takes the result of the job numbered `sequence`, unless a later job's result is in already.
    void apply(quint64 sequence, LedgerFile::Snapshot snapshot);

    QString m_directory;
    // Bumped when the directory changes: results that arrive for the old one are dropped.
    quint64 m_generation = 0;
    quint64 m_submitted = 0;
    quint64 m_applied = 0;
    int m_jobsInFlight = 0;
    bool m_loaded = false;
    LedgerFile::Snapshot m_snapshot;
    // The worker's own view of the file, one per directory.
    std::shared_ptr<LedgerFile::LastSeen> m_lastSeen;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_recheck = nullptr;
    // One thread: the file's reads and writes run one at a time, in the order they were asked.
    QThreadPool m_queue;
};
