#pragma once

#include <QMetaType>
#include <QString>

// One release of the application as a check offers it.
struct AppUpdateInfo
{
    QString version; // dotted numbers, "1.1.0"
    int buildNumber = 0;
    QString releaseTitle;
    QString releaseDate;    // as shown, year-month-day
    QString releaseNotes;   // Markdown-style text, shown as written
    QString downloadUrl;    // where the archive (or, for the built-in channel, the installer image) lives
    QString fileSizeString; // "6.9 MB"
    bool isMandatory = false;
    // The SHA-256 (lower-case hex) of the archive at `downloadUrl`, as the signed release feed gives
    // it. Empty for the built-in channel, which downloads nothing.
    QString sha256;
    // What `downloadUrl` names: "bundle" (an archive of Velm.app) or "deb" (the Debian package);
    // empty for the built-in channel.
    QString artifactKind;

    bool operator==(const AppUpdateInfo&) const = default;
};

size_t qHash(const AppUpdateInfo& info, size_t seed = 0);

Q_DECLARE_METATYPE(AppUpdateInfo)
