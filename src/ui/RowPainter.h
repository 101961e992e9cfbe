#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFontMetrics;
class QPainter;
class QRect;
class QRectF;
class QSize;

// The pieces painted list rows are made of (card frames, badges and chips, buttons, icons and
// elided text), drawn the same way on every screen that paints its rows.
namespace RowPainter {

// A rounded label: a project badge, a branch chip, a "STARRED" tag, a count.
struct PillStyle
{
    QColor text{};
    QColor fill{};    // invalid: no fill
    QColor outline{}; // invalid: no outline
    QString iconSymbol{};
    int height = 20;
    int padding = 7;
    qreal radius = -1; // below 0: fully rounded ends
};

// A small tag in a card's name line ("STARRED"): 18 high, tight padding.
PillStyle tagStyle(const QColor& text, const QColor& fill);

int pillWidth(const QFontMetrics& metrics, const QString& text, const PillStyle& style);
void drawPill(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const PillStyle& style);

// A card behind a row: fill, outline of the given width, rounded corners.
void drawCard(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& outline,
              qreal outlineWidth = 1.0, qreal radius = 12.0);

// A rounded area filled without an outline (an icon tile, a hovered glyph's backdrop, a band).
void fillRoundedRect(QPainter& painter, const QRectF& rect, const QColor& fill, qreal radius);

// A button drawn inside a row. Primary: emerald fill and white label; secondary: outlined.
enum class ButtonKind { Primary, Secondary };
QSize buttonSize(const QFontMetrics& metrics, const QString& text, bool withIcon);
void drawButton(QPainter& painter, const QRect& rect, const QString& text, const QString& iconSymbol, const QFont& font,
                ButtonKind kind, bool hovered, bool isDark);

// A bundled icon in `color`, sharp at the painter's pixel ratio, centred in `rect`.
void drawIcon(QPainter& painter, const QRect& rect, const QString& symbol, const QColor& color);

// The glyph of a star button: filled in `setColor` when starred, an outline in `unsetColor`
// otherwise. While a toggle runs (`change` from 0 to 1) the other glyph fades out and this one
// grows into place.
void drawStar(QPainter& painter, const QRect& rect, bool starred, const QColor& setColor, const QColor& unsetColor,
              qreal change = 1.0);

// Outside text made fit for one line: line breaks become spaces and anything past `maxLength`
// characters is cut, so a hostile or huge value costs no more to lay out than a long name.
QString singleLine(const QString& text, qsizetype maxLength = 500);

// One line of text (made a single line as above), elided at the right when it does not fit.
void drawText(QPainter& painter, const QRect& rect, int alignment, const QString& text, const QColor& color,
              const QFont& font);

// Text wrapped at word boundaries into at most `maxLines` lines (made fit as above, but line
// breaks inside it kept as spaces), the last line elided when the text goes on. Returns the
// height used.
int drawTextLines(QPainter& painter, const QRect& rect, const QString& text, const QColor& color, const QFont& font,
                  int maxLines);

// The header of a section of a list, in `row`: an icon in the selection blue, the name in bold,
// "[KEY]" in monospace after it (nothing for an empty key) and the count text at the right. The
// name gives way first when the row is narrow.
void drawSectionHeader(QPainter& painter, const QRect& row, const QFont& base, const QString& iconSymbol,
                       const QString& name, const QString& key, const QString& count, bool isDark);

// The busy arc (a faint ring and a turning arc) at `angleDegrees`, as BusyIndicator draws it.
void drawSpinner(QPainter& painter, const QRectF& rect, int angleDegrees, const QColor& color);

// Fonts derived from a row's base font.
QFont boldFont(QFont font, qreal scale = 1.0);
// The label font of a button drawn in a row.
QFont buttonFont(QFont font);
QFont monospaceFont(const QFont& base, qreal scale = 1.0, bool bold = false);

} // namespace RowPainter
