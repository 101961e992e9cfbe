/*
 * Implements the shared behaviour of card-row delegates around the subclass's actions() list,
 * which is rebuilt on every query rather than cached. Mouse events reach editorEvent() once the
 * constructor turns on tracking, and are turned into hover state, a press record and, on release
 * over the same action of the same row, actionTriggered. The viewport event filter clears hover
 * when the pointer leaves or rests between rows, where no row event arrives. Painting helpers read
 * the same hover state, so a button highlights exactly when a click on it would count. Keys, menus
 * and clicks all end in trigger().
 */
#include "ui/CardRowDelegate.h"

#include "ui/RowListView.h"
#include "ui/RowMoveAnimator.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

const QString CardRowDelegate::StarredTagText = QStringLiteral("STARRED");

CardRowDelegate::CardRowDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    // Tracking makes the view send MouseMove with no button held; hover and the hand cursor depend
    // on it.
    view->setMouseTracking(true);
    // The filter sees Leave and moves over empty viewport space, which the view never passes to
    // editorEvent().
    view->viewport()->installEventFilter(this);
}

QAbstractItemView* CardRowDelegate::view() const
{
    return m_view;
}

QStyleOptionViewItem CardRowDelegate::optionFor(const QModelIndex& index) const
{
    // With the view gone the option stays default, with an empty rect, so every action rect
    // computed from it is empty.
    QStyleOptionViewItem option;
    if (!m_view)
        return option;
    option.initFrom(m_view->viewport());
    option.font = m_view->font();
    option.fontMetrics = QFontMetrics(option.font);
    // visualRect() gives the row's place in the viewport now, scrolled, so rects built from it
    // compare directly with viewport mouse points.
    option.rect = m_view->visualRect(index);
    option.index = index;
    option.widget = m_view;
    return option;
}

QKeySequence CardRowDelegate::openKey()
{
    return QKeySequence(Qt::Key_Return);
}

QKeySequence CardRowDelegate::deployKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_D);
}

QKeySequence CardRowDelegate::starKey()
{
    return QKeySequence(Qt::Key_S);
}

QString CardRowDelegate::withKey(const QString& text, const QKeySequence& key)
{
    if (key.isEmpty())
        return text;
    // NativeText writes the key the way the platform shows it; with Ctrl+D the result reads like
    // "Deploy (Ctrl+D)".
    return text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

QList<CardRowDelegate::Action> CardRowDelegate::rowActions(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    return actions(optionFor(index), index);
}

void CardRowDelegate::trigger(const QModelIndex& index, const QString& id)
{
    if (!index.isValid())
        return;
    // The row acted on becomes the current one: the keyboard carries on from it, and the focus
    // comes back to it when a sheet it opened closes.
    if (m_view && m_view->selectionModel() && m_view->currentIndex() != index)
        m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // An invalid index returns before this, so no signal ever carries an invalid row.
    emit actionTriggered(index, id);
}

QRect CardRowDelegate::actionRect(const QModelIndex& index, const QString& id) const
{
    if (!index.isValid())
        return {};
    // The first action whose id matches wins; ids are expected to be unique within a row.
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
    // A stale persistent index turns invalid, so a row removed while hovered never reads as
    // hovered.
    return m_hoverIndex.isValid() && m_hoverIndex == index && m_hoverAction == id;
}

qreal CardRowDelegate::changeProgress(const QModelIndex& index) const
{
    const auto* list = qobject_cast<const RowListView*>(m_view.data());
    // Views other than a RowListView, or one without an animator, always report the row as settled
    // at 1.0.
    return list && list->rowMoves() ? list->rowMoves()->changeProgress(index) : 1.0;
}

int CardRowDelegate::rowWidth(const QStyleOptionViewItem& option, int fallback)
{
    // A width of 0 or less comes before the first layout, when the option has no real rect yet.
    return option.rect.width() > 0 ? option.rect.width() : fallback;
}

QRect CardRowDelegate::cardRect(const QStyleOptionViewItem& option, int height)
{
    // For a row at (0, 100) 600 wide and a height of 80, the card is (0, 100, 586, 80), leaving
    // RightInset free for the scroll bar.
    return {option.rect.left(), option.rect.top(), option.rect.width() - RightInset, height};
}

void CardRowDelegate::paintCardFrame(QPainter* painter, const QStyleOptionViewItem& option, const QRect& card,
                                     const QColor& accent)
{
    const bool dark = Theme::isDark();
    // Both checks are needed: the row keeps State_HasFocus while another widget holds the focus,
    // and the ring then must not show.
    const bool focused = (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    // Precedence is focus, then a valid accent, then the theme border; an invalid default QColor
    // means no accent.
    QColor outline = accent.isValid() ? accent : ThemeColors::cardBorder(dark);
    if (focused)
        outline = ThemeColors::selection();
    // The focused card's ring is the widest, so the keyboard's place shows on a starred card too.
    RowPainter::drawCard(*painter, card, ThemeColors::cardBg(dark), outline,
                         focused            ? 2.0
                         : accent.isValid() ? 1.5
                                            : 1.0);
}

void CardRowDelegate::paintSectionRow(QPainter* painter, const QStyleOptionViewItem& option, const QString& iconSymbol,
                                      const QString& name, const QString& key, const QString& count)
{
    // The header is inset 4 px left and right of the card edges, 8 px down and 6 px up; a 600 by
    // 40 row gives a 578 by 26 header.
    RowPainter::drawSectionHeader(*painter, option.rect.adjusted(4, 8, -RightInset - 4, -6), option.font, iconSymbol,
                                  name, key, count, Theme::isDark());
}

void CardRowDelegate::paintButton(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  const QString& id, const QRect& rect, const QString& text, const QString& iconSymbol,
                                  RowPainter::ButtonKind kind) const
{
    RowPainter::drawButton(*painter, rect, text, iconSymbol, RowPainter::buttonFont(option.font), kind,
                           isHovered(index, id), Theme::isDark());
}

void CardRowDelegate::paintHoverBackdrop(QPainter* painter, const QModelIndex& index, const QString& id,
                                         const QRect& rect) const
{
    if (isHovered(index, id))
        RowPainter::fillRoundedRect(*painter, rect, ThemeColors::inputBg(Theme::isDark()), 6);
}

void CardRowDelegate::paintStar(QPainter* painter, const QModelIndex& index, const QString& id, const QRect& rect,
                                bool starred, const QColor& setColor, const QColor& unsetColor) const
{
    paintHoverBackdrop(painter, index, id, rect);
    // The glyph sits 4 px inside the backdrop on each side, and the row's changeProgress lets it
    // turn while the row moves for a toggle.
    RowPainter::drawStar(*painter, rect.adjusted(4, 4, -4, -4), starred, setColor, unsetColor, changeProgress(index));
}

void CardRowDelegate::setHover(const QModelIndex& index, const QString& id)
{
    // Returning on no change avoids repainting rows and resetting the cursor on every pixel of
    // movement.
    if (m_hoverIndex == index && m_hoverAction == id)
        return;
    const QPersistentModelIndex previous = m_hoverIndex;
    m_hoverIndex = index;
    m_hoverAction = id;
    if (m_view) {
        // The previous row is repainted too, otherwise its button would stay drawn highlighted
        // after the pointer left it.
        if (previous.isValid())
            m_view->update(previous);
        if (index.isValid())
            m_view->update(index);
        // An empty id means no action is under the pointer, so the cursor goes back to the view's
        // own.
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
        // Every action is checked, so if rects overlapped the last listed one would count as
        // hovered.
        for (const Action& action : actions(option, index)) {
            if (action.rect.contains(point))
                hovered = action.id;
        }
        // No action under the pointer stores an invalid index, so isHovered() is false for every
        // row.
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
        // A press off every action clears any old record, so a later release cannot fire an action
        // pressed earlier.
        m_pressIndex = QPersistentModelIndex();
        m_pressAction.clear();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || m_pressAction.isEmpty())
            break;
        // The press record is cleared before the check, so each press fires at most one action.
        const QString pressed = m_pressAction;
        const bool sameRow = m_pressIndex == index;
        m_pressIndex = QPersistentModelIndex();
        m_pressAction.clear();
        for (const Action& action : actions(option, index)) {
            // Pressing one button and releasing on another, or on another row, runs nothing.
            if (sameRow && action.id == pressed && action.rect.contains(mouse->position().toPoint())) {
                trigger(index, pressed);
                return true;
            }
        }
        // The release is consumed even off the button, so dragging away from a pressed button
        // neither runs it nor acts as a row click.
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
            // An action without its own tool tip shows its menu label instead.
            const QString text = action.toolTip.isEmpty() ? action.label : action.toolTip;
            if (action.rect.contains(event->pos()) && !text.isEmpty()) {
                // Passing the action rect keeps the tip up only while the pointer stays inside
                // that button.
                QToolTip::showText(event->globalPos(), withKey(text, action.key), view, action.rect);
                return true;
            }
        }
        QToolTip::hideText();
        // Returning true off every action stops the base class from showing the row's own tool-tip
        // data.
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
    // The filter only watches; the event always goes on to the view.
    return false;
}
