/*
 * A fixed-size spinner that ignores the mouse. While it is shown, a timer advances the arc's angle
 * and repaints it on each tick.
 */
#include "update/BusyIndicator.h"

#include <QPainter>
#include <QTimer>

BusyIndicator::BusyIndicator(int side, QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(60);
    // Each tick is 60 ms and moves the arc 30 degrees, so one full turn takes 12 ticks, or 720 ms.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is a seventh of the width but at least 1.5, so a 14-pixel side gives 2. The box is
    // inset by the pen width so the stroke stays inside the widget.
    const qreal pen = std::max(1.5, width() / 7.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = m_color;
    track.setAlphaF(0.25f);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(box);
    // The arc spans 100 degrees. Its start is negated so that a growing angle turns it clockwise.
    painter.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, counter-clockwise.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer runs only while the widget is visible, so a hidden spinner causes no repaints.
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}
