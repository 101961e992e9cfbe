/*
 * Installs per-user start points for a bundle: a symbolic link in the user's local bin folder that
 * points at the bundle's executable, and a desktop entry whose Exec lines start that executable by
 * its full path. install first creates the link under a temporary name and renames it over the
 * launcher. It then writes the entry text built by desktopEntry, whose Exec value comes from
 * execArgument's quoting. The entry is written only once the link step has succeeded, and each
 * failing step returns a SaveOutcome built from a readable message.
 */
#include "update/UserLauncher.h"

#include "store/StoreFiles.h"
#include "update/UpdateLocations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace UserLauncher {

namespace {

// A desktop entry's Exec quotes an argument holding anything beyond the plain characters.
QString execArgument(const QString& path)
{
    // Letters, digits and these five characters stay bare. Any other character, such as a space,
    // makes the whole argument quoted: "/opt/a b/run" is quoted, "/opt/app/run" is not.
    static const QString plain = QStringLiteral("/._-+");
    bool quoted = false;
    for (const QChar c : path) {
        if (!c.isLetterOrNumber() && !plain.contains(c))
            quoted = true;
    }
    if (!quoted)
        return path;
    QString escaped = path;
    // Backslash comes first in this list so that the backslashes added before the quote, backtick
    // and dollar are not escaped a second time.
    for (const char* special : {"\\", "\"", "`", "$"})
        escaped.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    // The desktop file format itself unescapes backslashes once more.
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    // Exec reads a lone percent as the start of a field code, so it is doubled to stand for
    // itself. Worked case: /a b/x$y becomes /a b/x\$y, then "/a b/x\\$y" in the file.
    escaped.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString launcherPath(const QString& home)
{
    return QDir(home).filePath(QStringLiteral(".local/bin/velm"));
}

QString desktopEntryPath(const QString& home)
{
    return QDir(home).filePath(QStringLiteral(".local/share/applications/app.velm.console.desktop"));
}

QByteArray desktopEntry(const QString& executable)
{
    // The same quoted argument serves both Exec lines; the demo action appends " --demo" outside
    // the quotes.
    const QString exec = execArgument(executable);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velm\n"
                          "GenericName=Deployment Console\n"
                          "Comment=One-click deployments through Jira, Bitbucket and Jenkins\n"
                          "Exec=%1\n"
                          "Icon=app.velm.console\n"
                          "Terminal=false\n"
                          "StartupNotify=true\n"
                          "StartupWMClass=Velm\n"
                          "Categories=Development;Building;Qt;\n"
                          "Keywords=deploy;deployment;release;rollback;Jenkins;Jira;Bitbucket;pipeline;build;CI;\n"
                          "Actions=demo;\n"
                          "\n"
                          "[Desktop Action demo]\n"
                          "Name=Open the Demo\n"
                          "Exec=%1 --demo\n")
        .arg(exec)
        .toUtf8();
}

SaveOutcome install(const QString& home, const QString& bundle)
{
    const QString executable = UpdateLocations::bundleExecutable(bundle);
    const QString launcher = launcherPath(home);
    const QString folder = QFileInfo(launcher).absolutePath();
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return {QStringLiteral("cannot create ") + QDir::toNativeSeparators(folder)};
    const QFileInfo existing(launcher);
    // Only a real non-file, such as a directory, is refused here, because a link cannot be renamed
    // over it. A regular file and any link are replaced, including a dangling link, for which
    // exists() is false.
    if (existing.exists() && !existing.isSymLink() && !existing.isFile())
        return {QDir::toNativeSeparators(launcher) + QStringLiteral(" is in the way (not a file or a link)")};
    // A fresh link beside the launcher, renamed over it: the launcher always starts something.
    const QString staged =
        QDir(folder).filePath(QStringLiteral(".velm-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
    // The staged name is a dot followed by eight characters of a fresh UUID, in the launcher's own
    // folder so the rename stays within one file system.
    if (::symlink(QFile::encodeName(executable).constData(), QFile::encodeName(staged).constData()) != 0)
        return {QStringLiteral("cannot create the link ") + QDir::toNativeSeparators(launcher) + QStringLiteral(": ") +
                QString::fromLocal8Bit(std::strerror(errno))};
    // rename replaces the old launcher in one step, so the launcher's name never stops existing.
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(launcher).constData()) != 0) {
        // errno is saved before unlink, which may overwrite it.
        const int error = errno;
        ::unlink(QFile::encodeName(staged).constData());
        return {QStringLiteral("cannot replace ") + QDir::toNativeSeparators(launcher) + QStringLiteral(": ") +
                QString::fromLocal8Bit(std::strerror(error))};
    }
    // The entry's outcome becomes install's outcome. By this point the link is already in place.
    return StoreFiles::saveWhole(desktopEntryPath(home), desktopEntry(executable));
}

} // namespace UserLauncher
