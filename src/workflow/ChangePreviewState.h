#pragma once

#include "model/BitbucketCommit.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// The state of the change-preview dialog: the reference it previews, its recent commits (or
// the placeholder entry when Bitbucket has none) and whether the dialog is shown. Owned through
// std::shared_ptr, so a preview still loading when the screen is rebuilt lands here harmlessly.
class ChangePreviewState : public QObject, public std::enable_shared_from_this<ChangePreviewState>
{
    Q_OBJECT

public:
    // Loads the commits of a reference; empty on any failure.
    using CommitLoader = QCoro::Task<QList<BitbucketCommit>> (*)(QString repoSlug, QString ref);

    // What is previewed: the form's repository and reference when the preview was asked for,
    // with the commit and operator the placeholder entry names.
    struct Target
    {
        QString repositorySlug;
        QString gitRef;
        QString commitHash;
        QString operatorName;
    };

    static std::shared_ptr<ChangePreviewState> create();

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    const Target& target() const { return m_target; }
    const QList<BitbucketCommit>& commits() const { return m_commits; }
    bool isLoading() const { return m_loading; }

    // Shows the dialog and loads the recent commits of `target`.
    QCoro::Task<> inspect(Target target);
    void present(const QList<BitbucketCommit>& commits, bool loading);
    // The entry shown when Bitbucket returned no commits: the reference as typed, ready to deploy.
    BitbucketCommit placeholderCommit() const;
    void setCommitLoader(CommitLoader loader) { m_commitLoader = loader; }

signals:
    void changed();

private:
    ChangePreviewState();

    bool m_shown = false;
    Target m_target;
    QList<BitbucketCommit> m_commits;
    bool m_loading = false;
    CommitLoader m_commitLoader;
};
