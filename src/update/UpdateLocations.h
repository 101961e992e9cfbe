#pragma once

#include <QString>

#include <optional>

// Where the application is installed and where a fresh build of it is found.
//
// macOS: the bundle "/Applications/Velm.app" with its executable in Contents/MacOS. Linux: the
// same directory layout in an application folder under the user's home, "~/Applications/Velm.app",
// with the executable in Contents/Linux. Either way "Contents/Info.plist" carries the version keys.
//
// The build-output folder is fixed when the application is built: the CMake staging of the bundle
// (the `velm-bundle` target), beside the package the build produces (the installer image).
namespace UpdateLocations {

QString bundleName(); // "Velm.app"

QString applicationsFolder();
// The folder as texts name it: "/Applications", or "~/Applications" under the user's home.
QString applicationsFolderDisplay();
QString installedBundle();

QString buildOutputFolder();
QString buildOutputBundle();
// The package the build produced in the build-output folder (the newest "*.deb" on Linux,
// "Velm-v1.0.dmg" on macOS), or empty when there is none.
QString installerImage();

QString infoPlist(const QString& bundle);
// The executable inside a bundle; its name is fixed, never read from the bundle itself.
QString bundleExecutable(const QString& bundle);
// The bundle holding the running executable, when it runs from one.
std::optional<QString> runningBundle();
// The bundle an executable lives in, when it is a bundle's executable.
std::optional<QString> bundleOf(const QString& executable);

// Test seams: an empty path returns to the standard location.
void setApplicationsFolderOverride(const QString& path);
void setBuildOutputFolderOverride(const QString& path);
void setRunningExecutableOverride(const QString& path);

} // namespace UpdateLocations
