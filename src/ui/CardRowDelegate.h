#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <optional>

class QAbstractItemView;

// Base of the delegates that paint a list row as a card with buttons of its own (a star,
// "Inspect Details", "Deploy ➔"). A subclass names the row's actions and where they lie in one
// function, `actions()`, which serves painting and hit-testing alike; this class turns clicks on
// them into `actionTriggered`, tracks the hovered one, shows their tool tips and sets the hand
// cursor over them. Rows stay painted: no widget is created per row.
class CardRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct Action
    {
        QString id;
        QRect rect;
        QString toolTip;
    };

    // Installs itself on `view` (mouse tracking on, a watch on the viewport for hover).
    explicit CardRowDelegate(QAbstractItemView* view);

    // The actions of one row laid out in `option.rect`.
    virtual QList<Action> actions(const QStyleOptionViewItem& option, const QModelIndex& index) const = 0;

    // Where an action of a row lies in the view's viewport now; empty when the row has none.
    QRect actionRect(const QModelIndex& index, const QString& id) const;
    // The action at a point of the viewport within a row.
    std::optional<Action> actionAt(const QModelIndex& index, const QPoint& viewportPoint) const;
    // Whether the pointer rests on an action of a row (painting draws it highlighted).
    bool isHovered(const QModelIndex& index, const QString& id) const;
    // How far the change a row is moving for has come (see RowMoveAnimator::changeProgress);
    // 1 when the row is at rest.
    qreal changeProgress(const QModelIndex& index) const;

signals:
    // A click: press and release on the same action of the same row.
    void actionTriggered(const QModelIndex& index, const QString& id);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QAbstractItemView* view() const;
    // The option the view gives a row when it paints, for geometry outside painting.
    QStyleOptionViewItem optionFor(const QModelIndex& index) const;

private:
    void setHover(const QModelIndex& index, const QString& id);

    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_hoverIndex;
    QString m_hoverAction;
    QPersistentModelIndex m_pressIndex;
    QString m_pressAction;
};
