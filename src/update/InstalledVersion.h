#pragma once

#include <QString>

class Preferences;

// The version and build number of the installed application: what a finished update recorded
// in the preferences, else the version the application was built as.
struct InstalledVersion
{
    QString version = QStringLiteral("1.0.0");
    int build = 100;

    // The recorded version when there is one (with build 100 when no build was recorded), else
    // `applicationVersion` with build 100 when it is not empty, else the defaults.
    static InstalledVersion read(const Preferences& preferences, const QString& applicationVersion);
    // The preferences of this user and QCoreApplication::applicationVersion().
    static InstalledVersion current();

    // "v1.0.0 (Build 100)"
    QString badgeText() const;
};
