/*
 * Paints an antialiased filled circle into a transparent pixmap sized for the device pixel ratio.
 */
#include "update/StatusDot.h"

#include <QPainter>

namespace StatusDot {

QPixmap pixmap(const QColor& color, int size, qreal devicePixelRatio)
{
    // Physical pixels scale with the ratio: size 8 at 2.0 gives 16×16, while drawing stays in 8×8
    // logical units.
    QPixmap result(qRound(size * devicePixelRatio), qRound(size * devicePixelRatio));
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, size, size));
    return result;
}

} // namespace StatusDot
