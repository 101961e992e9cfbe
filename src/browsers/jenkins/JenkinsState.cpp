/*
 * Drives the Jenkins screen. Navigation sets the current path and breadcrumbs, then starts a load.
 * loadItems asks the Jenkins service, and presentItems turns the answer into items, an origin and
 * failure texts, announced through itemsChanged. LoadSequence tickets make only the newest answer
 * for the folder still shown count. A deployment or a queued build runs reloadThenPoll: one quiet
 * reload, then pollLoop, which paces further quiet reloads with a CancellableWait that
 * startAutoPolling or disappear can cancel. Each coroutine holds shared_from_this, so the object
 * stays alive across its awaits.
 */
#include "browsers/jenkins/JenkinsState.h"

#include "browsers/SearchQuery.h"
#include "browsers/ServiceFailureText.h"
#include "browsers/jenkins/CancellableWait.h"
#include "browsers/jenkins/JenkinsBuildState.h"
#include "browsers/jenkins/JenkinsConsoleState.h"
#include "connectors/HttpClient.h"
#include "connectors/NativeJenkinsService.h"
#include "platform/Async.h"
#include "platform/Waits.h"
#include "store/SettingsStore.h"
#include "ui/RowPainter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

const QString JenkinsState::RootLabel = QStringLiteral("Root");

std::shared_ptr<JenkinsState> JenkinsState::create()
{
    return create(SettingsStore::shared());
}

std::shared_ptr<JenkinsState> JenkinsState::create(SettingsStore& settings)
{
    // The constructor is private, so the shared_ptr is built from a plain new here;
    // shared_from_this in the coroutines needs this owning pointer to exist.
    auto state = std::shared_ptr<JenkinsState>(new JenkinsState(settings));
    // A build queued from the dialog reloads the folder and restarts the reload loop.
    std::weak_ptr<JenkinsState> weak = state;
    // The lambda captures a weak pointer: the state owns m_build, which is the sender holding this
    // connection, so a strong capture would form an ownership cycle.
    connect(state->m_build.get(), &JenkinsBuildState::buildQueued, state.get(), [weak] {
        if (auto self = weak.lock())
            detach(self->reloadThenPoll());
    });
    return state;
}

JenkinsState::JenkinsState(SettingsStore& settings)
    : m_settings(settings)
    , m_build(JenkinsBuildState::create())
    , m_console(JenkinsConsoleState::create())
{}

JenkinsState::~JenkinsState() = default;

bool JenkinsState::isConfigured() const
{
    // Both credential halves must pass hasCredentials, and the base URL must be non-empty after
    // trimming, so an address of only spaces counts as not configured.
    return HttpClient::hasCredentials(m_settings.jenkinsUser(), m_settings.jenkinsApiToken()) &&
           !m_settings.jenkinsBaseUrl().trimmed().isEmpty();
}

// ---- loading ----

void JenkinsState::appear()
{
    // Clearing the flag first lets reloadThenPoll and startAutoPolling run again after a
    // disappear().
    m_gone = false;
    detach(loadItems(m_currentPath));
}

void JenkinsState::disappear()
{
    m_gone = true;
    // Cancelling the wait makes a sleeping pollLoop stop.
    if (m_pollWait)
        m_pollWait->cancel();
    // Resetting the sequence drops the answers of loads already in flight.
    m_loads.reset();
}

void JenkinsState::refresh()
{
    detach(loadItems(m_currentPath));
}

QCoro::Task<> JenkinsState::loadItems(QString path, bool visible)
{
    // Holding this strong reference keeps the object alive across the co_await even if the screen
    // drops its own pointer meanwhile.
    auto self = shared_from_this();
    // Only a visible load takes a ticket that counts toward isLoading(); a quiet one leaves the
    // spinner off.
    const LoadSequence::Ticket ticket = visible ? m_loads.begin() : m_loads.beginQuietly();
    // Emitted before awaiting, so the spinner appears at once rather than when the answer comes.
    if (visible)
        emit itemsChanged();

    Result<QList<JenkinsItem>> result;
    // When the screen is not configured, no request is made; a NoCredentials error takes the same
    // route, so presentItems shows the not-connected page.
    if (isConfigured())
        result = co_await NativeJenkinsService::shared().getItemsAtPathDetailed(path);
    else
        result.error = ServiceError::noCredentials();

    // The answer is shown only if this is the newest load and the folder has not changed during
    // the await. For example, after opening folder A and then folder B, A's late answer fails the
    // path check and is dropped.
    if (m_loads.finish(ticket) && path == m_currentPath)
        presentItems(path, result, visible);
    else if (visible && !m_gone)
        emit itemsChanged(); // at most the loading flag moved
}

ListContent JenkinsState::listContent() const
{
    // The checks run in order, so a running visible load hides any earlier failure or
    // not-connected page behind the spinner.
    if (isLoading())
        return ListContent::loading(QStringLiteral("Fetching items from Jenkins server..."));
    if (m_origin == Origin::NotConnected)
        return ListContent::notConnected(QStringLiteral("lock.fill"), QStringLiteral("Jenkins is not connected"),
                                         QStringLiteral("Add the Jenkins server address, user name and API token "
                                                        "under Settings & Status to browse your folders and jobs."));
    if (m_origin == Origin::Failure)
        return ListContent::failure(QStringLiteral("Could not load this Jenkins folder"), m_failureText);
    if (!filteredItems().isEmpty())
        return ListContent::rows();
    // The query is put on one line and cut to 200 before it is quoted in the empty-state text.
    return ListContent::empty(QStringLiteral("folder.badge.questionmark"),
                              m_searchQuery.isEmpty()
                                  ? QStringLiteral("No jobs or folders found in this path")
                                  : QStringLiteral("No results matching '") +
                                        RowPainter::singleLine(m_searchQuery, 200) + QLatin1Char('\''));
}

std::optional<ScreenNotice> JenkinsState::notice() const
{
    if (m_refreshFailureText.isEmpty())
        return std::nullopt;
    return ScreenNotice::warning(QStringLiteral("Could not refresh this folder; showing what was listed before: ") +
                                 m_refreshFailureText);
}

void JenkinsState::presentItems(const QString& path, const Result<QList<JenkinsItem>>& result, bool visible)
{
    // presentItems is public, so the path check is repeated here for callers other than loadItems.
    if (path != m_currentPath)
        return;
    // Missing credentials is tested before ok(), and it clears the refresh warning along with the
    // items.
    if (result.error.kind == ServiceError::Kind::NoCredentials) {
        m_items.clear();
        m_origin = Origin::NotConnected;
        m_failureText.clear();
        m_refreshFailureText.clear();
    } else if (result.ok()) {
        // A successful answer replaces the items even when it is empty, and clears both failure
        // texts.
        m_items = result.value;
        m_origin = Origin::Server;
        m_failureText.clear();
        m_refreshFailureText.clear();
    } else if (!visible && m_origin == Origin::Server && !m_items.isEmpty()) {
        // A background reload failed: what was listed stays, with the reason beside it.
        m_refreshFailureText = ServiceFailureText::describe(result.error, ServiceFailureText::jenkins());
    } else {
        // A failed answer that cannot keep earlier items lands here. For example, a background
        // reload of an empty folder that fails shows the failure page, not a warning.
        m_items.clear();
        m_origin = Origin::Failure;
        m_failureText = ServiceFailureText::describe(result.error, ServiceFailureText::jenkins());
        m_refreshFailureText.clear();
    }
    emit itemsChanged();
}

// ---- filter ----

void JenkinsState::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
}

bool JenkinsState::matchesQuery(const QString& name, const QString& query)
{
    // Uses the same blank-or-contains rule as filteredItems, for callers that test one name.
    return SearchQuery::isBlank(query) || name.contains(query, Qt::CaseInsensitive);
}

QList<JenkinsItem> JenkinsState::filteredItems() const
{
    // A blank query returns a copy of the full list in server order.
    if (SearchQuery::isBlank(m_searchQuery))
        return m_items;
    QList<JenkinsItem> items;
    for (const JenkinsItem& item : m_items) {
        if (item.name.contains(m_searchQuery, Qt::CaseInsensitive))
            items.append(item);
    }
    return items;
}

// ---- navigation ----

void JenkinsState::navigateTo(const QString& path, const QStringList& breadcrumbs)
{
    // Navigating to the same path, as the last breadcrumb does, keeps the old items on screen
    // while they reload. Another path empties them, with origin Server, so nothing stale is shown.
    if (path != m_currentPath) {
        // Another folder: what was listed belongs to the old one.
        m_items.clear();
        m_refreshFailureText.clear();
        m_origin = Origin::Server;
        m_failureText.clear();
    }
    m_currentPath = path;
    m_breadcrumbs = breadcrumbs;
    emit navigationChanged();
    // Every navigation runs a visible load, so the spinner covers the new folder.
    detach(loadItems(m_currentPath));
}

void JenkinsState::drillIntoFolder(const JenkinsItem& item)
{
    // The new path comes from the item itself; the breadcrumbs only gain its display name.
    navigateTo(item.path, m_breadcrumbs + QStringList{item.name});
}

void JenkinsState::navigateToBreadcrumb(int index)
{
    // Any index of zero or below returns to the root, with an empty path.
    if (index <= 0) {
        navigateTo(QString(), {RootLabel});
        return;
    }
    // The path is rebuilt from the kept labels. For example, breadcrumbs [Root, team, app, svc]
    // with index 2 keep [Root, team, app] and give the path "team/app".
    const QStringList kept = m_breadcrumbs.mid(0, index + 1);
    navigateTo(kept.mid(1).join(QLatin1Char('/')), kept);
}

// ---- the reload loop ----

void JenkinsState::deploymentTriggered()
{
    detach(reloadThenPoll());
}

QCoro::Task<> JenkinsState::reloadThenPoll()
{
    auto self = shared_from_this();
    // After disappear() nothing starts a reload or a loop until the next appear().
    if (m_gone)
        co_return;
    // The quiet reload is awaited, so the loop's first tick is timed from after it.
    co_await loadItems(m_currentPath, false);
    startAutoPolling();
}

void JenkinsState::startAutoPolling()
{
    if (m_gone)
        return;
    if (m_pollWait)
        m_pollWait->cancel();
    // The new wait replaces the old one before the loop starts, so the cancelled loop's cleanup
    // cannot clear this one.
    m_pollWait = std::make_shared<CancellableWait>();
    detach(pollLoop(m_pollWait));
}

QCoro::Task<> JenkinsState::pollLoop(std::shared_ptr<CancellableWait> wait)
{
    auto self = shared_from_this();
    // Counts loops that have not returned yet, including a cancelled one still unwinding.
    ++m_pollLoopsRunning;
    // The reloads fall due at fixed times from the start, and the whole loop is bounded by the
    // clock: a reload that stalls does not push the others later or stretch the loop.
    const std::chrono::milliseconds interval = Waits::scaled(PollInterval);
    // The whole loop is capped at one interval more than its reloads. With the unscaled 3 s and 6
    // reloads, that is 21 s.
    const QDeadlineTimer deadline(interval * (PollCount + 1));
    QElapsedTimer clock;
    clock.start();
    for (int tick = 1; tick <= PollCount; ++tick) {
        // The due time is measured from the loop's start. Tick 3 falls due at 9 s, so if tick 2's
        // reload ends at 7 s, the wait is 2 s; a reload that overran its slot gives a negative
        // value.
        const std::chrono::milliseconds due = interval * tick - std::chrono::milliseconds(clock.elapsed());
        // A false result from the wait, or a passed deadline, ends the loop without another
        // reload.
        if (!co_await wait->sleep(due) || deadline.hasExpired())
            break;
        co_await loadItems(m_currentPath, false);
        // A cancel that arrives during a reload stops the loop right after that reload finishes.
        if (wait->isCancelled())
            break;
    }
    --m_pollLoopsRunning;
    // The pointer is cleared only if it still belongs to this loop, so a loop ended by a restart
    // leaves the new loop's wait alone.
    if (m_pollWait == wait)
        m_pollWait.reset();
}

// ---- dialogs ----

void JenkinsState::openBuildModal(const JenkinsItem& item)
{
    // A build queued from this dialog comes back through the buildQueued connection made in
    // create(), which starts the reload loop.
    m_build->openBuildModal(item);
}

void JenkinsState::openConsole(const JenkinsItem& item)
{
    m_console->openConsole(item);
}
