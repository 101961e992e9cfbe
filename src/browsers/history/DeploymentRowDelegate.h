#pragma once

#include "ui/CardRowDelegate.h"

// Paints a row of the deployments list as a card: the status dot, the environment badge, the
// project with its Jira badge, the repository and ref, "Rollback", the operator with duration
// and date, and the detail chevron. Actions: "rollback" (R), "details" (Return).
class DeploymentRowDelegate : public CardRowDelegate
{
    Q_OBJECT

public:
    static const QString RollbackAction;
    static const QString DetailsAction;
    static const QKeySequence RollbackKey;

    explicit DeploymentRowDelegate(QAbstractItemView* view);

    // "Re-deploy this historical build to <ENV>"
    static QString rollbackToolTip(const QString& environment);

    // The repository line of a row as painted: the repository, the "•" separator and the ref,
    // each in its place with its text as shown (elided with "…" where it does not fit; the
    // separator is always whole).
    struct RefLine
    {
        QRect slugRect;
        QString slug;
        QRect separatorRect;
        QString separator;
        QRect refRect;
        QString ref;
    };
    RefLine refLine(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The same where the row lies in the view now.
    RefLine refLine(const QModelIndex& index) const;

    QList<Action> actions(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Geometry
    {
        QRect card;
        QRect dot;
        QRect badge;
        QRect text; // project line and repository line
        QRect rollback;
        QRect meta; // operator, duration and date
        QRect chevron;
    };
    Geometry geometry(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
