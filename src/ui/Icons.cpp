/*
 * Maps symbol names to bundled SVG resources and turns them into tinted pixmaps. resourcePath
 * picks the file, render draws it and recolours its coverage, and pixmap caches the result in
 * QPixmapCache by path, colour, pixel size and ratio. The fixed-colour QIcon wraps
 * TintedSvgIconEngine, which asks pixmap for a square at the size and pixel ratio of each paint,
 * so every screen gets a drawing made for it. Unknown names resolve to the fallback symbol's file,
 * and an SVG that fails to load becomes a drawn ring.
 */
#include "ui/Icons.h"

#include "ui/ThemedIconEngine.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace Icons {

namespace {

// System-symbol name → bundled SVG (":/icons/<file>.svg"). Filled symbol variants share the
// outline drawing except where the fill itself carries meaning (a set star against an unset one).
const QHash<QString, QString>& table()
{
    // Built once on first call; keys are the names callers pass, and values are file stems under
    // :/icons/ without the .svg suffix.
    static const QHash<QString, QString> map = {
        {QStringLiteral("ant.fill"), QStringLiteral("bug")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("rotate-cw")},
        {QStringLiteral("arrow.down"), QStringLiteral("arrow-down")},
        {QStringLiteral("arrow.down.app.fill"), QStringLiteral("square-arrow-down")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("refresh-cw")},
        {QStringLiteral("arrow.triangle.2.circlepath.circle.fill"), QStringLiteral("refresh-cw")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("git-branch")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up")},
        {QStringLiteral("arrow.uturn.backward.circle.fill"), QStringLiteral("undo-2")},
        {QStringLiteral("bolt.fill"), QStringLiteral("zap")},
        {QStringLiteral("bolt.horizontal.circle.fill"), QStringLiteral("activity")},
        {QStringLiteral("bolt.horizontal.fill"), QStringLiteral("activity")},
        {QStringLiteral("bolt.shield.fill"), QStringLiteral("shield")},
        {QStringLiteral("bookmark.fill"), QStringLiteral("bookmark")},
        {QStringLiteral("checklist"), QStringLiteral("list-checks")},
        {QStringLiteral("checklist.checked"), QStringLiteral("list-check")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("badge-check")},
        {QStringLiteral("checkmark.shield.fill"), QStringLiteral("shield-check")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("circle.righthalf.filled"), QStringLiteral("contrast")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("clipboard-paste")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("file-search")},
        {QStringLiteral("equal"), QStringLiteral("equal")},
        {QStringLiteral("exclamationmark.3"), QStringLiteral("triangle-alert")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("triangle-alert")},
        {QStringLiteral("externaldrive.fill"), QStringLiteral("hard-drive")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("folder-cog")},
        {QStringLiteral("folder.badge.questionmark"), QStringLiteral("folder-search")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("gearshape.2.fill"), QStringLiteral("cog")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass")},
        {QStringLiteral("house.fill"), QStringLiteral("house")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("info")},
        {QStringLiteral("lock.fill"), QStringLiteral("lock")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("shield-lock")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("moon.fill"), QStringLiteral("moon")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("send")},
        {QStringLiteral("person.2.fill"), QStringLiteral("users")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("circle-user")},
        {QStringLiteral("person.crop.circle.badge.checkmark"), QStringLiteral("user-round-check")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("circle-play")},
        {QStringLiteral("play.fill"), QStringLiteral("play")},
        {QStringLiteral("plus.circle.fill"), QStringLiteral("circle-plus")},
        {QStringLiteral("point.3.filled.connected.trianglepath.dotted"), QStringLiteral("share-2")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("circle-help")},
        {QStringLiteral("return"), QStringLiteral("corner-down-left")},
        {QStringLiteral("shield.slash"), QStringLiteral("shield-off")},
        {QStringLiteral("shippingbox"), QStringLiteral("package")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("package")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("sliders-horizontal")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("import")},
        {QStringLiteral("square.and.arrow.down.fill"), QStringLiteral("import")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("share")},
        {QStringLiteral("square.and.arrow.up.fill"), QStringLiteral("share")},
        {QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("layers")},
        {QStringLiteral("star"), QStringLiteral("star")},
        {QStringLiteral("star.fill"), QStringLiteral("star-filled")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("sun")},
        {QStringLiteral("terminal"), QStringLiteral("terminal")},
        {QStringLiteral("tray.fill"), QStringLiteral("inbox")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("circle-x")},
    };
    return map;
}

QString resourcePath(const QString& symbolName)
{
    const auto& map = table();
    const auto it = map.constFind(symbolName);
    // A miss takes the fallback symbol's entry, so "bolt.fill" gives :/icons/zap.svg and any
    // unknown name gives the circle-help file.
    const QString file = it != map.constEnd() ? it.value() : map.value(fallbackSymbol());
    return QStringLiteral(":/icons/") + file + QStringLiteral(".svg");
}

QPixmap render(const QString& path, const QColor& color, int pixels)
{
    // Draws into a transparent square of `pixels` device pixels, then floods it with `color` in
    // SourceIn mode. Only pixels the drawing covered take the colour, each keeping its own alpha,
    // so the SVG's own colours never show.
    QPixmap result(pixels, pixels);
    result.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&result);
    if (renderer.isValid()) {
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    } else {
        // A broken bundle still shows something rather than an invisible hole.
        const qreal pen = std::max(1.0, pixels / 12.0);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, pen));
        // The pen is a twelfth of the side, at least 1: at 24 pixels it is 2, and the ring is
        // inset by the pen so its stroke stays inside the square.
        painter.drawEllipse(QRectF(pen, pen, pixels - 2 * pen, pixels - 2 * pen));
    }
    // Keep the drawing's coverage, take the colour from the caller.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    // Ends painting before the pixmap is returned, so the caller gets the finished drawing.
    painter.end();
    return result;
}

// Renders on demand at the size and scale the widget asks for, so icons stay sharp on any screen.
class TintedSvgIconEngine final : public QIconEngine
{
public:
    TintedSvgIconEngine(QString symbolName, QColor color)
        : m_symbolName(std::move(symbolName))
        , m_color(std::move(color))
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Draws the largest centred square the rect allows, at the device's pixel ratio. A 32×20
        // rect at ratio 2 gives side 20, a 40×40 pixmap and a target shifted 6 pixels right.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        const QPixmap pm = scaledPixmap(QSize(side, side) * ratio, mode, state, ratio);
        const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(target, pm);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Ratio 1: the requested size is taken as device-independent pixels as it stands.
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The state is ignored, so checked and unchecked look the same.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        QColor color = m_color;
        // Disabled keeps the hue and drops the opacity to 40% of the colour's own.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        // `size` counts device pixels, as QIcon::pixmap() asks for it.
        const qreal ratio = scale > 0 ? scale : 1.0;
        // Converts back to device-independent pixels for Icons::pixmap, which multiplies by the
        // ratio again: size 40 at scale 2 gives side 20, rendered as 40 pixels. The floor of 1
        // keeps a tiny request drawing something.
        const int side = std::max(1, qRound(std::min(size.width(), size.height()) / ratio));
        return Icons::pixmap(m_symbolName, color, side, ratio);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Always square, the smaller of the two requested sides.
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    // A copy carries the name and the colour, which are the engine's whole state.
    QIconEngine* clone() const override { return new TintedSvgIconEngine(m_symbolName, m_color); }
    QString key() const override { return QStringLiteral("VelmTintedSvg"); }
    QString iconName() override { return m_symbolName; }

private:
    QString m_symbolName;
    QColor m_color;
};

} // namespace

QIcon icon(const QString& symbolName, const QColor& color)
{
    // The colour is fixed at creation, so this icon keeps it through a theme change.
    return QIcon(new TintedSvgIconEngine(symbolName, color));
}

QIcon icon(const QString& symbolName, IconRole role)
{
    return QIcon(new ThemedIconEngine(symbolName, role));
}

QIcon icon(const QString& symbolName, IconRole role, IconRole checkedRole)
{
    return QIcon(new ThemedIconEngine(symbolName, role, checkedRole));
}

QPixmap pixmap(const QString& symbolName, const QColor& color, int size, qreal devicePixelRatio)
{
    // A size of zero or less gives a null pixmap, and a ratio of zero or less counts as 1.
    if (size <= 0)
        return {};
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Device pixels, rounded and at least 1: size 16 at ratio 1.5 gives 24.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * ratio)));
    const QString path = resourcePath(symbolName);
    // The key uses the resolved path rather than the name, so unknown names share the fallback's
    // entries. The colour enters as its 64-bit RGBA in hex, alpha included, so a disabled tint is
    // cached apart from the full colour.
    const QString cacheKey = QStringLiteral("velm-icon:") + path + QLatin1Char(':') +
                             QString::number(static_cast<quint64>(color.rgba64()), 16) + QLatin1Char(':') +
                             QString::number(pixels) + QLatin1Char('@') + QString::number(ratio);

    QPixmap cached;
    // A miss, including an entry the cache has evicted, renders the pixmap again.
    if (QPixmapCache::find(cacheKey, &cached))
        return cached;

    QPixmap result = render(path, color, pixels);
    // Marks the pixmap with its ratio so that, for example, its 24 device pixels lay out as 16
    // logical ones.
    result.setDevicePixelRatio(ratio);
    QPixmapCache::insert(cacheKey, result);
    return result;
}

QStringList symbolNames()
{
    // QHash keys come in no set order, hence the sort.
    QStringList names = table().keys();
    names.sort();
    return names;
}

bool hasSymbol(const QString& symbolName)
{
    // Exact match only; the fallback symbol is itself one of the table's keys.
    return table().contains(symbolName);
}

QString fallbackSymbol()
{
    return QStringLiteral("questionmark.circle");
}

} // namespace Icons
