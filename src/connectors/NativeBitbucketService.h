#pragma once

#include "connectors/ServiceError.h"
#include "model/BitbucketBranch.h"
#include "model/BitbucketCommit.h"
#include "model/BitbucketPullRequest.h"
#include "model/BitbucketRepo.h"
#include "model/BitbucketTag.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// Client of the Bitbucket Cloud REST API 2.0 for the configured workspace. Holds only its base
// address; credentials and workspace are read from the settings store at every call.
class NativeBitbucketService
{
public:
    struct PingResult
    {
        bool ok = false;
        qint64 latencyMs = 0;
    };
    struct GitTarget
    {
        QString repoSlug;
        QString ref;
        QString details;
        bool operator==(const GitTarget&) const = default;
    };

    // One page of a list: its rows, the address of the next page (empty on the last) and the
    // list's total when Bitbucket tells it.
    template <typename T> struct Page
    {
        QList<T> values;
        QString next;
        std::optional<qint64> size;
    };

    static NativeBitbucketService& shared();

    // The API base address, version path included, no trailing slash: the settings'
    // `bitbucketApiBaseUrl` when one is set, else the public API.
    QString baseUrl() const;
    static QString defaultBaseUrl();

    QCoro::Task<PingResult> ping();
    QCoro::Task<Result<PingResult>> pingDetailed();

    // Up to six pages of 100, newest first; on a failure, the pages read so far.
    QCoro::Task<QList<BitbucketRepo>> getRepositories();
    QCoro::Task<Result<QList<BitbucketRepo>>> getRepositoriesDetailed();

    QCoro::Task<QList<BitbucketTag>> getTags(QString repoSlug);
    QCoro::Task<Result<QList<BitbucketTag>>> getTagsDetailed(QString repoSlug);
    // The first page of 30 (`next` empty) or the page at `next`, which must lie on the API's origin.
    QCoro::Task<Result<Page<BitbucketTag>>> getTagsPageDetailed(QString repoSlug, QString next = QString());

    QCoro::Task<QList<BitbucketCommit>> getCommits(QString repoSlug);
    QCoro::Task<Result<QList<BitbucketCommit>>> getCommitsDetailed(QString repoSlug);

    QCoro::Task<QList<BitbucketCommit>> getCommitsForRef(QString repoSlug, QString ref);
    QCoro::Task<Result<QList<BitbucketCommit>>> getCommitsForRefDetailed(QString repoSlug, QString ref);

    QCoro::Task<QList<BitbucketBranch>> getBranches(QString repoSlug);
    QCoro::Task<Result<QList<BitbucketBranch>>> getBranchesDetailed(QString repoSlug);
    // The first page of 30, or the page at `next`.
    QCoro::Task<Result<Page<BitbucketBranch>>> getBranchesPageDetailed(QString repoSlug, QString next = QString());

    QCoro::Task<QList<BitbucketPullRequest>> getPullRequests(QString repoSlug);
    QCoro::Task<Result<QList<BitbucketPullRequest>>> getPullRequestsDetailed(QString repoSlug);
    // The first page of 15 open pull requests, or the page at `next`.
    QCoro::Task<Result<Page<BitbucketPullRequest>>> getPullRequestsPageDetailed(QString repoSlug,
                                                                                QString next = QString());

    // True only when Bitbucket answered with the status it stored.
    QCoro::Task<bool> setCommitStatus(QString repoSlug, QString commitHash, QString state);
    QCoro::Task<Result<bool>> setCommitStatusDetailed(QString repoSlug, QString commitHash, QString state,
                                                      std::chrono::seconds timeout = std::chrono::seconds(60));

    // The first preset branch, else commit, that mentions the issue key.
    QCoro::Task<std::optional<GitTarget>> findMatchingGitTarget(QString issueKey);

    // The slug with every "workspace/" removed.
    static QString stripWorkspace(const QString& repoSlug, const QString& workspace);
    static QString shortHash(const QString& hash);

private:
    NativeBitbucketService() = default;
};
