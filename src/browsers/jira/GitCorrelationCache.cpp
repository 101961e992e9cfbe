/*
 * Matches issue keys against each preset repository's branch names and then its recent commit
 * messages, fetching those lists only when a match first needs them and keeping them per
 * repository slug. scan() files a key as a target, a miss or a waiting key. resolve() walks the
 * presets in order and returns Waiting at the first list still loading, after starting its request
 * if it was never asked for. When a fetch coroutine stores a list, it queues one resolveWaiting()
 * pass on the event loop; that pass re-runs resolve() for the waiting keys and either emits
 * targetFound or records a miss.
 */
#include "browsers/jira/GitCorrelationCache.h"

#include "platform/Async.h"
#include "store/SettingsStore.h"

namespace {

// The key as the match compares it: spaces and tabs trimmed from both ends, upper case.
QString needleOf(const QString& issueKey)
{
    qsizetype begin = 0;
    qsizetype end = issueKey.size();
    auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    while (begin < end && blank(issueKey.at(begin)))
        ++begin;
    while (end > begin && blank(issueKey.at(end - 1)))
        --end;
    // Only spaces and tabs are trimmed, so "  abc-12\t" becomes "ABC-12"; newlines and other
    // whitespace stay in the needle.
    return issueKey.mid(begin, end - begin).toUpper();
}

} // namespace

std::shared_ptr<GitCorrelationCache> GitCorrelationCache::create(SettingsStore& settings)
{
    return std::shared_ptr<GitCorrelationCache>(new GitCorrelationCache(settings));
}

GitCorrelationCache::GitCorrelationCache(SettingsStore& settings)
    : m_settings(settings)
{}

QString GitCorrelationCache::listKey(const QString& repo) const
{
    // "q7lab/app" and "app" name the same repository, as the connector asks for both.
    return NativeBitbucketService::stripWorkspace(repo, m_settings.bitbucketWorkspace());
}

void GitCorrelationCache::scan(const QString& issueKey)
{
    // A key already in any of the three sets starts no work. The sets hold the key as given, so "
    // ABC-1" and "ABC-1" are filed separately even though both search for "ABC-1".
    if (m_targets.contains(issueKey) || m_misses.contains(issueKey) || m_waiting.contains(issueKey))
        return;
    switch (resolve(issueKey)) {
    case Outcome::Matched: emit targetFound(issueKey); break;
    case Outcome::Missed: m_misses.insert(issueKey); break;
    case Outcome::Waiting: m_waiting.insert(issueKey); break;
    }
}

std::optional<GitCorrelationCache::GitTarget> GitCorrelationCache::target(const QString& issueKey) const
{
    const auto it = m_targets.constFind(issueKey);
    if (it == m_targets.constEnd())
        return std::nullopt;
    return *it;
}

bool GitCorrelationCache::isResolved(const QString& issueKey) const
{
    return m_targets.contains(issueKey) || m_misses.contains(issueKey);
}

void GitCorrelationCache::retryFailed()
{
    // Failed lists go back to Missing so the next resolve() asks again. Loaded lists, found
    // targets and waiting keys are all kept.
    for (RepoLists& lists : m_lists) {
        if (lists.branchesState == ListState::Failed)
            lists.branchesState = ListState::Missing;
        if (lists.commitsState == ListState::Failed)
            lists.commitsState = ListState::Missing;
    }
    m_misses.clear();
}

GitCorrelationCache::Outcome GitCorrelationCache::resolve(const QString& issueKey)
{
    const QString needle = needleOf(issueKey);
    // A blank key is a miss with no request, because an empty needle would be contained in every
    // name.
    if (needle.isEmpty())
        return Outcome::Missed;
    const QList<ProjectPreset> presets = m_settings.presets();
    for (const ProjectPreset& preset : presets) {
        const QString key = listKey(preset.repo);
        // A request that cannot be sent (Bitbucket not connected) ends before detach() returns,
        // so the state is read again after starting one.
        if (m_lists[key].branchesState == ListState::Missing) {
            m_lists[key].branchesState = ListState::Loading;
            detach(fetchBranches(preset.repo, key));
        }
        const RepoLists& branchLists = m_lists[key];
        // Returning at the first loading list keeps later presets unrequested until it arrives,
        // which is what makes the lists load one after another.
        if (branchLists.branchesState == ListState::Loading)
            return Outcome::Waiting;
        for (const BitbucketBranch& branch : branchLists.branches) {
            // This is a substring match: the needle "ABC-12" also matches the branch
            // "feature/abc-123".
            if (branch.name.toUpper().contains(needle)) {
                m_targets.insert(issueKey,
                                 GitTarget{preset.repo, branch.name, QStringLiteral("Branch: ") + branch.name});
                return Outcome::Matched;
            }
        }
        // Commits are asked for only once the branches have loaded (or failed) and none of them
        // matched.
        if (m_lists[key].commitsState == ListState::Missing) {
            m_lists[key].commitsState = ListState::Loading;
            detach(fetchCommits(preset.repo, key));
        }
        const RepoLists& commitLists = m_lists[key];
        if (commitLists.commitsState == ListState::Loading)
            return Outcome::Waiting;
        for (const BitbucketCommit& commit : commitLists.commits) {
            if (commit.message.toUpper().contains(needle)) {
                m_targets.insert(issueKey, GitTarget{preset.repo, commit.shortHash,
                                                     QStringLiteral("Commit: ") + commit.shortHash +
                                                         QStringLiteral(" - ") + commit.message});
                return Outcome::Matched;
            }
        }
    }
    return Outcome::Missed;
}

QCoro::Task<> GitCorrelationCache::fetchBranches(QString repo, QString key)
{
    // Holding self keeps the cache alive while the coroutine is suspended, so the writes after the
    // await still land if the owner has dropped its pointer.
    auto self = shared_from_this();
    Result<QList<BitbucketBranch>> branches = co_await NativeBitbucketService::shared().getBranchesDetailed(repo);
    // The entry is looked up again after the await, because inserts made for other repositories in
    // the meantime can move QHash entries.
    RepoLists& lists = m_lists[key];
    lists.branches = std::move(branches.value);
    // A failed request is marked Failed rather than Missing, so resolve() does not fetch it again
    // until retryFailed().
    lists.branchesState = branches.ok() ? ListState::Loaded : ListState::Failed;
    listArrived();
}

QCoro::Task<> GitCorrelationCache::fetchCommits(QString repo, QString key)
{
    auto self = shared_from_this();
    Result<QList<BitbucketCommit>> commits = co_await NativeBitbucketService::shared().getCommitsDetailed(repo);
    RepoLists& lists = m_lists[key];
    lists.commits = std::move(commits.value);
    lists.commitsState = commits.ok() ? ListState::Loaded : ListState::Failed;
    listArrived();
}

void GitCorrelationCache::listArrived()
{
    // The waiting keys are matched from the event loop, never from inside resolve() (a list can
    // arrive while resolve() is still starting its request).
    if (m_resolveQueued)
        return;
    // The flag merges several lists that arrive before the event loop runs into one
    // resolveWaiting() pass.
    m_resolveQueued = true;
    QMetaObject::invokeMethod(this, &GitCorrelationCache::resolveWaiting, Qt::QueuedConnection);
}

void GitCorrelationCache::resolveWaiting()
{
    m_resolveQueued = false;
    // The loop iterates over a copy, because it removes keys from m_waiting as they settle.
    const QSet<QString> waiting = m_waiting;
    for (const QString& issueKey : waiting) {
        const Outcome outcome = resolve(issueKey);
        // A key that now waits on the next list, for example the commits just started, stays in
        // m_waiting until the next arrival.
        if (outcome == Outcome::Waiting)
            continue;
        m_waiting.remove(issueKey);
        if (outcome == Outcome::Matched)
            emit targetFound(issueKey);
        else
            m_misses.insert(issueKey);
    }
}
