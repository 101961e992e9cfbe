#include "workflow/ChangePreviewState.h"

#include "connectors/NativeBitbucketService.h"

namespace {

QCoro::Task<QList<BitbucketCommit>> bitbucketCommits(QString repoSlug, QString ref)
{
    co_return co_await NativeBitbucketService::shared().getCommitsForRef(std::move(repoSlug), std::move(ref));
}

} // namespace

std::shared_ptr<ChangePreviewState> ChangePreviewState::create()
{
    return std::shared_ptr<ChangePreviewState>(new ChangePreviewState());
}

ChangePreviewState::ChangePreviewState()
    : m_commitLoader(&bitbucketCommits)
{}

void ChangePreviewState::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit changed();
}

QCoro::Task<> ChangePreviewState::inspect(Target target)
{
    auto self = shared_from_this();
    m_target = std::move(target);
    m_shown = true;
    present(m_commits, true);
    const QList<BitbucketCommit> commits = co_await m_commitLoader(m_target.repositorySlug, m_target.gitRef);
    present(commits.isEmpty() ? QList<BitbucketCommit>{placeholderCommit()} : commits, false);
}

void ChangePreviewState::present(const QList<BitbucketCommit>& commits, bool loading)
{
    m_commits = commits;
    m_loading = loading;
    emit changed();
}

BitbucketCommit ChangePreviewState::placeholderCommit() const
{
    BitbucketCommit commit;
    commit.hash = m_target.commitHash;
    commit.shortHash = m_target.commitHash.left(7);
    commit.message = QStringLiteral("Direct Git Reference: ") + m_target.gitRef;
    commit.author = m_target.operatorName;
    commit.date = QStringLiteral("Ready for deployment");
    return commit;
}
