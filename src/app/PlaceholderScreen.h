#pragma once

#include <QWidget>

// A screen whose tab has no content of its own yet: the tab's title and a plain word that the
// screen is coming.
class PlaceholderScreen : public QWidget
{
    Q_OBJECT

public:
    PlaceholderScreen(const QString& title, QWidget* parent);
};
