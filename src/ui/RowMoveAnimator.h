#pragma once

#include "ui/MotionCurve.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QAbstractItemView;
class QModelIndex;
class QVariantAnimation;
class QWidget;

// Moves the rows of a list view from where they were to where a change of the model puts them,
// instead of letting them jump. Rows are told apart by a stable identity (a model role), so a
// row keeps its identity when the model is rebuilt. Only rows seen in the viewport before or
// after the change move; rows that came in with the change appear in place, rows that left it
// are gone. Scrolling, a resize, hiding the view or any further change of the model stops the
// motion at once and the rows stand at their places.
//
// The animator only computes where each row stands at the current progress; the view paints
// the rows there (RowListView does).
class RowMoveAnimator : public QObject
{
    Q_OBJECT

public:
    // A row to paint while rows move: its row in the model and where it stands now.
    struct Placement
    {
        int row = -1;
        QRect rect;
    };

    RowMoveAnimator(QAbstractItemView* view, int identityRole, MotionCurve curve);
    ~RowMoveAnimator() override;

    // Runs `change`, which rebuilds or reorders the view's model and lays it out, then moves the
    // rows from their places before to their places after. `changedIdentity` names the row the
    // change was about (its own look may follow the same curve; see changeProgress()).
    void animate(const QString& changedIdentity, const std::function<void()>& change);
    void cancel();
    bool isRunning() const { return !m_tracks.isEmpty(); }

    // The rows to paint now in the order to paint them: rows at rest first, the changed row last.
    QList<Placement> placements() const;
    // How far the changed row's own change has come (the eased value, it may pass 1 on a
    // spring); 1 for any other row and when nothing moves.
    qreal changeProgress(const QModelIndex& index) const;

    // Where a row started relative to its new place (its old top minus its new top; 0 for a row
    // that was not seen before), and where it stands now; nothing for a row that does not move.
    std::optional<int> startOffset(const QString& identity) const;
    std::optional<int> offset(const QString& identity) const;

    // The time line: 0 at the start, 1 at the end. The running animation sets it every frame.
    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Track
    {
        int row = -1;
        QString identity;
        QRect target;
        int startOffset = 0;
    };
    const Track* trackOf(const QString& identity) const;
    int offsetOf(const Track& track) const;
    QString identityOf(int row) const;
    void finish();

    QPointer<QAbstractItemView> m_view;
    QPointer<QWidget> m_viewport; // watched and repainted without going through the view
    int m_identityRole;
    MotionCurve m_curve;
    QVariantAnimation* m_animation = nullptr;
    QList<Track> m_tracks;
    QString m_changedIdentity;
    qreal m_progress = 1;
    qreal m_eased = 1;
    QList<QMetaObject::Connection> m_stopWatches;
};
