#pragma once

#include <QWidget>

// A screen whose tab has no content of its own yet: shows the tab's title.
class PlaceholderScreen : public QWidget
{
    Q_OBJECT

public:
    PlaceholderScreen(const QString& title, QWidget* parent);
};
