/*
 * Keeps one cache of job states read from the CI server, keyed by job path, with each entry's
 * timer deciding freshness against m_maxAge. load() and refresh() pick the jobs to read and pass
 * them to readAll. readAll runs up to parallelReads readFrom coroutines that pull from one shared
 * queue. Each read stores the answer or the error, restarts the entry's timer and emits
 * jobArrived, and loadFinished follows once every reader has ended. m_reading marks jobs with a
 * request out, so load, refresh and job() do not start a second request for the same job. Most
 * entry points first compare the configured server address and user with m_origin and clear the
 * cache when they differ.
 */
#include "pipeline/TeamView.h"

#include "connectors/NativeJenkinsService.h"
#include "pipeline/ArrivalWait.h"
#include "platform/Async.h"
#include "platform/Platform.h"
#include "platform/Waits.h"
#include "store/SettingsStore.h"

#include <QDeadlineTimer>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// The Jenkins a cached answer came from: answers of another server or account are not reused.
QString currentOrigin()
{
    // The newline keeps the address and the user apart, so the pair acts as one key.
    const SettingsStore& settings = SettingsStore::shared();
    return settings.jenkinsBaseUrl() + QLatin1Char('\n') + settings.jenkinsUser();
}

std::chrono::seconds wholeSeconds(std::chrono::milliseconds timeout)
{
    // Rounds up to whole seconds with a floor of one second: 1500 ms gives 2 s, and 0 ms gives 1
    // s.
    return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(timeout));
}

} // namespace

std::optional<TeamDeployment> TeamView::JobState::environment(const QString& name) const
{
    if (!job)
        return std::nullopt;
    // The first case-insensitive match is returned.
    for (const TeamDeployment& deployment : job->environments) {
        if (deployment.environment.compare(name, Qt::CaseInsensitive) == 0)
            return deployment;
    }
    return std::nullopt;
}

TeamView& TeamView::shared()
{
    static TeamView* instance = new TeamView();
    return *instance;
}

TeamView::TeamView(std::chrono::milliseconds maxAge, QObject* parent)
    : QObject(parent)
    , m_maxAge(maxAge)
{}

QList<TeamView::JobKey> TeamView::jobsOf(const QList<ProjectPreset>& presets, const QList<DeploymentRecord>& records)
{
    QList<JobKey> keys;
    QSet<QString> seen;
    // Duplicates are found by exact path and the first one wins. A preset's slug and name
    // therefore take precedence over a ledger record for the same job. Paths made only of
    // whitespace are skipped.
    auto add = [&](const QString& jobPath, const QString& slug, const QString& name) {
        if (jobPath.trimmed().isEmpty() || seen.contains(jobPath))
            return;
        seen.insert(jobPath);
        keys.append({jobPath, slug, name});
    };
    for (const ProjectPreset& preset : presets)
        add(preset.jobPath, preset.repo, preset.name);
    for (const DeploymentRecord& record : records)
        add(record.jenkinsJobPath, record.repositorySlug, record.projectName);
    return keys;
}

void TeamView::dropAnswersOfAnotherOrigin()
{
    const QString origin = currentOrigin();
    // currentOrigin() always contains a newline, so it never equals the initially empty m_origin,
    // and the first call always records the origin.
    if (origin == m_origin)
        return;
    m_origin = origin;
    m_entries.clear();
}

QCoro::Task<> TeamView::load(QList<JobKey> jobs)
{
    dropAnswersOfAnotherOrigin();
    // The watched set is replaced even for jobs that are not read now. A job already being read is
    // left to that read and is not awaited here.
    m_watched = jobs;
    QList<JobKey> stale;
    for (const JobKey& key : jobs) {
        if (!isFresh(key.jobPath) && !m_reading.contains(key.jobPath))
            stale.append(key);
    }
    co_await readAll(std::move(stale));
}

QCoro::Task<> TeamView::refresh()
{
    dropAnswersOfAnotherOrigin();
    // Every watched job is read anyway. Invalidating first also makes isFresh() false for job()
    // callers while the reads are out.
    invalidate();
    QList<JobKey> all;
    for (const JobKey& key : m_watched) {
        if (!m_reading.contains(key.jobPath))
            all.append(key);
    }
    co_await readAll(std::move(all));
}

QCoro::Task<> TeamView::readAll(QList<JobKey> jobs)
{
    QPointer<TeamView> self(this);
    // A few readers share one queue, so at most parallelReads requests are out at a time.
    auto queue = std::make_shared<QList<JobKey>>(std::move(jobs));
    std::vector<QCoro::Task<>> readers;
    // For example, 10 jobs start 4 readers and 2 jobs start 2. An empty list starts none, and
    // loadFinished is emitted at once.
    const qsizetype count = std::min<qsizetype>(parallelReads, queue->size());
    readers.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        readers.push_back(readFrom(queue));
    for (QCoro::Task<>& reader : readers)
        co_await std::move(reader);
    if (self)
        emit loadFinished();
}

QCoro::Task<> TeamView::readFrom(std::shared_ptr<QList<JobKey>> queue)
{
    QPointer<TeamView> self(this);
    while (self && !queue->isEmpty()) {
        const JobKey key = queue->takeFirst();
        co_await read(key, readTimeout);
    }
}

QCoro::Task<> TeamView::read(JobKey key, std::chrono::milliseconds timeout)
{
    QPointer<TeamView> self(this);
    // The origin is captured before the await, so an answer from a server that the settings no
    // longer name is dropped below.
    const QString origin = m_origin;
    m_reading.insert(key.jobPath);
    const Result<QList<TeamDeployment::Build>> builds =
        co_await NativeJenkinsService::shared().getRecentBuildsDetailed(key.jobPath, wholeSeconds(timeout));
    if (!self)
        co_return;
    // The mark is removed before the origin check, so it is cleared even when the answer is
    // discarded.
    m_reading.remove(key.jobPath);
    if (origin != m_origin)
        co_return; // the settings point at another Jenkins since
    Entry& entry = m_entries[key.jobPath];
    entry.state.key = key;
    entry.state.readAt = Platform::currentDateTimeUtc();
    entry.state.error = builds.error;
    if (builds.ok())
        entry.state.job = TeamDeployment::fromBuilds(builds.value, key.repositorySlug);
    else
        entry.state.job.reset();
    entry.age.start();
    emit jobArrived(key.jobPath);
}

QCoro::Task<TeamView::JobState> TeamView::job(JobKey key, std::chrono::milliseconds timeout)
{
    QPointer<TeamView> self(this);
    dropAnswersOfAnotherOrigin();
    if (isFresh(key.jobPath))
        co_return m_entries.value(key.jobPath).state;
    // The read goes on by itself (it lands in the cache when it ends); this waits for its answer,
    // or for one already on its way, within its own bound. A little over the request's deadline,
    // so a request that times out says so in its own words.
    const QDeadlineTimer deadline(Waits::scaledTimeout(timeout) * 11 / 10);
    if (!m_reading.contains(key.jobPath))
        detach(read(key, timeout));
    if (self && m_reading.contains(key.jobPath)) {
        ArrivalWait arrival(*this, key.jobPath);
        co_await arrival.wait(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
    }
    // A job still being read, or never stored, is reported as a timeout in whole seconds: 20000 ms
    // gives 20.
    if (!self || m_reading.contains(key.jobPath) || !m_entries.contains(key.jobPath)) {
        JobState late;
        late.key = key;
        late.error = ServiceError::timeout(int(wholeSeconds(timeout).count()));
        co_return late;
    }
    co_return m_entries.value(key.jobPath).state;
}

QList<TeamView::JobState> TeamView::jobs() const
{
    QList<JobState> states;
    states.reserve(m_watched.size());
    for (const JobKey& key : m_watched) {
        JobState state = m_entries.value(key.jobPath).state;
        // The key is overwritten, so slug and name follow the watched key even if the entry was
        // stored under another one.
        state.key = key;
        states.append(state);
    }
    return states;
}

std::optional<TeamView::JobState> TeamView::cached(const QString& jobPath) const
{
    const auto found = m_entries.constFind(jobPath);
    // An answer from another origin is hidden here but not removed; only
    // dropAnswersOfAnotherOrigin() clears it.
    if (found == m_entries.cend() || m_origin != currentOrigin())
        return std::nullopt;
    return found->state;
}

bool TeamView::isFresh(const QString& jobPath) const
{
    const auto found = m_entries.constFind(jobPath);
    return found != m_entries.cend() && found->age.isValid() &&
           std::chrono::milliseconds(found->age.elapsed()) < m_maxAge && m_origin == currentOrigin();
}

void TeamView::invalidate()
{
    // States are kept; only their ages go. cached() and jobs() still return them until new answers
    // arrive.
    for (Entry& entry : m_entries)
        entry.age.invalidate();
}

void TeamView::runEnded(const QString& jobPath)
{
    // The job's own answer is out of date for certain; another one may have changed meanwhile too.
    Q_UNUSED(jobPath)
    invalidate();
    // With nothing watched, nothing is read. Otherwise refresh() runs detached and its failures
    // are only logged.
    if (!m_watched.isEmpty())
        detach(refresh());
}
