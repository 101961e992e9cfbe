/*
 * Installs a new application bundle by first staging it in a hidden folder beside the destination,
 * either copied from a built bundle or unpacked from an archive. The staged bundle is then
 * checked, its version is written into Info.plist, and it is renamed into place. Both entry points
 * first remove leftovers of earlier runs and end in finish. finish removes the staging folder
 * whether the swap happened or not; after an exchange that folder holds the old bundle, so the old
 * bundle goes with it. Each piece reports through Outcome, and the sequence stops at the first
 * failure.
 */
#include "update/BundleInstaller.h"

#include "update/ArchiveExtractor.h"
#include "update/FileDigest.h"
#include "update/InfoPlist.h"
#include "update/InstalledVersion.h"
#include "update/UpdateLocations.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BundleInstaller {

namespace {

// For /opt/App.app the pattern is "/opt/.App.app.installing-", the same prefix that
// removeLeftovers looks for.
QString stagingPattern(const QString& destinationBundle)
{
    const QFileInfo destination(destinationBundle);
    return destination.absolutePath() + QStringLiteral("/.") + destination.fileName() + QStringLiteral(".installing-");
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// lstat does not follow a final link, so a dangling link at the path still counts as existing.
bool exists(const QString& path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A fresh hidden folder beside the destination, on the same file system, so the final rename
// never has to copy.
Outcome makeStaging(const QString& destinationBundle, QString* folder)
{
    const QString parent = QFileInfo(destinationBundle).absolutePath();
    if (!QDir().mkpath(parent))
        return {QStringLiteral("cannot create ") + QDir::toNativeSeparators(parent)};
    QTemporaryDir staging(stagingPattern(destinationBundle) + QStringLiteral("XXXXXX"));
    if (!staging.isValid())
        return {QStringLiteral("cannot write in ") + QDir::toNativeSeparators(parent) + QStringLiteral(" (") +
                staging.errorString() + QLatin1Char(')')};
    // Auto-removal is turned off so the folder outlives the QTemporaryDir. From here on, the
    // callers remove it on every path.
    staging.setAutoRemove(false);
    *folder = staging.path();
    return {};
}

// Checks, stamps and swaps in a bundle staged at <staging>/<name>, then removes the staging
// folder with whatever it holds (the old bundle after the swap).
Outcome finish(const QString& staging, const QString& destinationBundle, const QString& version, int build)
{
    // The staged bundle carries the destination's own file name inside the staging folder, so the
    // swap keeps that name.
    const QString staged = QDir(staging).filePath(QFileInfo(destinationBundle).fileName());
    // Stamping runs only on a bundle that passed the check, and the swap runs only after stamping
    // succeeded.
    Outcome outcome = checkBundle(staged);
    if (outcome.ok())
        outcome = updatePlistVersion(staged, version, build);
    if (outcome.ok())
        outcome = swapIn(staged, destinationBundle);
    // The staging folder is removed on success and failure alike. It holds either the rejected new
    // bundle or, after an exchange, the old one.
    removeTree(staging);
    return outcome;
}

} // namespace

Outcome installCopy(const QString& sourceBundle, const QString& destinationBundle, const QString& version, int build)
{
    if (!QFileInfo(sourceBundle).isDir())
        return {QStringLiteral("there is no built bundle at ") + QDir::toNativeSeparators(sourceBundle)};
    // Staging folders left by interrupted runs are removed before a new one is made.
    removeLeftovers(destinationBundle);
    QString staging;
    if (Outcome made = makeStaging(destinationBundle, &staging); !made.ok())
        return made;
    const Outcome copied = copyTree(sourceBundle, QDir(staging).filePath(QFileInfo(destinationBundle).fileName()));
    if (!copied.ok()) {
        removeTree(staging);
        return copied;
    }
    return finish(staging, destinationBundle, version, build);
}

Outcome installArchive(const QString& archive, const QString& destinationBundle, const QString& version, int build)
{
    removeLeftovers(destinationBundle);
    QString staging;
    if (Outcome made = makeStaging(destinationBundle, &staging); !made.ok())
        return made;
    // The archive's top folder must carry the destination's file name, for example "App.app", or
    // every entry is refused.
    const QString error = ArchiveExtractor::extract(archive, staging, QFileInfo(destinationBundle).fileName());
    if (!error.isEmpty()) {
        removeTree(staging);
        return {error};
    }
    return finish(staging, destinationBundle, version, build);
}

Outcome copyTree(const QString& from, const QString& to)
{
    const QDir source(from);
    if (!QDir().mkpath(to))
        return {QStringLiteral("cannot create ") + QDir::toNativeSeparators(to)};
    // The root folder takes the source's permissions; mkpath alone would leave the default ones.
    QFile::setPermissions(to, QFileInfo(from).permissions());
    // Hidden and system entries are copied too; only "." and ".." are skipped.
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = source.relativeFilePath(path);
        const QString target = QDir(to).filePath(relative);
        // Links are tested before isDir and isFile, which look through a link. A link to a folder
        // is therefore recreated as a link, not copied as a folder.
        if (info.isSymLink()) {
            char buffer[4096];
            // readlink adds no terminator and reads at most 4095 bytes; the length it returns
            // bounds the text.
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer - 1);
            if (length < 0)
                return {QStringLiteral("cannot read the link ") + relative};
            const QString linkTarget = QFile::decodeName(QByteArray(buffer, int(length)));
            const QString top = source.dirName();
            // The link is judged with the source folder's own name as the top folder, by the same
            // rule that applies to links in an archive.
            if (!ArchiveExtractor::isSafeLinkTarget(top + QLatin1Char('/') + relative, linkTarget, top))
                return {QStringLiteral("the bundle holds a link out of itself: ") + relative};
            if (::symlink(QFile::encodeName(linkTarget).constData(), QFile::encodeName(target).constData()) != 0)
                return {QStringLiteral("cannot copy the link ") + relative + QStringLiteral(" (") + systemError(errno) +
                        QLatin1Char(')')};
        } else if (info.isDir()) {
            if (!QDir().mkpath(target))
                return {QStringLiteral("cannot create ") + QDir::toNativeSeparators(target)};
            QFile::setPermissions(target, info.permissions());
        } else if (info.isFile()) {
            QFile file(path);
            if (!file.copy(target))
                return {QStringLiteral("cannot copy ") + relative + QStringLiteral(" (") + file.errorString() +
                        QLatin1Char(')')};
            // The copy counts once its bytes are on the disk and match the original's.
            QString error;
            // The original is digested with the second argument false and the copy with it true.
            // If either read fails, the copy ends with the reason left in error.
            const std::optional<FileDigest> original = FileDigest::ofFile(path, false, &error);
            const std::optional<FileDigest> copied = original ? FileDigest::ofFile(target, true, &error) : std::nullopt;
            if (!original || !copied)
                return {QStringLiteral("cannot check the copy of ") + relative + QStringLiteral(" (") + error +
                        QLatin1Char(')')};
            // Both the size and the SHA-256 must match.
            if (*original != *copied)
                return {QStringLiteral("the copy of ") + relative + QStringLiteral(" is incomplete")};
        } else {
            // Anything that is not a link, folder or regular file, such as a FIFO, stops the copy.
            return {QStringLiteral("the bundle holds a special file: ") + relative};
        }
    }
    return {};
}

Outcome checkBundle(const QString& bundle)
{
    // A bundle whose version InstalledVersion::fromBundle cannot read fails before the executable
    // is looked at.
    if (!InstalledVersion::fromBundle(bundle))
        return {QStringLiteral("the bundle has no readable Contents/Info.plist with its version")};
    const QFileInfo executable(UpdateLocations::bundleExecutable(bundle));
    // The executable must be a regular file that this process may execute.
    if (!executable.isFile() || !executable.isExecutable())
        return {QStringLiteral("the bundle has no executable at ") +
                QDir(bundle).relativeFilePath(executable.filePath())};
    return {};
}

// Only the two version keys are rewritten; build 67 is stored as the string "67".
Outcome updatePlistVersion(const QString& bundle, const QString& version, int build)
{
    const QString path = UpdateLocations::infoPlist(bundle);
    std::optional<InfoPlist> plist = InfoPlist::read(path);
    if (!plist)
        return {QStringLiteral("cannot read ") + QDir::toNativeSeparators(path)};
    plist->setString(QStringLiteral("CFBundleShortVersionString"), version);
    plist->setString(QStringLiteral("CFBundleVersion"), QString::number(build));
    const SaveOutcome written = plist->write(path);
    if (!written.ok())
        return {QStringLiteral("cannot write the version into Contents/Info.plist: ") + written.error};
    return {};
}

Outcome swapIn(const QString& staged, const QString& destination)
{
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(destination);
#ifdef Q_OS_LINUX
    // One rename either way: the exchange when a bundle is installed, else a rename that refuses
    // to replace whatever appeared meanwhile.
    const unsigned int flags = exists(destination) ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    // With RENAME_EXCHANGE the two paths trade places atomically, so staged then names the old
    // bundle. RENAME_NOREPLACE fails with EEXIST if something took the destination after the
    // exists check.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags) == 0)
        return {};
    // Only EINVAL and ENOSYS fall through to plain renames; any other error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return {QStringLiteral("cannot move the new bundle into place (") + systemError(errno) + QLatin1Char(')')};
        // A file system without the exchange: two renames, the old bundle put back if the second fails.
#endif
    // With no installed bundle, one plain rename puts the new one in place.
    if (!exists(destination)) {
        if (::rename(from.constData(), to.constData()) == 0)
            return {};
        return {QStringLiteral("cannot move the new bundle into place (") + systemError(errno) + QLatin1Char(')')};
    }
    // The aside name lies inside the staging folder, next to the staged bundle, so finish's
    // removal covers it too.
    const QByteArray aside = QFile::encodeName(staged + QStringLiteral(".replaced"));
    if (::rename(to.constData(), aside.constData()) != 0)
        return {QStringLiteral("cannot move the installed bundle aside (") + systemError(errno) + QLatin1Char(')')};
    // If the new bundle cannot move in, the old one is renamed back. errno is saved first because
    // that rename may change it.
    if (::rename(from.constData(), to.constData()) != 0) {
        const int error = errno;
        ::rename(aside.constData(), to.constData());
        return {QStringLiteral("cannot move the new bundle into place (") + systemError(error) + QLatin1Char(')')};
    }
    ::rename(aside.constData(), from.constData());
    // By this point the old bundle has been renamed to the staged name, the same result the
    // exchange leaves.
    return {};
}

bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    // isSymLink is tested first because exists and isFile look through links; a dangling link
    // would otherwise read as missing and stay.
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    // QDir removes links inside the tree as links.
    return QDir(path).removeRecursively();
}

// Only folders in the destination's parent whose names start with ".<name>.installing-" are
// removed, whichever run left them.
void removeLeftovers(const QString& destinationBundle)
{
    const QFileInfo destination(destinationBundle);
    const QDir parent(destination.absolutePath());
    const QString prefix = QStringLiteral(".") + destination.fileName() + QStringLiteral(".installing-");
    // The name filter narrows the list, and the startsWith check decides which entries go.
    for (const QString& name : parent.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)) {
        if (name.startsWith(prefix))
            removeTree(parent.filePath(name));
    }
}

} // namespace BundleInstaller
