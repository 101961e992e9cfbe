#pragma once

#include <QColor>
#include <QPair>
#include <QString>

// The meaning-carrying colours the Jenkins screen and its dialogs paint, in one place.
namespace JenkinsPalette {

// A job's status badge: (text, fill) for "SUCCESS" green, "FAILED" red and "IN_PROGRESS" yellow,
// each on its own colour at 18 %; any other status (IDLE, say) light grey on near-black. Exact,
// case-sensitive comparison. Light themes take a deeper shade of the three hues for the text.
QPair<QColor, QColor> statusColors(const QString& status, bool isDark);

// Folders: the blue icon and the "FOLDER" badge (blue text on blue at 20 %).
QColor folderIcon();
QColor folderBadgeText(bool isDark);
QColor folderBadgeFill();

// The right-hand block of a job row: "Success #N" in green, "took Ns" in grey.
QColor lastSuccessText(bool isDark);
QColor durationText(bool isDark);

// The live console: emerald text on a near-black ground, whatever the theme.
QColor consoleText();
QColor consoleBackground();

// The build dialog's outcome banner: success green, failure red, each on a pale ground of its hue.
QColor bannerText(bool success, bool isDark);
QColor bannerFill(bool success);

} // namespace JenkinsPalette
