#pragma once

#include "model/BitbucketCommit.h"
#include "model/TeamDeployment.h"
#include "pipeline/TeamView.h"
#include "ui/LoadSequence.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// The state of the change-preview dialog: the reference it previews, its recent commits (or
// the placeholder entry when Bitbucket has none) and whether the dialog is shown. When the
// target environment's deployed commit is known (from the team view: what the job's newest
// successful build there checked out), the commits are those that would reach the environment:
// the ref's commits newer than the deployed one. Owned through std::shared_ptr, so a preview
// still loading when the screen is rebuilt lands here harmlessly.
class ChangePreviewState : public QObject, public std::enable_shared_from_this<ChangePreviewState>
{
    Q_OBJECT

public:
    // Loads the commits of a reference; empty on any failure.
    using CommitLoader = QCoro::Task<QList<BitbucketCommit>> (*)(QString repoSlug, QString ref);
    // Reads what a job deploys where (TeamView::job by default, bounded at a few seconds).
    using DeployedLoader = QCoro::Task<TeamView::JobState> (*)(TeamView::JobKey job);

    // How the ref's commits compare with what the target environment runs.
    enum class Baseline {
        None,           // no environment or job to compare with, or still loading
        Unknown,        // what runs there could not be read, or no build says
        NeverDeployed,  // Jenkins shows no successful deployment there: every commit is new
        Newer,          // the commits shown are those newer than the deployed one
        AlreadyThere,   // the environment runs the ref's newest commit already
        NotAmongLoaded, // the deployed commit is not among the ref's loaded commits
    };

    // What is previewed: the form's repository and reference when the preview was asked for,
    // with the commit and operator the placeholder entry names.
    struct Target
    {
        QString repositorySlug;
        QString gitRef;
        QString commitHash;
        QString operatorName;
        QString environment; // where the run would deploy ("uat"); empty: compare with nothing
        QString jenkinsJobPath;
    };

    static std::shared_ptr<ChangePreviewState> create();

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    const Target& target() const { return m_target; }
    const QList<BitbucketCommit>& commits() const { return m_commits; }
    bool isLoading() const { return m_loading; }
    Baseline baseline() const { return m_baseline; }
    // The environment's deployed build the commits were compared with, when known.
    const std::optional<TeamDeployment::Run>& deployed() const { return m_deployed; }
    // The comparison in words ("2 commits would reach UAT, which runs v1.0.2 (a1de387), deployed
    // 3 d ago by Marek Novak, build #40"); empty for Baseline::None.
    QString baselineText() const;

    // Shows the dialog and loads the recent commits of `target`. Only the newest inspection's
    // answer is shown: an older reference answering late is dropped.
    QCoro::Task<> inspect(Target target);
    // Shows `commits` as they are (screenshots, demos); a load still running is dropped.
    void present(const QList<BitbucketCommit>& commits, bool loading);
    // The entry shown when Bitbucket returned no commits: the reference as typed, ready to deploy.
    BitbucketCommit placeholderCommit() const;
    void setCommitLoader(CommitLoader loader) { m_commitLoader = loader; }
    void setDeployedLoader(DeployedLoader loader) { m_deployedLoader = loader; }

signals:
    void changed();

private:
    ChangePreviewState();
    void show(const QList<BitbucketCommit>& commits, bool loading);
    // `commits` cut to those newer than what the environment runs per `job`, with the baseline.
    QList<BitbucketCommit> compare(const QList<BitbucketCommit>& commits, const TeamView::JobState& job);

    bool m_shown = false;
    Target m_target;
    QList<BitbucketCommit> m_commits;
    bool m_loading = false;
    LoadSequence m_loads;
    CommitLoader m_commitLoader;
    DeployedLoader m_deployedLoader;
    Baseline m_baseline = Baseline::None;
    std::optional<TeamDeployment::Run> m_deployed;
    QString m_baselineFailure; // why what runs there is not known
    int m_loadedCount = 0;     // the commits Bitbucket gave, before the cut
};
