/*
 * Drives the update cycle: checkForUpdates reads the signed release feed, or a built-in simulated
 * release in development builds, and finishCheck records what was found and which face the dialog
 * shows. performDmgStyleInstallation then downloads, verifies against the feed's checksum and
 * installs a bundle archive or, through installPackage, a Debian package via PackageKit; otherwise
 * it hands over to runSimulatedInstallation. Each state change is followed by publish(), and every
 * coroutine holds a QPointer to the service and stops after an await once the service is gone.
 * Check and installation share m_verifiedRelease and m_verifiedSize: a feed release is installed
 * only if it equals the last one fetched. relaunchApp starts the new instance, then requests
 * termination after a delay.
 */
#include "update/UpdateService.h"

#include "platform/Async.h"
#include "platform/Platform.h"
#include "platform/Waits.h"
#include "store/AuditTrail.h"
#include "store/Preferences.h"
#include "store/SettingsStore.h"
#include "store/StoreFiles.h"
#include "ui/DesktopNotifier.h"
#include "update/BuiltInReleaseChannel.h"
#include "update/BundleInstaller.h"
#include "update/DebianVersion.h"
#include "update/FileDigest.h"
#include "update/PackageKitTransaction.h"
#include "update/RelaunchCommand.h"
#include "update/ReleaseFeed.h"
#include "update/ReleaseVersion.h"
#include "update/UpdateLocations.h"
#include "update/UpdateTransfer.h"
#include "update/UserLauncher.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

constexpr int downloadSteps = 20; // steps 1 … 20 download, 21 … 28 verify, 29 … 40 copy
// The last verification step: copying or package installation moves the bar from verifiedStep + 1
// up to totalSteps.
constexpr int verifiedStep = 28;
constexpr int totalSteps = 40;

// The default launcher. It yields the started process id, or nullopt when the program could not
// start, which relaunchApp treats as failure.
std::optional<qint64> startDetached(const QString& program, const QStringList& arguments)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid))
        return std::nullopt;
    return pid;
}

QString simulated(const QString& text)
{
    return text + QStringLiteral(" (simulated)");
}

// What the built-in channel pretends to download: the platform's installer image.
QString simulatedDownloadName(const QString& version)
{
#ifdef Q_OS_MACOS
    return QStringLiteral("Velm-v") + version + QStringLiteral(".dmg");
#else
    return QStringLiteral("Velm-v") + version + QStringLiteral(".deb");
#endif
}

QString simulatedVerifyText()
{
#ifdef Q_OS_MACOS
    return simulated(QStringLiteral("Verifying Apple Code Signature & Checksum SHA256..."));
#else
    return simulated(QStringLiteral("Verifying Package Signature & Checksum SHA256..."));
#endif
}

// The archive's file name as the feed's address gives it, kept short.
QString archiveName(const AppUpdateInfo& update)
{
    // The last segment of the address's path. An empty one falls back to "Velm-v" plus the
    // version. Longer than 80 characters, a name keeps 79 and gains an ellipsis, 80 in all.
    const QString name = QUrl(update.downloadUrl).fileName();
    if (name.isEmpty())
        return QStringLiteral("Velm-v") + update.version;
    return name.size() > 80 ? name.left(79) + QStringLiteral("…") : name;
}

QString percentText(int step)
{
    // The share of the whole installation, truncated: 2, 5, 7, 10 … 50.
    return QString::number(step * 100 / totalSteps) + QLatin1Char('%');
}

QString noFeedText()
{
    return QStringLiteral("No update feed is configured, so Velm cannot look for new releases.");
}

QString simulatedOfferText(const QString& version)
{
    return QStringLiteral("Simulated update v") + version +
           QStringLiteral(" is offered to try the update flow: no such release exists, and installing it installs "
                          "nothing.");
}

// The release versions a notification announced, oldest first, as the preferences keep them.
constexpr int announcedVersionsKept = 20;

// The preference holds versions separated by single spaces; empty parts are dropped, so a missing
// value yields an empty list.
QStringList announcedVersions(const Preferences& preferences)
{
    return preferences.string(UpdateService::announcedVersionsKey())
        .value_or(QString())
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// A failed download has a non-empty error and nothing else set. On success path, file and sha256
// are set together, the checksum as hex text to compare with the feed's.
struct UpdateService::Downloaded
{
    QString error;
    QString path; // the archive, removed when the last copy of `file` goes
    std::shared_ptr<QTemporaryFile> file;
    QByteArray sha256;
};

UpdateService& UpdateService::shared()
{
    // Lives as long as the process: coroutines and screens may refer to it until the very end.
    static UpdateService* instance = new UpdateService(SettingsStore::shared());
    return *instance;
}

// The launcher starts as startDetached, and the installed version is loaded at once, so
// m_currentVersion is known before any check.
UpdateService::UpdateService(SettingsStore& settings, const QString& preferencesFile, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_preferencesFile(preferencesFile)
    , m_launcher(&startDetached)
{
    loadInstalledVersion();
}

UpdateService::~UpdateService() = default;

void UpdateService::setShowUpdateDialog(bool shown)
{
    // An unchanged value returns without publishing.
    if (m_showUpdateDialog == shown)
        return;
    m_showUpdateDialog = shown;
    publish();
}

bool UpdateService::usesReleaseFeed() const
{
    // A URL of blanks only counts as no feed.
    return !m_settings.appcastFeedUrl().trimmed().isEmpty();
}

bool UpdateService::offersSimulatedRelease() const
{
    // Releases of the signed feed always carry their archive's checksum; simulated ones have none.
    return m_availableUpdate && m_availableUpdate->sha256.isEmpty();
}

InstalledVersion UpdateService::ownVersion() const
{
    return m_ownVersionOverride ? *m_ownVersionOverride : InstalledVersion::own();
}

Installation UpdateService::installation() const
{
    // The override set by tests wins without touching the cache; otherwise detection runs once and
    // its result is kept in the mutable member.
    if (m_installationOverride)
        return *m_installationOverride;
    if (!m_detectedInstallation)
        m_detectedInstallation = Installation::current();
    return *m_detectedInstallation;
}

QString UpdateService::packageFileName(const QString& version)
{
    return QStringLiteral("velm_") + version + QStringLiteral("_amd64.deb");
}

QString UpdateService::packageCacheFolder()
{
    // Under the platform's home, so that tests keep it in their own.
    return QDir(Platform::homeDirectory()).filePath(QStringLiteral(".cache/velm/updates"));
}

bool UpdateService::isReleaseNewer(const QString& candidate) const
{
    // The package's version is Debian's ("1.4.0-1"), ordered by Debian's rules.
    if (installation().kind == Installation::Kind::DebianPackage)
        return DebianVersion::isNewer(candidate, m_currentVersion);
    return isVersionNewer(candidate, m_currentVersion);
}

QString UpdateService::destinationPhrase() const
{
    // A development build leaves the switch and gets the generic phrase.
    const Installation installed = installation();
    switch (installed.kind) {
    case Installation::Kind::DebianPackage: return QStringLiteral("the Debian package velm");
    case Installation::Kind::UserBundle: return installed.destinationText();
    case Installation::Kind::Development: break;
    }
    return QStringLiteral("this development build");
}

void UpdateService::loadInstalledVersion()
{
    // An empty preferences path means the default preferences store.
    InstalledVersion installed = m_preferencesFile.isEmpty()
                                     ? InstalledVersion::read(Preferences(), ownVersion())
                                     : InstalledVersion::read(Preferences(m_preferencesFile), ownVersion());
    // A package's version is the package database's: no record of an earlier installation counts.
    if (const Installation kind = installation(); kind.kind == Installation::Kind::DebianPackage) {
        installed.version = kind.packageVersion;
        installed.build = ownVersion().build;
    }
    // Nothing changed: return without publishing, so repeated loads stay quiet.
    if (installed.version == m_currentVersion && installed.build == m_currentBuild)
        return;
    m_currentVersion = installed.version;
    m_currentBuild = installed.build;
    publish();
}

SaveOutcome UpdateService::recordInstalledVersion(const QString& version, int build)
{
    // Writes version and build in one setStrings call and returns its outcome for the caller to
    // report.
    Preferences preferences = m_preferencesFile.isEmpty() ? Preferences() : Preferences(m_preferencesFile);
    return preferences.setStrings(
        {{Preferences::installedVersionKey(), version}, {Preferences::installedBuildKey(), QString::number(build)}});
}

bool UpdateService::isVersionNewer(const QString& candidate, const QString& base)
{
    return ReleaseVersion::isNewer(candidate, base);
}

// Refusals are tried in order (a running check, a running installation, a simulation outside a
// development build, an automatic check without a feed) and return before m_isChecking is set,
// changing no state. A check that passes them takes one of three routes: the built-in channel,
// finishCheck with no release, or the feed.
QCoro::Task<UpdateService::CheckResult> UpdateService::checkForUpdates(bool manual, bool simulateNext)
{
    CheckResult refused;
    if (m_isChecking) {
        refused.message = QStringLiteral("A check for updates is already running.");
        co_return refused;
    }
    if (isInstalling()) {
        refused.message = QStringLiteral("An update is being installed; check again once it has finished.");
        co_return refused;
    }
    const bool noFeed = !usesReleaseFeed();
    const Installation installed = installation();
    if (simulateNext && !installed.isDevelopment()) {
        refused.message = QStringLiteral("Simulated updates are offered in development builds only.");
        co_return refused;
    }
    if (!manual && !simulateNext && noFeed) {
        // Nothing to ask: the built-in releases are simulations, offered only to a user who asks.
        refused.message = noFeedText();
        co_return refused;
    }
    m_isChecking = true;
    m_lastCheckMessage.reset();
    loadInstalledVersion();
    // The date is stamped when the check starts, so a failed fetch still counts as a check.
    m_settings.setLastUpdateCheckDate(Platform::currentDateTimeUtc());
    // A failed save is announced by the store itself; the check goes on.
    m_settings.saveConfig();
    publish();

    // Example: a manual check in a development build without a feed takes the built-in release
    // with simulated true and noFeed true; with simulateNext, noFeed is passed false, so the
    // message leaves out the no-feed text.
    if (simulateNext || (noFeed && installed.isDevelopment()))
        co_return finishCheck(manual, BuiltInReleaseChannel::releaseFor(m_currentVersion, m_currentBuild, simulateNext),
                              true, noFeed && !simulateNext);
    // Only a manual check outside a development build gets here without a feed; finishCheck ends
    // it as NoFeed.
    if (noFeed)
        co_return finishCheck(manual, std::nullopt, false, true);

    QPointer<UpdateService> self(this);
    const ReleaseFeed::Fetched fetched =
        co_await ReleaseFeed::fetch(m_settings.appcastFeedUrl(), m_settings.updatePublicKey(), installed.artifactKey());
    // Destroyed during the fetch: return the empty refused result without touching any member.
    if (!self)
        co_return refused;
    // The offer is cleared and a manual check opens the dialog to show the message; unlike a
    // failed fetch, no checkFailed is emitted.
    if (fetched.missingArtifact) {
        m_isChecking = false;
        const QString message =
            QStringLiteral("The release feed names no ") +
            (installed.kind == Installation::Kind::DebianPackage ? QStringLiteral("Debian package (\"deb\")")
                                                                 : QStringLiteral("bundle archive (\"bundle\")")) +
            QStringLiteral(" for this installation (") + installed.destinationText() +
            QStringLiteral("), so no update is offered.");
        m_lastCheckMessage = message;
        m_availableUpdate.reset();
        m_isAlreadyUpToDate = false;
        m_checkOutcome = CheckOutcome::Unavailable;
        if (manual)
            m_showUpdateDialog = true;
        publish();
        refused.message = message;
        co_return refused;
    }
    // An earlier offer in m_availableUpdate is kept; a manual check reports through checkFailed
    // instead of opening the dialog.
    if (!fetched.error.isEmpty()) {
        m_isChecking = false;
        const QString message = QStringLiteral("Update check failed: ") + fetched.error + QLatin1Char('.');
        m_lastCheckMessage = message;
        // Nothing is known about newer releases: the failure is what the faces show.
        m_isAlreadyUpToDate = false;
        m_checkOutcome = CheckOutcome::Failed;
        publish();
        if (manual)
            emit checkFailed(message);
        refused.message = message;
        co_return refused;
    }
    // Kept so performDmgStyleInstallation accepts only this release, and the download is capped at
    // this size and measured against it.
    m_verifiedRelease = fetched.release;
    m_verifiedSize = fetched.size;
    co_return finishCheck(manual, fetched.release, false, false);
}

UpdateService::CheckResult UpdateService::finishCheck(bool manual, const std::optional<AppUpdateInfo>& release,
                                                      bool simulated, bool noFeed)
{
    m_isChecking = false;
    CheckResult result;
    const bool newer = release && isReleaseNewer(release->version);
    // newer is computed first, but an installation under way takes precedence and leaves the offer
    // as it was.
    if (isInstalling()) {
        // An installation began while the feed was read: it keeps its stage and its release.
        result.message = QStringLiteral("An update is being installed; check again once it has finished.");
        m_lastCheckMessage = result.message;
        publish();
        return result;
    }
    if (newer) {
        m_availableUpdate = release;
        m_isAlreadyUpToDate = false;
        m_checkOutcome = CheckOutcome::Offered;
        // An automatic check never opens the dialog: the header and the status menu show the
        // release, and the user opens it from there.
        if (manual)
            m_showUpdateDialog = true;
        // Example: this run installed v1.5 while still running v1.4, and a new check finds v1.5
        // again; stage, progress and step message stay as they are, so the relaunch remains
        // offered.
        if (m_installStage == UpdateInstallStage::Completed && m_justUpdatedVersion == release->version) {
            // Installed already by this instance, which still runs the old version: relaunch it.
            m_lastCheckMessage = QStringLiteral("Velm v") + release->version +
                                 QStringLiteral(" is installed. Relaunch to start using it.");
        } else {
            // Any other release starts from a fresh Idle stage, which startInstallation requires.
            m_installStage = UpdateInstallStage::Idle;
            m_installProgress = 0.0;
            m_failedStage.reset();
            m_lastRunSimulated = false;
            if (simulated || installation().isDevelopment())
                m_stepMessage = QStringLiteral("Velm v") + release->version +
                                QStringLiteral(" is ready for a simulated installation (development build: nothing "
                                               "is installed)");
            else
                m_stepMessage = QStringLiteral("Velm v") + release->version +
                                QStringLiteral(" is ready to install into ") + destinationPhrase();
            // A real release gets the plain offer; a simulated one explains itself, prefixed with
            // the no-feed text when no feed is set.
            if (!simulated)
                m_lastCheckMessage =
                    QStringLiteral("A new update (v") + release->version + QStringLiteral(") is available!");
            else if (noFeed)
                m_lastCheckMessage = noFeedText() + QLatin1Char(' ') + simulatedOfferText(release->version);
            else
                m_lastCheckMessage = simulatedOfferText(release->version);
        }
        publish();
        // Only automatic checks of real releases notify; a manual check opens the dialog instead.
        if (!manual && !simulated)
            announce(*release);
        result.available = true;
        result.update = release;
        result.message = *m_lastCheckMessage;
        return result;
    }
    // No newer release, or none at all: any earlier offer is dropped.
    m_availableUpdate.reset();
    if (manual)
        m_showUpdateDialog = true;
    if (noFeed) {
        // Without a feed nothing says whether a newer release exists.
        m_isAlreadyUpToDate = false;
        m_checkOutcome = CheckOutcome::NoFeed;
        m_lastCheckMessage = noFeedText() + (installation().isDevelopment()
                                                 ? QStringLiteral(" Set one in Settings, or try the simulated release.")
                                                 : QStringLiteral(" Set one in Settings."));
    } else {
        m_isAlreadyUpToDate = true;
        m_checkOutcome = CheckOutcome::UpToDate;
        m_lastCheckMessage = QStringLiteral("Velm is up to date (v") + m_currentVersion + QStringLiteral(" - Build ") +
                             QString::number(m_currentBuild) + QStringLiteral("). You're on the latest version.");
    }
    publish();
    result.message = *m_lastCheckMessage;
    return result;
}

void UpdateService::setProgress(int step)
{
    // Example: step 28 gives 28 / 40 = 0.7.
    m_installProgress = double(step) / totalSteps;
}

void UpdateService::fail(const QString& reason)
{
    // The failed stage is kept for the view to mark, and returning to Idle lets startInstallation
    // run again.
    m_failedStage = m_installStage;
    m_installStage = UpdateInstallStage::Idle;
    m_stepMessage = QStringLiteral("✗ ") + reason;
    publish();
}

QCoro::Task<UpdateService::Downloaded> UpdateService::downloadArchive(AppUpdateInfo update, QString name,
                                                                      QString folder)
{
    Downloaded downloaded;
    // Created in the destination folder so that installPackage can rename it within the same
    // folder. It is removed with the last shared copy unless auto-removal is switched off.
    auto file = std::make_shared<QTemporaryFile>(QDir(folder).filePath(QStringLiteral(".velm-download-XXXXXX")));
    if (!file->open()) {
        downloaded.error = QStringLiteral("cannot create a temporary file (") + file->errorString() + QLatin1Char(')');
        co_return downloaded;
    }
    QPointer<UpdateService> self(this);
    const qint64 announced = m_verifiedSize;
    // Without a total from the transfer, the feed's announced size stands in; with neither,
    // nothing is shown. Example: announced 10 MB, received 5 MB gives step 10, value 0.25 and
    // "25%". Only a changed step publishes, so there are at most 20 updates.
    auto progress = [self, name, announced](qint64 received, qint64 total) {
        if (total <= 0)
            total = announced;
        if (!self || total <= 0)
            return;
        const int step = int(std::min<qint64>(downloadSteps, received * downloadSteps / total));
        const double value = double(step) / totalSteps;
        if (value == self->m_installProgress)
            return;
        self->m_installProgress = value;
        self->m_stepMessage =
            QStringLiteral("Downloading ") + name + QStringLiteral(" (") + percentText(step) + QStringLiteral(")...");
        self->publish();
    };
    // Never more than the signed feed announced.
    const qint64 maximumBytes = announced > 0 ? announced : ReleaseFeed::maximumArchiveBytes;
    const UpdateTransfer::Result result = co_await UpdateTransfer::get(
        QUrl(update.downloadUrl, QUrl::StrictMode), maximumBytes, downloadDeadline, file.get(), progress);
    if (!result.ok()) {
        downloaded.error = result.error;
        co_return downloaded;
    }
    if (!file->flush()) {
        downloaded.error = QStringLiteral("cannot write the download (") + file->errorString() + QLatin1Char(')');
        co_return downloaded;
    }
    // The checksum that is compared with the feed's is that of the file on the disk (synced),
    // not of the bytes received: a write the disk did not take cannot pass as verified.
    const QString path = file->fileName();
    // Read on a worker thread, so the event loop keeps running while the digest is computed.
    QFuture<FileDigestRead> reading = QtConcurrent::run(&FileDigestRead::of, path, true);
    const FileDigestRead digest = co_await reading;
    if (!digest.digest) {
        downloaded.error = QStringLiteral("cannot read the download back (") + digest.error + QLatin1Char(')');
        co_return downloaded;
    }
    downloaded.path = path;
    downloaded.file = file;
    downloaded.sha256 = digest.digest->sha256.toHex();
    co_return downloaded;
}

QCoro::Task<bool> UpdateService::performDmgStyleInstallation(AppUpdateInfo update)
{
    // A second request while installing returns false and leaves the running one untouched.
    if (isInstalling())
        co_return false;
    const bool fromFeed = !update.sha256.isEmpty();
    // A release with a checksum must equal the one the last feed fetch returned; one without goes
    // to the simulation.
    if (fromFeed && m_verifiedRelease != update) {
        fail(QStringLiteral("This release did not come from the signed release feed; nothing was installed."));
        co_return false;
    }
    const Installation installed = installation();
    m_manualInstallCommand.reset();
    m_downloadedPackageFolder.clear();
    // A development build simulates even a genuine feed release.
    if (!fromFeed || installed.isDevelopment())
        co_return co_await runSimulatedInstallation(std::move(update));
    if (update.artifactKind != installed.artifactKey()) {
        fail(QStringLiteral("This release carries nothing for this installation (") + installed.destinationText() +
             QStringLiteral("); nothing was installed."));
        co_return false;
    }
    m_lastRunSimulated = false;
    const bool package = installed.kind == Installation::Kind::DebianPackage;
    QPointer<UpdateService> self(this);

    // Download.
    m_installStage = UpdateInstallStage::Downloading;
    m_failedStage.reset();
    publish();
    // The scaled pause lets the Downloading stage show before any file work starts.
    co_await sleepScaled(downloadStep);
    if (!self)
        co_return false;
    const QString name = package ? packageFileName(update.version) : archiveName(update);
    // The package is kept in the user's cache until it is installed; an archive is unpacked at once.
    const QString folder = package ? packageCacheFolder() : QDir::tempPath();
    // Only the package cache folder is created; for an archive the default SaveOutcome lets the
    // system temporary folder through.
    if (const SaveOutcome made = package ? StoreFiles::ensureDirectory(folder) : SaveOutcome{}; !made.ok()) {
        fail(QStringLiteral("The download failed (") + made.error + QStringLiteral("); nothing was installed."));
        co_return false;
    }
    m_stepMessage = QStringLiteral("Downloading ") + name + QStringLiteral(" (0%)...");
    publish();
    Downloaded archive = co_await downloadArchive(update, name, folder);
    if (!self)
        co_return false;
    if (!archive.error.isEmpty()) {
        fail(QStringLiteral("The download failed (") + archive.error + QStringLiteral("); nothing was installed."));
        co_return false;
    }
    // The download phase always ends at step 20, whatever progress the transfer reported.
    setProgress(downloadSteps);

    // Verification: nothing unchecked is unpacked or handed to PackageKit.
    m_installStage = UpdateInstallStage::Verifying;
    m_stepMessage =
        QStringLiteral("Verifying Checksum SHA256 of ") + name + QStringLiteral(" against the signed release feed...");
    publish();
    co_await sleepScaled(verifyStep);
    if (!self)
        co_return false;
    // Compared after the verify pause, so a mismatch fails in the Verifying stage and the file
    // goes away with `archive`.
    if (archive.sha256 != update.sha256.toLatin1()) {
        fail(QStringLiteral("The download does not match the SHA-256 checksum of the signed release feed; "
                            "nothing was installed."));
        co_return false;
    }
    // Steps 21 to 28, one verifyStep apart.
    if (!co_await advanceProgress(downloadSteps + 1, verifiedStep, verifyStep))
        co_return false;
    // The package path continues in installPackage, which takes over the downloaded file.
    if (package)
        co_return co_await installPackage(std::move(update), std::move(archive));

    // Copy: the new bundle is assembled beside the installed one and swapped in whole, off the
    // main thread; then the user's launcher and desktop entry start it.
    const QString destination = installed.bundle;
    const QString shown = installed.destinationText();
    m_installStage = UpdateInstallStage::Copying;
    m_stepMessage = QStringLiteral("Replacing ") + shown + QStringLiteral("...");
    publish();
    // Runs on a worker thread; `archive` keeps the temporary file alive until the bundle has been
    // unpacked.
    const BundleInstaller::Outcome outcome = co_await QtConcurrent::run(
        &BundleInstaller::installArchive, archive.path, destination, update.version, update.buildNumber);
    if (!self)
        co_return false;
    if (!outcome.ok()) {
        fail(QStringLiteral("Could not install into ") + shown + QStringLiteral(" (") + outcome.error +
             QStringLiteral("); nothing was installed."));
        co_return false;
    }
    // From here on the new bundle stays in place, so each failure message says it was installed.
    if (const SaveOutcome linked = UserLauncher::install(Platform::homeDirectory(), destination); !linked.ok()) {
        fail(QStringLiteral("Velm was installed into ") + shown +
             QStringLiteral(", but its launcher or menu entry could not be written (") + linked.error +
             QStringLiteral(")."));
        co_return false;
    }
    if (const SaveOutcome recorded = recordInstalledVersion(update.version, update.buildNumber); !recorded.ok()) {
        fail(QStringLiteral("Velm was installed into ") + shown +
             QStringLiteral(", but its version could not be recorded (") + recorded.error + QStringLiteral(")."));
        co_return false;
    }
    AuditTrail::record(AuditTrail::UpdateInstalled, AuditTrail::UpdateSource,
                       QStringLiteral("Velm ") + update.version + QStringLiteral(" (Build ") +
                           QString::number(update.buildNumber) + QStringLiteral(") installed into ") +
                           QDir::toNativeSeparators(destination) + QLatin1Char('.'));
    co_await sleepScaled(copyStep);
    if (!self)
        co_return false;
    // Steps 29 to 40, the last one reaching totalSteps.
    if (!co_await advanceProgress(verifiedStep + 1, totalSteps, copyStep))
        co_return false;

    m_installStage = UpdateInstallStage::Completed;
    m_installProgress = 1.0;
    // Lets finishCheck recognise this release if a later check offers it again before the
    // relaunch.
    m_justUpdatedVersion = update.version;
    m_stepMessage = QStringLiteral("✓ Installed successfully into ") + shown + QStringLiteral("! Ready to relaunch.");
    publish();
    co_return true;
}

QCoro::Task<bool> UpdateService::installPackage(AppUpdateInfo update, Downloaded package)
{
    QPointer<UpdateService> self(this);
    // The folder is the package cache, where downloadArchive created the temporary file.
    const QString folder = QFileInfo(package.path).absolutePath();
    const QString name = packageFileName(update.version);
    const QString path = QDir(folder).filePath(name);
    // An earlier download of the same release gives way to this checked one.
    if (QFileInfo(path).isFile())
        QFile::remove(path);
    // Gives the checked download the release's package name; with auto-removal off it outlives the
    // Downloaded value and stays for a manual installation.
    if (!package.file->rename(path)) {
        fail(QStringLiteral("The downloaded package could not be kept (") + package.file->errorString() +
             QStringLiteral("); nothing was installed."));
        co_return false;
    }
    package.file->setAutoRemove(false);
    package.file->close();
    // installerImageFolder opens this folder, where the failure messages tell the user to run the
    // command.
    m_downloadedPackageFolder = folder;

    m_installStage = UpdateInstallStage::Copying;
    m_stepMessage = QStringLiteral("Installing ") + name +
                    QStringLiteral(" through PackageKit (it asks for the administrator's consent)...");
    publish();
    auto progress = [self](int percent) {
        if (!self)
            return;
        // Maps PackageKit's percent onto steps 28 to 40. Example: 50% gives 28 + 6 = 34 steps,
        // 0.85. Only forward moves below 1.0 publish; Completed sets 1.0 itself.
        const double value = double(verifiedStep + percent * (totalSteps - verifiedStep) / 100) / totalSteps;
        if (value <= self->m_installProgress || value >= 1.0)
            return;
        self->m_installProgress = value;
        self->publish();
    };
    const PackageKitTransaction::Outcome outcome =
        co_await PackageKitTransaction::installFile(path, progress, Waits::scaled(packageInstallDeadline));
    if (!self)
        co_return false;
    // The command names the file relative to the folder the messages give, and each failing result
    // keeps it in m_manualInstallCommand.
    const QString command = QStringLiteral("sudo apt install ./") + name;
    switch (outcome.result) {
    case PackageKitTransaction::Result::Installed: break;
    case PackageKitTransaction::Result::NoPackageKit:
        m_manualInstallCommand = command;
        fail(QStringLiteral("PackageKit is not available on the system bus, so Velm cannot install the package "
                            "itself; nothing was installed. Install it from ") +
             QDir::toNativeSeparators(folder) + QStringLiteral(" with: ") + command);
        co_return false;
    case PackageKitTransaction::Result::NotAuthorized:
        m_manualInstallCommand = command;
        fail(QStringLiteral("The installation was not authorized, so nothing was installed. Install it from ") +
             QDir::toNativeSeparators(folder) + QStringLiteral(" with: ") + command);
        co_return false;
    case PackageKitTransaction::Result::Failed:
        m_manualInstallCommand = command;
        fail(QStringLiteral("PackageKit could not install the package (") + outcome.detail +
             QStringLiteral("). Install it from ") + QDir::toNativeSeparators(folder) + QStringLiteral(" with: ") +
             command);
        co_return false;
    }
    // Installed: the package database now holds it; the download has done its work.
    QFile::remove(path);
    // installerImageFolder no longer points to a package that is gone.
    m_downloadedPackageFolder.clear();
    AuditTrail::record(AuditTrail::UpdateInstalled, AuditTrail::UpdateSource,
                       QStringLiteral("Velm ") + update.version + QStringLiteral(" (Build ") +
                           QString::number(update.buildNumber) +
                           QStringLiteral(") installed as the Debian package velm."));
    m_installStage = UpdateInstallStage::Completed;
    m_installProgress = 1.0;
    m_justUpdatedVersion = update.version;
    m_stepMessage = QStringLiteral("✓ Installed successfully as the Debian package velm! Ready to relaunch.");
    publish();
    co_return true;
}

QCoro::Task<bool> UpdateService::advanceProgress(int first, int last, std::chrono::milliseconds wait)
{
    // The bar moves a step at a time, with `wait` between steps; false when the service went away
    // meanwhile (the caller must not touch it then).
    QPointer<UpdateService> self(this);
    // first and last are both included, with no wait after the last: 21 to 28 gives eight steps
    // and seven waits.
    for (int step = first; step <= last; ++step) {
        setProgress(step);
        publish();
        if (step < last) {
            co_await sleepScaled(wait);
            if (!self)
                co_return false;
        }
    }
    co_return true;
}

QCoro::Task<bool> UpdateService::runSimulatedInstallation(AppUpdateInfo update)
{
    // The stages of an installation, and nothing installed, recorded or stamped.
    QPointer<UpdateService> self(this);
    // Unlike a real installation it does not set m_justUpdatedVersion or record a version.
    m_lastRunSimulated = true;
    m_installStage = UpdateInstallStage::Downloading;
    m_failedStage.reset();
    publish();
    co_await sleepScaled(downloadStep);
    if (!self)
        co_return false;
    const QString name = simulatedDownloadName(update.version);
    for (int step = 1; step <= downloadSteps; ++step) {
        setProgress(step);
        m_stepMessage = simulated(QStringLiteral("Downloading ") + name + QStringLiteral(" (") + percentText(step) +
                                  QStringLiteral(")..."));
        publish();
        if (step < downloadSteps) {
            co_await sleepScaled(downloadStep);
            if (!self)
                co_return false;
        }
    }
    m_installStage = UpdateInstallStage::Verifying;
    m_stepMessage = simulatedVerifyText();
    publish();
    co_await sleepScaled(verifyStep);
    if (!self)
        co_return false;
    if (!co_await advanceProgress(downloadSteps + 1, verifiedStep, verifyStep))
        co_return false;
    m_installStage = UpdateInstallStage::Copying;
    m_stepMessage = simulated(QStringLiteral("Installing Velm v") + update.version +
                              QStringLiteral(": a development build installs nothing..."));
    publish();
    co_await sleepScaled(copyStep);
    if (!self)
        co_return false;
    if (!co_await advanceProgress(verifiedStep + 1, totalSteps, copyStep))
        co_return false;
    m_installStage = UpdateInstallStage::Completed;
    m_installProgress = 1.0;
    m_stepMessage = QStringLiteral("✓ Simulated installation of v") + update.version +
                    QStringLiteral(" finished: this is a development build, so nothing was installed.");
    publish();
    co_return true;
}

QString UpdateService::installerImageFolder() const
{
    // In order: a package download kept for manual installation, the build's installer package,
    // then the folder holding the relaunch target.
    if (!m_downloadedPackageFolder.isEmpty())
        return m_downloadedPackageFolder;
    if (const QString image = UpdateLocations::installerImage(); !image.isEmpty())
        return QFileInfo(image).absolutePath();
    const QString target = relaunchTarget();
    return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
}

void UpdateService::openDmgInFinder()
{
#ifdef Q_OS_MACOS
    // The system mounts the image and shows it.
    if (const QString image = UpdateLocations::installerImage(); !image.isEmpty()) {
        Platform::openUrl(QUrl::fromLocalFile(image));
        return;
    }
#endif
    if (const QString folder = installerImageFolder(); !folder.isEmpty())
        Platform::openUrl(QUrl::fromLocalFile(folder));
}

QString UpdateService::relaunchTarget() const
{
    const Installation installed = installation();
    switch (installed.kind) {
    case Installation::Kind::DebianPackage: return QStringLiteral("/usr/bin/velm");
    // A user bundle is relaunched only while its directory exists; otherwise relaunchApp reports
    // that nothing is installed.
    case Installation::Kind::UserBundle: return QFileInfo(installed.bundle).isDir() ? installed.bundle : QString();
    case Installation::Kind::Development: break;
    }
    // A development build starts itself again.
    return installed.executable;
}

bool UpdateService::relaunchApp()
{
    // A relaunch already under way reports success without starting another instance.
    if (m_relaunching)
        return true;
    const QString target = relaunchTarget();
    if (target.isEmpty()) {
        m_stepMessage = QStringLiteral("✗ There is no installed Velm to relaunch.");
        publish();
        return false;
    }
    const qint64 pid = QCoreApplication::applicationPid();
    const QStringList carried = RelaunchCommand::carriedArguments(QCoreApplication::arguments());
    const RelaunchCommand command = installation().kind == Installation::Kind::UserBundle
                                        ? RelaunchCommand::forBundle(target, pid, carried)
                                        : RelaunchCommand::forExecutable(target, pid, carried);
    // If the launcher cannot start the program, m_relaunching stays false and the user can try
    // again.
    if (!m_launcher(command.program, command.arguments)) {
        m_stepMessage = QStringLiteral("✗ Could not start ") + QDir::toNativeSeparators(command.program) +
                        QStringLiteral("; Velm keeps running.");
        publish();
        return false;
    }
    m_relaunching = true;
    setShowUpdateDialog(false);
    // The new instance waits for this one to leave before it shows its window.
    QTimer::singleShot(Waits::scaled(relaunchDelay), this, [this] { emit terminationRequested(); });
    return true;
}

void UpdateService::resetVersionForTesting()
{
    // Records 1.0.0, build 100, then runs a manual check, so a newer release is offered again.
    if (const SaveOutcome recorded = recordInstalledVersion(QStringLiteral("1.0.0"), 100); !recorded.ok()) {
        m_stepMessage = QStringLiteral("✗ The version could not be reset: ") + recorded.error;
        publish();
        return;
    }
    loadInstalledVersion();
    startCheck(true, false);
}

void UpdateService::startCheck(bool manual, bool simulateNext)
{
    // Runs the check without awaiting it; its result is discarded.
    detach(checkIgnoringResult(manual, simulateNext));
}

void UpdateService::presentUpdates()
{
    // An existing offer reopens the dialog without a new check; during a check, or with no offer,
    // a manual check starts.
    if (m_availableUpdate && !m_isChecking) {
        setShowUpdateDialog(true);
        return;
    }
    startCheck(true, false);
}

void UpdateService::announce(const AppUpdateInfo& release)
{
    Preferences preferences = m_preferencesFile.isEmpty() ? Preferences() : Preferences(m_preferencesFile);
    QStringList announced = announcedVersions(preferences);
    // Checked against both the stored list and this run's list, so a failed save still prevents a
    // repeat in this run.
    if (announced.contains(release.version) || m_announcedHere.contains(release.version))
        return;
    m_announcedHere.append(release.version);
    announced.append(release.version);
    // Keeps the 20 most recent versions by dropping the oldest.
    while (announced.size() > announcedVersionsKept)
        announced.removeFirst();
    // A store that cannot be written costs at most one more notification per start; the release
    // is announced all the same.
    preferences.setString(announcedVersionsKey(), announced.join(QLatin1Char(' ')));
    DesktopNotifier::send(QStringLiteral("Velm v") + release.version + QStringLiteral(" is available"),
                          QStringLiteral("Choose \"Update!\" in Velm's header to see what is new and install it."));
}

void UpdateService::startInstallation()
{
    // Only from Idle: a running or completed installation is not restarted, while a failed one has
    // returned to Idle and may be retried.
    if (m_availableUpdate && m_installStage == UpdateInstallStage::Idle)
        detach(installIgnoringResult(*m_availableUpdate));
}

QCoro::Task<> UpdateService::checkIgnoringResult(bool manual, bool simulateNext)
{
    co_await checkForUpdates(manual, simulateNext);
}

QCoro::Task<> UpdateService::installIgnoringResult(AppUpdateInfo update)
{
    co_await performDmgStyleInstallation(std::move(update));
}

bool UpdateService::updatePlistVersion(const QString& bundle, const QString& version, int build)
{
    return BundleInstaller::updatePlistVersion(bundle, version, build).ok();
}

QCoro::Task<bool> UpdateService::runAutomaticCheck()
{
    // Without a release feed there is nothing to check.
    if (!m_settings.autoCheckUpdates() || !usesReleaseFeed())
        co_return false;
    QPointer<UpdateService> self(this);
    co_await sleepScaled(automaticCheckDelay);
    // The feed is looked up again after the wait, since it may have been cleared meanwhile.
    if (!self || !usesReleaseFeed())
        co_return false;
    co_await checkForUpdates(false, false);
    co_return true;
}

void UpdateService::startAutomaticCheck()
{
    detach(automaticCheckIgnoringResult());
}

QCoro::Task<> UpdateService::automaticCheckIgnoringResult()
{
    co_await runAutomaticCheck();
}

void UpdateService::setOwnVersionForTests(const std::optional<InstalledVersion>& version)
{
    m_ownVersionOverride = version;
    // Reloaded at once so the current version reflects the override.
    loadInstalledVersion();
}

void UpdateService::resetStateForTests()
{
    m_isChecking = false;
    m_availableUpdate.reset();
    m_lastCheckMessage.reset();
    m_showUpdateDialog = false;
    m_isAlreadyUpToDate = false;
    m_checkOutcome = CheckOutcome::NotChecked;
    m_announcedHere.clear();
    m_installStage = UpdateInstallStage::Idle;
    m_installProgress = 0.0;
    m_stepMessage = QStringLiteral("Click 'Install to Applications' to start update");
    m_justUpdatedVersion.reset();
    m_failedStage.reset();
    m_verifiedRelease.reset();
    // No announced size: a download is capped at ReleaseFeed::maximumArchiveBytes and reports
    // progress only when the transfer gives a total.
    m_verifiedSize = -1;
    m_relaunching = false;
    m_lastRunSimulated = false;
    m_manualInstallCommand.reset();
    m_downloadedPackageFolder.clear();
    publish();
}

void UpdateService::setInstallationForTests(const std::optional<Installation>& installation)
{
    m_installationOverride = installation;
    loadInstalledVersion();
}

void UpdateService::setLauncherForTests(Launcher launcher)
{
    // An empty launcher restores startDetached.
    m_launcher = launcher ? std::move(launcher) : Launcher(&startDetached);
}
