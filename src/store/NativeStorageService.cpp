/*
 * Keeps an in-memory snapshot of the ledger file and keeps it current. Reads and appends run as
 * LedgerFile jobs on a one-thread pool, in submission order. Their results come back to the owning
 * thread through coroutines, and apply() drops any result older than one already applied. A
 * file-system watcher and a debounced single-shot timer notice writes by other instances, and they
 * trigger a read only when the file's signature differs from the snapshot's. pointAt switches
 * directory and bumps a generation counter, so results from jobs on the old directory are
 * discarded. Getters answer from the snapshot without touching the disk.
 */
#include "store/NativeStorageService.h"

#include "platform/Async.h"
#include "platform/Platform.h"
#include "store/AuditTrail.h"
#include "store/StoreEvents.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// One write is a burst of events (lock file, temporary file, rename): look once, after it.
constexpr int recheckDelayMs = 100;
// At exit, how long the writes still queued may take to reach the disk.
constexpr int exitWaitMs = LedgerFile::lockWaitMs + 5000;

} // namespace

namespace {

// This flag is process-wide, not per instance. Services that ask to load while it is set are
// queued in heldServices. QPointer lets a service destroyed meanwhile be skipped.
bool firstReadsHeld = false;

QList<QPointer<NativeStorageService>>& heldServices()
{
    static QList<QPointer<NativeStorageService>> services;
    return services;
}

} // namespace

void NativeStorageService::holdFirstReads()
{
    firstReadsHeld = true;
}

void NativeStorageService::releaseFirstReads()
{
    firstReadsHeld = false;
    // The list is emptied before any load starts. Each held service gets exactly one read, however
    // many times it asked.
    const QList<QPointer<NativeStorageService>> held = std::exchange(heldServices(), {});
    for (const QPointer<NativeStorageService>& service : held) {
        if (service)
            detach(service->load());
    }
}

NativeStorageService& NativeStorageService::shared()
{
    // The instance is heap-allocated and never deleted. Calling pointAt on every access makes it
    // follow a changed data directory, and it costs nothing when the directory is unchanged.
    static NativeStorageService* instance = new NativeStorageService();
    instance->pointAt(Platform::dataDirectory());
    return *instance;
}

NativeStorageService::NativeStorageService(QObject* parent)
    : NativeStorageService(Platform::dataDirectory(), parent)
{}

NativeStorageService::NativeStorageService(const QString& directory, QObject* parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
    , m_recheck(new QTimer(this))
{
    // Allowing one thread makes jobs run one at a time, in submission order. The shared LastSeen
    // relies on that.
    m_queue.setMaxThreadCount(1);
    m_recheck->setSingleShot(true);
    // Each file event restarts this timer, so a burst of events collapses into one check 100 ms
    // after the last event.
    m_recheck->setInterval(recheckDelayMs);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &NativeStorageService::onFileEvent);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &NativeStorageService::onFileEvent);
    connect(m_recheck, &QTimer::timeout, this, &NativeStorageService::checkForChange);
    // A record asked for just before quitting still reaches the disk.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { m_queue.waitForDone(exitWaitMs); });
    pointAt(directory);
}

NativeStorageService::~NativeStorageService() = default;

void NativeStorageService::pointAt(const QString& directory)
{
    // Pointing at the same directory again is a no-op, which keeps the repeated call in shared()
    // cheap.
    if (directory == m_directory)
        return;
    const bool repointed = !m_directory.isEmpty();
    m_directory = directory;
    // Jobs already queued keep the old LastSeen and generation. When they finish, the generation
    // check drops their results, and the new LastSeen cannot start from the old file's parse.
    ++m_generation;
    m_loaded = false;
    // With m_loaded false, knownSignature is empty, so the next read always parses the new file.
    m_snapshot = {};
    m_lastSeen = std::make_shared<LedgerFile::LastSeen>();
    StoreFiles::ensureDirectory(m_directory);
    watch();
    loadUnlessHeld();
    // changed is emitted only when switching away from an earlier directory, not on the first
    // pointAt.
    if (repointed)
        emit changed();
}

QString NativeStorageService::storageFile() const
{
    return QDir(m_directory).filePath(QStringLiteral("data.json"));
}

void NativeStorageService::watch()
{
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    if (QFileInfo(m_directory).isDir())
        m_watcher->addPath(m_directory);
    // The file is watched only if it exists. The directory watch catches its creation.
    if (StoreFiles::exists(storageFile()))
        m_watcher->addPath(storageFile());
}

void NativeStorageService::onFileEvent()
{
    // Every write replaces the file (a new inode): follow the one now in place.
    const QString file = storageFile();
    // The path is removed and re-added so the watcher follows the replacement file rather than the
    // one that was renamed over.
    m_watcher->removePath(file);
    if (StoreFiles::exists(file))
        m_watcher->addPath(file);
    m_recheck->start();
}

void NativeStorageService::checkForChange()
{
    // What our own reads and writes bring in may be all there is to see: look once they are done.
    if (m_jobsInFlight > 0) {
        m_recheck->start();
        return;
    }
    // The read is skipped only when a snapshot is loaded and the file still has its signature.
    if (m_loaded && StoreFiles::signatureOf(storageFile()) == m_snapshot.signature)
        return;
    loadUnlessHeld();
}

void NativeStorageService::loadUnlessHeld()
{
    // Before the first paint a read waits, whatever asked for it (a file event included).
    if (!firstReadsHeld) {
        detach(load());
        return;
    }
    if (!heldServices().contains(this))
        heldServices().append(this);
}

// Before the first load there is no signature, so readIfChanged reads and parses the file.
std::optional<StoreFiles::FileSignature> NativeStorageService::knownSignature() const
{
    if (!m_loaded)
        return std::nullopt;
    return m_snapshot.signature;
}

// For example, with m_applied = 5, a result with sequence 4 is dropped. An equal sequence is still
// applied.
void NativeStorageService::apply(quint64 sequence, LedgerFile::Snapshot snapshot)
{
    if (sequence < m_applied)
        return;
    m_applied = sequence;
    m_snapshot = std::move(snapshot);
    m_loaded = true;
}

// The generation and sequence are captured before the job is queued. The arguments, including
// copies of the known signature and the LastSeen pointer, are taken on this thread.
QCoro::Task<> NativeStorageService::load()
{
    QPointer<NativeStorageService> self(this);
    const quint64 generation = m_generation;
    const quint64 sequence = ++m_submitted;
    ++m_jobsInFlight;
    std::optional<LedgerFile::Snapshot> snapshot =
        co_await QtConcurrent::run(&m_queue, &LedgerFile::readIfChanged, storageFile(), knownSignature(), m_lastSeen);
    // If the service was destroyed during the job, it returns without touching any member, the
    // in-flight count included.
    if (!self)
        co_return;
    --m_jobsInFlight;
    if (generation != m_generation)
        co_return;
    // An empty result means the file is still the known version, and the snapshot stays as it is.
    // changed is emitted in either case.
    if (snapshot)
        apply(sequence, std::move(*snapshot));
    emit changed();
}

template <typename Record>
QCoro::Task<LedgerFile::AppendOutcome<Record>> NativeStorageService::append(Record record, QString what,
                                                                            LedgerFile::FollowUp<Record> followUp)
{
    QPointer<NativeStorageService> self(this);
    const quint64 generation = m_generation;
    const quint64 sequence = ++m_submitted;
    const QString path = storageFile();
    // The directory, path, LastSeen and clock are fixed now, so a pointAt during the job does not
    // change where the record goes.
    LedgerFile::AppendInput input{m_directory, path, m_lastSeen, Platform::currentDateTimeUtc()};
    ++m_jobsInFlight;
    LedgerFile::AppendOutcome<Record> outcome = co_await QtConcurrent::run(
        &m_queue, &LedgerFile::append<Record>, std::move(input), std::move(record), std::move(followUp));

    // These events are reported even if the service was destroyed meanwhile, since they go to the
    // shared StoreEvents.
    if (!outcome.movedAsideTo.isEmpty())
        StoreEvents::shared().reportFileSetAside(path, outcome.movedAsideTo);
    // A failed record is reported under `what`. A follow-up error is reported only when the record
    // itself was saved.
    if (!outcome.record || !outcome.error.isEmpty())
        StoreEvents::shared().reportSaveFailed(what, outcome.error);
    else if (!outcome.followUpError.isEmpty())
        StoreEvents::shared().reportSaveFailed(QStringLiteral("audit record"), outcome.followUpError);
    if (!self)
        co_return outcome;
    --m_jobsInFlight;
    // The snapshot is applied only if the directory is unchanged and the job learnt what the file
    // holds.
    if (generation == m_generation && outcome.snapshot)
        apply(sequence, std::move(*outcome.snapshot));
    // The whole-file snapshot is dropped before the outcome goes to callers.
    outcome.snapshot.reset();
    emit changed();
    co_return outcome;
}

QString NativeStorageService::unreadableReason() const
{
    // The reason is given only while the snapshot is marked undecodable, and an empty string
    // otherwise.
    return isUndecodable() ? m_snapshot.unreadableReason : QString();
}

QList<DeploymentRecord> NativeStorageService::getDeployments(const std::optional<QString>& environment) const
{
    const QList<DeploymentRecord>& all = m_snapshot.container.deployments;
    // No environment, an empty one or "all" in any letter case returns every deployment. Other
    // values match case-insensitively, in snapshot order.
    if (!environment || environment->isEmpty() || environment->compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return all;
    const QString wanted = environment->toLower();
    QList<DeploymentRecord> matching;
    for (const DeploymentRecord& record : all) {
        if (record.environment.toLower() == wanted)
            matching.append(record);
    }
    return matching;
}

QList<RecentTarget> NativeStorageService::getRecentTargets(int limit) const
{
    QList<RecentTarget> targets;
    if (limit <= 0)
        return targets;
    QSet<QString> seen;
    // The first record for each projectName-gitRef key wins, and records are added at the front of
    // the list, so each target is its newest deployment. A missing commit hash falls back to the
    // git ref.
    for (const DeploymentRecord& record : m_snapshot.container.deployments) {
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
    return m_snapshot.container.auditLogs;
}

QCoro::Task<LedgerWrite<DeploymentRecord>> NativeStorageService::recordDeployment(
    const QString& environment, const QString& projectName, const QString& repositorySlug, const QString& gitRef,
    const std::optional<QString>& commitHash, const std::optional<QString>& jiraIssueKey, const QString& jenkinsJobPath,
    std::optional<qint64> jenkinsBuildNumber, const QString& status, const std::optional<QString>& logs,
    qint64 durationSeconds, const QString& triggeredBy)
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
    // The record is sent without an identifier or stamp, since LedgerFile::append assigns both,
    // and with no closing event. Only the deployment's own LedgerWrite is returned.
    const DeploymentWrite written = co_await recordDeployment(std::move(record), {});
    co_return written.record;
}

QCoro::Task<NativeStorageService::DeploymentWrite>
NativeStorageService::recordDeployment(DeploymentRecord record, LedgerFile::FollowUp<DeploymentRecord> closingEvent)
{
    const LedgerFile::AppendOutcome<DeploymentRecord> outcome =
        co_await append(std::move(record), QStringLiteral("deployment record"), std::move(closingEvent));
    // The outcome is split into two LedgerWrite values: one for the deployment and one for its
    // closing event.
    co_return DeploymentWrite{{outcome.record, outcome.error}, {outcome.followUp, outcome.followUpError}};
}

QCoro::Task<LedgerWrite<AuditLogRecord>> NativeStorageService::recordAudit(const QString& eventType,
                                                                           const QString& sourceSystem,
                                                                           const QString& message,
                                                                           const std::optional<QString>& metadata)
{
    const LedgerFile::AppendOutcome<AuditLogRecord> outcome =
        co_await append(AuditTrail::event(eventType, sourceSystem, message, metadata), QStringLiteral("audit record"));
    co_return LedgerWrite<AuditLogRecord>{outcome.record, outcome.error};
}
