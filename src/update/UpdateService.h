#pragma once

#include "store/SaveOutcome.h"

#include "update/AppUpdateInfo.h"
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
// staged installation that replaces the installed bundle (UpdateLocations), and the relaunch.
// One instance per process (`shared()`); every published field is announced by `changed()`, on
// the main thread.
//
// Release channels. With `appcastFeedUrl` set, a check reads the signed release feed (ReleaseFeed)
// and the installation downloads the archive, checks its SHA-256 and unpacks it. With it empty (the
// default) there is no real channel: the automatic check makes no check at all, and a manual check
// says that no feed is configured and offers the built-in simulated release (BuiltInReleaseChannel,
// derived from the installed version), labelled as a simulation; its installation copies the
// locally built bundle from the build-output folder, its download and verification steps marked
// " (simulated)". "Simulate Next Update" stays a simulation of the built-in channel either way.
//
// Only the user opens the dialog. An automatic check that finds a release publishes it (the
// header's button and the status menu's entry show it) and sends one desktop notification per
// release version, remembered across starts; the dialog then shows that release when the user asks
// (`presentUpdates()`), without fetching the feed again.
//
// An installation that installs nothing never reports success: without a built bundle, or when
// the download, the checksum, the unpacking or the copy fails, the run ends back in `Idle` with the
// reason in `stepMessage`, the progress where it stopped, and nothing recorded or stamped.
class UpdateService : public QObject
{
    Q_OBJECT

public:
    // What the last check concluded: a release on offer, nothing newer, no feed to ask, or a feed
    // that could not be used.
    enum class CheckOutcome { NotChecked, Offered, UpToDate, NoFeed, Failed };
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
    // Whether the offered release is the built-in simulation (it installs the local build).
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

    void loadInstalledVersion();
    static bool isVersionNewer(const QString& candidate, const QString& base);
    QCoro::Task<CheckResult> checkForUpdates(bool manual, bool simulateNext = false);
    // Runs the staged installation; true when the release was installed.
    QCoro::Task<bool> performDmgStyleInstallation(AppUpdateInfo update);
    // Shows the folder holding the installer image the build produced, else the installed
    // bundle's folder (the build-output bundle's when none is installed).
    void openDmgInFinder();
    QString installerImageFolder() const;
    // Starts the installed bundle anew (the build-output bundle when none is installed) and,
    // 0.8 s later, asks the application to quit through `terminationRequested`. False, with the
    // reason in `stepMessage`, when there is nothing to start or it did not start.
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
    struct Downloaded
    {
        QString error;
        QString path; // the archive, removed when the last copy of `file` goes
        std::shared_ptr<void> file;
        QByteArray sha256;
    };
    QCoro::Task<Downloaded> downloadArchive(AppUpdateInfo update, QString name);
    QCoro::Task<> checkIgnoringResult(bool manual, bool simulateNext);
    QCoro::Task<> installIgnoringResult(AppUpdateInfo update);
    QCoro::Task<> automaticCheckIgnoringResult();
    CheckResult finishCheck(bool manual, const std::optional<AppUpdateInfo>& release, bool simulated, bool noFeed);
    // One desktop notification per release version, across starts.
    void announce(const AppUpdateInfo& release);

    SettingsStore& m_settings;
    QString m_preferencesFile;
    std::optional<InstalledVersion> m_ownVersionOverride;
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
};
