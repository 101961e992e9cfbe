/*
 * Draws a spinning arc over a faint full circle, turning only while shown. The timer starts in
 * showEvent and stops in hideEvent; each tick adds StepDegrees to m_angle and repaints, so at 40
 * ms and 18 degrees a full turn takes 20 ticks, 800 ms. The colour is the theme accent unless
 * setColor gave one.
 */
#include "ui/BusyIndicator.h"

#include "ui/ThemeColors.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int FrameMs = 40;
constexpr int StepDegrees = 18;
} // namespace

BusyIndicator::BusyIndicator(int size, QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(FrameMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + StepDegrees) % 360;
        update();
    });
}

void BusyIndicator::setColor(const QColor& color)
{
    m_color = color;
    update();
}

bool BusyIndicator::isSpinning() const
{
    return m_timer->isActive();
}

QSize BusyIndicator::sizeHint() const
{
    return {m_size, m_size};
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen width is a ninth of the size, at least 2: size 18 gives 2, size 36 gives 4. Insetting
    // the box by it keeps the stroke inside the widget.
    const qreal pen = std::max(2.0, m_size / 9.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    const QColor colour = m_color.value_or(ThemeColors::accent());
    QColor track = colour;
    track.setAlphaF(0.18f);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}
