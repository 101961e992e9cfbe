#pragma once

#include <QListView>
#include <QPointer>

#include <functional>

class CardRowDelegate;
class MotionCurve;
class QMenu;
class RowMoveAnimator;

// A vertical list of painted rows over whatever lies behind it: no frame, no selection, no
// editing, smooth scrolling and no sideways scroll bar. Its delegate paints every row (see
// CardRowDelegate); the browsers' lists all start from it.
//
// With row moves enabled, a change made through animateChange() moves the rows to their new
// places along a curve instead of letting them jump (see RowMoveAnimator).
//
// The keyboard reaches every row and its actions: the arrows move between rows (over section
// headers, which a model marks as not selectable), Return, Enter, Space and a double click run
// the current row's main action, the key of each other action runs it, and the Menu key,
// Shift+F10 or a right click open a menu of all the row's actions (see CardRowDelegate). The
// current row is kept across a rebuild of the model when the rows have an identity.
class RowListView : public QListView
{
    Q_OBJECT

public:
    explicit RowListView(QWidget* parent = nullptr);
    ~RowListView() override;

    // Rows are told apart by the text of `identityRole`; they move along `curve`.
    void enableRowMoves(int identityRole, const MotionCurve& curve);
    RowMoveAnimator* rowMoves() const { return m_moves; }
    // Runs `change` (which rebuilds the model); the rows then move from their old places to the
    // new ones. Without row moves the change simply happens.
    void animateChange(const QString& changedIdentity, const std::function<void()>& change);

    // The role whose text tells rows apart, so the current row stays current when the model is
    // rebuilt (set by enableRowMoves() too).
    void setIdentityRole(int role) { m_identityRole = role; }

    // Opens the menu of a row's actions at `viewportPoint` (at the row when null). The menu is
    // shown without blocking and stays reachable through rowMenu() while it is open.
    void showRowMenu(const QModelIndex& index, const QPoint& viewportPoint = QPoint());
    QMenu* rowMenu() const;

    void setModel(QAbstractItemModel* model) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    CardRowDelegate* cardDelegate(const QModelIndex& index) const;
    // Runs the action of the current row that `key` belongs to; false when none does.
    bool runKey(const QKeySequence& key);
    void runMainAction(const QModelIndex& index);
    bool isRowSelectable(int row) const;
    // The nearest selectable row from `row` on in `step`'s direction, or -1.
    int selectableFrom(int row, int step) const;

    RowMoveAnimator* m_moves = nullptr;
    int m_identityRole = -1;
    QString m_currentIdentity;
    QMetaObject::Connection m_aboutToReset;
    QMetaObject::Connection m_reset;
    QPointer<QMenu> m_menu;
};
