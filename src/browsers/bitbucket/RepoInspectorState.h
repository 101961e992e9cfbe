#pragma once

#include "connectors/NativeBitbucketService.h"
#include "connectors/ServiceError.h"
#include "model/BitbucketBranch.h"
#include "model/BitbucketCommit.h"
#include "model/BitbucketPullRequest.h"
#include "model/BitbucketRepo.h"
#include "model/BitbucketTag.h"
#include "ui/SidebarListModel.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

class SettingsStore;

// The repository inspector of the Bitbucket screen: the repository it shows, the selected tab,
// and that repository's tags, recent commits, branches and open pull requests, loaded together.
// Lives as long as the screen's state, so the tab last used is kept between openings. Owned
// through std::shared_ptr: a load still running when the screen is dropped finishes here.
class RepoInspectorState : public QObject, public std::enable_shared_from_this<RepoInspectorState>
{
    Q_OBJECT

public:
    static const QString TagsTab;
    static const QString CommitsTab;
    static const QString BranchesTab;
    static const QString PullRequestsTab;
    // The tab identifiers in display order.
    static QStringList tabs();

    static std::shared_ptr<RepoInspectorState> create(SettingsStore& settings);

    const std::optional<BitbucketRepo>& selectedRepo() const { return m_selectedRepo; }
    bool isOpen() const { return m_selectedRepo.has_value(); }
    QString workspace() const;

    QString inspectorTab() const { return m_inspectorTab; }
    void setInspectorTab(const QString& tab);
    // "Tags (3)", "Branches (30 of 100)", ...; a tab whose list failed has no number: "Pull Requests".
    QString tabLabel(const QString& tab) const;
    // Rows of a tab's list.
    qsizetype count(const QString& tab) const;
    // How much of a tab's list is loaded.
    ListCount listCount(const QString& tab) const;
    // Tags, branches and pull requests come a page at a time: "Load more" appends the next.
    bool canLoadMore(const QString& tab) const;
    bool isLoadingMore(const QString& tab) const { return m_loadingMore.contains(tab); }
    void loadMore(const QString& tab);
    // Why the tab's last "Load more" failed; empty when it did not.
    QString loadMoreFailureText(const QString& tab) const;

    const QList<BitbucketTag>& tags() const { return m_tags; }
    const QList<BitbucketCommit>& commits() const { return m_commits; }
    const QList<BitbucketBranch>& branches() const { return m_branches; }
    const QList<BitbucketPullRequest>& pullRequests() const { return m_pullRequests; }
    bool isDetailLoading() const { return m_isDetailLoading; }
    // Why a tab's list could not be loaded, said the way the screen says it; empty when it was.
    QString failureText(const QString& tab) const;
    // Whether the last load asked nothing because Bitbucket is not connected (the samples).
    bool isNotConnected() const;

    // Opens the inspector on `repo`: empties the lists and loads them anew.
    void openInspector(const BitbucketRepo& repo);
    void close();
    // Loads the shown repository's lists again (after a failure).
    void reload();

    // Hand-offs: each names the inspected repository and a git ref, then closes the inspector.
    void sendToWorkflow();                       // the default branch
    void deployRow(const QString& tab, int row); // a tag's name, a commit's short hash, a branch's name

signals:
    void changed();
    void sendToWorkflowRequested(const QString& repoSlug, const QString& gitRef);

private:
    explicit RepoInspectorState(SettingsStore& settings);
    void startLoad();
    QCoro::Task<> loadDetails(QString repoSlug, quint64 generation);
    QCoro::Task<> loadNextPage(QString tab, QString repoSlug, QString next, quint64 generation);
    template <typename T> void keepPaging(const QString& tab, const NativeBitbucketService::Page<T>& page);
    void handOff(const QString& gitRef);

    SettingsStore& m_settings;
    std::optional<BitbucketRepo> m_selectedRepo;
    QString m_inspectorTab = TagsTab;
    QList<BitbucketTag> m_tags;
    QList<BitbucketCommit> m_commits;
    QList<BitbucketBranch> m_branches;
    QList<BitbucketPullRequest> m_pullRequests;
    QHash<QString, ServiceError> m_failures;
    // Per paged tab: the next page's address (absent on the last) and the total Bitbucket told.
    QHash<QString, QString> m_next;
    QHash<QString, qint64> m_totals;
    QSet<QString> m_loadingMore;
    QHash<QString, ServiceError> m_moreFailures;
    bool m_isDetailLoading = false;
    // Each opening (and each close) starts a new generation; a load delivers its lists only
    // while its own generation is the current one, so one repository's answer never appears
    // under another.
    quint64 m_generation = 0;
};
