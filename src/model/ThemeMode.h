#pragma once

#include <QList>
#include <QString>

#include <optional>

// The appearance choice persisted in the settings.
enum class ThemeMode { Light, Dark, System };

namespace ThemeModes {
QList<ThemeMode> allCases();
QString rawValue(ThemeMode mode);
inline QString id(ThemeMode mode)
{
    return rawValue(mode);
}
QString icon(ThemeMode mode);
std::optional<ThemeMode> fromRawValue(const QString& raw);
} // namespace ThemeModes
