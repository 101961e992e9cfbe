/*
 * Draws the shared parts of painted rows: pills, cards, buttons, icons, stars, spinners, section
 * headers and text cut to one line or a few wrapped lines. Each drawing function saves the painter
 * state before it changes the pen, brush, font, opacity or transform and restores it afterwards,
 * so calls can follow one another freely. The size helpers, pillWidth() and buttonSize(), use the
 * same padding, icon and gap constants as drawPill() and drawButton(), so a rect sized by one fits
 * what the other draws. Icons come from Icons::pixmap at the painter's pixel ratio.
 */
#include "ui/RowPainter.h"

#include "ui/Icons.h"
#include "ui/ThemeColors.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QTextLayout>

#include <algorithm>

namespace RowPainter {

namespace {
// This is the icon side in buttons; pills use an icon 2 px smaller.
constexpr int IconSize = 14;
constexpr int IconGap = 5;
constexpr int ButtonHeight = 30;
constexpr int ButtonPadding = 12;

qreal devicePixelRatio(const QPainter& painter)
{
    // A painter without a device counts as ratio 1.
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}
} // namespace

PillStyle tagStyle(const QColor& text, const QColor& fill)
{
    // Outline stays invalid (none) and radius stays -1, so a tag has fully rounded ends.
    return {.text = text, .fill = fill, .height = 18, .padding = 6};
}

int pillWidth(const QFontMetrics& metrics, const QString& text, const PillStyle& style)
{
    // Callers pass labels made one line by singleLine() when they come from outside.
    int width = metrics.horizontalAdvance(text) + 2 * style.padding;
    // The icon adds its 12 px side plus the gap. For example, text 40 with padding 6 gives 40 + 12
    // + 12 + 5 = 69, which matches drawPill's layout.
    if (!style.iconSymbol.isEmpty())
        width += IconSize - 2 + IconGap;
    return width;
}

void drawPill(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const PillStyle& style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A negative radius means half the height, for example 9 on an 18-high pill.
    const qreal radius = style.radius < 0 ? rect.height() / 2.0 : style.radius;
    // The half-pixel inset puts a 1 px outline on whole pixels inside the rect.
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(style.outline.isValid() ? QPen(style.outline, 1.0) : Qt::NoPen);
    painter.setBrush(style.fill.isValid() ? QBrush(style.fill) : Qt::NoBrush);
    painter.drawRoundedRect(box, radius, radius);
    int x = rect.left() + style.padding;
    if (!style.iconSymbol.isEmpty()) {
        const int side = IconSize - 2;
        drawIcon(painter, QRect(x, rect.center().y() - side / 2, side, side), style.iconSymbol, style.text);
        x += side + IconGap;
    }
    painter.setFont(font);
    painter.setPen(style.text);
    // For a rect 0..68 with an icon, x is 23 and the width is 68 - 23 - 6 + 2 = 41, room for the
    // 40 px text. TextSingleLine keeps any line breaks from wrapping.
    painter.drawText(QRect(x, rect.top(), rect.right() - x - style.padding + 2, rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    painter.restore();
}

void drawCard(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& outline, qreal outlineWidth,
              qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so a half-width inset keeps the whole stroke inside the
    // rect.
    const qreal inset = outlineWidth / 2.0;
    painter.setPen(QPen(outline, outlineWidth));
    painter.setBrush(fill);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

void fillRoundedRect(QPainter& painter, const QRectF& rect, const QColor& fill, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

QSize buttonSize(const QFontMetrics& metrics, const QString& text, bool withIcon)
{
    // The width is text plus 24, plus 19 more with an icon; the height is always 30.
    int width = metrics.horizontalAdvance(text) + 2 * ButtonPadding;
    if (withIcon)
        width += IconSize + IconGap;
    return {width, ButtonHeight};
}

void drawButton(QPainter& painter, const QRect& rect, const QString& text, const QString& iconSymbol, const QFont& font,
                ButtonKind kind, bool hovered, bool isDark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor label;
    if (kind == ButtonKind::Primary) {
        // darker(115) divides the colour's value by 1.15 for the hovered state.
        const QColor fill = hovered ? ThemeColors::accentFill().darker(115) : ThemeColors::accentFill();
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        label = Qt::white;
    } else {
        painter.setPen(QPen(ThemeColors::secondaryButtonBorder(isDark), 1.0));
        // A hovered secondary button gets the input background as its fill; otherwise it is
        // outline only.
        painter.setBrush(hovered ? QBrush(ThemeColors::inputBg(isDark)) : Qt::NoBrush);
        label = ThemeColors::textPrimary(isDark);
    }
    painter.drawRoundedRect(box, 8, 8);
    const QFontMetrics metrics(font);
    int contentWidth = metrics.horizontalAdvance(text);
    if (!iconSymbol.isEmpty())
        contentWidth += IconSize + IconGap;
    // The icon and text are centred together. For example, a width of 100 with 50 px text and an
    // icon gives content 69 and x = left + 15.
    int x = rect.left() + (rect.width() - contentWidth) / 2;
    if (!iconSymbol.isEmpty()) {
        // The icon sits 1 px below true centre.
        drawIcon(painter, QRect(x, rect.center().y() - IconSize / 2 + 1, IconSize, IconSize), iconSymbol, label);
        x += IconSize + IconGap;
    }
    painter.setFont(font);
    painter.setPen(label);
    // The text rect runs from x to the rect's right edge inclusive.
    painter.drawText(QRect(x, rect.top(), rect.right() - x + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.restore();
}

void drawIcon(QPainter& painter, const QRect& rect, const QString& symbol, const QColor& color)
{
    // The icon is a square of the smaller side; an empty rect draws nothing.
    const int side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    // The pixmap is requested at the device ratio, so it stays sharp when drawn into the
    // side-by-side logical square.
    const QPixmap pixmap = Icons::pixmap(symbol, color, side, devicePixelRatio(painter));
    painter.drawPixmap(
        QRect(rect.left() + (rect.width() - side) / 2, rect.top() + (rect.height() - side) / 2, side, side), pixmap);
}

void drawStar(QPainter& painter, const QRect& rect, bool starred, const QColor& setColor, const QColor& unsetColor,
              qreal change)
{
    const QString symbol = starred ? QStringLiteral("star.fill") : QStringLiteral("star");
    const QColor color = starred ? setColor : unsetColor;
    // At rest (change 1) only the current glyph is drawn, with no fading.
    if (qFuzzyCompare(change, 1.0)) {
        drawIcon(painter, rect, symbol, color);
        return;
    }
    painter.save();
    // The old glyph fades out while the new one grows from 60 % (past full size on a spring).
    painter.setOpacity(std::clamp(1.0 - change, 0.0, 1.0));
    drawIcon(painter, rect, starred ? QStringLiteral("star") : QStringLiteral("star.fill"),
             starred ? unsetColor : setColor);
    painter.setOpacity(std::clamp(change, 0.0, 1.0));
    const qreal scale = 0.6 + 0.4 * change;
    // Translating to the centre, scaling and translating back scales the glyph around the rect's
    // centre.
    painter.translate(QRectF(rect).center());
    painter.scale(scale, scale);
    painter.translate(-QRectF(rect).center());
    drawIcon(painter, rect, symbol, color);
    painter.restore();
}

QString singleLine(const QString& text, qsizetype maxLength)
{
    // The text is cut before the scan, so the work is bounded. For example, 600 characters become
    // 500 plus an ellipsis. Only \n, \r and the Unicode line and paragraph separators are
    // replaced; tabs stay.
    QString line = text.size() > maxLength ? text.left(maxLength) + QStringLiteral("…") : text;
    for (QChar& c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return line;
}

void drawText(QPainter& painter, const QRect& rect, int alignment, const QString& text, const QColor& color,
              const QFont& font)
{
    // A rect with no width draws nothing.
    if (rect.width() <= 0)
        return;
    const QFontMetrics metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, alignment | Qt::TextSingleLine,
                     metrics.elidedText(singleLine(text), Qt::ElideRight, rect.width()));
    painter.restore();
}

int drawTextLines(QPainter& painter, const QRect& rect, const QString& text, const QColor& color, const QFont& font,
                  int maxLines)
{
    // Nothing is drawn and the height used is 0.
    if (rect.width() <= 0 || maxLines <= 0)
        return 0;
    const QString line = singleLine(text);
    const QFontMetrics metrics(font);
    QTextLayout layout(line, font);
    QTextOption option;
    // Words longer than the width are broken anywhere.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // The layout stops at maxLines or when the text runs out, whichever comes first.
    for (int n = 0; n < maxLines; ++n) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(rect.width());
        if (n == maxLines - 1)
            // The last line shown takes the rest of the text, elided.
            lines << metrics.elidedText(line.mid(textLine.textStart()), Qt::ElideRight, rect.width());
        else
            lines << line.mid(textLine.textStart(), textLine.textLength());
    }
    layout.endLayout();
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const int lineHeight = metrics.lineSpacing();
    int y = rect.top();
    for (const QString& part : std::as_const(lines)) {
        painter.drawText(QRect(rect.left(), y, rect.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         part.trimmed());
        y += lineHeight;
    }
    painter.restore();
    // The height is the number of lines times the line spacing, for example 3 × 17 = 51.
    return y - rect.top();
}

void drawSpinner(QPainter& painter, const QRectF& rect, int angleDegrees, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is one ninth of the smaller side but at least 2, for example 4 for a 36 px spinner.
    // The ring is inset by it.
    const qreal pen = std::max(2.0, std::min(rect.width(), rect.height()) / 9.0);
    const QRectF box = rect.adjusted(pen, pen, -pen, -pen);
    QColor track = color;
    // The ring is the arc's colour at 18 % alpha.
    track.setAlphaF(0.18f);
    painter.setPen(QPen(track, pen));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);
    painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
    painter.drawArc(box, -angleDegrees * 16, 100 * 16);
    painter.restore();
}

QFont boldFont(QFont font, qreal scale)
{
    font.setBold(true);
    if (scale != 1.0) {
        // The size the font actually uses is scaled: pixels are rounded and kept at least 1 (13 px
        // × 1.05 gives 14), and points are scaled directly.
        if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scale))));
        else
            font.setPointSizeF(font.pointSizeF() * scale);
    }
    return font;
}

QFont buttonFont(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont monospaceFont(const QFont& base, qreal scale, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A base with no point size, such as a pixel-sized font, falls back to 10 pt.
    const qreal basePoints = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    font.setPointSizeF(basePoints * scale);
    font.setBold(bold);
    return font;
}

void drawSectionHeader(QPainter& painter, const QRect& row, const QFont& base, const QString& iconSymbol,
                       const QString& name, const QString& key, const QString& count, bool isDark)
{
    const QColor secondary = ThemeColors::textSecondary(isDark);
    drawIcon(painter, QRect(row.left(), row.center().y() - 8, 16, 16), iconSymbol, ThemeColors::selection());
    QFont countFont = base;
    // The count font is 90 % of the base point size.
    countFont.setPointSizeF(base.pointSizeF() * 0.9);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    // The count is right-aligned against the row's right edge, with 1 px of slack.
    drawText(painter, QRect(row.right() - countWidth, row.top(), countWidth + 1, row.height()),
             Qt::AlignVCenter | Qt::AlignRight, count, secondary, countFont);

    const QFont nameFont = boldFont(base, 1.05);
    const QString shownName = singleLine(name);
    const QString shownKey = key.isEmpty() ? QString() : QLatin1Char('[') + singleLine(key, 40) + QLatin1Char(']');
    const QFont keyFont = monospaceFont(base, 0.9);
    // The name starts past the 16 px icon and an 8 px gap.
    const int left = row.left() + 24;
    const int keyWidth = shownKey.isEmpty() ? 0 : QFontMetrics(keyFont).horizontalAdvance(shownKey);
    // 16 px are kept free before the count.
    const int available = row.right() - countWidth - 16 - left;
    // The name is capped so the key and its 8 px gap still fit, and it elides first. For example,
    // 200 available and a 60 px key give the name at most 132.
    const int nameWidth = std::min(QFontMetrics(nameFont).horizontalAdvance(shownName) + 1, available - keyWidth - 8);
    drawText(painter, QRect(left, row.top(), nameWidth, row.height()), Qt::AlignVCenter | Qt::AlignLeft, shownName,
             ThemeColors::textPrimary(isDark), nameFont);
    if (!shownKey.isEmpty())
        drawText(painter, QRect(left + nameWidth + 8, row.top(), keyWidth + 1, row.height()),
                 Qt::AlignVCenter | Qt::AlignLeft, shownKey, secondary, keyFont);
}

} // namespace RowPainter
