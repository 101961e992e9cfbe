#pragma once

#include "connectors/ServiceError.h"
#include "model/BitbucketProjectGroup.h"
#include "model/BitbucketRepo.h"
#include "ui/ListContent.h"
#include "ui/LoadSequence.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class RepoInspectorState;
class SettingsStore;

// The state of the Bitbucket screen: the workspace's repositories (or the samples while
// Bitbucket is not connected, or the reason a load failed), the project selection, the two
// searches, the starred repositories and the lists derived from them. Owned through
// std::shared_ptr, so a load still running when the screen is dropped lands here harmlessly.
class BitbucketState : public QObject, public std::enable_shared_from_this<BitbucketState>
{
    Q_OBJECT

public:
    static const QString AllProjects;     // "ALL": every project
    static const QString StarredProjects; // "STARRED": the pinned repositories
    static const QString GeneralProjectKey;

    // Where `repos()` came from.
    enum class Origin {
        Workspace, // the workspace's own repositories (possibly none)
        Samples,   // Bitbucket is not connected: the built-in samples, labelled as such
        Failure,   // Bitbucket is connected but the load failed: nothing, and why
    };

    // A project section of the "ALL" view.
    struct Section
    {
        BitbucketProjectGroup group;
        QList<BitbucketRepo> repos;
    };

    static std::shared_ptr<BitbucketState> create();
    static std::shared_ptr<BitbucketState> create(SettingsStore& settings);
    ~BitbucketState() override;

    // What the screen does once per build: load the repositories.
    void appear();
    // The refresh button and Ctrl+R.
    void refresh();
    // The screen went: a load still running is not shown.
    void disappear();
    QCoro::Task<> loadData();
    // Where a load ends: the connector's answer becomes the repositories, the samples or the
    // failure shown.
    void presentRepositories(const Result<QList<BitbucketRepo>>& result);

    // Whether credentials and a workspace are set; without them the samples are shown.
    bool isConfigured() const;
    QString workspace() const;

    const QList<BitbucketRepo>& repos() const { return m_repos; }
    Origin origin() const { return m_origin; }
    // The failure that left the list empty, or that cut it short; empty when there was none.
    QString failureText() const { return m_failureText; }
    bool isLoading() const { return m_loads.isLoading(); }

    // What the screen shows in its list area, and the line above it.
    ListContent listContent() const;
    std::optional<ScreenNotice> notice() const;

    QString selectedProject() const { return m_selectedProject; }
    void setSelectedProject(const QString& project);
    QString projectSearchQuery() const { return m_projectSearchQuery; }
    void setProjectSearchQuery(const QString& query);
    QString repoSearchQuery() const { return m_repoSearchQuery; }
    void setRepoSearchQuery(const QString& query);

    const QSet<QString>& starredRepoSlugs() const { return m_starredRepoSlugs; }
    bool isStarred(const QString& slug) const { return m_starredRepoSlugs.contains(slug); }
    void toggleStar(const QString& slug);

    // Derived lists.
    const QList<BitbucketProjectGroup>& projectGroups() const { return m_projectGroups; }
    QList<BitbucketProjectGroup> filteredProjectGroups() const;
    QList<BitbucketRepo> displayedRepos() const;
    // How many repositories displayedRepos() holds, without building the list.
    qsizetype displayedCount() const;
    QList<BitbucketRepo> reposForProject(const QString& key) const;
    // The "ALL" view: one section per project of the sidebar with at least one repository
    // listed. Sections use the same search test as displayedRepos().
    QList<Section> sections() const;
    // The group whose key is selected, if a project (not "ALL" or "STARRED") is.
    std::optional<BitbucketProjectGroup> selectedGroup() const;

    static QString effectiveProjectKey(const BitbucketRepo& repo);
    static QString effectiveProjectName(const BitbucketRepo& repo);
    static QList<BitbucketRepo> sampleRepos();

    std::shared_ptr<RepoInspectorState> inspector() const { return m_inspector; }
    void openInspector(const BitbucketRepo& repo);

signals:
    // The repositories, where they came from or the loading flag changed.
    void reposChanged();
    // The project selection or a search changed.
    void filtersChanged();
    void starsChanged();
    void sendToWorkflowRequested(const QString& repoSlug, const QString& gitRef);

private:
    explicit BitbucketState(SettingsStore& settings);
    void setRepos(const QList<BitbucketRepo>& repos, Origin origin, const QString& failureText);
    bool matchesSearch(qsizetype repoIndex, const QString& lowerQuery) const;
    void sortForDisplay(QList<qsizetype>& indexes) const;
    QList<qsizetype> displayedIndexes(bool sorted = true) const;
    QList<BitbucketRepo> reposAt(const QList<qsizetype>& indexes) const;

    SettingsStore& m_settings;
    std::shared_ptr<RepoInspectorState> m_inspector;

    QList<BitbucketRepo> m_repos;
    Origin m_origin = Origin::Workspace;
    QString m_failureText;
    QString m_selectedProject = AllProjects;
    QString m_projectSearchQuery;
    QString m_repoSearchQuery;
    QSet<QString> m_starredRepoSlugs;

    // Worked out once per load: the groups, and per repository its lower-cased name, slug and
    // project key (what the repository search looks at) and its effective project key.
    QList<BitbucketProjectGroup> m_projectGroups;
    struct SearchKeys
    {
        QString name;
        QString slug;
        QString projectKey;
        QString effectiveKey;
    };
    QList<SearchKeys> m_searchKeys;

    // The newest load wins; an older one finishing later is not shown over it.
    LoadSequence m_loads;
};
