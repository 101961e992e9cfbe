#include "browsers/bitbucket/BitbucketPalette.h"

#include "ui/Color.h"
#include "ui/ThemeColors.h"

namespace BitbucketPalette {

namespace {
QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}
} // namespace

QColor star()
{
    return Color::hex(u"#eab308");
}

QColor unsetStar(bool isDark)
{
    return Color::hex(isDark ? u"#64748b" : u"#94a3b8");
}

QColor starredOutline()
{
    return withAlpha(star(), 0.4f);
}

QColor starredTagText(bool isDark)
{
    // The yellow itself on dark cards; a deep shade of it on light ones, where it would be faint.
    return Color::hex(isDark ? u"#eab308" : u"#854d0e");
}

QColor starredTagFill()
{
    return withAlpha(star(), 0.15f);
}

QColor tileIcon()
{
    return ThemeColors::selection();
}

QColor tileFill()
{
    return withAlpha(ThemeColors::selection(), 0.1f);
}

QColor branchChip()
{
    return ThemeColors::accent();
}

QColor branchChipFill()
{
    return withAlpha(ThemeColors::accent(), 0.1f);
}

QColor branchText(bool isDark)
{
    return ThemeColors::successText(isDark);
}

} // namespace BitbucketPalette
