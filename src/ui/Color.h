#pragma once

#include <QColor>
#include <QStringView>

namespace Color {

// Builds an sRGB colour from a hexadecimal text such as "#0b0f19", "abc" or "80ff0000" (alpha
// first). Characters that are neither letters nor digits are trimmed from both ends; the form is
// chosen by the length of what remains (8, 6 or 3), any other length gives opaque black. Never
// fails: unreadable digits read as 0.
QColor hex(QStringView text);

} // namespace Color
