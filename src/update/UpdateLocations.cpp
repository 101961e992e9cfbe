/*
 * Resolves the paths the updater works with: the applications folder and installed bundle, the
 * build-output folder with its bundle and installer package, and the files inside any bundle.
 * Three file-scope overrides replace the applications folder, the build-output folder and the
 * running executable's path while they are non-empty; setting one to an empty path restores the
 * standard location. bundleOf recognises a bundle by walking up from an executable through the
 * expected Contents layout.
 */
#include "update/UpdateLocations.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef VELM_BUILD_OUTPUT_DIR
// Without a definition at build time the build-output folder is empty unless overridden, so
// buildOutputBundle and installerImage then return empty strings.
#define VELM_BUILD_OUTPUT_DIR ""
#endif

namespace {

QString g_applicationsOverride;
QString g_buildOutputOverride;
QString g_executableOverride;

#ifdef Q_OS_MACOS
// The directory under Contents that holds the executable; bundleExecutable builds paths with it
// and bundleOf expects it.
constexpr QLatin1String executableFolder("MacOS");
#else
constexpr QLatin1String executableFolder("Linux");
#endif

} // namespace

namespace UpdateLocations {

QString bundleName()
{
    return QStringLiteral("Velm.app");
}

QString applicationsFolder()
{
    if (!g_applicationsOverride.isEmpty())
        return g_applicationsOverride;
#ifdef Q_OS_MACOS
    return QStringLiteral("/Applications");
#else
    return QDir(Platform::homeDirectory()).filePath(QStringLiteral("Applications"));
#endif
}

QString applicationsFolderDisplay()
{
    const QString folder = QDir::cleanPath(applicationsFolder());
    const QString home = QDir::cleanPath(Platform::homeDirectory());
    // An empty or "/" home would match every path, and the trailing separator keeps "/home/al"
    // from matching "/home/alice/...". Example: home "/home/u" and folder "/home/u/Applications"
    // give "~/Applications".
    if (!home.isEmpty() && home != QLatin1String("/") && folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

QString installedBundle()
{
    return QDir(applicationsFolder()).filePath(bundleName());
}

QString buildOutputFolder()
{
    if (!g_buildOutputOverride.isEmpty())
        return g_buildOutputOverride;
    return QString::fromUtf8(VELM_BUILD_OUTPUT_DIR);
}

QString buildOutputBundle()
{
    const QString folder = buildOutputFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(bundleName());
}

QString installerImage()
{
    const QString folder = buildOutputFolder();
    if (folder.isEmpty())
        return {};
#ifdef Q_OS_MACOS
    const QFileInfo image(QDir(folder).filePath(QStringLiteral("Velm-v1.0.dmg")));
    return image.isFile() ? image.absoluteFilePath() : QString();
#else
    const QFileInfoList packages =
        QDir(folder).entryInfoList({QStringLiteral("*.deb")}, QDir::Files | QDir::Readable, QDir::Time);
    return packages.isEmpty() ? QString() : packages.first().absoluteFilePath();
#endif
}

QString infoPlist(const QString& bundle)
{
    return QDir(bundle).filePath(QStringLiteral("Contents/Info.plist"));
}

QString bundleExecutable(const QString& bundle)
{
    return QDir(bundle).filePath(QStringLiteral("Contents/") + executableFolder + QStringLiteral("/velm"));
}

std::optional<QString> runningBundle()
{
    return bundleOf(g_executableOverride.isEmpty() ? QCoreApplication::applicationFilePath() : g_executableOverride);
}

std::optional<QString> bundleOf(const QString& executable)
{
    if (executable.isEmpty())
        return std::nullopt;
    // <bundle>.app/Contents/<Linux|MacOS>/<executable>
    QDir folder = QFileInfo(executable).absoluteDir();
    // Each cdUp is checked before the next name is read. Example on Linux:
    // "/x/A.app/Contents/Linux/velm" gives "/x/A.app"; the executable's own file name is not
    // checked.
    if (folder.dirName() != executableFolder || !folder.cdUp() || folder.dirName() != QLatin1String("Contents") ||
        !folder.cdUp() || !folder.dirName().endsWith(QLatin1String(".app")))
        return std::nullopt;
    return folder.absolutePath();
}

void setApplicationsFolderOverride(const QString& path)
{
    g_applicationsOverride = path;
}

void setBuildOutputFolderOverride(const QString& path)
{
    g_buildOutputOverride = path;
}

void setRunningExecutableOverride(const QString& path)
{
    g_executableOverride = path;
}

} // namespace UpdateLocations
