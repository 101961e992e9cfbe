#pragma once

#include "connectors/ServiceError.h"
#include "model/DeploymentRecord.h"
#include "model/ProjectPreset.h"
#include "model/TeamDeployment.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

// What runs where for the whole team, read from Jenkins: for each deployment job asked for, its
// recent builds (NativeJenkinsService::getRecentBuildsDetailed, one request per job) read as
// deployments (TeamDeployment). Only the jobs asked for are read, a few at a time, and each
// answer is kept for a minute; refresh() reads them again. A job whose read failed keeps the
// reason in its own entry: it is never shown as an environment nobody deployed to.
//
// The answers are small (at most recentBuildsLimit builds) and are parsed by the connector on
// the main thread. One per process (shared()); the deployment pipeline reads the target's job
// from it before a run and refreshes it when a run ends.
class TeamView : public QObject
{
    Q_OBJECT

public:
    // A deployment job and the repository it deploys (which Git data of a build counts).
    struct JobKey
    {
        QString jobPath;
        QString repositorySlug;
        QString projectName; // how a person knows it: the preset's or the ledger's name

        bool operator==(const JobKey&) const = default;
    };

    // One job as last read.
    struct JobState
    {
        JobKey key;
        std::optional<TeamDeployment::Job> job; // the read job; nothing while unread or failed
        ServiceError error;                     // why the last read failed; ok() when it did not
        QDateTime readAt;                       // when the answer arrived (UTC); invalid while unread

        bool isRead() const { return job.has_value(); }
        bool failed() const { return !error.ok(); }
        // What the environment `name` (any case) runs per this job; nothing when the job was not
        // read or its builds never named that environment.
        std::optional<TeamDeployment> environment(const QString& name) const;
    };

    static constexpr int parallelReads = 4;
    static constexpr std::chrono::seconds readTimeout{20};
    static constexpr std::chrono::minutes defaultMaxAge{1};

    static TeamView& shared();

    // `maxAge`: how long an answer is used without a new read.
    explicit TeamView(std::chrono::milliseconds maxAge = defaultMaxAge, QObject* parent = nullptr);

    // The jobs a team view covers: each preset's job, then each other job of the ledger's records
    // (newest first), once each; jobs without a path are left out.
    static QList<JobKey> jobsOf(const QList<ProjectPreset>& presets, const QList<DeploymentRecord>& records);

    // Makes `jobs` the watched set and reads those without a fresh answer, parallelReads at a
    // time; jobArrived() follows each answer. Finishes when all of them are there.
    QCoro::Task<> load(QList<JobKey> jobs);
    // Reads every watched job again, whatever the age of its answer.
    QCoro::Task<> refresh();
    // One job: its fresh answer, else one read, waited for at most `timeout` (scaled as network
    // deadlines are) whatever the read does meanwhile (a 429's Retry-After wait, a stalled
    // server); an answer already on its way is waited for instead. The job need not be watched.
    QCoro::Task<JobState> job(JobKey key, std::chrono::milliseconds timeout);

    // The watched jobs, in the order they were given, each as last read (unread ones without job
    // and error).
    QList<JobState> jobs() const;
    // A job as last read, whatever its age; nothing when it was never read.
    std::optional<JobState> cached(const QString& jobPath) const;
    bool isFresh(const QString& jobPath) const;
    bool isReading(const QString& jobPath) const { return m_reading.contains(jobPath); }
    // Drops the age of every answer (the next load() reads them again), e.g. after a run.
    void invalidate();
    // A run of `jobPath` ended: its answer is stale, and the watched set is read again.
    void runEnded(const QString& jobPath);

signals:
    // A job's answer (or failure) arrived; jobs() and cached() have it.
    void jobArrived(const QString& jobPath);
    // A load() or refresh() finished: every job it read has arrived.
    void loadFinished();

private:
    struct Entry
    {
        JobState state;
        QElapsedTimer age; // since the answer arrived; invalid while unread
    };

    // Forgets every answer when the settings point at another Jenkins or account.
    void dropAnswersOfAnotherOrigin();
    QCoro::Task<> readAll(QList<JobKey> jobs);
    QCoro::Task<> readFrom(std::shared_ptr<QList<JobKey>> queue);
    QCoro::Task<> read(JobKey key, std::chrono::milliseconds timeout);

    std::chrono::milliseconds m_maxAge;
    QList<JobKey> m_watched;
    QHash<QString, Entry> m_entries; // by job path
    QSet<QString> m_reading;
    QString m_origin; // the Jenkins address and account the answers came from
};
