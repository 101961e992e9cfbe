#pragma once

#include "model/AuditLogRecord.h"
#include "model/DeploymentRecord.h"
#include "model/EnvironmentMatrix.h"
#include "pipeline/TeamMatrix.h"
#include "ui/ListContent.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <array>
#include <memory>
#include <optional>

class DeploymentDetailState;
class NativeStorageService;
class SettingsStore;
class TeamView;

// The state of the History & Audit screen: what the deployment ledger holds (deployments and
// audit events, newest first), the environment filter and the search over the deployments, the
// "what is deployed where" matrix, the selected tab and the detail sheet. It only reads the
// ledger, which is kept in memory: reloading is a copy, and it happens whenever the ledger
// changes (a run recorded, another instance's write) and on "KorvaneDeploymentTriggered".
class HistoryState : public QObject, public std::enable_shared_from_this<HistoryState>
{
    Q_OBJECT

public:
    enum class Tab { Deployments, AuditTrail, Environments };
    // Whose deployments the Environments table shows: the team's, read from Jenkins, or this
    // machine's ledger.
    enum class EnvironmentsSource { Team, ThisMachine };
    static const QString AllEnvironments; // "ALL"

    static std::shared_ptr<HistoryState> create();
    static std::shared_ptr<HistoryState> create(NativeStorageService& ledger);
    static std::shared_ptr<HistoryState> create(NativeStorageService& ledger, SettingsStore& settings, TeamView& team);
    ~HistoryState() override;

    // Reads both lists from the ledger's memory.
    void loadData();
    // The refresh button and Ctrl+R: shows what memory holds and has the ledger look at the file
    // again (a change there reloads once it is read).
    void refresh();
    // Whether the ledger has been read since the process started; the lists are empty before.
    bool isLoaded() const;
    // The ledger file exists but cannot be read; it is kept and set aside before the next write.
    bool isLedgerUnreadable() const;
    // Why (the JSON parse error and its offset, or the member that is wrong); empty unless
    // isLedgerUnreadable().
    QString ledgerUnreadableReason() const;
    // Records of a readable ledger that could not be read themselves: not listed, and kept in the
    // file as they are.
    qsizetype unreadableRecords() const;
    QString ledgerFile() const;

    // What the screen says above its lists about the ledger file: nothing (empty text), why the
    // file cannot be read (an error), or how many of its records could not be read.
    struct LedgerNotice
    {
        QString text;
        bool error = false;

        bool operator==(const LedgerNotice&) const = default;
    };
    LedgerNotice ledgerNotice() const;
    // The same as the screen shows it: the unreadable records' count under a warning sign.
    std::optional<ScreenNotice> notice() const;
    // What the list area shows: the selected tab's rows (page 0 deployments, 1 the audit trail,
    // 2 the environments), or why there are none.
    ListContent listContent() const;

    const QList<DeploymentRecord>& deployments() const { return m_deployments; }
    const QList<AuditLogRecord>& auditLogs() const { return m_auditLogs; }

    Tab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(Tab tab);
    QString envFilter() const { return m_envFilter; }
    // "ALL", "DEV" or "UAT".
    void setEnvFilter(const QString& filter);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);

    // The deployments list: records passing the environment and text tests, in ledger order.
    QList<DeploymentRecord> filteredDeployments() const;
    // The same as positions in deployments().
    const QList<qsizetype>& filteredIndexes() const { return m_filtered; }
    // What the deployments list (and the Environments table) says when it lists nothing. Never
    // "nothing recorded" while the notice says the ledger holds what cannot be shown.
    QString deploymentsEmptyText() const;
    // What the audit trail says when it lists nothing, on the same terms.
    QString auditEmptyText() const;

    // Segment titles, counting the unfiltered lists.
    QString deploymentsTitle() const;
    QString auditTitle() const;
    QString environmentsTitle() const;

    // The Environments table's source: the team's by default when Jenkins is set up, else this
    // machine's. Choosing the team's reads the team view.
    EnvironmentsSource environmentsSource() const { return m_source; }
    void setEnvironmentsSource(EnvironmentsSource source);
    bool isJenkinsConfigured() const;
    // What runs where for the whole team, as the team view last read it (rows still being read
    // say so); ages count to now.
    TeamMatrix teamMatrix() const;

    // What is deployed where; rows passing the search, as positions in its rows().
    const EnvironmentMatrix& matrix() const { return m_matrix; }
    const QList<qsizetype>& matrixRows() const { return m_matrixRows; }

    // The detail sheet: open while it holds a record.
    DeploymentDetailState& detail() const { return *m_detail; }
    void selectDeployment(const DeploymentRecord& record);
    void selectDeployment(qsizetype index); // a position in deployments()
    // The row's "Rollback": hands the record to the owner, which fills the Workflow tab.
    void rollback(const DeploymentRecord& record);

    // The search as the filter uses it: spaces and tabs trimmed from both ends, lower case.
    static QString normalizedQuery(const QString& query);
    // Whether a record passes the environment test ("ALL", or its environment upper-cased
    // equals the filter).
    static bool passesEnvironment(const DeploymentRecord& record, const QString& filter);
    // Whether a record passes the text test for a normalized query: a part of its project,
    // repository, ref, Jira key or operator (never its commit, status or job).
    static bool passesSearch(const DeploymentRecord& record, const QString& normalizedQuery);

    // A ledger time stamp for display: one with milliseconds ("2025-03-01T09:30:00.123Z") as
    // "01 Mar 10:30:00" in `zone`, any other text as its first 19 characters.
    static QString formattedDate(const QString& text, const QTimeZone& zone = QTimeZone::systemTimeZone());

signals:
    // The lists were read again.
    void listsChanged();
    // The environment filter or the search changed what is listed.
    void filtersChanged();
    void tabChanged();
    // The Environments table's source changed, or a job of the team view arrived.
    void teamChanged();
    void rollbackRequested(const DeploymentRecord& record);

private:
    HistoryState(NativeStorageService& ledger, SettingsStore& settings, TeamView& team);
    // Reads the team view of the presets' jobs and the ledger's (what is fresh is not read again).
    void loadTeam(bool again);
    void refilter();
    bool passesSearchAt(qsizetype index, const QString& normalizedQuery) const;

    NativeStorageService& m_ledger;
    SettingsStore& m_settings;
    TeamView& m_team;
    EnvironmentsSource m_source = EnvironmentsSource::ThisMachine;
    QList<DeploymentRecord> m_deployments;
    QList<AuditLogRecord> m_auditLogs;
    // The searched fields of each deployment, lower-cased once per load.
    QList<std::array<QString, 5>> m_searchKeys;
    EnvironmentMatrix m_matrix;

    Tab m_selectedTab = Tab::Deployments;
    QString m_envFilter = AllEnvironments;
    QString m_searchQuery;
    QList<qsizetype> m_filtered;
    QList<qsizetype> m_matrixRows;
    DeploymentDetailState* m_detail = nullptr;
};
