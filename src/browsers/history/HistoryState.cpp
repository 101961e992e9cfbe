/*
 * Keeps the History screen's state: the ledger's deployments and audit logs, lower-cased search
 * keys, the environment matrix, and index lists filtered by environment and search. loadData
 * rebuilds all of it whenever the ledger announces a change or the named notification arrives,
 * then refilters and emits listsChanged. Team data from TeamView is loaded only while the source
 * is Team and the Environments tab is selected. Selecting a deployment opens it in the detail
 * state, and a rollback is only emitted as a signal. Instances are made through create(), which
 * hands them out as shared_ptr.
 */
#include "browsers/history/HistoryState.h"

#include "browsers/history/DeploymentDetailState.h"
#include "connectors/HttpClient.h"
#include "pipeline/TeamView.h"
#include "platform/Async.h"
#include "platform/Platform.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "ui/NotificationCenter.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

// "ALL" passes every record. Any other filter is compared with the record's upper-cased
// environment, so a filter must itself be upper case to match anything.
const QString HistoryState::AllEnvironments = QStringLiteral("ALL");

std::shared_ptr<HistoryState> HistoryState::create()
{
    return create(NativeStorageService::shared());
}

std::shared_ptr<HistoryState> HistoryState::create(NativeStorageService& ledger)
{
    return create(ledger, SettingsStore::shared(), TeamView::shared());
}

std::shared_ptr<HistoryState> HistoryState::create(NativeStorageService& ledger, SettingsStore& settings,
                                                   TeamView& team)
{
    return std::shared_ptr<HistoryState>(new HistoryState(ledger, settings, team));
}

HistoryState::HistoryState(NativeStorageService& ledger, SettingsStore& settings, TeamView& team)
    : m_ledger(ledger)
    , m_settings(settings)
    , m_team(team)
    , m_detail(new DeploymentDetailState(this))
{
    // The team's view is the first one shown where Jenkins can tell it.
    if (isJenkinsConfigured())
        m_source = EnvironmentsSource::Team;
    // TeamView's progress is forwarded as teamChanged without rereading the ledger.
    connect(&m_team, &TeamView::jobArrived, this, &HistoryState::teamChanged);
    connect(&m_team, &TeamView::loadFinished, this, &HistoryState::teamChanged);
    // The ledger announces every read and write, ours and another instance's; a finished run
    // (or a queued Jenkins build) is announced by name as well.
    connect(&m_ledger, &NativeStorageService::changed, this, &HistoryState::loadData);
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [this](const QString& name, const QVariant&) {
                if (name == Notifications::KorvaneDeploymentTriggered)
                    loadData();
            });
    // The first load runs in the constructor, so lists and titles are filled before any view asks
    // for them.
    loadData();
}

HistoryState::~HistoryState() = default;

void HistoryState::loadData()
{
    m_deployments = m_ledger.getDeployments();
    m_auditLogs = m_ledger.getAuditLogs();
    m_searchKeys.clear();
    m_searchKeys.reserve(m_deployments.size());
    // m_searchKeys is parallel to m_deployments by index, and passesSearchAt relies on that. The
    // keys are lower-cased once here instead of on every keystroke.
    for (const DeploymentRecord& r : std::as_const(m_deployments))
        m_searchKeys.append({r.projectName.toLower(), r.repositorySlug.toLower(), r.gitRef.toLower(),
                             r.jiraIssueKey.value_or(QString()).toLower(), r.triggeredBy.toLower()});
    // The matrix stores positions into m_deployments, which refilter and the detail lookups use as
    // indexes.
    m_matrix = EnvironmentMatrix::build(m_deployments);
    // Refiltering comes before listsChanged, so listeners never see filtered indexes that belong
    // to the previous list.
    refilter();
    emit listsChanged();
}

void HistoryState::refresh()
{
    // The in-memory state is shown at once. The ledger's load is detached, not awaited; what it
    // reads comes back through the changed signal connected in the constructor.
    loadData();
    detach(m_ledger.load());
    // Team data is fetched again (again = true) only when it is on screen.
    if (m_source == EnvironmentsSource::Team && m_selectedTab == Tab::Environments)
        loadTeam(true);
}

bool HistoryState::isJenkinsConfigured() const
{
    // Both a non-blank base URL and credentials are needed; either alone counts as not configured.
    return !m_settings.jenkinsBaseUrl().trimmed().isEmpty() &&
           HttpClient::hasCredentials(m_settings.jenkinsUser(), m_settings.jenkinsApiToken());
}

void HistoryState::setEnvironmentsSource(EnvironmentsSource source)
{
    // Setting the current source again does nothing: no load and no signal.
    if (source == m_source)
        return;
    m_source = source;
    // With again = false TeamView is not invalidated, so a switch may reuse jobs it already has.
    if (m_source == EnvironmentsSource::Team && m_selectedTab == Tab::Environments)
        loadTeam(false);
    emit teamChanged();
}

void HistoryState::loadTeam(bool again)
{
    // Returning silently is enough, because listContent shows the "not connected" state for this
    // case.
    if (!isJenkinsConfigured())
        return;
    // Named before the load: a temporary inside the awaited call would not outlive it.
    const QList<TeamView::JobKey> jobs = TeamView::jobsOf(m_settings.presets(), m_deployments);
    // invalidate forces a refresh to fetch anew instead of reusing loaded jobs.
    if (again)
        m_team.invalidate();
    detach(m_team.load(jobs));
}

TeamMatrix HistoryState::teamMatrix() const
{
    // Built on every call against the current UTC time, so ages stay current; nothing is cached.
    return TeamMatrix::build(m_team.jobs(), m_deployments, Platform::currentDateTimeUtc());
}

bool HistoryState::isLoaded() const
{
    return m_ledger.isLoaded();
}

bool HistoryState::isLedgerUnreadable() const
{
    return m_ledger.isUndecodable();
}

QString HistoryState::ledgerUnreadableReason() const
{
    return m_ledger.unreadableReason();
}

qsizetype HistoryState::unreadableRecords() const
{
    // When the whole ledger is unreadable this reports 0, so the record-count notice and empty
    // texts do not repeat what the unreadable-ledger notice says.
    return m_ledger.isUndecodable() ? 0 : m_ledger.undecodedRecords();
}

QString HistoryState::ledgerFile() const
{
    return m_ledger.storageFile();
}

HistoryState::LedgerNotice HistoryState::ledgerNotice() const
{
    const QString file = QDir::toNativeSeparators(ledgerFile());
    if (isLedgerUnreadable()) {
        const QString reason = ledgerUnreadableReason();
        // Only this case is marked as an error; the reason appears in parentheses only when the
        // ledger gives one.
        return {file + QStringLiteral(" cannot be read") +
                    (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')) +
                    QStringLiteral(", so no history is shown. It is kept as it is and set aside, with a time stamp "
                                   "in its name, before the next record is written."),
                true};
    }
    const qsizetype unreadable = unreadableRecords();
    if (unreadable == 1)
        return {QStringLiteral("1 record could not be read; it is kept as it is in ") + file + QLatin1Char('.'), false};
    if (unreadable > 1)
        return {QString::number(unreadable) +
                    QStringLiteral(" records could not be read; they are kept as they are in ") + file +
                    QLatin1Char('.'),
                false};
    // Empty text means there is nothing to tell; notice() turns it into no notice at all.
    return {};
}

std::optional<ScreenNotice> HistoryState::notice() const
{
    const LedgerNotice ledger = ledgerNotice();
    if (ledger.text.isEmpty())
        return std::nullopt;
    // An error becomes a warning; the unreadable-record count becomes an info notice with a
    // triangle icon.
    if (ledger.error)
        return ScreenNotice::warning(ledger.text);
    return ScreenNotice::info(ledger.text, QStringLiteral("exclamationmark.triangle.fill"));
}

ListContent HistoryState::listContent() const
{
    // Until the ledger is loaded, every tab shows the loading state.
    if (!isLoaded())
        return ListContent::loading(QStringLiteral("Reading the local deployment ledger..."));
    switch (m_selectedTab) {
    case Tab::Deployments:
        // rows(0), rows(1) and rows(2) pick the list for each tab. Empty Deployments and local
        // Environments both break out to the shared empty text below.
        if (!m_filtered.isEmpty())
            return ListContent::rows(0);
        break;
    case Tab::AuditTrail:
        if (!m_auditLogs.isEmpty())
            return ListContent::rows(1);
        return ListContent::empty(QStringLiteral("shield.slash"), auditEmptyText());
    case Tab::Environments:
        if (m_source == EnvironmentsSource::Team) {
            // In the Team view the ledger's emptiness does not matter; only the Jenkins
            // configuration decides between rows and "not connected".
            if (!isJenkinsConfigured())
                return ListContent::notConnected(
                    QStringLiteral("server.rack"), QStringLiteral("Jenkins is not connected"),
                    QStringLiteral("Add the Jenkins address, user and API token under Settings & Status to see "
                                   "what the team deployed, or choose \"This machine\"."));
            // Rows being read and rows that failed say so themselves.
            return ListContent::rows(2);
        }
        if (!m_matrixRows.isEmpty())
            return ListContent::rows(2);
        break;
    }
    return ListContent::empty(QStringLiteral("clock.arrow.circlepath"), deploymentsEmptyText());
}

void HistoryState::setSelectedTab(Tab tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    // Entering the Environments tab with the Team source starts a load that reuses cached jobs.
    if (m_selectedTab == Tab::Environments && m_source == EnvironmentsSource::Team)
        loadTeam(false);
    emit tabChanged();
}

void HistoryState::setEnvFilter(const QString& filter)
{
    if (filter == m_envFilter)
        return;
    m_envFilter = filter;
    refilter();
    emit filtersChanged();
}

void HistoryState::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    // Refiltering is skipped when only case or surrounding blanks change, as from "api" to "API ".
    // filtersChanged is still emitted, so the field's text stays in step.
    const bool sameFilter = normalizedQuery(query) == normalizedQuery(m_searchQuery);
    m_searchQuery = query;
    if (!sameFilter)
        refilter();
    emit filtersChanged();
}

QString HistoryState::normalizedQuery(const QString& query)
{
    // Only spaces and tabs are trimmed, not other whitespace, and the result is lower-cased: "
    // Main\t" becomes "main".
    auto isBlank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    qsizetype start = 0;
    qsizetype end = query.size();
    while (start < end && isBlank(query.at(start)))
        ++start;
    while (end > start && isBlank(query.at(end - 1)))
        --end;
    return query.mid(start, end - start).toLower();
}

bool HistoryState::passesEnvironment(const DeploymentRecord& record, const QString& filter)
{
    return filter == AllEnvironments || record.environment.toUpper() == filter;
}

bool HistoryState::passesSearch(const DeploymentRecord& record, const QString& query)
{
    if (query.isEmpty())
        return true;
    // Matches the same five fields as the precomputed keys, lower-casing each one on every call;
    // the query must already be lower case.
    for (const QString& field : {record.projectName, record.repositorySlug, record.gitRef,
                                 record.jiraIssueKey.value_or(QString()), record.triggeredBy}) {
        if (field.toLower().contains(query))
            return true;
    }
    return false;
}

bool HistoryState::passesSearchAt(qsizetype index, const QString& query) const
{
    if (query.isEmpty())
        return true;
    // index must be a valid position in m_deployments, whose keys were built in loadData.
    for (const QString& key : m_searchKeys.at(index)) {
        if (key.contains(query))
            return true;
    }
    return false;
}

void HistoryState::refilter()
{
    const QString query = normalizedQuery(m_searchQuery);
    m_filtered.clear();
    // m_filtered holds positions into m_deployments, kept in ledger order.
    for (qsizetype i = 0; i < m_deployments.size(); ++i) {
        if (passesEnvironment(m_deployments.at(i), m_envFilter) && passesSearchAt(i, query))
            m_filtered.append(i);
    }
    // A project row stays while any deployment it shows passes the search.
    m_matrixRows.clear();
    // Matrix rows are filtered by search only; the environment filter does not apply to them.
    const QList<EnvironmentMatrix::Row>& rows = m_matrix.rows();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        for (const EnvironmentMatrix::Cell& cell : rows.at(row).cells) {
            // A row passes if either the last success or the latest attempt in any of its cells
            // matches; negative positions mean there is no such deployment and are skipped.
            if ((cell.lastSuccess >= 0 && passesSearchAt(cell.lastSuccess, query)) ||
                (cell.latest >= 0 && passesSearchAt(cell.latest, query))) {
                m_matrixRows.append(row);
                break;
            }
        }
    }
}

QList<DeploymentRecord> HistoryState::filteredDeployments() const
{
    QList<DeploymentRecord> records;
    records.reserve(m_filtered.size());
    // Records are copied, so the returned list does not follow later reloads.
    for (const qsizetype index : m_filtered)
        records.append(m_deployments.at(index));
    return records;
}

QString HistoryState::deploymentsEmptyText() const
{
    // The raw query is tested, so a query of only blanks still gets the search message even though
    // it filters nothing out.
    if (!m_searchQuery.isEmpty())
        return QStringLiteral("No deployments matching search query.");
    if (isLedgerUnreadable())
        return QStringLiteral("No deployments can be shown while the ledger cannot be read.");
    // With unreadable records the text tells an empty ledger apart from an environment filter that
    // matched nothing, and names the filter, which may be "ALL".
    if (unreadableRecords() > 0)
        return m_deployments.isEmpty() ? QStringLiteral("No readable deployments in the ledger.")
                                       : QStringLiteral("No readable deployments to ") + m_envFilter + QLatin1Char('.');
    return QStringLiteral("No deployments recorded locally yet.");
}

QString HistoryState::auditEmptyText() const
{
    if (isLedgerUnreadable())
        return QStringLiteral("No audit events can be shown while the ledger cannot be read.");
    if (unreadableRecords() > 0)
        return QStringLiteral("No readable audit events in the ledger.");
    return QStringLiteral("No audit events recorded yet.");
}

QString HistoryState::deploymentsTitle() const
{
    // The counts cover every record loaded, not the filtered ones.
    return QStringLiteral("Deployments (") + QString::number(m_deployments.size()) + QLatin1Char(')');
}

QString HistoryState::auditTitle() const
{
    return QStringLiteral("Audit Trail (") + QString::number(m_auditLogs.size()) + QLatin1Char(')');
}

QString HistoryState::environmentsTitle() const
{
    return QStringLiteral("Environments (") + QString::number(m_matrix.environments().size()) + QLatin1Char(')');
}

void HistoryState::selectDeployment(const DeploymentRecord& record)
{
    m_detail->open(record);
}

void HistoryState::selectDeployment(qsizetype index)
{
    // Indexes outside the list are ignored.
    if (index >= 0 && index < m_deployments.size())
        m_detail->open(m_deployments.at(index));
}

void HistoryState::rollback(const DeploymentRecord& record)
{
    // Nothing is deployed here; whoever listens to rollbackRequested acts on it.
    emit rollbackRequested(record);
}

QString HistoryState::formattedDate(const QString& text, const QTimeZone& zone)
{
    // "yyyy-MM-dd'T'HH:mm:ss.SSSZ": milliseconds and a zone ("Z", "+0100" or "+01:00") are
    // required; the ledger's own stamps carry no milliseconds and are shown as written.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(Z|[+-]\\d{2}:?\\d{2})$"));
    // The pattern rejects stamps without milliseconds or a zone before parsing, so those take the
    // raw path below.
    if (pattern.match(text).hasMatch()) {
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (parsed.isValid())
            return QLocale().toString(parsed.toTimeZone(zone), QStringLiteral("dd MMM HH:mm:ss"));
    }
    // Text that does not match keeps its first 19 characters, which is the "yyyy-MM-ddTHH:mm:ss"
    // part of such a stamp.
    return text.left(19);
}
