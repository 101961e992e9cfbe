/*
 * Maps deployment statuses and environment names to colours for the history screen; some depend on
 * the theme through ThemeColors or an isDark flag. Statuses are matched exactly and
 * case-sensitively, while "UAT" is matched case-insensitively. Fills are their base colour at 12 %
 * alpha.
 */
#include "browsers/history/HistoryPalette.h"

#include "ui/Color.h"
#include "ui/ThemeColors.h"

namespace HistoryPalette {

namespace {
QColor withAlpha(QColor color, float alpha)
{
    // The colour arrives as a copy, so the caller's colour keeps its alpha.
    color.setAlphaF(alpha);
    return color;
}
bool isUat(const QString& environment)
{
    // "uat" and "Uat" count as UAT too.
    return environment.compare(QLatin1String("UAT"), Qt::CaseInsensitive) == 0;
}
} // namespace

QColor statusDot(const QString& status)
{
    // The match is exact: "success" in lower case falls through to the last colour.
    if (status == QLatin1String("SUCCESS"))
        return ThemeColors::accent();
    if (status == QLatin1String("FAILED"))
        return Color::hex(u"#ef4444");
    return Color::hex(u"#eab308");
}

QColor environmentColor(const QString& environment)
{
    return isUat(environment) ? ThemeColors::uatZone() : ThemeColors::devZone();
}

QColor environmentText(const QString& environment, bool isDark)
{
    if (isDark)
        return environmentColor(environment);
    return isUat(environment) ? Color::hex(u"#6d28d9") : Color::hex(u"#1d4ed8");
}

QColor environmentFill(const QString& environment)
{
    return withAlpha(environmentColor(environment), 0.12f);
}

QColor blueText(bool isDark)
{
    return Color::hex(isDark ? u"#60a5fa" : u"#1d4ed8");
}

QColor blueFill()
{
    return withAlpha(ThemeColors::selection(), 0.12f);
}

QColor logText()
{
    return ThemeColors::accent();
}

QColor logGround()
{
    return Color::hex(u"#090d16");
}

QColor attemptText(const QString& status, bool isDark)
{
    // Only "FAILED" takes the danger tone; every other status takes the warning tone.
    return status == QLatin1String("FAILED") ? ThemeColors::dangerText(isDark) : ThemeColors::warningText(isDark);
}

} // namespace HistoryPalette
