#pragma once

#include "connectors/NativeBitbucketService.h"
#include "model/BitbucketBranch.h"
#include "model/BitbucketCommit.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class SettingsStore;

// Finds, for an issue key, the branch or commit of a preset repository that mentions it: the
// presets in order, in each the first branch whose name contains the key, else the first of the
// recent commits whose message does (keys compared trimmed and upper-cased).
//
// Each preset repository's branches and recent commits are asked for once in the life of the
// cache, however many issues are matched against them; an issue waiting for a list that is
// already on its way waits for that same request. Lists are fetched one after another, in the
// order the matching needs them. A found target and a miss are both remembered, so an issue is
// never matched twice. A list whose request failed counts as empty until retryFailed().
// Owned through std::shared_ptr: a request still running when the screen is dropped ends here.
class GitCorrelationCache : public QObject, public std::enable_shared_from_this<GitCorrelationCache>
{
    Q_OBJECT

public:
    using GitTarget = NativeBitbucketService::GitTarget;

    static std::shared_ptr<GitCorrelationCache> create(SettingsStore& settings);

    // Matches `issueKey` once (nothing when it is matched, missed or waiting already).
    void scan(const QString& issueKey);
    std::optional<GitTarget> target(const QString& issueKey) const;
    // Matched or missed.
    bool isResolved(const QString& issueKey) const;
    bool isWaiting(const QString& issueKey) const { return m_waiting.contains(issueKey); }
    // Forgets the failed lists and the misses, so the next scans ask again (a reload).
    void retryFailed();

signals:
    void targetFound(const QString& issueKey);

private:
    enum class ListState { Missing, Loading, Loaded, Failed };
    struct RepoLists
    {
        ListState branchesState = ListState::Missing;
        ListState commitsState = ListState::Missing;
        QList<BitbucketBranch> branches;
        QList<BitbucketCommit> commits;
    };
    enum class Outcome { Matched, Missed, Waiting };

    explicit GitCorrelationCache(SettingsStore& settings);
    QString listKey(const QString& repo) const;
    // Matches one key with the lists at hand; starts the one request it waits for, if any.
    Outcome resolve(const QString& issueKey);
    void resolveWaiting();
    QCoro::Task<> fetchBranches(QString repo, QString key);
    QCoro::Task<> fetchCommits(QString repo, QString key);
    void listArrived();

    SettingsStore& m_settings;
    QHash<QString, RepoLists> m_lists; // by repository slug without its workspace
    QHash<QString, GitTarget> m_targets;
    QSet<QString> m_misses;
    QSet<QString> m_waiting;
    bool m_resolveQueued = false;
};
