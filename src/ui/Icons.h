#pragma once

#include "ui/IconRole.h"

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

// An icon in the colour of `role` as the theme is whenever it is painted: a control showing it
// follows a theme change by itself. Use this for anything drawn in a theme colour.
QIcon icon(const QString& symbolName, IconRole role);
// The same for a checkable control: `checkedRole` while it is checked.
QIcon icon(const QString& symbolName, IconRole role, IconRole checkedRole);

// `size` × `size` device-independent pixels at `devicePixelRatio`. Cached per name, colour,
// size and ratio.
QPixmap pixmap(const QString& symbolName, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// Every symbol name the table maps, sorted.
QStringList symbolNames();
bool hasSymbol(const QString& symbolName);

// The symbol shown for names the table does not know.
QString fallbackSymbol();

} // namespace Icons
