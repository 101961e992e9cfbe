#pragma once

#include "ui/RowPainter.h"

#include <QColor>
#include <QKeySequence>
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
// cursor over them, and paints the parts every card has (its frame, its buttons, a star, a
// section header) so that a hovered action looks the same on every screen. Rows stay painted:
// no widget is created per row.
//
// Each action also has a label and, where it has one, a key: a RowListView runs an action from
// its key on the current row and lists a row's actions in its context menu, so everything a
// button does is reachable without the pointer. The action whose key is openKey() is the row's
// main one (Return, Enter, Space and a double click).
class CardRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct Action
    {
        QString id;
        QRect rect;
        QString toolTip;
        // What the context menu calls it, saying what it acts on where the row's own texts
        // do not ("Star repository").
        QString label;
        // The key that runs it on the current row; none for an action reached from the menu only.
        QKeySequence key;
    };

    // The keys the screens share for the same kind of action. None clashes with the window's
    // own shortcuts (Ctrl+1..6, Ctrl+K, Ctrl+R, Ctrl+Return).
    static QKeySequence openKey();   // Return: the row's main action
    static QKeySequence deployKey(); // Ctrl+D: hand the row to the Workflow tab
    static QKeySequence starKey();   // S: star or unstar
    // "<text> (<key>)", or the text alone without a key.
    static QString withKey(const QString& text, const QKeySequence& key);

    // Installs itself on `view` (mouse tracking on, a watch on the viewport for hover).
    explicit CardRowDelegate(QAbstractItemView* view);

    // The actions of one row laid out in `option.rect`.
    virtual QList<Action> actions(const QStyleOptionViewItem& option, const QModelIndex& index) const = 0;

    // The actions of a row where it lies in the view now.
    QList<Action> rowActions(const QModelIndex& index) const;
    // Runs action `id` of a row as a click on its button would.
    void trigger(const QModelIndex& index, const QString& id);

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
    // A click (press and release on the same action of the same row), a key or a menu entry.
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

    // The tag a starred card shows after its name.
    static const QString StarredTagText;
    // Room kept free right of a card, clear of the scroll bar.
    static constexpr int RightInset = 14;
    // The height of a section header row.
    static constexpr int SectionHeight = 40;
    // The width a row asks for: the view's, or `fallback` before the view has laid it out.
    static int rowWidth(const QStyleOptionViewItem& option, int fallback);
    // A card `height` high at the top of the row, `RightInset` short of its right edge.
    static QRect cardRect(const QStyleOptionViewItem& option, int height);

    // The card behind a row: the plain border, or `accent` drawn stronger when valid (a starred
    // card), or the selection blue while the row has the keyboard focus in a focused view.
    static void paintCardFrame(QPainter* painter, const QStyleOptionViewItem& option, const QRect& card,
                               const QColor& accent = QColor());
    // A section header row (see RowPainter::drawSectionHeader) aligned with the cards under it.
    static void paintSectionRow(QPainter* painter, const QStyleOptionViewItem& option, const QString& iconSymbol,
                                const QString& name, const QString& key, const QString& count);
    // The button of action `id`, drawn highlighted while the pointer rests on it.
    void paintButton(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, const QString& id,
                     const QRect& rect, const QString& text, const QString& iconSymbol,
                     RowPainter::ButtonKind kind) const;
    // The rounded backdrop a glyph-only action (a star, a chevron) shows while hovered.
    void paintHoverBackdrop(QPainter* painter, const QModelIndex& index, const QString& id, const QRect& rect) const;
    // A star action: its backdrop while hovered, then the glyph, which turns while the row moves
    // for a toggle.
    void paintStar(QPainter* painter, const QModelIndex& index, const QString& id, const QRect& rect, bool starred,
                   const QColor& setColor, const QColor& unsetColor) const;

private:
    void setHover(const QModelIndex& index, const QString& id);

    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_hoverIndex;
    QString m_hoverAction;
    QPersistentModelIndex m_pressIndex;
    QString m_pressAction;
};
