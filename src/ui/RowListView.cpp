#include "ui/RowListView.h"

#include "ui/RowMoveAnimator.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QScrollBar>

RowListView::RowListView(QWidget* parent)
    : QListView(parent)
{
    setProperty("rowList", true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    // Painted rows read the theme when they draw.
    connect(&Theme::instance(), &Theme::changed, viewport(), qOverload<>(&QWidget::update));
}

RowListView::~RowListView()
{
    // Gone before the view's parts are torn down, so no late event or frame reaches it.
    delete m_moves;
}

void RowListView::enableRowMoves(int identityRole, const MotionCurve& curve)
{
    delete m_moves;
    m_moves = new RowMoveAnimator(this, identityRole, curve);
}

void RowListView::animateChange(const QString& changedIdentity, const std::function<void()>& change)
{
    if (m_moves)
        m_moves->animate(changedIdentity, change);
    else
        change();
}

void RowListView::paintEvent(QPaintEvent* event)
{
    if (!m_moves || !m_moves->isRunning()) {
        QListView::paintEvent(event);
        return;
    }
    // Rows on the move stand between their old and new places: each is painted where the
    // animator puts it, the moving ones over the resting ones.
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QStyle::State base = option.state;
    if (isEnabled())
        base |= QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    for (const RowMoveAnimator::Placement& placement : m_moves->placements()) {
        const QModelIndex index = model()->index(placement.row, 0, rootIndex());
        option.rect = placement.rect;
        option.state = base;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}
