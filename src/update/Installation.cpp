/*
 * Decides how the running executable was installed from the dpkg database and the bundle layout,
 * and turns that decision into the artifact key and texts the updater uses. detect tries the
 * package file lists first, then the bundle test, and otherwise leaves a development build;
 * current feeds it the real executable, home and database folder, the last replaceable through a
 * process-wide override.
 */
#include "update/Installation.h"

#include "platform/Platform.h"
#include "update/UpdateLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString g_dpkgOverride;

// Files are read up to 64 MiB; anything longer is seen only up to that point.
constexpr qint64 maximumDatabaseBytes = 64LL * 1024 * 1024;

QByteArray readCapped(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(maximumDatabaseBytes);
}

// The paths the package's file list names, as dpkg keeps them (one absolute path a line).
bool listsFile(const QString& listFile, const QStringList& candidates)
{
    // Each line is trimmed and cleaned, so "/usr//bin/velm " still matches a candidate
    // "/usr/bin/velm".
    const QList<QByteArray> lines = readCapped(listFile).split('\n');
    for (const QByteArray& line : lines) {
        const QString path = QString::fromUtf8(line.trimmed());
        if (!path.isEmpty() && candidates.contains(QDir::cleanPath(path)))
            return true;
    }
    return false;
}

// The Version of the package when its paragraph in the status file says it is installed.
std::optional<QString> installedVersion(const QString& statusFile, const QString& package)
{
    // Lines are collected into fields until a blank line ends a paragraph, which is then tested
    // and cleared.
    const QList<QByteArray> paragraphs = readCapped(statusFile).split('\n');
    QString name;
    QString status;
    QString version;
    auto finished = [&]() -> std::optional<QString> {
        if (name == package && status == QLatin1String("install ok installed") && !version.isEmpty())
            return version;
        return std::nullopt;
    };
    for (const QByteArray& raw : paragraphs) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Example: "Package: velm", "Status: install ok installed", "Version: 1.2.0-1", then a
        // blank line returns "1.2.0-1"; a paragraph with "deinstall ok config-files" is cleared
        // and the search goes on.
        if (line.isEmpty()) {
            if (const auto found = finished())
                return found;
            name.clear();
            status.clear();
            version.clear();
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Continuation lines (leading space or tab) and lines with no field name before a colon
        // are skipped.
        if (colon <= 0 || raw.startsWith(' ') || raw.startsWith('\t'))
            continue;
        const QString field = line.left(colon);
        const QString value = line.mid(colon + 1).trimmed();
        if (field == QLatin1String("Package"))
            name = value;
        else if (field == QLatin1String("Status"))
            status = value;
        else if (field == QLatin1String("Version"))
            version = value;
    }
    // The last paragraph may end without a blank line, so it is tested here.
    return finished();
}

bool isUnder(const QString& path, const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    // The added slash keeps "/home/u" from containing "/home/user2/x"; an empty folder or "/"
    // contains nothing.
    return !clean.isEmpty() && clean != QLatin1String("/") && path.startsWith(clean + QLatin1Char('/'));
}

} // namespace

Installation Installation::detect(const QString& executable, const QString& home, const QString& dpkgFolder)
{
    Installation installation;
    installation.executable = executable;
    // Without an executable path the result stays a development build.
    if (executable.isEmpty())
        return installation;
    const QString path = QDir::cleanPath(QFileInfo(executable).absoluteFilePath());
    // dpkg lists the path it unpacked; the executable may have been reached through a link
    // (/bin → /usr/bin on a merged /usr), so both spellings count.
    QStringList candidates{path};
    if (const QString canonical = QFileInfo(path).canonicalFilePath(); !canonical.isEmpty())
        candidates.append(QDir::cleanPath(canonical));

    const QDir dpkg(dpkgFolder);
    // The list is named either plainly or with the architecture qualifier; either one naming the
    // executable counts.
    const QStringList lists{dpkg.filePath(QStringLiteral("info/velm.list")),
                            dpkg.filePath(QStringLiteral("info/velm:amd64.list"))};
    for (const QString& list : lists) {
        if (!listsFile(list, candidates))
            continue;
        // A file list alone is not enough; only a status of installed makes it a package,
        // otherwise the bundle test still runs.
        if (const auto version = installedVersion(dpkg.filePath(QStringLiteral("status")), packageName())) {
            installation.kind = Kind::DebianPackage;
            installation.packageVersion = *version;
            return installation;
        }
    }

    const std::optional<QString> bundle = UpdateLocations::bundleOf(path);
    // All three must hold: the executable is named velm, the folder bundleOf returns carries
    // bundleName(), and that folder lies under home.
    if (bundle && QFileInfo(path).fileName() == QLatin1String("velm") &&
        QFileInfo(*bundle).fileName() == UpdateLocations::bundleName() && isUnder(*bundle, home)) {
        installation.kind = Kind::UserBundle;
        installation.bundle = *bundle;
    }
    return installation;
}

Installation Installation::current()
{
    return detect(QCoreApplication::applicationFilePath(), Platform::homeDirectory(), dpkgFolder());
}

void Installation::setDpkgFolderOverride(const QString& folder)
{
    g_dpkgOverride = folder;
}

QString Installation::dpkgFolder()
{
    return g_dpkgOverride.isEmpty() ? defaultDpkgFolder() : g_dpkgOverride;
}

QString Installation::artifactKey() const
{
    switch (kind) {
    case Kind::DebianPackage: return QStringLiteral("deb");
    case Kind::UserBundle: return QStringLiteral("bundle");
    case Kind::Development: break;
    }
    return {};
}

QString Installation::destinationText(const QString& home) const
{
    switch (kind) {
    case Kind::DebianPackage: return QStringLiteral("Debian package ") + packageName();
    case Kind::UserBundle: {
        const QString clean = QDir::cleanPath(bundle);
        if (isUnder(clean, home))
            return QStringLiteral("~") + clean.mid(QDir::cleanPath(home).size());
        return QDir::toNativeSeparators(clean);
    }
    case Kind::Development: break;
    }
    return QStringLiteral("Development build");
}

QString Installation::destinationText() const
{
    return destinationText(Platform::homeDirectory());
}

QString Installation::summaryText() const
{
    switch (kind) {
    case Kind::DebianPackage:
        return QStringLiteral("Installed as Debian package ") + packageName() + QLatin1Char(' ') + packageVersion;
    case Kind::UserBundle: return QStringLiteral("Installed as a bundle in ") + destinationText();
    case Kind::Development: break;
    }
    return QStringLiteral("Development build: updates are simulated and install nothing.");
}
