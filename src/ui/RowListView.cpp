#include "ui/RowListView.h"

#include "ui/Theme.h"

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
