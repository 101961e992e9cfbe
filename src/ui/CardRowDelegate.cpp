#include "ui/CardRowDelegate.h"

#include "ui/RowListView.h"
#include "ui/RowMoveAnimator.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

CardRowDelegate::CardRowDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    view->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

QAbstractItemView* CardRowDelegate::view() const
{
    return m_view;
}

QStyleOptionViewItem CardRowDelegate::optionFor(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    if (!m_view)
        return option;
    option.initFrom(m_view->viewport());
    option.font = m_view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.rect = m_view->visualRect(index);
    option.index = index;
    option.widget = m_view;
    return option;
}

QRect CardRowDelegate::actionRect(const QModelIndex& index, const QString& id) const
{
    if (!index.isValid())
        return {};
    for (const Action& action : actions(optionFor(index), index)) {
        if (action.id == id)
            return action.rect;
    }
    return {};
}

std::optional<CardRowDelegate::Action> CardRowDelegate::actionAt(const QModelIndex& index,
                                                                 const QPoint& viewportPoint) const
{
    if (!index.isValid())
        return std::nullopt;
    for (const Action& action : actions(optionFor(index), index)) {
        if (action.rect.contains(viewportPoint))
            return action;
    }
    return std::nullopt;
}

bool CardRowDelegate::isHovered(const QModelIndex& index, const QString& id) const
{
    return m_hoverIndex.isValid() && m_hoverIndex == index && m_hoverAction == id;
}

qreal CardRowDelegate::changeProgress(const QModelIndex& index) const
{
    const auto* list = qobject_cast<const RowListView*>(m_view.data());
    return list && list->rowMoves() ? list->rowMoves()->changeProgress(index) : 1.0;
}

void CardRowDelegate::setHover(const QModelIndex& index, const QString& id)
{
    if (m_hoverIndex == index && m_hoverAction == id)
        return;
    const QPersistentModelIndex previous = m_hoverIndex;
    m_hoverIndex = index;
    m_hoverAction = id;
    if (m_view) {
        if (previous.isValid())
            m_view->update(previous);
        if (index.isValid())
            m_view->update(index);
        if (id.isEmpty())
            m_view->viewport()->unsetCursor();
        else
            m_view->viewport()->setCursor(Qt::PointingHandCursor);
    }
}

bool CardRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        QString hovered;
        for (const Action& action : actions(option, index)) {
            if (action.rect.contains(point))
                hovered = action.id;
        }
        setHover(hovered.isEmpty() ? QModelIndex() : index, hovered);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        for (const Action& action : actions(option, index)) {
            if (action.rect.contains(mouse->position().toPoint())) {
                m_pressIndex = index;
                m_pressAction = action.id;
                // Pressing a button is not a click on the row: no selection, no activation.
                return true;
            }
        }
        m_pressIndex = QPersistentModelIndex();
        m_pressAction.clear();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || m_pressAction.isEmpty())
            break;
        const QString pressed = m_pressAction;
        const bool sameRow = m_pressIndex == index;
        m_pressIndex = QPersistentModelIndex();
        m_pressAction.clear();
        for (const Action& action : actions(option, index)) {
            if (sameRow && action.id == pressed && action.rect.contains(mouse->position().toPoint())) {
                emit actionTriggered(index, pressed);
                return true;
            }
        }
        return true;
    }
    default: break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool CardRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        for (const Action& action : actions(option, index)) {
            if (action.rect.contains(event->pos()) && !action.toolTip.isEmpty()) {
                QToolTip::showText(event->globalPos(), action.toolTip, view, action.rect);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool CardRowDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // While the view is being destroyed its viewport still sends events, but the object is no
    // longer a view: qobject_cast then answers nothing and the event is left alone.
    auto* view = qobject_cast<QAbstractItemView*>(watched->parent());
    if (!view || view != m_view || watched != view->viewport())
        return false;
    if (event->type() == QEvent::Leave)
        setHover(QModelIndex(), QString());
    else if (event->type() == QEvent::MouseMove &&
             !view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid())
        setHover(QModelIndex(), QString()); // between rows: the view sends no row event
    return false;
}
