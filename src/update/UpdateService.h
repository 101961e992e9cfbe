#pragma once

#include "store/SaveOutcome.h"

#include "update/AppUpdateInfo.h"
#include "update/Installation.h"
#include "update/InstalledVersion.h"
#include "update/UpdateInstallStage.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class SettingsStore;

// The application's own version: the installed version, whether a newer release exists, the
// staged installation that updates the installation the running executable came from
// (Installation), and the relaunch.
//
// What an installation replaces follows from how Velm was installed. The Debian package: the
// release's .deb is downloaded into the user's cache folder, checked against the signed feed and
// handed to PackageKit (PackageKitTransaction); when PackageKit is missing or the administrator
// refuses, the step line names the apt command that installs the downloaded file. A per-user
// bundle: the release's archive is unpacked beside the bundle and swapped in, and the user's
// launcher and desktop entry are pointed at it. A development build installs nothing: its
// releases and installations are simulations, and say so.
// One instance per process (`shared()`); every published field is announced by `changed()`, on
// the main thread.
//
// Release channels. With `appcastFeedUrl` set, a check reads the signed release feed (ReleaseFeed)
// and takes the artifact of this installation's kind. With it empty (the default) there is no real
// channel: the automatic check makes no check at all, and a manual check says that no feed is
// configured; a development build then offers the built-in simulated release
// (BuiltInReleaseChannel, derived from the installed version), labelled as a simulation.
// "Simulate Next Update" exists in development builds only.
//
// Only the user opens the dialog. An automatic check that finds a release publishes it (the
// header's button and the status menu's entry show it) and sends one desktop notification per
// release version, remembered across starts; the dialog then shows that release when the user asks
// (`presentUpdates()`), without fetching the feed again.
//
// An installation that installs nothing never reports success: when the download, the checksum,
// the unpacking, the swap or PackageKit fails, the run ends back in `Idle` with the reason in
// `stepMessage`, the progress where it stopped, and nothing recorded or stamped. A simulated run
// completes, says that it installed nothing (`lastRunSimulated`), and offers no relaunch.
class UpdateService : public QObject
{
    Q_OBJECT

public:
    // What the last check concluded: a release on offer, nothing newer, no feed to ask, or a feed
    // that could not be used.
    // Unavailable: the feed names no artifact for this kind of installation.
    enum class CheckOutcome { NotChecked, Offered, UpToDate, NoFeed, Failed, Unavailable };
    Q_ENUM(CheckOutcome)

    struct CheckResult
    {
        bool available = false;
        std::optional<AppUpdateInfo> update;
        QString message;
    };
    // Starts a program detached with its arguments; the process id, or nothing when it failed.
    using Launcher = std::function<std::optional<qint64>(const QString& program, const QStringList& arguments)>;

    static constexpr std::chrono::milliseconds automaticCheckDelay{2000};
    static constexpr std::chrono::milliseconds relaunchDelay{800};
    static constexpr std::chrono::milliseconds downloadStep{60};
    static constexpr std::chrono::milliseconds verifyStep{50};
    static constexpr std::chrono::milliseconds copyStep{40};
    static constexpr std::chrono::minutes downloadDeadline{30};
    // The package installation, the administrator's consent included.
    static constexpr std::chrono::minutes packageInstallDeadline{30};

    static UpdateService& shared();

    // A service of its own: `preferencesFile` names an INI file, or is empty for the user's
    // preferences store.
    explicit UpdateService(SettingsStore& settings, const QString& preferencesFile = {}, QObject* parent = nullptr);
    ~UpdateService() override;

    // Published state.
    QString currentVersion() const { return m_currentVersion; }
    int currentBuild() const { return m_currentBuild; }
    bool isChecking() const { return m_isChecking; }
    std::optional<AppUpdateInfo> availableUpdate() const { return m_availableUpdate; }
    std::optional<QString> lastCheckMessage() const { return m_lastCheckMessage; }
    bool showUpdateDialog() const { return m_showUpdateDialog; }
    void setShowUpdateDialog(bool shown);
    bool isAlreadyUpToDate() const { return m_isAlreadyUpToDate; }
    CheckOutcome checkOutcome() const { return m_checkOutcome; }
    // Whether the offered release is the built-in simulation (installing it installs nothing).
    bool offersSimulatedRelease() const;
    UpdateInstallStage installStage() const { return m_installStage; }
    double installProgress() const { return m_installProgress; }
    QString stepMessage() const { return m_stepMessage; }
    // Whether `stepMessage` reports a failure (an installation that installed nothing, a relaunch
    // that did not start); such messages begin with "✗".
    bool stepFailed() const { return m_stepMessage.startsWith(QStringLiteral("✗")); }
    // The stage the last installation stopped in, while its failure is the latest news (until
    // the next installation or the next offer).
    std::optional<UpdateInstallStage> failedStage() const { return m_failedStage; }
    std::optional<QString> justUpdatedVersion() const { return m_justUpdatedVersion; }

    // An installation is running: checks are refused and their controls disabled.
    bool isInstalling() const { return UpdateInstallStages::isRunning(m_installStage); }
    // Whether checks read a release feed rather than the built-in channel.
    bool usesReleaseFeed() const;
    // How the running executable was installed (detected once).
    Installation installation() const;
    // The testing actions (simulate, reset the version) belong to development builds.
    bool offersTestingOptions() const { return installation().isDevelopment(); }
    // The last installation run was a simulation: it completed and installed nothing.
    bool lastRunSimulated() const { return m_lastRunSimulated; }
    // When the downloaded package could not be handed to PackageKit: the command that installs it
    // ("sudo apt install ./velm_1.4.0_amd64.deb") and the folder it is to be run in.
    std::optional<QString> manualInstallCommand() const { return m_manualInstallCommand; }
    QString downloadedPackageFolder() const { return m_downloadedPackageFolder; }
    // "velm_1.4.0_amd64.deb", kept in the user's cache folder ("~/.cache/velm/updates") until it
    // is installed.
    static QString packageFileName(const QString& version);
    static QString packageCacheFolder();

    void loadInstalledVersion();
    static bool isVersionNewer(const QString& candidate, const QString& base);
    QCoro::Task<CheckResult> checkForUpdates(bool manual, bool simulateNext = false);
    // Runs the staged installation; true when the release was installed (or the simulation ran).
    QCoro::Task<bool> performDmgStyleInstallation(AppUpdateInfo update);
    // Shows the folder holding the downloaded package, else the installer image the build
    // produced, else the folder of the installation.
    void openDmgInFinder();
    QString installerImageFolder() const;
    // Starts the installation anew (the bundle's executable, /usr/bin/velm for the package, this
    // executable for a development build) with "--after-pid N" and, 0.8 s later, asks the
    // application to quit through `terminationRequested`. False, with the reason in
    // `stepMessage`, when there is nothing to start or it did not start.
    bool relaunchApp();
    QString relaunchTarget() const;
    // What the controls start: a check whose result is not needed (the service shows what it
    // found), and the installation of the offered release while the stage is `Idle`.
    void startCheck(bool manual, bool simulateNext = false);
    // The header's update button and the "Check for Updates..." entries: the dialog with the
    // release already found, else a manual check (whose dialog shows what it finds).
    void presentUpdates();
    void startInstallation();
    // Records "1.0.0" build 100 and checks again (the testing menu's reset).
    void resetVersionForTesting();
    static bool updatePlistVersion(const QString& bundle, const QString& version, int build);
    // The start-up check: after `automaticCheckDelay` when automatic checks are on and a release
    // feed is configured. True when a check was made. It never opens the dialog.
    QCoro::Task<bool> runAutomaticCheck();
    void startAutomaticCheck();

    // The preference holding the release versions already announced by a desktop notification.
    static QString announcedVersionsKey() { return QStringLiteral("korvane_announced_update_versions"); }

    // Test seams.
    void setOwnVersionForTests(const std::optional<InstalledVersion>& version);
    void setLauncherForTests(Launcher launcher);
    void setInstallationForTests(const std::optional<Installation>& installation);
    // Back to the state of a fresh start (the shared service outlives each test).
    void resetStateForTests();

signals:
    void changed();
    // A manual check could not read a usable release feed; `message` says why.
    void checkFailed(const QString& message);
    // The relaunched instance has started: time for this one to quit.
    void terminationRequested();

private:
    InstalledVersion ownVersion() const;
    SaveOutcome recordInstalledVersion(const QString& version, int build);
    void publish() { emit changed(); }
    void setProgress(int step);
    void fail(const QString& reason);
    // A checked download (defined beside its use).
    struct Downloaded;
    QCoro::Task<bool> advanceProgress(int first, int last, std::chrono::milliseconds wait);
    QCoro::Task<Downloaded> downloadArchive(AppUpdateInfo update, QString name, QString folder);
    bool isReleaseNewer(const QString& candidate) const;
    // Where an installation puts the release, as the step texts name it.
    QString destinationPhrase() const;
    QCoro::Task<bool> runSimulatedInstallation(AppUpdateInfo update);
    QCoro::Task<bool> installPackage(AppUpdateInfo update, Downloaded package);
    QCoro::Task<> checkIgnoringResult(bool manual, bool simulateNext);
    QCoro::Task<> installIgnoringResult(AppUpdateInfo update);
    QCoro::Task<> automaticCheckIgnoringResult();
    CheckResult finishCheck(bool manual, const std::optional<AppUpdateInfo>& release, bool simulated, bool noFeed);
    // One desktop notification per release version, across starts.
    void announce(const AppUpdateInfo& release);

    SettingsStore& m_settings;
    QString m_preferencesFile;
    std::optional<InstalledVersion> m_ownVersionOverride;
    std::optional<Installation> m_installationOverride;
    mutable std::optional<Installation> m_detectedInstallation;
    Launcher m_launcher;

    QString m_currentVersion = QStringLiteral("1.0.0");
    int m_currentBuild = 100;
    bool m_isChecking = false;
    std::optional<AppUpdateInfo> m_availableUpdate;
    std::optional<QString> m_lastCheckMessage;
    bool m_showUpdateDialog = false;
    bool m_isAlreadyUpToDate = false;
    CheckOutcome m_checkOutcome = CheckOutcome::NotChecked;
    // Announced by this instance, for when the preferences cannot be written.
    QStringList m_announcedHere;
    UpdateInstallStage m_installStage = UpdateInstallStage::Idle;
    double m_installProgress = 0.0;
    QString m_stepMessage = QStringLiteral("Click 'Install to Applications' to start update");
    std::optional<QString> m_justUpdatedVersion;
    std::optional<UpdateInstallStage> m_failedStage;
    // The release the last feed check verified; only it is downloaded.
    std::optional<AppUpdateInfo> m_verifiedRelease;
    qint64 m_verifiedSize = -1;
    bool m_relaunching = false;
    bool m_lastRunSimulated = false;
    std::optional<QString> m_manualInstallCommand;
    QString m_downloadedPackageFolder;
};
