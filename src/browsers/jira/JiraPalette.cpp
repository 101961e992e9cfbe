/*
 * Maps the hue families of JiraIssueRules to concrete colours for a light or dark theme, and
 * passes the star colours through from the Bitbucket palette so both screens paint stars alike.
 * hue gives the base colour of each family. hueText keeps that base on dark themes and swaps in a
 * deeper shade on light ones. hueFill and the outline and band colours reuse a base colour with a
 * chosen alpha.
 */
#include "browsers/jira/JiraPalette.h"

#include "browsers/bitbucket/BitbucketPalette.h"
#include "ui/Color.h"
#include "ui/ThemeColors.h"

using JiraIssueRules::Hue;

namespace JiraPalette {

namespace {
// The colour is taken by value, so the caller's colour is untouched and only the returned copy
// carries the new alpha.
QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}
} // namespace

QColor hue(Hue hue, bool isDark)
{
    switch (hue) {
    case Hue::Red: return Color::hex(u"#ef4444");
    case Hue::Orange: return Color::hex(u"#f59e0b");
    case Hue::Yellow: return Color::hex(u"#eab308");
    case Hue::Green: return Color::hex(u"#10b981");
    // Blue follows the theme's selection colour instead of a fixed value; isDark plays no part in
    // it here.
    case Hue::Blue: return ThemeColors::selection();
    case Hue::Purple: return Color::hex(u"#8b5cf6");
    case Hue::Grey: return ThemeColors::textSecondary(isDark);
    }
    // Reached only when hue holds a value outside the enum; it falls back to the grey colour.
    return ThemeColors::textSecondary(isDark);
}

QColor hueText(Hue hue, bool isDark)
{
    // Dark themes, and grey on either theme, use the base colour unchanged; only the coloured hues
    // on a light theme get the deeper shades below.
    if (isDark || hue == Hue::Grey)
        return JiraPalette::hue(hue, isDark);
    switch (hue) {
    case Hue::Red: return Color::hex(u"#b91c1c");
    case Hue::Orange: return Color::hex(u"#c2410c");
    case Hue::Yellow: return Color::hex(u"#854d0e");
    case Hue::Green: return Color::hex(u"#047857");
    case Hue::Blue: return Color::hex(u"#1d4ed8");
    case Hue::Purple: return Color::hex(u"#6d28d9");
    // Grey was already returned above, so this only ends the switch and reaches the same
    // secondary-text colour.
    case Hue::Grey: break;
    }
    return ThemeColors::textSecondary(isDark);
}

QColor hueFill(Hue hue, bool isDark, float opacity)
{
    // For example, hueFill(Hue::Red, dark, 0.12f) is the red base colour with alpha 0.12. The
    // opacity goes straight to setAlphaF, which expects a value from 0 to 1.
    return withAlpha(JiraPalette::hue(hue, isDark), opacity);
}

QColor star()
{
    // The star colours delegate to the Bitbucket palette, so a starred item looks the same on both
    // screens.
    return BitbucketPalette::star();
}

QColor unsetStar(bool isDark)
{
    return BitbucketPalette::unsetStar(isDark);
}

QColor starredOutline()
{
    return BitbucketPalette::starredOutline();
}

QColor starredTagText(bool isDark)
{
    return BitbucketPalette::starredTagText(isDark);
}

QColor starredTagFill()
{
    return BitbucketPalette::starredTagFill();
}

QColor inProgressOutline()
{
    // The outline uses the same selection colour as Hue::Blue, at half opacity.
    return withAlpha(ThemeColors::selection(), 0.5f);
}

QColor matchBandFill()
{
    return withAlpha(ThemeColors::accent(), 0.1f);
}

QColor matchBandText(bool isDark)
{
    return ThemeColors::successText(isDark);
}

} // namespace JiraPalette
