#pragma once

#include <QListView>

// A vertical list of painted rows over whatever lies behind it: no frame, no selection, no
// editing, smooth scrolling and no sideways scroll bar. Its delegate paints every row (see
// CardRowDelegate); the browsers' lists all start from it.
class RowListView : public QListView
{
    Q_OBJECT

public:
    explicit RowListView(QWidget* parent = nullptr);
};
