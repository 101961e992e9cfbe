/*
 * Animates list rows from their old places to the places a model change gives them. animate()
 * records the rects of the rows in and near the viewport, along with any row still in motion at
 * its current drawn place, and then runs the change. It then builds one Track per row that is
 * visible after the change or was visible before it, and starts a 0-to-1 time line. Each frame,
 * setProgress() eases the time line through the curve and repaints the viewport, and placements()
 * and offset() turn the eased value into drawn positions. cancel() and finish() clear the tracks
 * and drop the stop watches; an empty track list is what isRunning() means.
 */
#include "ui/RowMoveAnimator.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

RowMoveAnimator::RowMoveAnimator(QAbstractItemView* view, int identityRole, MotionCurve curve)
    : QObject(view)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_identityRole(identityRole)
    , m_curve(curve)
    , m_animation(new QVariantAnimation(this))
{
    // The time line always runs from 0 to 1, and its duration is at least 1 ms even when the curve
    // reports 0.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(std::max(1, m_curve.durationMs()));
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toReal()); });
    connect(m_animation, &QAbstractAnimation::finished, this, &RowMoveAnimator::finish);
    // Resize and hide events of the viewport reach eventFilter(), which stops the motion.
    m_viewport->installEventFilter(this);
}

RowMoveAnimator::~RowMoveAnimator()
{
    // The time line goes with this object; it must not call back into it on the way.
    m_animation->disconnect(this);
    // Stopping only after disconnecting keeps the animation's signals from reaching setProgress()
    // or finish() during destruction.
    m_animation->stop();
    for (const QMetaObject::Connection& watch : std::as_const(m_stopWatches))
        disconnect(watch);
}

QString RowMoveAnimator::identityOf(int row) const
{
    // The identity comes from column 0 under the root index. A row without the role gives an empty
    // string, and rows that share an identity collide in the hash and in trackOf().
    return m_view->model()->index(row, 0, m_view->rootIndex()).data(m_identityRole).toString();
}

void RowMoveAnimator::animate(const QString& changedIdentity, const std::function<void()>& change)
{
    QAbstractItemView* view = m_view;
    // Without a view or model there is nothing to measure, so any motion stops and the change runs
    // plainly.
    if (!view || !view->model()) {
        cancel();
        change();
        return;
    }

    // Where the rows in and around the viewport stand before the change. A row a viewport's
    // height above or below may move into sight; rows farther away appear in place.
    const QRect area = view->viewport()->rect();
    // Reach is the viewport grown by its own height on both sides. For example, a viewport 400
    // high covering 0..399 gives a reach of -400..799.
    const QRect reach = area.adjusted(0, -area.height(), 0, area.height());
    QHash<QString, QRect> before;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QRect rect = view->visualRect(model->index(row, 0, view->rootIndex()));
        if (rect.intersects(reach))
            before.insert(identityOf(row), rect);
    }
    // Rows still on their way start again from where they stand now.
    for (const Track& track : std::as_const(m_tracks))
        before.insert(track.identity, track.target.translated(0, offsetOf(track)));
    // Old tracks and watches must go before the change, or the change's own model signals would
    // land in cancel() halfway.
    cancel();

    change();

    // The change may have deleted the view, so the guarded pointer is read again.
    view = m_view;
    if (!view || !view->model() || !view->isVisible() || before.isEmpty())
        return;
    model = view->model();
    QList<Track> tracks;
    bool moves = false;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QRect rect = view->visualRect(model->index(row, 0, view->rootIndex()));
        // A row the view gives no valid rect (not laid out) is skipped.
        if (!rect.isValid())
            continue;
        const QString identity = identityOf(row);
        const auto old = before.constFind(identity);
        // Only an old rect inside the actual viewport counts as seen; one that was merely within
        // reach does not.
        const bool seenBefore = old != before.constEnd() && old->intersects(area);
        if (!rect.intersects(area) && !seenBefore)
            continue;
        // Old top minus new top. For example, old 120 and new 40 give 80, so the row starts 80 px
        // lower and rises. A row not recorded before gets 0 and appears in place.
        const int start = old != before.constEnd() ? old->top() - rect.top() : 0;
        // If no row moved and the changed row is not among the tracks, nothing is animated and the
        // rows simply stand in their new places.
        moves = moves || start != 0 || identity == changedIdentity;
        tracks.append({row, identity, rect, start});
    }
    if (!moves)
        return;

    // Resting rows (start 0) are tracked too, so placements() lists every visible row during the
    // motion.
    m_tracks = tracks;
    m_changedIdentity = changedIdentity;
    // Anything that moves the rows underneath ends the motion: the rows then stand where the
    // view lays them out.
    m_stopWatches = {
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &RowMoveAnimator::cancel),
        connect(model, &QAbstractItemModel::modelReset, this, &RowMoveAnimator::cancel),
        connect(model, &QAbstractItemModel::layoutChanged, this, &RowMoveAnimator::cancel),
        connect(model, &QAbstractItemModel::rowsInserted, this, &RowMoveAnimator::cancel),
        connect(model, &QAbstractItemModel::rowsRemoved, this, &RowMoveAnimator::cancel),
        connect(model, &QAbstractItemModel::rowsMoved, this, &RowMoveAnimator::cancel),
        connect(model, &QAbstractItemModel::dataChanged, this, &RowMoveAnimator::cancel),
    };
    // The tracks are set, so isRunning() holds here. Progress 0 makes the first paint show the old
    // places.
    setProgress(0);
    m_animation->start();
}

void RowMoveAnimator::cancel()
{
    // finish() is called directly, so the state clears at once.
    m_animation->stop();
    finish();
}

void RowMoveAnimator::finish()
{
    for (const QMetaObject::Connection& watch : std::as_const(m_stopWatches))
        disconnect(watch);
    m_stopWatches.clear();
    // This is read before the tracks are cleared, so a repaint happens only if something was
    // moving.
    const bool wasRunning = isRunning();
    m_tracks.clear();
    m_changedIdentity.clear();
    // With eased at 1, every offset is 0 and changeProgress() returns 1.
    m_progress = 1;
    m_eased = 1;
    if (wasRunning && m_viewport)
        m_viewport->update();
}

void RowMoveAnimator::setProgress(qreal progress)
{
    // Values arriving while no tracks exist are ignored.
    if (!isRunning())
        return;
    m_progress = std::clamp(progress, 0.0, 1.0);
    // The eased value is not clamped, so a spring curve may carry it past 1.
    m_eased = m_curve.valueAt(m_progress);
    if (m_viewport)
        m_viewport->update();
}

const RowMoveAnimator::Track* RowMoveAnimator::trackOf(const QString& identity) const
{
    for (const Track& track : m_tracks) {
        if (track.identity == identity)
            return &track;
    }
    return nullptr;
}

int RowMoveAnimator::offsetOf(const Track& track) const
{
    // The offset shrinks from startOffset toward 0 as eased goes from 0 to 1. With startOffset 80,
    // eased 0.25 gives 60, and eased 1.1 gives -8, an overshoot past the target.
    return int(std::lround(track.startOffset * (1.0 - m_eased)));
}

std::optional<int> RowMoveAnimator::startOffset(const QString& identity) const
{
    if (const Track* track = trackOf(identity))
        return track->startOffset;
    return std::nullopt;
}

std::optional<int> RowMoveAnimator::offset(const QString& identity) const
{
    if (const Track* track = trackOf(identity))
        return offsetOf(*track);
    return std::nullopt;
}

QList<RowMoveAnimator::Placement> RowMoveAnimator::placements() const
{
    QList<Placement> resting;
    QList<Placement> moving;
    std::optional<Placement> changed;
    const QRect area = m_viewport ? m_viewport->rect() : QRect();
    for (const Track& track : m_tracks) {
        const int offset = offsetOf(track);
        const Placement placement{track.row, track.target.translated(0, offset)};
        // Rows drawn outside the viewport right now are left out.
        if (!placement.rect.intersects(area))
            continue;
        if (track.identity == m_changedIdentity)
            changed = placement;
        else
            (offset == 0 ? resting : moving).append(placement);
    }
    // Later entries paint over earlier ones, so the changed row ends up on top of the moving rows,
    // which sit on top of the resting ones.
    if (changed)
        moving.append(*changed);
    return resting + moving;
}

qreal RowMoveAnimator::changeProgress(const QModelIndex& index) const
{
    // An empty changed identity never matches, so every row gets 1.
    if (!isRunning() || m_changedIdentity.isEmpty() || index.data(m_identityRole).toString() != m_changedIdentity)
        return 1;
    return m_eased;
}

bool RowMoveAnimator::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the viewport still handle the event itself.
    if (isRunning() && watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Hide))
        cancel();
    return false;
}
