#pragma once

#include <QColor>
#include <QStringView>

namespace Color {

// Builds an sRGB colour from a hexadecimal text such as "#0b0f19", "abc" or "80ff0000" (alpha
// first). Characters that are neither letters nor digits are trimmed from both ends; the form is
// chosen by the length of what remains (8, 6 or 3), any other length gives opaque black. Never
// fails: unreadable digits read as 0.
QColor hex(QStringView text);

// `color` laid over an opaque `background` with its own alpha: the colour a viewer sees.
QColor over(const QColor& color, const QColor& background);

// WCAG 2 relative luminance (0 black … 1 white) of an opaque colour.
double relativeLuminance(const QColor& color);

// WCAG 2 contrast ratio (1 … 21) of a text colour over an opaque background; a translucent
// text colour is first laid over the background.
double contrastRatio(const QColor& text, const QColor& background);

} // namespace Color
