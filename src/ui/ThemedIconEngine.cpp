/*
 * Paints a named bundled symbol as a QIcon whose colour is looked up from the theme at every
 * paint, not fixed when the icon is made. paint and pixmap both go through scaledPixmap, which
 * picks the role (the checked role for QIcon::On when one is given), resolves it to a colour
 * through color() against Theme::isDark(), fades it for the disabled mode, and asks Icons::pixmap
 * for a square image in that colour. The engine holds only the symbol name and the two roles, so a
 * clone keeps following the theme too.
 */
#include "ui/ThemedIconEngine.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

ThemedIconEngine::ThemedIconEngine(QString symbolName, IconRole role, std::optional<IconRole> checkedRole)
    : m_symbolName(std::move(symbolName))
    , m_role(role)
    , m_checkedRole(checkedRole)
{}

// The return after the switch covers an IconRole value outside the listed cases, such as one cast
// from an integer, by falling back to primary text.
QColor ThemedIconEngine::color(IconRole role, bool isDark)
{
    switch (role) {
    case IconRole::Text: return ThemeColors::textPrimary(isDark);
    case IconRole::SecondaryText: return ThemeColors::textSecondary(isDark);
    case IconRole::Accent: return ThemeColors::accent();
    case IconRole::OnAccent: return QColor(Qt::white);
    case IconRole::Success: return ThemeColors::successText(isDark);
    case IconRole::Warning: return ThemeColors::warningText(isDark);
    case IconRole::Danger: return ThemeColors::dangerText(isDark);
    }
    return ThemeColors::textPrimary(isDark);
}

void ThemedIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // Requests device pixels and passes the ratio on, so the image is sharp on dense screens; a
    // 24×16 rect at ratio 2 gives side 16 and a 32×32 request.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = std::min(rect.width(), rect.height());
    const QPixmap pm = scaledPixmap(QSize(side, side) * ratio, mode, state, ratio);
    // Centres the square along the longer side: for a 24×16 rect at x=0, the target starts at
    // x=(24-16)/2=4.
    const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
    painter->drawPixmap(target, pm);
}

QPixmap ThemedIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    // Without a painter there is no device ratio, so `size` is taken as logical pixels at ratio 1.
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap ThemedIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // When the state is not On or no checked role was given, the plain role is used.
    const IconRole role = state == QIcon::On && m_checkedRole ? *m_checkedRole : m_role;
    QColor ink = color(role, Theme::isDark());
    // A disabled icon keeps its hue at 40% of its alpha: opaque ink becomes alpha 0.4.
    if (mode == QIcon::Disabled)
        ink.setAlphaF(ink.alphaF() * 0.4f);
    // `size` counts device pixels. The rendering is cached per colour by Icons::pixmap, so a
    // paint costs a look-up.
    const qreal ratio = scale > 0 ? scale : 1.0;
    // Converts back to logical pixels for Icons::pixmap: a 32×32 request at scale 2 gives side 16;
    // max(1, …) keeps an empty or tiny size from asking for a zero-sized image.
    const int side = std::max(1, qRound(std::min(size.width(), size.height()) / ratio));
    return Icons::pixmap(m_symbolName, ink, side, ratio);
}

QSize ThemedIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // Always square, on the smaller side: a 24×16 request reports 16×16.
    const int side = std::min(size.width(), size.height());
    return {side, side};
}

QIconEngine* ThemedIconEngine::clone() const
{
    return new ThemedIconEngine(m_symbolName, m_role, m_checkedRole);
}

QString ThemedIconEngine::key() const
{
    return QStringLiteral("VelmThemedSvg");
}

QString ThemedIconEngine::iconName()
{
    return m_symbolName;
}
