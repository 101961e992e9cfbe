/*
 * Holds the state of the Jira screen: the spaces, the issue list on show, a cache of issues from
 * earlier loads, stars, search texts and running quick transitions. From these it derives the
 * lists and counts the view shows. Loads run as detached coroutines that each hold a shared_ptr to
 * the state. Two LoadSequence counters, one for spaces and one for issues, hand out tickets, so
 * only the newest load applies its answer; page and count requests check they still belong to that
 * load. Without credentials the built-in samples act as the cache. A failed issue load falls back
 * to filtering the cache. Every change is announced through the Changed signals.
 */
#include "browsers/jira/JiraState.h"

#include "browsers/ServiceFailureText.h"
#include "browsers/jira/GitCorrelationCache.h"
#include "browsers/jira/IssueDetailState.h"
#include "browsers/jira/JiraSamples.h"
#include "connectors/HttpClient.h"
#include "platform/Async.h"
#include "store/Preferences.h"
#include "store/SettingsStore.h"
#include "store/StoreEvents.h"

#include <algorithm>

using namespace JiraIssueRules;

const QString JiraState::AllSpaces = QStringLiteral("ALL");
const QString JiraState::StarredSpaces = QStringLiteral("STARRED");

namespace {

// The detail dialog reloads the list through the screen's state while that state lives.
QCoro::Task<> reloadIssuesOf(std::weak_ptr<JiraState> weak)
{
    // A weak pointer keeps the dialog's callback from holding the screen's state alive; once that
    // state is gone, the reload does nothing.
    if (auto state = weak.lock())
        co_await state->loadIssues();
}

QString describe(const ServiceError& error)
{
    return ServiceFailureText::describe(error, ServiceFailureText::jira());
}

} // namespace

std::shared_ptr<JiraState> JiraState::create()
{
    return create(SettingsStore::shared());
}

std::shared_ptr<JiraState> JiraState::create(SettingsStore& settings)
{
    // The state is built inside a shared_ptr before anything else because every loading coroutine
    // calls shared_from_this, which needs an owning shared_ptr.
    auto state = std::shared_ptr<JiraState>(new JiraState(settings));
    std::weak_ptr<JiraState> weak = state;
    // The detail state gets only a weak reference back, so the two owners form no cycle.
    state->m_detail = IssueDetailState::create(settings, [weak] { return reloadIssuesOf(weak); });
    // Correlation results are passed on as this state's own gitTargetFound signal.
    connect(state->m_correlation.get(), &GitCorrelationCache::targetFound, state.get(), &JiraState::gitTargetFound);
    return state;
}

JiraState::JiraState(SettingsStore& settings)
    : m_settings(settings)
    , m_correlation(GitCorrelationCache::create(settings))
    , m_starredIssueKeys(Preferences().starredJiraKeys())
{}

JiraState::~JiraState() = default;

bool JiraState::isConfigured() const
{
    // Being configured needs both credentials and a non-blank base URL. When it is false, the
    // loads skip the network and take the sample path.
    return HttpClient::hasCredentials(m_settings.jiraEmail(), m_settings.jiraApiToken()) &&
           !m_settings.jiraBaseUrl().trimmed().isEmpty();
}

QString JiraState::jiraBaseUrl() const
{
    return m_settings.jiraBaseUrl();
}

// ---- loading ----

void JiraState::appear()
{
    detach(loadData());
}

void JiraState::refresh()
{
    // Correlation scans that failed are retried only on an explicit refresh, not when the screen
    // appears.
    m_correlation->retryFailed();
    detach(loadData());
}

void JiraState::disappear()
{
    // Resetting both sequences makes the ticket of every running load stale, so answers that
    // arrive after the screen is hidden are dropped.
    m_issueLoads.reset();
    m_spaceLoads.reset();
    // The pages asked for are dropped with the loads they would extend.
    m_loadingMore = false;
    m_loadingMoreSpaces = false;
}

ListContent JiraState::listContent() const
{
    // The checks run in order: loading comes first, so an earlier failure is not shown while a
    // reload is under way.
    if (isLoading())
        return ListContent::loading(QStringLiteral("Fetching issues from Jira Cloud..."));
    if (origin() == Origin::Failure) {
        const QString issuesFailure = issuesFailureText();
        // An issues failure is reported first. When the issues loaded, Failure can only come from
        // spaces that failed with none listed.
        return issuesFailure.isEmpty()
                   ? ListContent::failure(QStringLiteral("Could not load the Jira spaces"), spacesFailureText())
                   : ListContent::failure(QStringLiteral("Could not load the Jira issues"), issuesFailure);
    }
    if (!filteredIssues().isEmpty())
        return ListContent::rows();
    return ListContent::empty(QStringLiteral("checklist.checked"),
                              QStringLiteral("No Jira issues found in this space matching current filter."),
                              QStringLiteral("Try selecting another Space or changing the filter chip above."));
}

std::optional<ScreenNotice> JiraState::notice() const
{
    const Origin shown = origin();
    if (shown == Origin::Samples)
        return ScreenNotice::info(QStringLiteral("These are sample issues: Jira is not connected. Add the site "
                                                 "address, e-mail and API token under Settings & Status to list "
                                                 "your own."));
    // A warning appears only over live Jira data, and only when there is something to say: the
    // cached list is standing in, or the spaces failed to reload while older ones are still
    // listed.
    if (shown != Origin::Jira || (!isShowingCache() && spacesFailureText().isEmpty()))
        return std::nullopt;
    QStringList parts;
    if (isShowingCache())
        parts << QStringLiteral("The issues could not be reloaded: ") + issuesFailureText() +
                     QStringLiteral(". Showing the issues loaded earlier.");
    if (!spacesFailureText().isEmpty())
        parts << QStringLiteral("The spaces could not be reloaded: ") + spacesFailureText() + QLatin1Char('.');
    return ScreenNotice::warning(parts.join(QLatin1Char(' ')));
}

QString JiraState::askedSpace(const QString& selectedSpace)
{
    // The starred view is a filter over every space.
    return selectedSpace == StarredSpaces ? AllSpaces : selectedSpace;
}

QCoro::Task<> JiraState::loadData()
{
    auto self = shared_from_this();
    // The request is taken before any await, so the answer is applied to the space and chip it was
    // asked for, even if the user changes them meanwhile.
    const LoadRequest request = currentRequest();
    const LoadSequence::Ticket issuesTicket = m_issueLoads.begin();
    const LoadSequence::Ticket spacesTicket = m_spaceLoads.begin();
    // Emitted after both tickets are taken, so the view already sees the load as running.
    emit issuesChanged();

    Result<SpacePage> spaces;
    Result<IssuePage> issues;
    if (isConfigured()) {
        NativeJiraService& jira = NativeJiraService::shared();
        // Both requests are under way before the first answer is awaited.
        auto spacesTask = jira.getSpacePageDetailed();
        auto issuesTask = jira.getAssignedIssuePageDetailed(askedSpace(request.selectedSpace), request.filterType);
        // Both tasks were started above, so the wait is about as long as the slower request, not
        // the sum of the two.
        spaces = co_await std::move(spacesTask);
        issues = co_await std::move(issuesTask);
    } else {
        // Without credentials both results carry NoCredentials, which applySpaces and applyIssues
        // turn into the samples.
        spaces.error = ServiceError::noCredentials();
        issues.error = ServiceError::noCredentials();
    }

    // Each ticket is finished on its own: a newer issue load, such as one started by chooseSpace,
    // can make these issues stale while the spaces of this load still apply.
    const bool spacesShown = m_spaceLoads.finish(spacesTicket);
    const bool issuesShown = m_issueLoads.finish(issuesTicket);
    if (spacesShown)
        applySpaces(spaces);
    if (issuesShown) {
        applyIssues(issues, request, true);
        // The count starts only after applyIssues, because startCount reads the next-page token
        // that applyIssues has just set.
        startCount(request);
    }
    if (spacesShown || issuesShown)
        emit issuesChanged();
}

QCoro::Task<> JiraState::loadIssues()
{
    auto self = shared_from_this();
    const LoadRequest request = currentRequest();
    const LoadSequence::Ticket ticket = m_issueLoads.begin();
    emit issuesChanged();

    Result<IssuePage> issues;
    if (isConfigured())
        issues = co_await NativeJiraService::shared().getAssignedIssuePageDetailed(askedSpace(request.selectedSpace),
                                                                                   request.filterType);
    else
        issues.error = ServiceError::noCredentials();

    // A newer issue load has taken over, so this answer is dropped without touching the list.
    if (!m_issueLoads.finish(ticket))
        co_return;
    applyIssues(issues, request, false);
    startCount(request);
    emit issuesChanged();
}

bool JiraState::canLoadMore() const
{
    // An empty token means the last page was reached. Samples, cached lists and presented results
    // also leave it empty, so they never offer more.
    return !m_nextPageToken.isEmpty() && !isLoading();
}

QString JiraState::loadMoreFailureText() const
{
    return m_loadMoreError.ok() ? QString() : describe(m_loadMoreError);
}

void JiraState::loadMore()
{
    if (canLoadMore() && !m_loadingMore)
        detach(loadMoreIssues());
}

QCoro::Task<> JiraState::loadMoreIssues()
{
    auto self = shared_from_this();
    // Checked again here so that a second call while a page is pending, or a direct call, does
    // nothing.
    if (m_nextPageToken.isEmpty() || m_loadingMore)
        co_return;
    const LoadRequest request = currentRequest();
    // A new load (another space, a refresh) replaces the list this page would extend.
    const LoadSequence::Ticket ticket = m_issueLoads.newest();
    m_loadingMore = true;
    m_loadMoreError = {};
    emit issuesChanged();

    const Result<IssuePage> page = co_await NativeJiraService::shared().getAssignedIssuePageDetailed(
        askedSpace(request.selectedSpace), request.filterType, m_nextPageToken);

    // When superseded, m_loadingMore stays set here; the newer load's applyIssues clears it.
    if (!m_issueLoads.isNewest(ticket))
        co_return;
    m_loadingMore = false;
    if (!page.ok()) {
        // What is shown stays, and so does the page to ask again.
        m_loadMoreError = page.error;
        emit issuesChanged();
        co_return;
    }
    QSet<QString> shown;
    for (const JiraIssue& issue : std::as_const(m_issues))
        shown.insert(issue.key);
    // The cache grows with the pages only when it was filled from every space and the list shown
    // is the all-spaces one. Otherwise one space's pages would be mixed into a cache that is meant
    // to hold every space.
    const bool extendsCache = m_cacheFromAllSpaces && request.selectedSpace == AllSpaces;
    for (const AssignedIssue& entry : page.value.issues) {
        // An issue updated between two pages moves up and may come again: listed once.
        if (shown.contains(entry.issue.key))
            continue;
        m_issues.append(entry.issue);
        m_statusCategories.insert(entry.issue.key, entry.statusCategoryKey);
        if (extendsCache)
            m_allLoadedIssues.append(entry.issue);
    }
    m_nextPageToken = page.value.nextPageToken;
    // The cache stays partial for as long as Jira reports a further page.
    if (extendsCache)
        m_cachePartial = !m_nextPageToken.isEmpty();
    emit issuesChanged();
}

ListCount JiraState::spacesCount() const
{
    ListCount count;
    count.loaded = m_spaces.size();
    // A negative next start means no further page of spaces; applySpaces sets -1 for the samples
    // and for presented lists.
    count.more = m_spacesNextStart >= 0;
    count.total = m_spacesTotal;
    // Spaces held from an earlier load keep their count; none at all after a failure has none.
    count.failed = !m_spacesError.ok() && m_spaces.isEmpty();
    return count;
}

void JiraState::loadMoreSpaces()
{
    if (canLoadMoreSpaces())
        detach(loadNextSpaces());
}

QCoro::Task<> JiraState::loadNextSpaces()
{
    auto self = shared_from_this();
    if (m_spacesNextStart < 0 || m_loadingMoreSpaces)
        co_return;
    const LoadSequence::Ticket ticket = m_spaceLoads.newest();
    m_loadingMoreSpaces = true;
    emit issuesChanged();
    const Result<SpacePage> page = co_await NativeJiraService::shared().getSpacePageDetailed(m_spacesNextStart);
    // A newer space load replaced the list, so its flag and list stand; this page is dropped.
    if (!m_spaceLoads.isNewest(ticket))
        co_return;
    m_loadingMoreSpaces = false;
    if (page.ok()) {
        QSet<QString> listed;
        for (const JiraSpace& space : std::as_const(m_spaces))
            listed.insert(space.key);
        for (const JiraSpace& space : page.value.spaces) {
            // Spaces already listed are skipped by key, so a page that overlaps the last one adds
            // nothing twice.
            if (!listed.contains(space.key))
                m_spaces.append(space);
        }
        m_spacesNextStart = page.value.nextStartAt;
        // A page without a total keeps the total known from before.
        if (page.value.total)
            m_spacesTotal = page.value.total;
    } else {
        // The spaces listed stay, the failure is said, and the same page can be asked again.
        m_spacesError = page.error;
    }
    emit issuesChanged();
}

void JiraState::startCount(const LoadRequest& request)
{
    // Only a list cut at the page cap needs its total, and only the chosen space's and chip's.
    if (m_nextPageToken.isEmpty())
        return;
    // The count is tied to the current issue generation, so a count that arrives after a newer
    // load is dropped.
    detach(countIssues(request, m_issueLoads.newest()));
}

QCoro::Task<> JiraState::countIssues(LoadRequest request, quint64 generation)
{
    auto self = shared_from_this();
    const Result<qint64> count = co_await NativeJiraService::shared().getApproximateIssueCountDetailed(
        askedSpace(request.selectedSpace), request.filterType);
    // A failed count leaves the list's plain "first N".
    if (!m_issueLoads.isNewest(generation) || !count.ok() || count.value < 0)
        co_return;
    m_issueTotal = count.value;
    // The same number also becomes the cache's total, but only when the cache covers every space
    // and the request's chip is still the selected one.
    if (m_cacheFromAllSpaces && askedSpace(request.selectedSpace) == AllSpaces &&
        request.filterType == m_selectedFilterType)
        m_cacheTotal = count.value;
    emit issuesChanged();
}

void JiraState::presentFullLoad(const Result<QList<JiraSpace>>& spaces, const Result<QList<AssignedIssue>>& issues,
                                const LoadRequest& request)
{
    // Wraps plain lists as pages with no further page (next start -1, no total, empty token), so
    // presented results never offer more.
    applySpaces(Result<SpacePage>{{spaces.value, -1, std::nullopt}, spaces.error});
    applyIssues(Result<IssuePage>{{issues.value, QString()}, issues.error}, request, true);
    emit issuesChanged();
}

void JiraState::presentIssues(const Result<QList<AssignedIssue>>& issues, const LoadRequest& request)
{
    applyIssues(Result<IssuePage>{{issues.value, QString()}, issues.error}, request, false);
    emit issuesChanged();
}

void JiraState::applySpaces(const Result<SpacePage>& spaces)
{
    m_loadingMoreSpaces = false;
    // NoCredentials switches to the samples and clears the paging. Any other error keeps the
    // spaces listed before.
    if (spaces.error.kind == ServiceError::Kind::NoCredentials) {
        m_spaces = JiraSamples::spaces();
        m_spacesError = {};
        m_spacesNextStart = -1;
        m_spacesTotal.reset();
    } else if (spaces.ok()) {
        m_spaces = spaces.value.spaces;
        m_spacesError = {};
        m_spacesNextStart = spaces.value.nextStartAt;
        m_spacesTotal = spaces.value.total;
    } else {
        // The spaces listed before stay; the failure is said.
        m_spacesError = spaces.error;
    }
}

void JiraState::applyIssues(const Result<IssuePage>& page, const LoadRequest& request, bool fullLoad)
{
    const Result<QList<AssignedIssue>> issues{page.value.issues, page.error};
    // The paging state is reset on every outcome, so "load more" stays off for samples and
    // failures until a successful page sets a token again.
    m_nextPageToken.clear();
    m_issueTotal.reset();
    m_loadMoreError = {};
    m_loadingMore = false;
    m_samples = issues.error.kind == ServiceError::Kind::NoCredentials;
    if (m_samples) {
        // Not connected: the samples are the cache, and every list is cut from them.
        m_issuesError = {};
        // The samples are rebuilt on a full load, or when the cache is empty. An issue reload
        // reuses the cache, so changing chip or space only filters it again.
        if (fullLoad || m_allLoadedIssues.isEmpty()) {
            QList<AssignedIssue> samples;
            for (const JiraIssue& issue : JiraSamples::issues())
                samples.append({issue, categoryForStatus(issue.status)});
            setCache(samples, Provenance::Samples);
            m_cacheFromAllSpaces = true;
            m_cachePartial = false;
            m_cacheTotal.reset();
        }
        // For example, choosing the space "PAY" keeps only PAY-204 from the samples, and only when
        // the chip's filter also keeps it.
        m_issues = fromCache(request);
        m_showingCache = false;
        return;
    }
    if (issues.ok()) {
        m_issuesError = {};
        m_showingCache = false;
        m_issues.clear();
        for (const AssignedIssue& entry : issues.value) {
            m_issues.append(entry.issue);
            m_statusCategories.insert(entry.issue.key, entry.statusCategoryKey);
        }
        m_nextPageToken = page.value.nextPageToken;
        // A full load fills the cache whatever space was chosen; an issue reload only for "ALL".
        if (fullLoad || request.selectedSpace == AllSpaces) {
            setCache(issues.value, provenanceOf(request.filterType));
            m_cacheFromAllSpaces = askedSpace(request.selectedSpace) == AllSpaces;
            m_cachePartial = !m_nextPageToken.isEmpty();
            m_cacheTotal.reset();
        }
        return;
    }
    // The load failed: the issues held from earlier loads stand in for it, filtered like fresh
    // ones, and the failure is said; without any, nothing is shown but the failure.
    m_issuesError = issues.error;
    m_issues = fromCache(request);
    // The cache is shown only if it holds issues; with an empty cache, origin() reports Failure
    // and only the failure is shown.
    m_showingCache = !m_allLoadedIssues.isEmpty();
}

void JiraState::setCache(const QList<AssignedIssue>& entries, Provenance provenance)
{
    // The cache is replaced as a whole, but the status categories are merged, so keys from earlier
    // loads keep their entries.
    m_allLoadedIssues.clear();
    for (const AssignedIssue& entry : entries) {
        m_allLoadedIssues.append(entry.issue);
        m_statusCategories.insert(entry.issue.key, entry.statusCategoryKey);
    }
    m_cacheProvenance = provenance;
}

QList<JiraIssue> JiraState::fromCache(const LoadRequest& request) const
{
    // The starred view counts as every space here; the star filter itself is applied later, in
    // filteredIssues.
    const bool everySpace = request.selectedSpace == AllSpaces || request.selectedSpace == StarredSpaces;
    QList<JiraIssue> list;
    for (const JiraIssue& issue : m_allLoadedIssues) {
        // The space is matched by exact, case-sensitive key prefix, unlike issuesForSpacePrefix
        // and sections, which compare upper-cased prefixes.
        if (!everySpace && keyPrefix(issue.key) != request.selectedSpace)
            continue;
        if (matchesFilter(issue, m_statusCategories.value(issue.key), request.filterType, m_cacheProvenance))
            list.append(issue);
    }
    return list;
}

JiraState::Origin JiraState::origin() const
{
    if (m_samples)
        return Origin::Samples;
    // Failure means the issues failed with no cache to show, or the spaces failed with none
    // listed.
    if ((!m_issuesError.ok() && !m_showingCache) || (!m_spacesError.ok() && m_spaces.isEmpty()))
        return Origin::Failure;
    return Origin::Jira;
}

QString JiraState::issuesFailureText() const
{
    return m_issuesError.ok() ? QString() : describe(m_issuesError);
}

QString JiraState::spacesFailureText() const
{
    return m_spacesError.ok() ? QString() : describe(m_spacesError);
}

// ---- choices, searches, stars ----

void JiraState::chooseSpace(const QString& space)
{
    // filtersChanged is emitted only on a change, but the reload always runs, so choosing the same
    // space again reloads its issues.
    if (space != m_selectedSpace) {
        m_selectedSpace = space;
        emit filtersChanged();
    }
    detach(loadIssues());
}

void JiraState::chooseFilter(const QString& filterType)
{
    if (filterType != m_selectedFilterType) {
        m_selectedFilterType = filterType;
        emit filtersChanged();
    }
    // As with spaces, choosing the current chip again still reloads the list.
    detach(loadIssues());
}

void JiraState::setSpaceSearchQuery(const QString& query)
{
    if (query == m_spaceSearchQuery)
        return;
    m_spaceSearchQuery = query;
    emit filtersChanged();
}

void JiraState::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit searchChanged();
}

void JiraState::toggleStar(const QString& key)
{
    QSet<QString> starred = m_starredIssueKeys;
    // remove returns false when the key is absent, so one call either sets or clears the star.
    if (!starred.remove(key))
        starred.insert(key);
    // A star that could not be saved is not shown as set.
    if (const SaveOutcome saved = Preferences().setStarredJiraKeys(starred); !saved.ok()) {
        StoreEvents::shared().reportSaveFailed(QStringLiteral("starred issues"), saved.error);
        return;
    }
    m_starredIssueKeys = starred;
    emit starsChanged();
}

// ---- derived lists ----

QList<JiraSpace> JiraState::filteredSpaces() const
{
    // A blank query, spaces and tabs only, shows every space.
    if (isBlank(m_spaceSearchQuery))
        return m_spaces;
    const QString query = m_spaceSearchQuery.toLower();
    QList<JiraSpace> list;
    for (const JiraSpace& space : m_spaces) {
        if (space.name.toLower().contains(query) || space.key.toLower().contains(query))
            list.append(space);
    }
    return list;
}

QList<JiraIssue> JiraState::filteredIssues() const
{
    // The starred space and the starred chip both reduce the list to the starred keys among the
    // issues loaded.
    const bool starredOnly = m_selectedSpace == StarredSpaces || m_selectedFilterType == StarredFilter;
    // A null string means no search. A non-blank query is lower-cased but not trimmed, which is
    // the form matchesSearch expects.
    const QString query = isBlank(m_searchQuery) ? QString() : m_searchQuery.toLower();
    QList<JiraIssue> list;
    for (const JiraIssue& issue : m_issues) {
        if (starredOnly && !isStarred(issue.key))
            continue;
        if (!query.isNull() && !matchesSearch(issue, query))
            continue;
        list.append(issue);
    }
    // stable_sort keeps the incoming order wherever sortsBefore finds two issues equal.
    std::stable_sort(list.begin(), list.end(), [this](const JiraIssue& a, const JiraIssue& b) {
        return sortsBefore(a, isStarred(a.key), b, isStarred(b.key));
    });
    return list;
}

QHash<QString, int> JiraState::issueCountBySpace() const
{
    QHash<QString, int> counts;
    // Counts the whole cache by key prefix, regardless of chip or search.
    for (const JiraIssue& issue : m_allLoadedIssues)
        ++counts[keyPrefix(issue.key)];
    return counts;
}

ListCount JiraState::shownCount() const
{
    ListCount count;
    count.loaded = m_issues.size();
    count.failed = origin() == Origin::Failure;
    if (m_showingCache) {
        // Issues held from an earlier load: as complete as that load was.
        count.more = m_cachePartial || !m_cacheFromAllSpaces;
        return count;
    }
    count.more = !m_nextPageToken.isEmpty();
    count.total = m_issueTotal;
    return count;
}

std::optional<ListCount> JiraState::allSpacesCount() const
{
    if (origin() == Origin::Failure || !m_cacheFromAllSpaces)
        return std::nullopt;
    ListCount count;
    count.loaded = m_allLoadedIssues.size();
    count.more = m_cachePartial;
    count.total = m_cacheTotal;
    return count;
}

QHash<QString, ListCount> JiraState::spaceCounts() const
{
    QHash<QString, ListCount> counts;
    if (origin() == Origin::Failure)
        return counts;
    // From the cache only when it holds every space's issues, all of them.
    if (m_cacheFromAllSpaces && !m_cachePartial) {
        const QHash<QString, int> loaded = issueCountBySpace();
        for (auto it = loaded.constBegin(); it != loaded.constEnd(); ++it) {
            ListCount count;
            count.loaded = it.value();
            counts.insert(it.key(), count);
        }
    }
    // The chosen space's own list says best how much of it there is.
    if (m_selectedSpace != AllSpaces && m_selectedSpace != StarredSpaces && !m_showingCache && m_issuesError.ok() &&
        !isLoading()) {
        const ListCount shown = shownCount();
        if (shown.loaded > 0 || shown.more)
            counts.insert(m_selectedSpace, shown);
        else
            counts.remove(m_selectedSpace);
    }
    return counts;
}

std::optional<ListCount> JiraState::spaceCount(const QString& key) const
{
    const QHash<QString, ListCount> counts = spaceCounts();
    if (const auto it = counts.constFind(key); it != counts.constEnd())
        return *it;
    return std::nullopt;
}

QList<JiraIssue> JiraState::issuesForSpacePrefix(const QString& key) const
{
    // The prefixes are compared upper-cased on both sides, so "pay" finds PAY-204.
    const QString wanted = key.toUpper();
    QList<JiraIssue> list;
    for (const JiraIssue& issue : filteredIssues()) {
        if (keyPrefix(issue.key).toUpper() == wanted)
            list.append(issue);
    }
    return list;
}

QList<JiraState::Section> JiraState::sections() const
{
    // One pass: the filtered, sorted list split by key prefix, in the order of the spaces.
    QHash<QString, QList<JiraIssue>> byPrefix;
    QList<QString> order;
    for (const JiraIssue& issue : filteredIssues()) {
        const QString prefix = keyPrefix(issue.key).toUpper();
        auto it = byPrefix.find(prefix);
        if (it == byPrefix.end()) {
            order.append(prefix);
            it = byPrefix.insert(prefix, {});
        }
        it->append(issue);
    }
    QList<Section> result;
    for (const JiraSpace& space : m_spaces) {
        const auto it = byPrefix.find(space.key.toUpper());
        if (it == byPrefix.end())
            continue;
        // The sections follow the order of m_spaces. Erasing each matched prefix leaves only the
        // issues of spaces that are not listed.
        result.append({space, *it});
        byPrefix.erase(it);
    }
    // Issues of spaces not listed (beyond the spaces Jira listed, say) are shown, not dropped.
    Section others;
    for (const QString& prefix : std::as_const(order)) {
        if (const auto it = byPrefix.constFind(prefix); it != byPrefix.constEnd())
            others.issues.append(*it);
    }
    if (!others.issues.isEmpty()) {
        // The others section keeps a default space record with only its name set.
        others.space.name = QStringLiteral("Other Projects");
        result.append(others);
    }
    return result;
}

std::optional<JiraSpace> JiraState::selectedSpaceRecord() const
{
    for (const JiraSpace& space : m_spaces) {
        if (space.key == m_selectedSpace)
            return space;
    }
    return std::nullopt;
}

std::optional<JiraIssue> JiraState::issue(const QString& key) const
{
    for (const JiraIssue& issue : m_issues) {
        if (issue.key == key)
            return issue;
    }
    return std::nullopt;
}

// ---- correlation ----

void JiraState::scanGitCorrelation(const QString& issueKey)
{
    m_correlation->scan(issueKey);
}

std::optional<JiraState::GitTarget> JiraState::gitTarget(const QString& issueKey) const
{
    return m_correlation->target(issueKey);
}

// ---- quick transitions ----

QSet<QString> JiraState::updatingIssueKeys() const
{
    QSet<QString> keys;
    for (auto it = m_updating.constBegin(); it != m_updating.constEnd(); ++it) {
        // There is one counter per key, because the same issue can have several quick transitions
        // running at once; a key is reported only while its counter is above zero.
        if (it.value() > 0)
            keys.insert(it.key());
    }
    return keys;
}

void JiraState::quickTransition(const QString& issueKey, const QuickTransition& button)
{
    detach(runQuickTransition(issueKey, button));
}

QCoro::Task<> JiraState::runQuickTransition(QString issueKey, QuickTransition button)
{
    auto self = shared_from_this();
    // The counter goes up before any await, so the card shows as busy at once. Every exit below
    // goes through finishQuickTransition, which brings it back down.
    ++m_updating[issueKey];
    emit updatingChanged(issueKey);
    const QString target = QStringLiteral("“") + button.targetName + QStringLiteral("”");
    if (!isConfigured()) {
        finishQuickTransition(
            issueKey, issueKey + QStringLiteral(" was not moved: ") + describe(ServiceError::noCredentials()), true);
        co_return;
    }
    NativeJiraService& jira = NativeJiraService::shared();
    // The transitions are asked for when the button is pressed, not for every card shown.
    const Result<QList<JiraTransition>> offered = co_await jira.getTransitionsDetailed(issueKey);
    if (!offered.ok()) {
        finishQuickTransition(issueKey,
                              QStringLiteral("Could not read the transitions of ") + issueKey + QStringLiteral(": ") +
                                  describe(offered.error),
                              true);
        co_return;
    }
    const std::optional<JiraTransition> chosen = chooseQuickTransition(offered.value, button);
    if (!chosen) {
        QString message = issueKey + QStringLiteral(" was not moved: Jira offers no transition to ") + target;
        // issue() searches the list on show, so the current status is named only when the issue is
        // still listed.
        if (const auto shown = issue(issueKey))
            message += QStringLiteral(" from “") + shown->status + QStringLiteral("”");
        finishQuickTransition(issueKey, message + QLatin1Char('.'), true);
        co_return;
    }
    const Result<bool> executed = co_await jira.executeTransitionDetailed(issueKey, chosen->id);
    if (!executed.ok()) {
        // Refused or not, the list shows where the issue is now: it may have moved elsewhere.
        co_await loadIssues();
        finishQuickTransition(issueKey,
                              QStringLiteral("Jira refused “") + chosen->name + QStringLiteral("” for ") + issueKey +
                                  QStringLiteral(": ") + describe(executed.error),
                              true);
        co_return;
    }
    // The same order holds on success: the reloaded list shows the new status before the success
    // message arrives.
    co_await loadIssues();
    finishQuickTransition(issueKey, issueKey + QStringLiteral(" moved to ") + chosen->toStatus + QLatin1Char('.'),
                          false);
}

void JiraState::finishQuickTransition(const QString& issueKey, const QString& message, bool failed)
{
    // Decrementing and removing the key at zero keeps only the issues that are still busy in
    // m_updating.
    if (--m_updating[issueKey] <= 0)
        m_updating.remove(issueKey);
    emit updatingChanged(issueKey);
    // The failed flag goes with the message, so the view can present success and failure
    // differently.
    emit quickTransitionFinished(issueKey, message, failed);
}

// ---- detail dialog, web ----

void JiraState::openTransitions(const JiraIssue& issue)
{
    m_detail->open(issue);
}

std::optional<QUrl> JiraState::webUrl(const QString& issueKey) const
{
    return JiraIssueRules::webUrl(m_settings.jiraBaseUrl(), issueKey);
}
