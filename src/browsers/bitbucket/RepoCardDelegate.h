#pragma once

#include "ui/CardRowDelegate.h"

struct BitbucketRepo;

// Paints the rows of the Bitbucket list: a project section header, or a repository card with
// its star, tile, name, "STARRED" tag, project badge, default-branch chip, slug line and the
// "Inspect Details" and "Deploy ➔" buttons. Actions: "star" (S), "inspect" (Return), "deploy"
// (Ctrl+D).
class RepoCardDelegate : public CardRowDelegate
{
    Q_OBJECT

public:
    static const QString StarAction;
    static const QString InspectAction;
    static const QString DeployAction;

    explicit RepoCardDelegate(QAbstractItemView* view);

    void setWorkspace(const QString& workspace) { m_workspace = workspace; }

    // "slug: <workspace>/<slug>", then " • Updated: <date>" when the repository has a date.
    static QString slugLine(const QString& workspace, const BitbucketRepo& repo);

    QList<Action> actions(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct CardGeometry
    {
        QRect card;
        QRect star;
        QRect tile;
        QRect inspect;
        QRect deploy;
        QRect text; // name line and slug line
    };
    CardGeometry cardGeometry(const QStyleOptionViewItem& option) const;
    void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QString m_workspace;
};
