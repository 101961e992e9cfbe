#pragma once

#include "ui/CardRowDelegate.h"

// Paints one row of the repository inspector (a tag, commit, branch or pull request) with its
// hand-off button at the right. Action: "deploy".
class RepoDetailDelegate : public CardRowDelegate
{
    Q_OBJECT

public:
    static const QString DeployAction;

    explicit RepoDetailDelegate(QAbstractItemView* view);

    QList<Action> actions(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QRect rowRect(const QStyleOptionViewItem& option) const;
    QRect deployRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
