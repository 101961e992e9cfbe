/*
 * Helpers that lay out files on disk for the update tests. write creates the parent folders,
 * writes the bytes in full and can set permissions. infoPlist builds a property list carrying a
 * version and a build. makeBundle combines these into a bundle tree with an Info.plist, an
 * executable shell script under Contents/Linux and a marker under Contents/Resources.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Bundles on disk for the update tests.
namespace UpdateTest {

inline bool write(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions = {})
{
    // mkpath's result is ignored; a folder that could not be made shows up as the open below
    // failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure, so a truncated file is never reported as written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    // Empty permissions skip setPermissions and keep the mode the file was created with.
    return permissions ? QFile::setPermissions(path, permissions) : true;
}

inline QByteArray read(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray infoPlist(const QString& version, const QString& build)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleName</key>\n\t<string>Velm</string>\n"
           "\t<key>LSMinimumSystemVersion</key>\n\t<array>\n\t\t<integer>12</integer>\n\t</array>\n"
           "\t<key>CFBundleShortVersionString</key>\n\t<string>" +
           version.toUtf8() + "</string>\n\t<key>CFBundleVersion</key>\n\t<string>" + build.toUtf8() +
           "</string>\n</dict>\n</plist>\n";
}

// A bundle the installer accepts: Contents/Info.plist and an executable Contents/Linux/velm,
// plus a marker file naming the bundle's origin.
inline bool makeBundle(const QString& bundle, const QString& version, int build, const QByteArray& marker = "built")
{
    // The mode is rwxr-xr-x: everyone may run the script, and only the owner may write it.
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther;
    // The && chain stops at the first failed write, so a false result can leave part of the bundle
    // on disk.
    return write(bundle + QStringLiteral("/Contents/Info.plist"), infoPlist(version, QString::number(build))) &&
           write(bundle + QStringLiteral("/Contents/Linux/velm"), "#!/bin/sh\nexit 0\n", executable) &&
           write(bundle + QStringLiteral("/Contents/Resources/marker"), marker);
}

} // namespace UpdateTest
