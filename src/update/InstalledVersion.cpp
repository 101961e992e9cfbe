/*
 * Works out the version and build number the application reports, from a bundle's Info.plist, the
 * build's own values and what the preferences recorded. own prefers the running bundle's plist
 * over the compiled values; read then lets a recorded version replace that unless the record is
 * newer.
 */
#include "update/InstalledVersion.h"

#include "store/Preferences.h"
#include "update/InfoPlist.h"
#include "update/ReleaseVersion.h"
#include "update/UpdateLocations.h"

#include <QCoreApplication>

#ifndef VELM_BUILD_NUMBER
// The build number used when the build defines none.
#define VELM_BUILD_NUMBER 100
#endif

namespace {

// A decimal integer with an optional sign, as the build keys are written; nothing otherwise.
std::optional<int> decimal(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

InstalledVersion InstalledVersion::own()
{
    if (const std::optional<QString> bundle = UpdateLocations::runningBundle()) {
        if (const std::optional<InstalledVersion> version = fromBundle(*bundle))
            return *version;
    }
    InstalledVersion built;
    // An empty application version keeps the struct's defaults for both fields.
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty()) {
        built.version = version;
        built.build = VELM_BUILD_NUMBER;
    }
    return built;
}

std::optional<InstalledVersion> InstalledVersion::fromInfoPlist(const InfoPlist& plist)
{
    const std::optional<QString> version = plist.string(QStringLiteral("CFBundleShortVersionString"));
    if (!version)
        return std::nullopt;
    InstalledVersion installed;
    installed.version = *version;
    installed.build =
        decimal(plist.string(QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("100"))).value_or(100);
    return installed;
}

std::optional<InstalledVersion> InstalledVersion::fromBundle(const QString& bundle)
{
    const std::optional<InfoPlist> plist = InfoPlist::read(UpdateLocations::infoPlist(bundle));
    return plist ? fromInfoPlist(*plist) : std::nullopt;
}

InstalledVersion InstalledVersion::read(const Preferences& preferences, const InstalledVersion& own)
{
    const std::optional<QString> recorded = preferences.installedVersion();
    // Example: own 1.2.0 with a record of 1.3.0 reports own; a record of 1.1.0 is reported
    // instead, with the recorded build.
    if (!recorded || recorded->isEmpty() || ReleaseVersion::isNewer(*recorded, own.version))
        return own;
    InstalledVersion installed;
    installed.version = *recorded;
    const int build = decimal(preferences.installedBuild().value_or(QString())).value_or(0);
    // A missing, unparsable or zero build becomes 0 and is reported as 100.
    installed.build = build == 0 ? 100 : build;
    return installed;
}

InstalledVersion InstalledVersion::current()
{
    return read(Preferences(), own());
}

QString InstalledVersion::badgeText() const
{
    return QStringLiteral("v") + version + QStringLiteral(" (Build ") + QString::number(build) + QLatin1Char(')');
}
