#pragma once

#include <QStyledItemDelegate>

// Paints the "what is deployed where" table: the project name, and per environment the last
// successful deployment (ref, short commit, build, age, operator) with a marker when a newer
// attempt there failed or was stopped. A cell with a deployment is a card that opens it.
class EnvironmentCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int RowHeight = 92;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
