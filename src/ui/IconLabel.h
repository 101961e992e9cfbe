#pragma once

#include "ui/IconRole.h"

#include <QIcon>
#include <QWidget>

// A symbol shown on its own (a card's mark, an empty panel's emblem) in a theme colour role. It
// paints the icon anew every time, so it is right after a theme change without being set again.
class IconLabel : public QWidget
{
    Q_OBJECT

public:
    IconLabel(const QString& symbolName, IconRole role, int size, QWidget* parent = nullptr);

    // Shows another symbol or role (a status mark that changes with its status).
    void setSymbol(const QString& symbolName, IconRole role);
    void setIcon(const QIcon& icon);
    QIcon icon() const { return m_icon; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
    int m_size;
};
