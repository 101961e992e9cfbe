/*
 * A list view for painted card rows. It reaches the actions a CardRowDelegate reports for a row
 * through keys, a context menu and double clicks. It restores the current row after a model reset
 * by an identity role, and skips rows that cannot be selected when moving the cursor. Once row
 * moves are enabled, it hands changes to a RowMoveAnimator and paints rows where the animator
 * places them while it runs. Rows drawn by another kind of delegate keep QListView's own
 * behaviour.
 */
#include "ui/RowListView.h"

#include "ui/CardRowDelegate.h"
#include "ui/RowMoveAnimator.h"
#include "ui/Theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

RowListView::RowListView(QWidget* parent)
    : QListView(parent)
{
    setProperty("rowList", true);
    setFrameShape(QFrame::NoFrame);
    // There is never a selection, only a current row, which is why current rows are set with
    // NoUpdate.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With per-pixel scrolling, one arrow or wheel step moves 24 px.
    verticalScrollBar()->setSingleStep(24);
    // Painted rows read the theme when they draw.
    connect(&Theme::instance(), &Theme::changed, viewport(), qOverload<>(&QWidget::update));
    // A double click on a row (not on one of its buttons) runs its main action, as Return does.
    connect(this, &QAbstractItemView::activated, this, &RowListView::runMainAction);
}

RowListView::~RowListView()
{
    // Gone before the view's parts are torn down, so no late event or frame reaches it.
    delete m_moves;
}

void RowListView::enableRowMoves(int identityRole, const MotionCurve& curve)
{
    // A second call replaces the earlier animator, and the identity role set here also lets a
    // reset restore the current row.
    delete m_moves;
    m_moves = new RowMoveAnimator(this, identityRole, curve);
    m_identityRole = identityRole;
}

void RowListView::setModel(QAbstractItemModel* model)
{
    // The earlier model's connections are dropped, so its resets no longer move this view's
    // current row.
    disconnect(m_aboutToReset);
    disconnect(m_reset);
    QListView::setModel(model);
    if (!model)
        return;
    // The view forgets its current row on a reset; it is found again by its identity.
    m_aboutToReset = connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The identity is read before the reset, while the old index is still valid; without an
        // identity role or a current row it stays empty, and nothing is restored.
        m_currentIdentity = m_identityRole >= 0 && currentIndex().isValid()
                                ? currentIndex().data(m_identityRole).toString()
                                : QString();
    });
    m_reset = connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // exchange clears the stored identity, so a later reset cannot reuse it.
        const QString identity = std::exchange(m_currentIdentity, QString());
        if (identity.isEmpty() || !selectionModel())
            return;
        // Looks from the first row for one exact match of the identity and stops at the first hit.
        const QModelIndexList found = this->model()->match(this->model()->index(0, 0, rootIndex()), m_identityRole,
                                                           identity, 1, Qt::MatchExactly);
        if (found.isEmpty())
            return;
        // Where the list stands is the rebuild's business (BrowserScreen::changeRows), not the
        // current row's.
        const bool scrolls = hasAutoScroll();
        // Auto-scroll is turned off only around the change and then set back to what it was.
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(found.first(), QItemSelectionModel::NoUpdate);
        setAutoScroll(scrolls);
    });
}

CardRowDelegate* RowListView::cardDelegate(const QModelIndex& index) const
{
    // A null result, for an invalid index or another kind of delegate, tells callers to fall back
    // to the list's own behaviour.
    return index.isValid() ? qobject_cast<CardRowDelegate*>(itemDelegateForIndex(index)) : nullptr;
}

void RowListView::runMainAction(const QModelIndex& index)
{
    CardRowDelegate* delegate = cardDelegate(index);
    if (!delegate)
        return;
    // The main action is the one bound to the open key; a row without one does nothing.
    for (const CardRowDelegate::Action& action : delegate->rowActions(index)) {
        if (action.key == CardRowDelegate::openKey()) {
            delegate->trigger(index, action.id);
            return;
        }
    }
}

bool RowListView::runKey(const QKeySequence& key)
{
    const QModelIndex index = currentIndex();
    CardRowDelegate* delegate = cardDelegate(index);
    if (!delegate)
        return false;
    for (const CardRowDelegate::Action& action : delegate->rowActions(index)) {
        // Actions without a key are skipped, so they never match.
        if (!action.key.isEmpty() && action.key == key) {
            delegate->trigger(index, action.id);
            return true;
        }
    }
    return false;
}

void RowListView::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped, so keypad Enter and keypad keys match the same bindings as the
    // main keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Rows painted by another kind of delegate keep the list's own keys.
    const QModelIndex current = currentIndex();
    if (!cardDelegate(current)) {
        QListView::keyPressEvent(event);
        return;
    }
    // The Menu key or Shift+F10 opens the menu of the current row.
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        showRowMenu(current);
        event->accept();
        return;
    }
    // Return, Enter and Space run the main action only without modifiers; with modifiers they go
    // on to the row's own bindings.
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        runMainAction(current);
        event->accept();
        return;
    }
    // Any other combination is looked up among the row's action keys; unmatched keys reach
    // QListView, which moves the cursor.
    if (runKey(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))))) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void RowListView::contextMenuEvent(QContextMenuEvent* event)
{
    const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
    // A mouse click uses the row under the pointer; the keyboard uses the current row.
    const QModelIndex index = byMouse ? indexAt(event->pos()) : currentIndex();
    if (!cardDelegate(index)) {
        QListView::contextMenuEvent(event);
        return;
    }
    // A null point makes showRowMenu place the menu beside the row.
    showRowMenu(index, byMouse ? event->pos() : QPoint());
    event->accept();
}

void RowListView::showRowMenu(const QModelIndex& index, const QPoint& viewportPoint)
{
    CardRowDelegate* delegate = cardDelegate(index);
    if (!delegate)
        return;
    const QList<CardRowDelegate::Action> actions = delegate->rowActions(index);
    if (actions.isEmpty())
        return;
    // Only one row menu is open at a time; closing the earlier one deletes it, because of
    // WA_DeleteOnClose.
    if (m_menu)
        m_menu->close();
    // The current row follows the row the menu was opened for.
    if (currentIndex() != index)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowActionMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A persistent index still names the same row if rows change before an entry is chosen, and
    // the delegate is looked up again at that moment.
    const QPersistentModelIndex row(index);
    for (const CardRowDelegate::Action& action : actions) {
        QAction* entry = menu->addAction(action.label.isEmpty() ? action.toolTip : action.label);
        entry->setObjectName(action.id);
        // Shown beside the entry as a reminder; the list runs the key itself.
        entry->setShortcut(action.key);
        // The shortcut is limited to the menu widget, so it does not fire as a window-wide
        // shortcut next to keyPressEvent.
        entry->setShortcutContext(Qt::WidgetShortcut);
        entry->setShortcutVisibleInContextMenu(true);
        connect(entry, &QAction::triggered, this, [this, row, id = action.id] {
            if (CardRowDelegate* target = cardDelegate(row))
                target->trigger(row, id);
        });
    }
    m_menu = menu;
    QPoint at = viewportPoint;
    // For the keyboard, the row is scrolled into view and the menu opens 24 px in from its left,
    // halfway down: a row at (0, 100) that is 400 by 60 gives (24, 130).
    if (at.isNull()) {
        scrollTo(index);
        const QRect rect = visualRect(index);
        at = QPoint(rect.left() + 24, rect.center().y());
    }
    menu->popup(viewport()->mapToGlobal(at));
}

QMenu* RowListView::rowMenu() const
{
    return m_menu.data();
}

bool RowListView::isRowSelectable(int row) const
{
    // A row counts only if it exists, is not hidden, and is both selectable and enabled.
    const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
    return index.isValid() && !isRowHidden(row) && (index.flags() & Qt::ItemIsSelectable) &&
           (index.flags() & Qt::ItemIsEnabled);
}

int RowListView::selectableFrom(int row, int step) const
{
    // Without a model the count is 0 and the search returns -1.
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    // The start row is checked first: with row 2 not selectable, moving down from row 1 starts at
    // 2 and returns 3; leaving the range gives -1.
    for (; row >= 0 && row < count; row += step) {
        if (isRowSelectable(row))
            return row;
    }
    return -1;
}

QModelIndex RowListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // The base moves onto section headers too; the cursor passes over them to the next row
    // that can be acted on, and stays where it is when there is none that way.
    if (!model())
        return {};
    const QModelIndex current = currentIndex();
    const int count = model()->rowCount(rootIndex());
    int row = -1;
    switch (cursorAction) {
    case MoveDown:
    case MoveNext:
    case MoveRight: row = selectableFrom(current.isValid() ? current.row() + 1 : 0, 1); break;
    case MoveUp:
    case MovePrevious:
    // With no current row, every direction starts from the top.
    case MoveLeft: row = current.isValid() ? selectableFrom(current.row() - 1, -1) : selectableFrom(0, 1); break;
    case MoveHome: row = selectableFrom(0, 1); break;
    case MoveEnd: row = selectableFrom(count - 1, -1); break;
    case MovePageUp:
    case MovePageDown: {
        // QListView works out the page jump; the nearest selectable row in the paging direction is
        // taken, and the other direction is tried if there is none.
        const QModelIndex paged = QListView::moveCursor(cursorAction, modifiers);
        const int step = cursorAction == MovePageDown ? 1 : -1;
        if (paged.isValid()) {
            row = selectableFrom(paged.row(), step);
            if (row < 0)
                row = selectableFrom(paged.row(), -step);
        }
        break;
    }
    }
    // When no row qualifies, the cursor stays where it is, which may be no row.
    if (row < 0)
        return current;
    return model()->index(row, modelColumn(), rootIndex());
}

void RowListView::animateChange(const QString& changedIdentity, const std::function<void()>& change)
{
    // Without an animator the change is applied at once and nothing moves.
    if (m_moves)
        m_moves->animate(changedIdentity, change);
    else
        change();
}

void RowListView::paintEvent(QPaintEvent* event)
{
    // Outside an animation the list paints normally.
    if (!m_moves || !m_moves->isRunning()) {
        QListView::paintEvent(event);
        return;
    }
    // Rows on the move stand between their old and new places: each is painted where the
    // animator puts it, the moving ones over the resting ones.
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Every row starts from the same base state; focus is added per row below.
    QStyle::State base = option.state;
    if (isEnabled())
        base |= QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    for (const RowMoveAnimator::Placement& placement : m_moves->placements()) {
        const QModelIndex index = model()->index(placement.row, 0, rootIndex());
        option.rect = placement.rect;
        option.state = base;
        // Only the current row shows focus, and only while the list has it.
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        // Each row is drawn by its own delegate in the rectangle the animator gives it, with no
        // selection state, since the list never selects.
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}
