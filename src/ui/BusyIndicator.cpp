#include "ui/BusyIndicator.h"

#include "ui/RowPainter.h"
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
    m_timer->setInterval(FrameMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + StepDegrees) % 360;
        update();
    });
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
    RowPainter::drawSpinner(painter, QRectF(rect()), m_angle, ThemeColors::accent());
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
