/*
 * Supplies the update dialog's colours: theme roles always requested in their dark variant by
 * passing true, plus three fixed hex accents.
 */
#include "update/UpdateDialogPalette.h"

#include "ui/Color.h"
#include "ui/ThemeColors.h"

namespace UpdateDialogPalette {

QColor background()
{
    return ThemeColors::bg(true);
}

QColor tile()
{
    return ThemeColors::cardBg(true);
}

QColor text()
{
    return ThemeColors::textPrimary(true);
}

QColor secondaryText()
{
    return ThemeColors::textSecondary(true);
}

QColor sky()
{
    return Color::hex(u"#38bdf8");
}

QColor emerald()
{
    return Color::hex(u"#10b981");
}

QColor blue()
{
    return Color::hex(u"#3b82f6");
}

QColor red()
{
    return ThemeColors::dangerText(true);
}

} // namespace UpdateDialogPalette
