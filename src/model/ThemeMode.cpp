/*
 * Maps the three theme modes to the names stored in settings and to icon names, and back.
 * fromRawValue tries each case of allCases against rawValue, so an unknown or differently cased
 * name gives nothing.
 */
#include "model/ThemeMode.h"

namespace ThemeModes {

QList<ThemeMode> allCases()
{
    return {ThemeMode::Light, ThemeMode::Dark, ThemeMode::System};
}

QString rawValue(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light: return QStringLiteral("Light");
    case ThemeMode::Dark: return QStringLiteral("Dark");
    case ThemeMode::System: return QStringLiteral("System");
    }
    // Reached only for a value outside the three enumerators; it gives an empty name.
    return {};
}

QString icon(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light: return QStringLiteral("sun.max.fill");
    case ThemeMode::Dark: return QStringLiteral("moon.fill");
    case ThemeMode::System: return QStringLiteral("circle.righthalf.filled");
    }
    return {};
}

std::optional<ThemeMode> fromRawValue(const QString& raw)
{
    for (ThemeMode mode : allCases()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

} // namespace ThemeModes
