/*
 * Keeps the Bitbucket screen's state. It loads the workspace's repositories through the shared
 * connector, or shows built-in samples when Bitbucket is not connected, groups the repositories by
 * project key, and derives the lists the sidebar, search, starred view and sectioned list show.
 * create() puts the object in a shared_ptr from the start, which loadData() needs so it can hold
 * shared_from_this() across its await. Loads are ticketed through m_loads, and a result is
 * presented only when its ticket is still accepted. m_searchKeys is rebuilt in step with m_repos,
 * so both share indexes, and every derived list is computed again on each call.
 */
#include "browsers/bitbucket/BitbucketState.h"

#include "browsers/SearchQuery.h"
#include "browsers/ServiceFailureText.h"
#include "browsers/bitbucket/RepoInspectorState.h"
#include "connectors/HttpClient.h"
#include "connectors/NativeBitbucketService.h"
#include "platform/Async.h"
#include "store/Preferences.h"
#include "store/SettingsStore.h"
#include "store/StoreEvents.h"

#include <QCollator>

#include <algorithm>

// These are the sentinel values m_selectedProject takes for the "all" and "starred" views;
// GeneralProjectKey stands in for repositories that have no project key.
const QString BitbucketState::AllProjects = QStringLiteral("ALL");
const QString BitbucketState::StarredProjects = QStringLiteral("STARRED");
const QString BitbucketState::GeneralProjectKey = QStringLiteral("GEN");

std::shared_ptr<BitbucketState> BitbucketState::create()
{
    return create(SettingsStore::shared());
}

std::shared_ptr<BitbucketState> BitbucketState::create(SettingsStore& settings)
{
    // Shared ownership has to exist before any load starts, because loadData() calls
    // shared_from_this().
    auto state = std::shared_ptr<BitbucketState>(new BitbucketState(settings));
    // The inspector hands off through the screen's own hand-off.
    connect(state->m_inspector.get(), &RepoInspectorState::sendToWorkflowRequested, state.get(),
            &BitbucketState::sendToWorkflowRequested);
    return state;
}

// The starred slugs are read from Preferences only here; after that, toggleStar() keeps
// m_starredRepoSlugs and the saved copy the same.
BitbucketState::BitbucketState(SettingsStore& settings)
    : m_settings(settings)
    , m_inspector(RepoInspectorState::create(settings))
    , m_starredRepoSlugs(Preferences().starredBitbucketRepos())
{
    // The workspace's name is part of the subtitle and of every card's slug line.
    connect(&m_settings, &SettingsStore::changed, this, [this](SettingsStore::Field field) {
        // Only the workspace field re-emits here; a change of credentials takes effect at the next
        // appear() or refresh().
        if (field == SettingsStore::Field::BitbucketWorkspace)
            emit reposChanged();
    });
}

BitbucketState::~BitbucketState() = default;

QList<BitbucketRepo> BitbucketState::sampleRepos()
{
    // The slug string fills both of the first two members of each sample repository.
    auto repo = [](const char* slug, const char* key, const char* project, const char* branch, const char* updated) {
        const QString name = QString::fromUtf8(slug);
        return BitbucketRepo{name,
                             name,
                             QString::fromUtf8(key),
                             QString::fromUtf8(project),
                             QString::fromUtf8(branch),
                             QString::fromUtf8(updated)};
    };
    return {
        repo("tavrobank-api-hr-app", "TBHS", "Tavro Bank (HR System)", "master", "2026-10-28"),
        repo("tavrobank-api-recruitment", "TBHS", "Tavro Bank (HR System)", "master", "2026-10-28"),
        repo("norvik-labor-api", "NL", "Norvik Labor Department", "v1.0.4", "2026-10-27"),
        repo("norvik-labor-web", "NL", "Norvik Labor Department", "v1.0.2", "2026-10-27"),
        repo("payment-gateway", "PAY", "Mobile Payment Services", "develop", "2026-10-26"),
        repo("auth-sso-gateway", "PAY", "Mobile Payment Services", "main", "2026-10-25"),
        repo("korvane-core-engine", "INFRA", "Core DevOps & Platform", "main", "2026-10-24"),
    };
}

QString BitbucketState::effectiveProjectKey(const BitbucketRepo& repo)
{
    // For example, a repository with an empty projectKey is grouped and filtered under "GEN".
    return repo.projectKey.isEmpty() ? GeneralProjectKey : repo.projectKey;
}

QString BitbucketState::effectiveProjectName(const BitbucketRepo& repo)
{
    // A repository with neither a name nor a key ends up in a group named by its effective key.
    return repo.projectName.isEmpty() ? effectiveProjectKey(repo) : repo.projectName;
}

bool BitbucketState::isConfigured() const
{
    // Both the credentials and a workspace that is not blank after trimming are required; with
    // either missing, no request is made.
    return HttpClient::hasCredentials(m_settings.bitbucketUsername(), m_settings.bitbucketPassword()) &&
           !m_settings.bitbucketWorkspace().trimmed().isEmpty();
}

QString BitbucketState::workspace() const
{
    return m_settings.bitbucketWorkspace();
}

// ---- loading ----

void BitbucketState::appear()
{
    refresh();
}

void BitbucketState::refresh()
{
    // detach() lets the load run on its own, so refresh() returns before any data arrives.
    detach(loadData());
}

void BitbucketState::disappear()
{
    // Nothing is cancelled here; a result still in flight is presented only if m_loads.finish()
    // accepts its ticket when it arrives.
    m_loads.reset();
}

QCoro::Task<> BitbucketState::loadData()
{
    // The extra reference keeps the object alive across the co_await even if the screen lets go of
    // it meanwhile.
    auto self = shared_from_this();
    const LoadSequence::Ticket ticket = m_loads.begin();
    // The ticket is taken before the emit, so the view redraws with this load already in progress.
    emit reposChanged();

    Result<QList<BitbucketRepo>> result;
    // When unconfigured, no request is made; a synthetic NoCredentials error is what later selects
    // the samples.
    if (isConfigured())
        result = co_await NativeBitbucketService::shared().getRepositoriesDetailed();
    else
        result.error = ServiceError::noCredentials();

    // A result whose ticket m_loads no longer accepts is dropped without changing the list.
    if (m_loads.finish(ticket))
        presentRepositories(result);
}

ListContent BitbucketState::listContent() const
{
    // Precedence runs loading, then failure, then rows, then empty. Because displayedCount()
    // applies the current project and search, the empty message also appears when a search filters
    // every repository out.
    if (isLoading())
        return ListContent::loading(QStringLiteral("Querying Bitbucket Cloud repositories..."));
    if (m_origin == Origin::Failure)
        return ListContent::failure(QStringLiteral("Could not load the Bitbucket repositories"), m_failureText);
    if (displayedCount() > 0)
        return ListContent::rows();
    return ListContent::empty(QStringLiteral("shippingbox"), QStringLiteral("No repositories found in this project."),
                              QStringLiteral("Check your Bitbucket workspace credentials or try searching another "
                                             "keyword."));
}

std::optional<ScreenNotice> BitbucketState::notice() const
{
    if (m_origin == Origin::Samples)
        return ScreenNotice::info(QStringLiteral("These are sample repositories: Bitbucket is not connected. Add the "
                                                 "workspace, user name and API token under Settings & Status to list "
                                                 "your own."));
    // A Workspace origin that carries failure text means a partial load. For example, a timeout
    // after 40 repositories were read shows "Showing the 40 repositories read before the load
    // failed: …".
    if (m_origin == Origin::Workspace && !m_failureText.isEmpty())
        return ScreenNotice::warning(QStringLiteral("Showing the ") + QString::number(m_repos.size()) +
                                     QStringLiteral(" repositories read before the load failed: ") + m_failureText);
    return std::nullopt;
}

void BitbucketState::presentRepositories(const Result<QList<BitbucketRepo>>& result)
{
    // The failure text is built even for NoCredentials, but in that branch it is discarded.
    const QString failure =
        result.ok() ? QString() : ServiceFailureText::describe(result.error, ServiceFailureText::bitbucket());
    // There are four outcomes: no credentials gives samples; any repositories at all, even with an
    // error, give Workspace; an error with nothing read gives Failure; success with nothing read
    // gives an empty Workspace.
    if (result.error.kind == ServiceError::Kind::NoCredentials)
        setRepos(sampleRepos(), Origin::Samples, QString());
    else if (!result.value.isEmpty())
        setRepos(result.value, Origin::Workspace, failure); // the pages read before a failure
    else if (!result.ok())
        setRepos({}, Origin::Failure, failure);
    else
        setRepos({}, Origin::Workspace, QString());
}

void BitbucketState::setRepos(const QList<BitbucketRepo>& repos, Origin origin, const QString& failureText)
{
    m_repos = repos;
    m_origin = origin;
    m_failureText = failureText;

    // m_searchKeys is rebuilt in the same order as m_repos, because matchesSearch() and the
    // filters look it up by repository index.
    m_searchKeys.clear();
    m_searchKeys.reserve(m_repos.size());
    QList<BitbucketProjectGroup> groups;
    QHash<QString, qsizetype> groupIndex;
    for (const BitbucketRepo& repo : std::as_const(m_repos)) {
        const QString key = effectiveProjectKey(repo);
        // The search matches the repository's own lowercased key, which is empty for keyless
        // repositories, so typing "gen" does not find them; the effective key is kept as is, for
        // project filtering.
        m_searchKeys.append({repo.name.toLower(), repo.slug.toLower(), repo.projectKey.toLower(), key});
        const auto it = groupIndex.constFind(key);
        // Groups are created in first-seen order and counted as they go. For example, keys A, B, A
        // give A with 2 and B with 1.
        if (it == groupIndex.constEnd()) {
            groupIndex.insert(key, groups.size());
            groups.append({key, effectiveProjectName(repo), 1});
        } else {
            ++groups[*it].repoCount;
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort orders groups by name without regard to case, and groups whose names compare
    // equal keep their first-seen order.
    std::stable_sort(groups.begin(), groups.end(),
                     [&collator](const auto& a, const auto& b) { return collator.compare(a.name, b.name) < 0; });
    m_projectGroups = groups;
    emit reposChanged();
}

// ---- selection, searches, stars ----

void BitbucketState::setSelectedProject(const QString& project)
{
    // Setting the value already held changes nothing and emits nothing.
    if (project == m_selectedProject)
        return;
    m_selectedProject = project;
    emit filtersChanged();
}

void BitbucketState::setProjectSearchQuery(const QString& query)
{
    if (query == m_projectSearchQuery)
        return;
    m_projectSearchQuery = query;
    emit filtersChanged();
}

void BitbucketState::setRepoSearchQuery(const QString& query)
{
    if (query == m_repoSearchQuery)
        return;
    m_repoSearchQuery = query;
    emit filtersChanged();
}

void BitbucketState::toggleStar(const QString& slug)
{
    // The toggle works on a copy; the member is replaced only after the save succeeds.
    QSet<QString> starred = m_starredRepoSlugs;
    if (!starred.remove(slug))
        starred.insert(slug);
    // A star that could not be saved is not shown as set.
    if (const SaveOutcome saved = Preferences().setStarredBitbucketRepos(starred); !saved.ok()) {
        // When the save fails, the failure is reported and the star keeps its previous state.
        StoreEvents::shared().reportSaveFailed(QStringLiteral("starred repositories"), saved.error);
        return;
    }
    m_starredRepoSlugs = starred;
    emit starsChanged();
}

// ---- derived lists ----

QList<BitbucketProjectGroup> BitbucketState::filteredProjectGroups() const
{
    // The match is a substring test on the lowercased name or key; the query is lowercased but not
    // trimmed, so leading and trailing spaces must also match.
    if (SearchQuery::isBlank(m_projectSearchQuery))
        return m_projectGroups;
    const QString query = m_projectSearchQuery.toLower();
    QList<BitbucketProjectGroup> groups;
    for (const BitbucketProjectGroup& group : m_projectGroups) {
        if (group.name.toLower().contains(query) || group.key.toLower().contains(query))
            groups.append(group);
    }
    return groups;
}

bool BitbucketState::matchesSearch(qsizetype repoIndex, const QString& lowerQuery) const
{
    // Callers pass a null string for a blank query; any non-blank query, once lowercased, is
    // non-null.
    if (lowerQuery.isNull())
        return true;
    const SearchKeys& keys = m_searchKeys.at(repoIndex);
    return keys.name.contains(lowerQuery) || keys.slug.contains(lowerQuery) || keys.projectKey.contains(lowerQuery);
}

void BitbucketState::sortForDisplay(QList<qsizetype>& indexes) const
{
    // Starred repositories come first, then the newer updatedOn by string comparison; ties keep
    // their m_repos order because the sort is stable.
    std::stable_sort(indexes.begin(), indexes.end(), [this](qsizetype a, qsizetype b) {
        const bool starredA = isStarred(m_repos.at(a).slug);
        const bool starredB = isStarred(m_repos.at(b).slug);
        if (starredA != starredB)
            return starredA;
        return m_repos.at(a).updatedOn > m_repos.at(b).updatedOn;
    });
}

QList<qsizetype> BitbucketState::displayedIndexes(bool sorted) const
{
    QList<qsizetype> indexes;
    // The starred view ignores both the project selection and the repository search.
    if (m_selectedProject == StarredProjects) {
        // The starred list is not searched.
        for (qsizetype i = 0; i < m_repos.size(); ++i) {
            if (isStarred(m_repos.at(i).slug))
                indexes.append(i);
        }
    } else {
        // A null query means "no search"; an all-blank one counts as none.
        const QString query = SearchQuery::isBlank(m_repoSearchQuery) ? QString() : m_repoSearchQuery.toLower();
        const bool everyProject = m_selectedProject == AllProjects;
        for (qsizetype i = 0; i < m_repos.size(); ++i) {
            if ((everyProject || m_searchKeys.at(i).effectiveKey == m_selectedProject) && matchesSearch(i, query))
                indexes.append(i);
        }
    }
    // displayedCount() passes false, because counting does not need the sort.
    if (sorted)
        sortForDisplay(indexes);
    return indexes;
}

QList<BitbucketRepo> BitbucketState::reposAt(const QList<qsizetype>& indexes) const
{
    QList<BitbucketRepo> repos;
    repos.reserve(indexes.size());
    for (qsizetype i : indexes)
        repos.append(m_repos.at(i));
    return repos;
}

QList<BitbucketRepo> BitbucketState::displayedRepos() const
{
    return reposAt(displayedIndexes());
}

qsizetype BitbucketState::displayedCount() const
{
    return displayedIndexes(false).size();
}

QList<BitbucketRepo> BitbucketState::reposForProject(const QString& key) const
{
    // This ignores m_selectedProject and always sorts; only the repository search applies.
    const QString query = SearchQuery::isBlank(m_repoSearchQuery) ? QString() : m_repoSearchQuery.toLower();
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < m_repos.size(); ++i) {
        if (m_searchKeys.at(i).effectiveKey == key && matchesSearch(i, query))
            indexes.append(i);
    }
    sortForDisplay(indexes);
    return reposAt(indexes);
}

QList<BitbucketState::Section> BitbucketState::sections() const
{
    // One pass over the repositories: the search and the sort are those of displayedRepos().
    const QString query = SearchQuery::isBlank(m_repoSearchQuery) ? QString() : m_repoSearchQuery.toLower();
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < m_repos.size(); ++i) {
        // Neither the project selection nor the starred view applies here.
        if (matchesSearch(i, query))
            indexes.append(i);
    }
    sortForDisplay(indexes);
    QHash<QString, QList<qsizetype>> byProject;
    // Indexes are appended in sorted order, so each project's list keeps the display sort.
    for (qsizetype i : std::as_const(indexes))
        byProject[m_searchKeys.at(i).effectiveKey].append(i);

    QList<Section> result;
    // Sections follow the sorted, project-searched group order, and a group left with no matching
    // repository is omitted.
    for (const BitbucketProjectGroup& group : filteredProjectGroups()) {
        const auto it = byProject.constFind(group.key);
        if (it != byProject.constEnd())
            result.append({group, reposAt(*it)});
    }
    return result;
}

std::optional<BitbucketProjectGroup> BitbucketState::selectedGroup() const
{
    // For the AllProjects and StarredProjects sentinels this returns nullopt, unless some group's
    // key happens to equal them.
    for (const BitbucketProjectGroup& group : m_projectGroups) {
        if (group.key == m_selectedProject)
            return group;
    }
    return std::nullopt;
}

void BitbucketState::openInspector(const BitbucketRepo& repo)
{
    m_inspector->openInspector(repo);
}
