#pragma once

#include <QStringList>

class QColor;
class QIcon;
class QPixmap;
class QString;

// Icons named by the product's system-symbol names ("bolt.fill", "checklist", ...), drawn from
// bundled monochrome SVGs and recoloured, so one set serves both themes. An unknown name gives a
// neutral question-mark icon.
namespace Icons {

// An icon in `color`, rendered sharp at whatever size and pixel ratio a widget asks for. The
// disabled mode is drawn at reduced opacity.
QIcon icon(const QString& symbolName, const QColor& color);

// `size` × `size` device-independent pixels at `devicePixelRatio`. Cached per name, colour,
// size and ratio.
QPixmap pixmap(const QString& symbolName, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// Every symbol name the table maps, sorted.
QStringList symbolNames();
bool hasSymbol(const QString& symbolName);

// The symbol shown for names the table does not know.
QString fallbackSymbol();

} // namespace Icons
