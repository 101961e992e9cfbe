#pragma once

#include "browsers/jira/JiraIssueRules.h"
#include "connectors/NativeBitbucketService.h"
#include "connectors/NativeJiraService.h"
#include "connectors/ServiceError.h"
#include "model/JiraIssue.h"
#include "model/JiraSpace.h"
#include "ui/ListContent.h"
#include "ui/LoadSequence.h"
#include "ui/SidebarListModel.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class GitCorrelationCache;
class IssueDetailState;
class SettingsStore;

// The state of the Jira screen: the operator's spaces and issues (or the samples while Jira is
// not connected, or why a load failed), the cache of every space's issues behind the sidebar
// counts, the space, chip and searches chosen, the starred issues, the branch correlation, the
// quick transitions and the detail dialog's state. Owned through std::shared_ptr, so a load
// still running when the screen is dropped lands here harmlessly.
class JiraState : public QObject, public std::enable_shared_from_this<JiraState>
{
    Q_OBJECT

public:
    static const QString AllSpaces;     // "ALL": every space
    static const QString StarredSpaces; // "STARRED": the pinned issues of every space

    // Where the issues shown came from.
    enum class Origin {
        Jira,    // Jira's answer (possibly none), or issues held from an earlier load
        Samples, // Jira is not connected: the built-in samples, labelled as such
        Failure, // Jira is connected but nothing could be loaded: nothing, and why
    };

    // A section of the "ALL" view: a space and its listed issues. The last section gathers
    // issues whose key names no listed space; its space has an empty key.
    struct Section
    {
        JiraSpace space;
        QList<JiraIssue> issues;
    };

    // What a load asked for: the space and chip chosen when it started.
    struct LoadRequest
    {
        QString selectedSpace;
        QString filterType;
    };

    using AssignedIssue = NativeJiraService::AssignedIssue;
    using IssuePage = NativeJiraService::IssuePage;
    using SpacePage = NativeJiraService::SpacePage;
    using GitTarget = NativeBitbucketService::GitTarget;

    static std::shared_ptr<JiraState> create();
    static std::shared_ptr<JiraState> create(SettingsStore& settings);
    ~JiraState() override;

    // Whether a site address, an e-mail and an API token are set; without them the samples show.
    bool isConfigured() const;
    QString jiraBaseUrl() const;

    // What the screen does once per build: the full load.
    void appear();
    // The refresh button, Retry and Ctrl+R: the full load, and failed correlations asked again.
    void refresh();
    // The screen went: loads still running are not shown.
    void disappear();
    // Spaces and issues together.
    QCoro::Task<> loadData();
    // The issues of the chosen space and chip.
    QCoro::Task<> loadIssues();
    // Where loads end: the answers become what the screen shows. Tests and benchmarks call them.
    void presentFullLoad(const Result<QList<JiraSpace>>& spaces, const Result<QList<AssignedIssue>>& issues,
                         const LoadRequest& request);
    void presentIssues(const Result<QList<AssignedIssue>>& issues, const LoadRequest& request);
    // The issue list stops at a page of 50: "Load more" appends the next page to it.
    bool canLoadMore() const;
    bool isLoadingMore() const { return m_loadingMore; }
    void loadMore();
    QCoro::Task<> loadMoreIssues();
    // Why the last "Load more" failed; empty when it did not.
    QString loadMoreFailureText() const;
    // The spaces come a page of 100 at a time too.
    bool canLoadMoreSpaces() const { return m_spacesNextStart >= 0 && !m_loadingMoreSpaces; }
    void loadMoreSpaces();
    QCoro::Task<> loadNextSpaces();
    // How much of the spaces' list is loaded.
    ListCount spacesCount() const;
    LoadRequest currentRequest() const { return {m_selectedSpace, m_selectedFilterType}; }

    const QList<JiraSpace>& spaces() const { return m_spaces; }
    const QList<JiraIssue>& issues() const { return m_issues; }
    const QList<JiraIssue>& allLoadedIssues() const { return m_allLoadedIssues; }
    Origin origin() const;
    bool isLoading() const { return m_issueLoads.isLoading() || m_spaceLoads.isLoading(); }
    // What the screen shows in its list area, and the line above it.
    ListContent listContent() const;
    std::optional<ScreenNotice> notice() const;
    // The issues shown are held from an earlier load because the last one failed.
    bool isShowingCache() const { return m_showingCache; }
    // Why the issues or the spaces could not be loaded; empty when they were.
    QString issuesFailureText() const;
    QString spacesFailureText() const;

    QString selectedSpace() const { return m_selectedSpace; }
    QString selectedFilterType() const { return m_selectedFilterType; }
    // A sidebar entry or chip pressed: chosen, and the issues loaded for it.
    void chooseSpace(const QString& space);
    void chooseFilter(const QString& filterType);
    QString spaceSearchQuery() const { return m_spaceSearchQuery; }
    void setSpaceSearchQuery(const QString& query);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);

    const QSet<QString>& starredIssueKeys() const { return m_starredIssueKeys; }
    bool isStarred(const QString& key) const { return m_starredIssueKeys.contains(key); }
    void toggleStar(const QString& key);

    // Derived lists.
    QList<JiraSpace> filteredSpaces() const;
    QList<JiraIssue> filteredIssues() const;
    QHash<QString, int> issueCountBySpace() const;
    // How much of the chosen space's and chip's list is loaded.
    ListCount shownCount() const;
    // The sidebar's counts: every space together, and one space; nothing where the number is
    // not known (a failed load, a space whose issues were cut off by a page cap).
    std::optional<ListCount> allSpacesCount() const;
    std::optional<ListCount> spaceCount(const QString& key) const;
    // The spaces whose count is known, by key.
    QHash<QString, ListCount> spaceCounts() const;
    QList<JiraIssue> issuesForSpacePrefix(const QString& key) const;
    QList<Section> sections() const;
    std::optional<JiraSpace> selectedSpaceRecord() const;
    std::optional<JiraIssue> issue(const QString& key) const;

    // Branch correlation: called for each card that comes into view.
    void scanGitCorrelation(const QString& issueKey);
    std::optional<GitTarget> gitTarget(const QString& issueKey) const;
    std::shared_ptr<GitCorrelationCache> correlation() const { return m_correlation; }

    // A quick-transition button pressed on a card.
    void quickTransition(const QString& issueKey, const JiraIssueRules::QuickTransition& button);
    bool isUpdating(const QString& issueKey) const { return m_updating.value(issueKey) > 0; }
    QSet<QString> updatingIssueKeys() const;

    // The detail dialog.
    std::shared_ptr<IssueDetailState> detail() const { return m_detail; }
    void openTransitions(const JiraIssue& issue);

    // The issue's page on the Jira site, when the site address makes a web address.
    std::optional<QUrl> webUrl(const QString& issueKey) const;

signals:
    // The spaces, issues, their origin or the loading flag changed.
    void issuesChanged();
    // The chosen space or chip, or the space search, changed.
    void filtersChanged();
    // The issue search changed (the sidebar and chips stay as they are).
    void searchChanged();
    void starsChanged();
    void gitTargetFound(const QString& issueKey);
    void updatingChanged(const QString& issueKey);
    // How a quick transition ended, said for the operator.
    void quickTransitionFinished(const QString& issueKey, const QString& message, bool failed);

private:
    explicit JiraState(SettingsStore& settings);
    void applySpaces(const Result<SpacePage>& spaces);
    void applyIssues(const Result<IssuePage>& page, const LoadRequest& request, bool fullLoad);
    void startCount(const LoadRequest& request);
    QCoro::Task<> countIssues(LoadRequest request, quint64 generation);
    void setCache(const QList<AssignedIssue>& entries, JiraIssueRules::Provenance provenance);
    QList<JiraIssue> fromCache(const LoadRequest& request) const;
    static QString askedSpace(const QString& selectedSpace);
    QCoro::Task<> runQuickTransition(QString issueKey, JiraIssueRules::QuickTransition button);
    void finishQuickTransition(const QString& issueKey, const QString& message, bool failed);

    SettingsStore& m_settings;
    std::shared_ptr<GitCorrelationCache> m_correlation;
    std::shared_ptr<IssueDetailState> m_detail;

    QList<JiraSpace> m_spaces;
    QList<JiraIssue> m_issues;
    QList<JiraIssue> m_allLoadedIssues;
    JiraIssueRules::Provenance m_cacheProvenance = JiraIssueRules::Provenance::Assigned;
    QHash<QString, QString> m_statusCategories; // issue key → status category key
    bool m_samples = false;
    bool m_showingCache = false;
    ServiceError m_issuesError;
    ServiceError m_spacesError;

    QString m_selectedSpace = AllSpaces;
    QString m_selectedFilterType = JiraIssueRules::AllFilter;
    QString m_spaceSearchQuery;
    QString m_searchQuery;
    QSet<QString> m_starredIssueKeys;
    QHash<QString, int> m_updating; // quick transitions running per issue

    // Paging of the list shown: the token of its next page (empty on the last) and its total
    // once Jira estimated it. The cache keeps its own: whether it came from every space and
    // whether pages of it are left.
    QString m_nextPageToken;
    std::optional<qint64> m_issueTotal;
    bool m_cacheFromAllSpaces = false;
    bool m_cachePartial = false;
    std::optional<qint64> m_cacheTotal;
    bool m_loadingMore = false;
    ServiceError m_loadMoreError;
    int m_spacesNextStart = -1;
    std::optional<qint64> m_spacesTotal;
    bool m_loadingMoreSpaces = false;

    // The newest load started decides: an older one finishing later is not shown over it. A
    // full load takes a ticket of each.
    LoadSequence m_issueLoads;
    LoadSequence m_spaceLoads;
};
