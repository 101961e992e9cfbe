#pragma once

#include <QString>

#include <optional>

class InfoPlist;
class Preferences;

// The version and build number of the application.
struct InstalledVersion
{
    QString version = QStringLiteral("1.0.0");
    int build = 100;

    bool operator==(const InstalledVersion&) const = default;

    // The running executable's own version: the Info.plist of the bundle it runs from, else the
    // version it was built as (QCoreApplication::applicationVersion() and the build number of the
    // build), else the defaults.
    static InstalledVersion own();
    // A bundle's version keys: "CFBundleShortVersionString" as text, with "CFBundleVersion" as
    // its build (100 when missing, not a text or not a decimal integer). Nothing without the first.
    static std::optional<InstalledVersion> fromInfoPlist(const InfoPlist& plist);
    static std::optional<InstalledVersion> fromBundle(const QString& bundle);

    // What the application reports: the version an installation or a reset recorded in the
    // preferences (build 100 when none is recorded), unless it is newer than `own`: a record
    // never makes an older executable claim a newer version.
    static InstalledVersion read(const Preferences& preferences, const InstalledVersion& own);
    // The user's preferences and own().
    static InstalledVersion current();

    // "v1.0.0 (Build 100)"
    QString badgeText() const;
};
