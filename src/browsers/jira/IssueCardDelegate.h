#pragma once

#include "browsers/jira/JiraIssueRules.h"
#include "ui/CardRowDelegate.h"

#include <QHash>

#include <optional>

// Paints the rows of the Jira list: a space section header, or an issue card with its star,
// type badge, key, "STARRED" tag, priority and status badges, "↗ Web", the summary in up to two
// lines, the band of a matched branch with "⚡ Deploy Branch", the assignee, the quick-transition
// buttons of its status, "Inspect / Transitions" and "Deploy ➔". One geometry function places
// every part for painting and hit-testing alike. Keys on the current card: S star, W web,
// Ctrl+Shift+D deploy the matched branch, 1..3 the quick transitions, Return inspect, Ctrl+D
// deploy.
class IssueCardDelegate : public CardRowDelegate
{
    Q_OBJECT

public:
    static const QString StarAction;
    static const QString WebAction;
    static const QString DeployBranchAction;
    static const QString InspectAction;
    static const QString DeployAction;
    static const QKeySequence WebKey;
    static const QKeySequence DeployBranchKey;
    // The quick-transition button at `index` of those the card shows ("quick:0", ...).
    static QString quickAction(int index);
    static std::optional<int> quickIndex(const QString& action);

    explicit IssueCardDelegate(QAbstractItemView* view);

    // Where the spinners of running quick transitions stand (the view turns them).
    void setSpinnerAngle(int degrees) { m_spinnerAngle = degrees; }

    QList<Action> actions(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct CardGeometry
    {
        QRect card;
        QRect header; // star to "↗ Web"
        QRect star;
        QRect web;
        QRect status;
        QRect summary;
        QRect band; // empty without a match
        QRect deployBranch;
        int dividerY = 0;
        QRect assignee;
        QList<QRect> quick;
        QRect inspect;
        QRect deploy;
    };
    CardGeometry cardGeometry(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const CardGeometry& g, bool dark) const;
    void paintActions(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                      const CardGeometry& g, bool dark) const;

    int m_spinnerAngle = 0;
    mutable QHash<qint64, int> m_cardHeights; // by line spacing and band
};
