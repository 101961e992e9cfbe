/*
 * Colour choices for the Jenkins screen. Each function returns a fresh QColor built from a hex
 * literal or a ThemeColors value, with no shared state. Light and dark variants are picked by the
 * isDark argument. Translucent fills are the base hues passed through withAlpha.
 */
#include "browsers/jenkins/JenkinsPalette.h"

#include "ui/Color.h"
#include "ui/ThemeColors.h"

namespace JenkinsPalette {

namespace {

// Takes the colour by value, so the caller's QColor keeps its alpha. The alpha is a fraction from
// 0 to 1, so 0.18 means 18 % opaque.
QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QColor green()
{
    return Color::hex(u"#22c55e");
}
QColor red()
{
    return Color::hex(u"#ef4444");
}
QColor yellow()
{
    return Color::hex(u"#eab308");
}

} // namespace

QPair<QColor, QColor> statusColors(const QString& status, bool isDark)
{
    // The fill always uses the dark-theme hue at 18 % whatever the theme; only the text shade
    // follows isDark, for example #15803d text instead of #22c55e on a light theme.
    if (status == QLatin1String("SUCCESS"))
        return {Color::hex(isDark ? u"#22c55e" : u"#15803d"), withAlpha(green(), 0.18f)};
    if (status == QLatin1String("FAILED"))
        return {Color::hex(isDark ? u"#ef4444" : u"#b91c1c"), withAlpha(red(), 0.18f)};
    if (status == QLatin1String("IN_PROGRESS"))
        return {Color::hex(isDark ? u"#eab308" : u"#854d0e"), withAlpha(yellow(), 0.18f)};
    // White at 70 % brightness on white at 15 % brightness.
    return {Color::hex(u"#b3b3b3"), Color::hex(u"#262626")};
}

QColor folderIcon()
{
    return ThemeColors::selection();
}

QColor folderBadgeText(bool isDark)
{
    return Color::hex(isDark ? u"#3b82f6" : u"#1d4ed8");
}

QColor folderBadgeFill()
{
    return withAlpha(ThemeColors::selection(), 0.2f);
}

QColor lastSuccessText(bool isDark)
{
    // Derived from the SUCCESS badge text, so "Success #N" always matches the green of a SUCCESS
    // badge in either theme.
    return statusColors(QStringLiteral("SUCCESS"), isDark).first;
}

QColor durationText(bool isDark)
{
    return ThemeColors::textSecondary(isDark);
}

QColor consoleText()
{
    return ThemeColors::accent();
}

QColor consoleBackground()
{
    return Color::hex(u"#050505");
}

QColor bannerText(bool success, bool isDark)
{
    // In a dark theme this is the SUCCESS badge's text colour; a light theme gets its own deeper
    // green instead.
    if (success)
        return isDark ? statusColors(QStringLiteral("SUCCESS"), true).first : Color::hex(u"#166534");
    return ThemeColors::dangerText(isDark);
}

QColor bannerFill(bool success)
{
    // The banner ground is the same hue as the text at 12 %, lighter than the 18 % of a status
    // badge.
    return withAlpha(success ? green() : red(), 0.12f);
}

} // namespace JenkinsPalette
