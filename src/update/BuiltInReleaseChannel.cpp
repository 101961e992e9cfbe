/*
 * Builds the offer of the built-in channel from the installed version alone. Its notes carry a
 * vault line chosen by the platform the code was compiled for.
 */
#include "update/BuiltInReleaseChannel.h"

#include "update/ReleaseVersion.h"

namespace BuiltInReleaseChannel {

std::optional<AppUpdateInfo> releaseFor(const QString& currentVersion, int currentBuild, bool simulateNext)
{
    // Without simulation, an offer exists only while 1.1.0 is newer than the installed version.
    if (!simulateNext && !ReleaseVersion::isNewer(QStringLiteral("1.1.0"), currentVersion))
        return std::nullopt;
    AppUpdateInfo release;
    // An installed "1.0.0" gets "1.1.0"; "1.0.5", or any version when simulateNext is set, gets
    // "1.2.0".
    release.version =
        simulateNext || currentVersion != QLatin1String("1.0.0") ? QStringLiteral("1.2.0") : QStringLiteral("1.1.0");
    // The build number is always ten past the installed one: build 57 is offered 67.
    release.buildNumber = currentBuild + 10;
    release.releaseTitle =
        QStringLiteral("Velm v") + release.version + QStringLiteral(": Enterprise Security & DMG Auto-Update");
    release.releaseDate = QStringLiteral("2026-10-29");
    release.releaseNotes = releaseNotes(release.version);
    // The base ends just before the version, so the version joins it directly and a fixed file
    // name follows.
    release.downloadUrl = downloadBaseUrl() + release.version + QStringLiteral("/Velm-v1.0.dmg");
    release.fileSizeString = QStringLiteral("6.9 MB");
    release.isMandatory = false;
    return release;
}

namespace {

// What the vault is on this platform, as the settings screen's vault card describes it.
QString vaultNote()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("* **🔒 Hardware-Bound AES-256 Vault:** Bitbucket, Jira, and Jenkins API tokens encrypted "
                          "with CryptoKit tied to machine hardware.\n");
#else
    return QStringLiteral("* **🔒 Machine-Bound AES-256 Vault:** Bitbucket, Jira, and Jenkins API tokens encrypted "
                          "with AES-256-GCM in ~/.korvane/vault.enc, under a key derived from this machine's "
                          "identifier (/etc/machine-id) and your login name.\n");
#endif
}

} // namespace

QString releaseNotes(const QString& version)
{
    // The heading and the platform's vault line come first, then the same feature list whatever
    // the version.
    return QStringLiteral("### 🚀 What's New in Velm ") + version + QStringLiteral("\n\n") + vaultNote() +
           QStringLiteral(
               "* **⭐️ Star & Pin Repositories:** Easily star your most critical Jira tickets and Bitbucket "
               "repositories to pin them at the top.\n"
               "* **🎨 DMG-Styled Visual Installer:** Interactive glass dock animation during application updates.\n"
               "* **📦 Team Preset Sharing:** Export & Import project presets with 1 click across team members.\n"
               "* **⚡ Sparkle Auto-Update:** Built-in auto-updater with 1-click in-place install & relaunch.");
}

QString downloadBaseUrl()
{
    return QStringLiteral("https://github.com/velm-console/velm/releases/download/v");
}

} // namespace BuiltInReleaseChannel
