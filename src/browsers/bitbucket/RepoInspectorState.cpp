/*
 * Holds the inspector's data and drives its Bitbucket loads. openInspector or reload call
 * startLoad, which empties everything and starts loadDetails for the first page of all four lists.
 * loadMore later starts loadNextPage for one paged tab. Both coroutines keep the object alive
 * through shared_from_this and compare the generation taken at start with m_generation, so after
 * close or a newer load their answers are dropped. Every state change ends in the changed signal,
 * and the hand-offs emit sendToWorkflowRequested and then close.
 */
#include "browsers/bitbucket/RepoInspectorState.h"

#include "browsers/ServiceFailureText.h"
#include "connectors/NativeBitbucketService.h"
#include "platform/Async.h"
#include "store/SettingsStore.h"

// These strings key m_failures, m_next, m_totals, m_loadingMore and m_moreFailures, and are
// compared as plain strings throughout.
const QString RepoInspectorState::TagsTab = QStringLiteral("tags");
const QString RepoInspectorState::CommitsTab = QStringLiteral("commits");
const QString RepoInspectorState::BranchesTab = QStringLiteral("branches");
const QString RepoInspectorState::PullRequestsTab = QStringLiteral("prs");

QStringList RepoInspectorState::tabs()
{
    return {TagsTab, CommitsTab, BranchesTab, PullRequestsTab};
}

// The constructor is private, so every instance is owned by a shared_ptr, which shared_from_this
// in the coroutines and handOff requires.
std::shared_ptr<RepoInspectorState> RepoInspectorState::create(SettingsStore& settings)
{
    return std::shared_ptr<RepoInspectorState>(new RepoInspectorState(settings));
}

RepoInspectorState::RepoInspectorState(SettingsStore& settings)
    : m_settings(settings)
{}

QString RepoInspectorState::workspace() const
{
    return m_settings.bitbucketWorkspace();
}

void RepoInspectorState::setInspectorTab(const QString& tab)
{
    // Unknown identifiers and re-selecting the current tab change nothing and emit no signal.
    if (tab == m_inspectorTab || !tabs().contains(tab))
        return;
    m_inspectorTab = tab;
    emit changed();
}

qsizetype RepoInspectorState::count(const QString& tab) const
{
    if (tab == TagsTab)
        return m_tags.size();
    if (tab == CommitsTab)
        return m_commits.size();
    if (tab == BranchesTab)
        return m_branches.size();
    if (tab == PullRequestsTab)
        return m_pullRequests.size();
    // Unknown tab: zero rows.
    return 0;
}

QString RepoInspectorState::tabLabel(const QString& tab) const
{
    QString name;
    if (tab == TagsTab)
        name = QStringLiteral("Tags");
    else if (tab == CommitsTab)
        name = QStringLiteral("Recent Commits");
    else if (tab == BranchesTab)
        name = QStringLiteral("Branches");
    else if (tab == PullRequestsTab)
        name = QStringLiteral("Pull Requests");
    const ListCount rows = listCount(tab);
    // A tab listed in m_failures gets its bare name, without a count.
    if (rows.failed)
        return name;
    return name + QStringLiteral(" (") + rows.text() + QLatin1Char(')');
}

ListCount RepoInspectorState::listCount(const QString& tab) const
{
    ListCount rows;
    rows.loaded = count(tab);
    rows.failed = m_failures.contains(tab);
    // more is true while a next-page address is stored; total keeps ListCount's default when
    // Bitbucket sent no size.
    rows.more = m_next.contains(tab);
    if (const auto it = m_totals.constFind(tab); it != m_totals.constEnd())
        rows.total = *it;
    return rows;
}

bool RepoInspectorState::canLoadMore(const QString& tab) const
{
    // Commits never get an m_next entry, so this is false for them.
    return m_selectedRepo && !m_isDetailLoading && m_next.contains(tab);
}

QString RepoInspectorState::loadMoreFailureText(const QString& tab) const
{
    const auto it = m_moreFailures.constFind(tab);
    if (it == m_moreFailures.constEnd())
        return {};
    return ServiceFailureText::describe(*it, ServiceFailureText::bitbucket());
}

void RepoInspectorState::loadMore(const QString& tab)
{
    // Clicks while this tab's page is in flight are ignored; the earlier failure is cleared so the
    // button stops showing it.
    if (!canLoadMore(tab) || m_loadingMore.contains(tab))
        return;
    m_loadingMore.insert(tab);
    m_moreFailures.remove(tab);
    emit changed();
    // Tab, slug, address and generation are passed by value, so the coroutine does not read
    // members that a later load may change.
    detach(loadNextPage(tab, m_selectedRepo->slug, m_next.value(tab), m_generation));
}

template <typename T>
void RepoInspectorState::keepPaging(const QString& tab, const NativeBitbucketService::Page<T>& page)
{
    // An empty next address marks the last page, and removing it hides Load more. A page without a
    // size leaves any earlier total in place.
    if (page.next.isEmpty())
        m_next.remove(tab);
    else
        m_next.insert(tab, page.next);
    if (page.size)
        m_totals.insert(tab, *page.size);
}

QCoro::Task<> RepoInspectorState::loadNextPage(QString tab, QString repoSlug, QString next, quint64 generation)
{
    // Held across the awaits so this object outlives a dropped screen until the answer is handled.
    auto self = shared_from_this();
    NativeBitbucketService& service = NativeBitbucketService::shared();
    ServiceError error;
    if (tab == TagsTab) {
        auto page = co_await service.getTagsPageDetailed(repoSlug, next);
        // A close or new load came since the request began. The page is discarded, and
        // m_loadingMore is left to the clear done by startLoad or close.
        if (generation != m_generation)
            co_return;
        if ((error = page.error).ok()) {
            m_tags.append(page.value.values);
            keepPaging(tab, page.value);
        }
    } else if (tab == BranchesTab) {
        auto page = co_await service.getBranchesPageDetailed(repoSlug, next);
        if (generation != m_generation)
            co_return;
        if ((error = page.error).ok()) {
            m_branches.append(page.value.values);
            keepPaging(tab, page.value);
        }
    } else if (tab == PullRequestsTab) {
        auto page = co_await service.getPullRequestsPageDetailed(repoSlug, next);
        if (generation != m_generation)
            co_return;
        if ((error = page.error).ok()) {
            m_pullRequests.append(page.value.values);
            keepPaging(tab, page.value);
        }
    }
    m_loadingMore.remove(tab);
    // On a failure the rows loaded stay and the same page can be asked again.
    if (!error.ok())
        m_moreFailures.insert(tab, error);
    emit changed();
}

QString RepoInspectorState::failureText(const QString& tab) const
{
    const auto it = m_failures.constFind(tab);
    if (it == m_failures.constEnd())
        return {};
    return ServiceFailureText::describe(*it, ServiceFailureText::bitbucket());
}

// A NoCredentials failure on any of the four tabs counts; the dialog checks this before the tab's
// own failure.
bool RepoInspectorState::isNotConnected() const
{
    for (const ServiceError& error : m_failures) {
        if (error.kind == ServiceError::Kind::NoCredentials)
            return true;
    }
    return false;
}

void RepoInspectorState::openInspector(const BitbucketRepo& repo)
{
    m_selectedRepo = repo;
    startLoad();
}

void RepoInspectorState::reload()
{
    // Without a selected repository there is nothing to reload.
    if (m_selectedRepo)
        startLoad();
}

void RepoInspectorState::startLoad()
{
    // Taking the new generation first makes any earlier load's answer stale at once.
    const quint64 generation = ++m_generation;
    m_isDetailLoading = true;
    m_tags.clear();
    m_commits.clear();
    m_branches.clear();
    m_pullRequests.clear();
    m_failures.clear();
    m_next.clear();
    m_totals.clear();
    m_loadingMore.clear();
    m_moreFailures.clear();
    // Emitted before the requests start so the dialog switches to its loading page.
    emit changed();
    detach(loadDetails(m_selectedRepo->slug, generation));
}

void RepoInspectorState::close()
{
    // Nothing open and nothing loading: no new generation and no signal.
    if (!m_selectedRepo && !m_isDetailLoading)
        return;
    // A load still running belongs to the inspector just closed: its answer is dropped.
    ++m_generation;
    m_selectedRepo.reset();
    m_isDetailLoading = false;
    // The lists themselves are kept; only the in-flight markers go, and startLoad clears the rest
    // on the next opening.
    m_loadingMore.clear();
    emit changed();
}

QCoro::Task<> RepoInspectorState::loadDetails(QString repoSlug, quint64 generation)
{
    auto self = shared_from_this();
    NativeBitbucketService& service = NativeBitbucketService::shared();
    // All four requests are under way before the first answer is awaited.
    auto tagsTask = service.getTagsPageDetailed(repoSlug);
    auto commitsTask = service.getCommitsDetailed(repoSlug);
    auto branchesTask = service.getBranchesPageDetailed(repoSlug);
    auto pullRequestsTask = service.getPullRequestsPageDetailed(repoSlug);
    auto tags = co_await std::move(tagsTask);
    Result<QList<BitbucketCommit>> commits = co_await std::move(commitsTask);
    auto branches = co_await std::move(branchesTask);
    auto pullRequests = co_await std::move(pullRequestsTask);
    // The generation check comes only after all four answers are in, so a stale load still waits
    // for every request.
    if (generation != m_generation)
        co_return;

    // Lists are taken from every result, failed or not; paging and failures are rebuilt from
    // scratch below.
    m_tags = std::move(tags.value.values);
    m_commits = std::move(commits.value);
    m_branches = std::move(branches.value.values);
    m_pullRequests = std::move(pullRequests.value.values);
    m_failures.clear();
    m_next.clear();
    m_totals.clear();
    if (tags.ok())
        keepPaging(TagsTab, tags.value);
    if (branches.ok())
        keepPaging(BranchesTab, branches.value);
    if (pullRequests.ok())
        keepPaging(PullRequestsTab, pullRequests.value);
    // Each tab's failure is recorded on its own, so one failed list leaves the other three shown.
    const std::pair<QString, ServiceError> outcomes[] = {{TagsTab, tags.error},
                                                         {CommitsTab, commits.error},
                                                         {BranchesTab, branches.error},
                                                         {PullRequestsTab, pullRequests.error}};
    for (const auto& [tab, error] : outcomes) {
        if (!error.ok())
            m_failures.insert(tab, error);
    }
    m_isDetailLoading = false;
    emit changed();
}

void RepoInspectorState::sendToWorkflow()
{
    // The Send button always hands off the default branch.
    if (m_selectedRepo)
        handOff(m_selectedRepo->defaultBranch);
}

void RepoInspectorState::deployRow(const QString& tab, int row)
{
    // A closed inspector, negative or past-the-end rows, and pull request rows, which have no case
    // below, hand off nothing.
    if (!m_selectedRepo || row < 0)
        return;
    if (tab == TagsTab && row < m_tags.size())
        handOff(m_tags.at(row).name);
    else if (tab == CommitsTab && row < m_commits.size())
        handOff(m_commits.at(row).shortHash);
    else if (tab == BranchesTab && row < m_branches.size())
        handOff(m_branches.at(row).name);
}

void RepoInspectorState::handOff(const QString& gitRef)
{
    // The receiver switches tabs, which drops the screen that holds this state.
    auto self = shared_from_this();
    // Copied out before emitting, so the signal's argument does not refer into m_selectedRepo,
    // which close resets.
    const QString slug = m_selectedRepo->slug;
    emit sendToWorkflowRequested(slug, gitRef);
    // Closing after the emit drops the repository and starts a new generation, so any load still
    // running is discarded.
    close();
}
