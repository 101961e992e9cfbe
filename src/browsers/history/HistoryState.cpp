#include "browsers/history/HistoryState.h"

#include "browsers/history/DeploymentDetailState.h"
#include "platform/Async.h"
#include "store/NativeStorageService.h"
#include "ui/NotificationCenter.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

const QString HistoryState::AllEnvironments = QStringLiteral("ALL");

std::shared_ptr<HistoryState> HistoryState::create()
{
    return create(NativeStorageService::shared());
}

std::shared_ptr<HistoryState> HistoryState::create(NativeStorageService& ledger)
{
    return std::shared_ptr<HistoryState>(new HistoryState(ledger));
}

HistoryState::HistoryState(NativeStorageService& ledger)
    : m_ledger(ledger)
    , m_detail(new DeploymentDetailState(this))
{
    // The ledger announces every read and write, ours and another instance's; a finished run
    // (or a queued Jenkins build) is announced by name as well.
    connect(&m_ledger, &NativeStorageService::changed, this, &HistoryState::loadData);
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [this](const QString& name, const QVariant&) {
                if (name == Notifications::KorvaneDeploymentTriggered)
                    loadData();
            });
    loadData();
}

HistoryState::~HistoryState() = default;

void HistoryState::loadData()
{
    m_deployments = m_ledger.getDeployments();
    m_auditLogs = m_ledger.getAuditLogs();
    m_searchKeys.clear();
    m_searchKeys.reserve(m_deployments.size());
    for (const DeploymentRecord& r : std::as_const(m_deployments))
        m_searchKeys.append({r.projectName.toLower(), r.repositorySlug.toLower(), r.gitRef.toLower(),
                             r.jiraIssueKey.value_or(QString()).toLower(), r.triggeredBy.toLower()});
    m_matrix = EnvironmentMatrix::build(m_deployments);
    refilter();
    emit listsChanged();
}

void HistoryState::refresh()
{
    loadData();
    detach(m_ledger.load());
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
    return {};
}

void HistoryState::setSelectedTab(Tab tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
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
    const bool sameFilter = normalizedQuery(query) == normalizedQuery(m_searchQuery);
    m_searchQuery = query;
    if (!sameFilter)
        refilter();
    emit filtersChanged();
}

QString HistoryState::normalizedQuery(const QString& query)
{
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
    for (qsizetype i = 0; i < m_deployments.size(); ++i) {
        if (passesEnvironment(m_deployments.at(i), m_envFilter) && passesSearchAt(i, query))
            m_filtered.append(i);
    }
    // A project row stays while any deployment it shows passes the search.
    m_matrixRows.clear();
    const QList<EnvironmentMatrix::Row>& rows = m_matrix.rows();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        for (const EnvironmentMatrix::Cell& cell : rows.at(row).cells) {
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
    for (const qsizetype index : m_filtered)
        records.append(m_deployments.at(index));
    return records;
}

QString HistoryState::deploymentsEmptyText() const
{
    if (!m_searchQuery.isEmpty())
        return QStringLiteral("No deployments matching search query.");
    if (isLedgerUnreadable())
        return QStringLiteral("No deployments can be shown while the ledger cannot be read.");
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
    if (index >= 0 && index < m_deployments.size())
        m_detail->open(m_deployments.at(index));
}

void HistoryState::rollback(const DeploymentRecord& record)
{
    emit rollbackRequested(record);
}

QString HistoryState::formattedDate(const QString& text, const QTimeZone& zone)
{
    // "yyyy-MM-dd'T'HH:mm:ss.SSSZ": milliseconds and a zone ("Z", "+0100" or "+01:00") are
    // required; the ledger's own stamps carry no milliseconds and are shown as written.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(Z|[+-]\\d{2}:?\\d{2})$"));
    if (pattern.match(text).hasMatch()) {
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (parsed.isValid())
            return QLocale().toString(parsed.toTimeZone(zone), QStringLiteral("dd MMM HH:mm:ss"));
    }
    return text.left(19);
}
