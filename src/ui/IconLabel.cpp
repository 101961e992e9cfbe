#include "ui/IconLabel.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QPainter>

IconLabel::IconLabel(const QString& symbolName, IconRole role, int size, QWidget* parent)
    : QWidget(parent)
    , m_icon(Icons::icon(symbolName, role))
    , m_size(size)
{
    setFixedSize(size, size);
    // A theme change that installs no new palette (tests, a screen off the application style)
    // still repaints the mark.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void IconLabel::setSymbol(const QString& symbolName, IconRole role)
{
    setIcon(Icons::icon(symbolName, role));
}

void IconLabel::setIcon(const QIcon& icon)
{
    m_icon = icon;
    update();
}

QSize IconLabel::sizeHint() const
{
    return {m_size, m_size};
}

void IconLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_icon.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
