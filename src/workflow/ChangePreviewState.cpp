/*
 * Loads a reference's commits for the preview dialog and compares them with what the target
 * environment runs. When an environment and a job path are given, inspect starts the deployed-job
 * read first, then awaits both the commits and the job. It drops the answer if a newer load began;
 * otherwise it cuts the commits through compare and publishes them through show, which emits
 * changed. compare sets the Baseline case and the deployed run that baselineText turns into words.
 * Both loaders are plain function pointers, so each can be replaced.
 */
#include "workflow/ChangePreviewState.h"

#include "connectors/NativeBitbucketService.h"
#include "model/CommitHash.h"
#include "model/TeamDeploymentText.h"
#include "platform/Platform.h"

#include <chrono>

namespace {

QCoro::Task<QList<BitbucketCommit>> bitbucketCommits(QString repoSlug, QString ref)
{
    co_return co_await NativeBitbucketService::shared().getCommitsForRef(std::move(repoSlug), std::move(ref));
}

QCoro::Task<TeamView::JobState> teamViewJob(TeamView::JobKey job)
{
    // Bounded as the run's own first line is: the preview does not wait long for it.
    co_return co_await TeamView::shared().job(std::move(job), std::chrono::seconds(3));
}

} // namespace

std::shared_ptr<ChangePreviewState> ChangePreviewState::create()
{
    // The constructor is private, so each instance is owned by a shared_ptr and shared_from_this
    // in inspect is valid.
    return std::shared_ptr<ChangePreviewState>(new ChangePreviewState());
}

ChangePreviewState::ChangePreviewState()
    : m_commitLoader(&bitbucketCommits)
    , m_deployedLoader(&teamViewJob)
{}

void ChangePreviewState::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit changed();
}

QCoro::Task<> ChangePreviewState::inspect(Target target)
{
    // self keeps the state alive across the awaits below, even if the screen drops its own pointer
    // meanwhile.
    auto self = shared_from_this();
    // The ticket is taken before any await; finish below tests it once both reads have answered.
    const LoadSequence::Ticket ticket = m_loads.begin();
    m_target = std::move(target);
    m_shown = true;
    m_baseline = Baseline::None;
    m_deployed.reset();
    // The old commits stay while loading is set, so the dialog switches to the busy page and
    // clears its baseline line.
    show(m_commits, true);
    // Both reads at once: the commits, and what the environment runs now.
    const bool compared = !m_target.environment.isEmpty() && !m_target.jenkinsJobPath.isEmpty();
    std::optional<QCoro::Task<TeamView::JobState>> deployed;
    // The job read is started before the commit read is awaited, so the two can run at once.
    if (compared)
        deployed = m_deployedLoader({m_target.jenkinsJobPath, m_target.repositorySlug, QString()});
    QList<BitbucketCommit> commits = co_await m_commitLoader(m_target.repositorySlug, m_target.gitRef);
    TeamView::JobState job;
    if (deployed)
        job = co_await std::move(*deployed);
    // Dropped here when a later inspect began or present reset the sequence, so a slow, older
    // reference cannot overwrite a newer one.
    if (!m_loads.finish(ticket))
        co_return; // a newer reference is previewed now
    if (compared)
        commits = compare(commits, job);
    else
        m_baseline = Baseline::None;
    // No commits at all, or an empty answer, gives the single placeholder entry instead of an
    // empty list.
    show(commits.isEmpty() ? QList<BitbucketCommit>{placeholderCommit()} : commits, false);
}

QList<BitbucketCommit> ChangePreviewState::compare(const QList<BitbucketCommit>& commits, const TeamView::JobState& job)
{
    // The count is kept before the cut, for the NotAmongLoaded wording.
    m_loadedCount = int(commits.size());
    m_baselineFailure = job.error.text;
    const std::optional<TeamDeployment> here = job.environment(m_target.environment);
    m_deployed = here ? here->deployed : std::nullopt;
    // Short-circuit order matters: job.job is dereferenced only once isRead is true.
    if (!job.isRead() || !job.job->hasEnvironment) {
        m_baseline = Baseline::Unknown;
        return commits;
    }
    if (!m_deployed) {
        m_baseline = Baseline::NeverDeployed;
        return commits;
    }
    if (!CommitHash::isCommitHash(m_deployed->commit) || commits.isEmpty()) {
        m_baseline = Baseline::Unknown;
        return commits;
    }
    // Index 0 is treated as the newest commit. Worked case: commits c0 to c3 with the deployed
    // commit at c2 gives i = 2, so the result is Newer with c0 and c1, the two commits that would
    // reach the environment.
    for (qsizetype i = 0; i < commits.size(); ++i) {
        if (!CommitHash::sameCommit(commits.at(i).hash, m_deployed->commit))
            continue;
        if (i == 0) {
            // Nothing new: the one commit shown is the one running there.
            m_baseline = Baseline::AlreadyThere;
            return commits.mid(0, 1);
        }
        m_baseline = Baseline::Newer;
        return commits.mid(0, i);
    }
    // No loaded commit matches, so the list stays whole.
    m_baseline = Baseline::NotAmongLoaded;
    return commits;
}

QString ChangePreviewState::baselineText() const
{
    const QString env = m_target.environment.toUpper();
    const QDateTime now = Platform::currentDateTimeUtc();
    const QString runs = m_deployed ? TeamDeploymentText::runText(*m_deployed, now) : QString();
    switch (m_baseline) {
    case Baseline::None: return {};
    case Baseline::Unknown:
        if (m_baselineFailure.isEmpty())
            return QStringLiteral("What ") + env + QStringLiteral(" runs now is not known: the commits of ") +
                   m_target.gitRef + QStringLiteral(" are shown");
        return QStringLiteral("Could not read what ") + env + QStringLiteral(" runs now (") + m_baselineFailure +
               QStringLiteral("): the commits of ") + m_target.gitRef + QStringLiteral(" are shown");
    case Baseline::NeverDeployed:
        return QStringLiteral("Jenkins shows no successful deployment to ") + env +
               QStringLiteral(": every commit would be new there");
    case Baseline::Newer: {
        // m_commits holds the cut list by now, because compare runs before show publishes it.
        const qsizetype count = m_commits.size();
        return QString::number(count) +
               (count == 1 ? QStringLiteral(" commit would reach ") : QStringLiteral(" commits would reach ")) + env +
               QStringLiteral(", which runs ") + runs;
    }
    case Baseline::AlreadyThere:
        return env + QStringLiteral(" runs this commit already (") + runs +
               QStringLiteral("): nothing new would reach it");
    case Baseline::NotAmongLoaded:
        return env + QStringLiteral(" runs ") + runs + QStringLiteral(", which is not among the ") +
               QString::number(m_loadedCount) + QStringLiteral(" newest commits of ") + m_target.gitRef +
               QStringLiteral(": more may reach it");
    }
    return {};
}

void ChangePreviewState::present(const QList<BitbucketCommit>& commits, bool loading)
{
    // Resetting the sequence makes any inspection still waiting fail its finish, so its answer is
    // dropped.
    m_loads.reset();
    show(commits, loading);
}

void ChangePreviewState::show(const QList<BitbucketCommit>& commits, bool loading)
{
    m_commits = commits;
    m_loading = loading;
    emit changed();
}

BitbucketCommit ChangePreviewState::placeholderCommit() const
{
    BitbucketCommit commit;
    commit.hash = m_target.commitHash;
    // The short hash is simply the first seven characters of the target's hash.
    commit.shortHash = m_target.commitHash.left(7);
    commit.message = QStringLiteral("Direct Git Reference: ") + m_target.gitRef;
    commit.author = m_target.operatorName;
    // This is not a time stamp, so dateText shows it whole.
    commit.date = QStringLiteral("Ready for deployment");
    return commit;
}
