#include "browsers/bitbucket/RepoInspectorState.h"

#include "browsers/ServiceFailureText.h"
#include "connectors/NativeBitbucketService.h"
#include "platform/Async.h"
#include "store/SettingsStore.h"

const QString RepoInspectorState::TagsTab = QStringLiteral("tags");
const QString RepoInspectorState::CommitsTab = QStringLiteral("commits");
const QString RepoInspectorState::BranchesTab = QStringLiteral("branches");
const QString RepoInspectorState::PullRequestsTab = QStringLiteral("prs");

QStringList RepoInspectorState::tabs()
{
    return {TagsTab, CommitsTab, BranchesTab, PullRequestsTab};
}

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
    return name + QStringLiteral(" (") + QString::number(count(tab)) + QLatin1Char(')');
}

QString RepoInspectorState::failureText(const QString& tab) const
{
    const auto it = m_failures.constFind(tab);
    if (it == m_failures.constEnd())
        return {};
    return ServiceFailureText::describe(*it, ServiceFailureText::bitbucket());
}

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
    if (m_selectedRepo)
        startLoad();
}

void RepoInspectorState::startLoad()
{
    const quint64 generation = ++m_generation;
    m_isDetailLoading = true;
    m_tags.clear();
    m_commits.clear();
    m_branches.clear();
    m_pullRequests.clear();
    m_failures.clear();
    emit changed();
    detach(loadDetails(m_selectedRepo->slug, generation));
}

void RepoInspectorState::close()
{
    if (!m_selectedRepo && !m_isDetailLoading)
        return;
    // A load still running belongs to the inspector just closed: its answer is dropped.
    ++m_generation;
    m_selectedRepo.reset();
    m_isDetailLoading = false;
    emit changed();
}

QCoro::Task<> RepoInspectorState::loadDetails(QString repoSlug, quint64 generation)
{
    auto self = shared_from_this();
    NativeBitbucketService& service = NativeBitbucketService::shared();
    // All four requests are under way before the first answer is awaited.
    auto tagsTask = service.getTagsDetailed(repoSlug);
    auto commitsTask = service.getCommitsDetailed(repoSlug);
    auto branchesTask = service.getBranchesDetailed(repoSlug);
    auto pullRequestsTask = service.getPullRequestsDetailed(repoSlug);
    Result<QList<BitbucketTag>> tags = co_await std::move(tagsTask);
    Result<QList<BitbucketCommit>> commits = co_await std::move(commitsTask);
    Result<QList<BitbucketBranch>> branches = co_await std::move(branchesTask);
    Result<QList<BitbucketPullRequest>> pullRequests = co_await std::move(pullRequestsTask);
    if (generation != m_generation)
        co_return;

    m_tags = std::move(tags.value);
    m_commits = std::move(commits.value);
    m_branches = std::move(branches.value);
    m_pullRequests = std::move(pullRequests.value);
    m_failures.clear();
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
    if (m_selectedRepo)
        handOff(m_selectedRepo->defaultBranch);
}

void RepoInspectorState::deployRow(const QString& tab, int row)
{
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
    const QString slug = m_selectedRepo->slug;
    emit sendToWorkflowRequested(slug, gitRef);
    close();
}
