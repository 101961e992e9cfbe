/*
 * Shows one pill as a fixed-size widget. setPill stores its values and asks for a new layout and a
 * repaint; the size hint and the painting both go through RowPainter with the same values.
 */
#include "ui/PillLabel.h"

#include <QPainter>

PillLabel::PillLabel(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillLabel::setPill(const QString& text, const RowPainter::PillStyle& style, const QFont& font)
{
    m_text = RowPainter::singleLine(text, 60);
    m_style = style;
    m_font = font;
    updateGeometry();
    update();
}

QSize PillLabel::sizeHint() const
{
    return {RowPainter::pillWidth(QFontMetrics(m_font), m_text, m_style), m_style.height};
}

QSize PillLabel::minimumSizeHint() const
{
    // With the minimum equal to the hint, a layout never squeezes the pill.
    return sizeHint();
}

void PillLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    RowPainter::drawPill(painter, rect(), m_text, m_font, m_style);
}
