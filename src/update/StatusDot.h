#pragma once

#include <QColor>
#include <QPixmap>

// A small filled dot in one colour: the update button's "new release" mark, the installer's accent.
namespace StatusDot {
QPixmap pixmap(const QColor& color, int size, qreal devicePixelRatio = 1.0);
}
