#pragma once

#include "ui/IconLabel.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>

// The colour a widget's icon is drawn in right now: a button's icon rendered as the button
// paints it (enabled or not, checked or not), an IconLabel's icon, or the pixmap a QLabel holds.
// It is the colour of the most opaque pixel; invalid when the widget shows no icon.
inline QColor iconInk(QWidget* widget)
{
    QPixmap pixmap;
    const QIcon::Mode mode = widget->isEnabled() ? QIcon::Normal : QIcon::Disabled;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        pixmap = button->icon().pixmap(QSize(48, 48), 1.0, mode, button->isChecked() ? QIcon::On : QIcon::Off);
    else if (auto* mark = qobject_cast<IconLabel*>(widget))
        pixmap = mark->icon().pixmap(QSize(48, 48), 1.0, mode);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        pixmap = label->pixmap();
    const QImage image = pixmap.toImage();
    QColor ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (color.alpha() > 0 && (!ink.isValid() || color.alpha() > ink.alpha()))
                ink = color;
        }
    }
    return ink;
}

// Whether two inks are the same colour, give or take the rounding of a partly covered pixel.
inline bool sameInk(const QColor& a, const QColor& b)
{
    return a.isValid() && b.isValid() && qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 &&
           qAbs(a.blue() - b.blue()) <= 3;
}
