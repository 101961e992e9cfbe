#pragma once

#include "store/SaveOutcome.h"

#include <QByteArray>
#include <QString>

// What the user's menu and command line start for a per-user bundle: the launcher
// "~/.local/bin/velm", a symbolic link to the bundle's executable, and the desktop entry
// "~/.local/share/applications/app.velm.console.desktop" that starts it by its full path. Both are
// written whenever a bundle is installed, so what the menu starts is what was updated.
namespace UserLauncher {

QString launcherPath(const QString& home);
QString desktopEntryPath(const QString& home);
QByteArray desktopEntry(const QString& executable);

// Points the launcher at the bundle's executable (replacing a link or file of that name in one
// rename) and writes the desktop entry through StoreFiles::saveWhole.
SaveOutcome install(const QString& home, const QString& bundle);

} // namespace UserLauncher
