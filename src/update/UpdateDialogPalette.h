#pragma once

#include <QColor>

// The update dialog's own dark palette, the same whatever the theme: the dark theme's roles
// (ThemeColors with isDark) and the dialog's fixed accents.
namespace UpdateDialogPalette {

QColor background(); // the dialog
QColor tile();       // the installer tiles and panels
QColor text();
QColor secondaryText();
QColor sky();     // "#38bdf8": the offered version, the release title, the status icon
QColor emerald(); // "#10b981": done, the installed version
QColor blue();    // "#3b82f6": the step being worked on
QColor red();     // the dark theme's danger text: an installation that failed

} // namespace UpdateDialogPalette
