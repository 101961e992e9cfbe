/*
 * Tests the update service and its helpers against throw-away folders: version comparison and
 * version records, Info.plist reading and stamping, update checks with and without simulation, the
 * published install sequence, bundle copying and swapping, relaunch commands and the wait for a
 * previous instance. Most tests build a Fixture, which points the update locations at temporary
 * folders and gives the service a fixed own version. Asynchronous service calls are driven to
 * completion with awaitTask, and progress is observed through the service's changed signal via
 * Fixture::record. Location and clock overrides are process-wide, so each test that sets one also
 * clears it.
 */
#include "TestSupport.h"
#include "UpdateTestSupport.h"

#include "platform/Platform.h"
#include "platform/Waits.h"
#include "store/NativeStorageService.h"
#include "store/Preferences.h"
#include "store/SettingsStore.h"
#include "update/BuiltInReleaseChannel.h"
#include "update/BundleInstaller.h"
#include "update/InfoPlist.h"
#include "update/Installation.h"
#include "update/InstalledVersion.h"
#include "update/PreviousInstanceWait.h"
#include "update/RelaunchCommand.h"
#include "update/UpdateInstallStage.h"
#include "update/UpdateLocations.h"
#include "update/UpdateService.h"
#include "update/UserLauncher.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <tuple>

namespace {

using Stage = UpdateInstallStage;
using Outcome = UpdateService::CheckOutcome;

// One published state of an installation: what the dialog would show at that moment.
struct Step
{
    Stage stage;
    int progress; // in fortieths
    QString message;
    // The defaulted equality lets record() drop repeated states and lets the sequence test compare
    // whole lists at once.
    bool operator==(const Step&) const = default;
};

// Formats each step as "stage progress/40 message", one per line, with the stage as its integer
// value. It is used as the failure text of QVERIFY2, so a mismatch prints the whole recorded
// sequence.
QString describe(const QList<Step>& steps)
{
    QStringList lines;
    for (const Step& step : steps)
        lines << QStringLiteral("%1 %2/40 %3").arg(int(step.stage)).arg(step.progress).arg(step.message);
    return lines.join(QLatin1Char('\n'));
}

// Everything an update test touches, in throw-away folders: the home (and with it
// ~/Applications and ~/.korvane), the build-output folder and the preferences.
struct Fixture
{
    // Its path is the base for applications() and installed().
    TemporaryHome home;
    // Registered as the build-output override in the constructor, so built() is where the service
    // looks for a freshly built bundle.
    QTemporaryDir buildOutput;
    QTemporaryDir preferencesFolder;
    // Declared before service, so members are destroyed in reverse order and the service goes
    // first, while the settings it was constructed from still exist.
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<UpdateService> service;

    // The defaults, 1.0.0 with build 100, are the version the simulated release offers 1.1.0
    // against. Tests that need another starting point pass their own.
    explicit Fixture(const QString& ownVersion = QStringLiteral("1.0.0"), int ownBuild = 100)
    {
        // An empty override makes the applications folder follow the temporary home, so it
        // resolves inside it.
        UpdateLocations::setApplicationsFolderOverride({});
        UpdateLocations::setBuildOutputFolderOverride(buildOutput.path());
        settings = std::make_unique<SettingsStore>();
        // The service reads and writes its preferences in the throw-away file, never the user's.
        service = std::make_unique<UpdateService>(*settings, preferencesFile());
        // Replaces the version read from the running executable, so results do not depend on how
        // the test binary was built.
        service->setOwnVersionForTests(InstalledVersion{ownVersion, ownBuild});
    }
    // Only the build-output override is cleared here; the applications override was already
    // emptied by the constructor.
    ~Fixture() { UpdateLocations::setBuildOutputFolderOverride({}); }

    QString preferencesFile() const { return preferencesFolder.filePath(QStringLiteral("preferences.ini")); }
    Preferences preferences() const { return Preferences(preferencesFile()); }
    QString applications() const { return home.path() + QStringLiteral("/Applications"); }
    QString installed() const { return applications() + QStringLiteral("/Velm.app"); }
    QString built() const { return buildOutput.filePath(QStringLiteral("Velm.app")); }

    // Runs a manual check (first argument true) and waits for it. It returns nullopt both when the
    // task yields no result and when the check found nothing.
    std::optional<AppUpdateInfo> offer(bool simulateNext = false)
    {
        const auto result = awaitTask(service->checkForUpdates(true, simulateNext));
        return result ? result->update : std::nullopt;
    }
    // A task that yields no result counts as a failed installation.
    bool install(const AppUpdateInfo& update)
    {
        return awaitTask(service->performDmgStyleInstallation(update)).value_or(false);
    }
    // Records each published state that differs from the one before.
    std::shared_ptr<QList<Step>> record()
    {
        auto steps = std::make_shared<QList<Step>>();
        UpdateService* s = service.get();
        // The service is both sender and context, so the connection lasts exactly as long as the
        // service.
        QObject::connect(s, &UpdateService::changed, s, [s, steps] {
            const Step step{s->installStage(), qRound(s->installProgress() * 40), s->stepMessage()};
            if (steps->isEmpty() || steps->last() != step)
                steps->append(step);
        });
        return steps;
    }
};

// Integer arithmetic truncates. Step 1 gives 100/40 = 2, step 3 gives 300/40 = 7, and step 20
// gives 50. The text must match the service's byte for byte.
QString simulatedDownload(int step)
{
    return QStringLiteral("Downloading Velm-v1.1.0.deb (%1%)... (simulated)").arg(step * 100 / 40);
}

QStringList leftovers(const QString& folder)
{
    // QDir::Hidden is needed because these dot-prefixed staging names are hidden entries on Unix.
    // Any match means an install left a partial copy behind.
    return QDir(folder).entryList({QStringLiteral(".Velm.app*")}, QDir::AllEntries | QDir::Hidden);
}

} // namespace

class UpdateServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(0.01); }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("newer");
        // The leading v is stripped and positions compare as numbers: 10 > 9 at the second
        // position.
        QTest::newRow("leading v, two digits") << "v1.10"
                                               << "1.9.9" << true;
        // "1.0" is padded to 1.0.0, which equals the base, so it is not newer.
        QTest::newRow("missing position is 0") << "1.0"
                                               << "1.0.0" << false;
        QTest::newRow("longer and higher") << "1.0.1"
                                           << "1.0" << true;
        // The suffix is dropped, so 2.0-beta counts as 2.0 and is not newer than 2.0.
        QTest::newRow("suffix dropped") << "2.0-beta"
                                        << "2.0" << false;
        // 2 < 10 at the second position, although "2" sorts after "10" as text.
        QTest::newRow("numeric, not text") << "1.2.0"
                                           << "1.10.0" << false;
        QTest::newRow("capital V and spaces") << " V2 "
                                              << "1.9" << true;
        // "1..2" reads as 1.2, which is above 1.1.
        QTest::newRow("empty pieces dropped") << "1..2"
                                              << "1.1" << true;
        QTest::newRow("equal") << "1.1.0"
                               << "1.1.0" << false;
        // An empty string and "0" both read as zero, so neither is newer.
        QTest::newRow("nothing against nothing") << ""
                                                 << "0" << false;
    }

    void versionComparison()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, base);
        QFETCH(bool, newer);
        QCOMPARE(UpdateService::isVersionNewer(candidate, base), newer);
    }

    // The version reported is the running executable's own; a record (an installation, a reset)
    // may only lower it.
    void installedVersion_data()
    {
        QTest::addColumn<QString>("recordedVersion");
        QTest::addColumn<QString>("recordedBuild");
        QTest::addColumn<QString>("ownVersion");
        QTest::addColumn<int>("ownBuild");
        QTest::addColumn<QString>("badge");
        // With no record, the badge is the executable's own version and build.
        QTest::newRow("nothing recorded") << QString() << QString() << "1.0.3" << 100 << "v1.0.3 (Build 100)";
        QTest::newRow("recorded, same executable") << "1.1.0"
                                                   << "110"
                                                   << "1.1.0" << 110 << "v1.1.0 (Build 110)";
        // A higher record cannot raise the reported version above the executable's.
        QTest::newRow("recorded newer than the executable") << "1.1.0"
                                                            << "110"
                                                            << "1.0.0" << 100 << "v1.0.0 (Build 100)";
        // A lower record, such as one written by the testing reset, does replace the executable's
        // version and build.
        QTest::newRow("reset below the executable") << "1.0.0"
                                                    << "100"
                                                    << "1.1.0" << 110 << "v1.0.0 (Build 100)";
        // When the record has no build, this row expects build 100 rather than the executable's
        // 120.
        QTest::newRow("recorded without build") << "1.2.0" << QString() << "1.2.0" << 120 << "v1.2.0 (Build 100)";
        QTest::newRow("recorded build 0") << "1.2.0"
                                          << "0"
                                          << "1.2.0" << 120 << "v1.2.0 (Build 100)";
        // An empty recorded version is ignored together with its build, and the executable's own
        // version is shown.
        QTest::newRow("empty record") << ""
                                      << "7"
                                      << "1.0.3" << 103 << "v1.0.3 (Build 103)";
    }

    void installedVersion()
    {
        QFETCH(QString, recordedVersion);
        QFETCH(QString, recordedBuild);
        QFETCH(QString, ownVersion);
        QFETCH(int, ownBuild);
        QFETCH(QString, badge);
        QTemporaryDir directory;
        Preferences preferences(directory.filePath(QStringLiteral("preferences.ini")));
        // isNull, not isEmpty, so the "empty record" row still writes an empty version string,
        // while an empty build is never written.
        if (!recordedVersion.isNull())
            preferences.setInstalledVersion(recordedVersion);
        if (!recordedBuild.isEmpty())
            preferences.setInstalledBuild(recordedBuild);
        QCOMPARE(InstalledVersion::read(preferences, InstalledVersion{ownVersion, ownBuild}).badgeText(), badge);
    }

    void bundleVersionKeys_data()
    {
        QTest::addColumn<QByteArray>("plist");
        // Besides the empty badge, the rows cover a non-numeric build and an <integer> element,
        // both of which fall back to build 100, while a leading "+" still parses as 131.
        QTest::addColumn<QString>("badge"); // empty: no version
        QTest::newRow("both texts") << UpdateTest::infoPlist(QStringLiteral("1.3.0"), QStringLiteral("130"))
                                    << "v1.3.0 (Build 130)";
        QTest::newRow("build not a number")
            << UpdateTest::infoPlist(QStringLiteral("1.3.0"), QStringLiteral("abc")) << "v1.3.0 (Build 100)";
        QTest::newRow("signed build") << UpdateTest::infoPlist(QStringLiteral("1.3.0"), QStringLiteral("+131"))
                                      << "v1.3.0 (Build 131)";
        QTest::newRow("build as an integer element")
            << QByteArray("<plist><dict><key>CFBundleShortVersionString</key><string>2.0</string>"
                          "<key>CFBundleVersion</key><integer>7</integer></dict></plist>")
            << "v2.0 (Build 100)";
        // A property list without CFBundleShortVersionString yields no version at all, even when a
        // build is present.
        QTest::newRow("no version") << QByteArray(
                                           "<plist><dict><key>CFBundleVersion</key><string>7</string></dict></plist>")
                                    << QString();
        QTest::newRow("not a dictionary") << QByteArray("<plist><array/></plist>") << QString();
        // Binary property lists are not parsed; only XML is.
        QTest::newRow("not XML") << QByteArray("bplist00\x01\x02") << QString();
    }

    void bundleVersionKeys()
    {
        QFETCH(QByteArray, plist);
        QFETCH(QString, badge);
        QTemporaryDir bundle;
        // The plist goes where UpdateLocations expects it inside the temporary folder, which
        // stands in for a bundle.
        QVERIFY(UpdateTest::write(UpdateLocations::infoPlist(bundle.path()), plist));
        const std::optional<InstalledVersion> version = InstalledVersion::fromBundle(bundle.path());
        QCOMPARE(version ? version->badgeText() : QString(), badge);
    }

    // An executable inside <name>.app/Contents/Linux reports its bundle's version.
    void ownVersionFromTheRunningBundle()
    {
        QTemporaryDir folder;
        const QString bundle = folder.filePath(QStringLiteral("Velm.app"));
        QVERIFY(UpdateTest::makeBundle(bundle, QStringLiteral("1.3.0"), 130));
        // The override makes the service see itself as running from the bundle's executable path.
        UpdateLocations::setRunningExecutableOverride(UpdateLocations::bundleExecutable(bundle));
        QCOMPARE(UpdateLocations::runningBundle(), std::optional<QString>(QDir(bundle).absolutePath()));
        QCOMPARE(InstalledVersion::own(), (InstalledVersion{QStringLiteral("1.3.0"), 130}));
        // An executable outside the bundle layout belongs to no bundle.
        UpdateLocations::setRunningExecutableOverride(folder.filePath(QStringLiteral("bin/velm")));
        QCOMPARE(UpdateLocations::runningBundle(), std::nullopt);
        // The override is process-wide, so it is cleared for the tests that follow.
        UpdateLocations::setRunningExecutableOverride({});
    }

    // Stamping keeps every other member of the property list.
    void plistStampKeepsTheRest()
    {
        QTemporaryDir bundle;
        QVERIFY(UpdateTest::write(UpdateLocations::infoPlist(bundle.path()),
                                  UpdateTest::infoPlist(QStringLiteral("1.0.0"), QStringLiteral("100"))));
        QVERIFY(UpdateService::updatePlistVersion(bundle.path(), QStringLiteral("1.1.0"), 110));
        const std::optional<InfoPlist> plist = InfoPlist::read(UpdateLocations::infoPlist(bundle.path()));
        QVERIFY(plist);
        QCOMPARE(plist->string(QStringLiteral("CFBundleShortVersionString")), QStringLiteral("1.1.0"));
        QCOMPARE(plist->string(QStringLiteral("CFBundleVersion")), QStringLiteral("110"));
        QCOMPARE(plist->string(QStringLiteral("CFBundleName")), QStringLiteral("Velm"));
        // Checks the raw text because InfoPlist::string is only used for string values. The
        // <integer>12</integer> element must survive the rewrite.
        QVERIFY(UpdateTest::read(UpdateLocations::infoPlist(bundle.path())).contains("<integer>12</integer>"));

        QTemporaryDir empty;
        // Stamping fails when the bundle has no Info.plist, and it does not create one.
        QVERIFY(!UpdateService::updatePlistVersion(empty.path(), QStringLiteral("1.1.0"), 110));
        QVERIFY(!QFileInfo::exists(UpdateLocations::infoPlist(empty.path())));
    }

    void stageRawValues()
    {
        TemporaryHome home;
        // Raw values are the exact texts shown for each stage. The mapping is checked both ways.
        QCOMPARE(UpdateInstallStages::fromRawValue(QStringLiteral("Ready to Install")), Stage::Idle);
        QCOMPARE(UpdateInstallStages::fromRawValue(QStringLiteral("Verifying Checksum & Security...")),
                 Stage::Verifying);
        QCOMPARE(UpdateInstallStages::rawValue(Stage::Copying), QStringLiteral("Installing to ~/Applications..."));
        QCOMPARE(UpdateInstallStages::fromRawValue(QStringLiteral("Installing to ~/Applications...")), Stage::Copying);
        QCOMPARE(UpdateInstallStages::fromRawValue(QStringLiteral("Installed Successfully!")), Stage::Completed);
        // The match is case-sensitive, so a different capitalisation maps to no stage.
        QCOMPARE(UpdateInstallStages::fromRawValue(QStringLiteral("installed successfully!")), std::nullopt);
    }

    // Without a release feed (the default): an automatic check makes no check at all, a manual one
    // says so and offers the built-in simulated release, labelled as such; the dialog opens only
    // for a manual check.
    void check_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("simulateNext");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("offered"); // empty: none
        QTest::addColumn<Outcome>("outcome");
        for (const bool manual : {true, false}) {
            const QString kind = manual ? QStringLiteral(" manual") : QStringLiteral(" automatic");
            // Builds one row per case and kind. An automatic check without simulation collapses to
            // NotChecked whatever outcome is passed. For example, "1.0.0 automatic" expects
            // NotChecked with nothing offered, while "1.0.0 manual" expects 1.1.0 to be offered.
            auto row = [&](const char* name, const char* installed, bool simulate, const char* offered,
                           Outcome outcome) {
                QTest::newRow(qPrintable(QLatin1String(name) + kind))
                    << QString::fromLatin1(installed) << simulate << manual << QString::fromLatin1(offered)
                    << (manual || simulate ? outcome : Outcome::NotChecked);
            };
            // A manual check without a feed falls back to the built-in release for 1.0.0, which is
            // 1.1.0; 1.0.5 gets 1.2.0.
            row("1.0.0", "1.0.0", false, manual ? "1.1.0" : "", Outcome::Offered);
            row("1.0.0 simulated", "1.0.0", true, "1.2.0", Outcome::Offered);
            row("1.0.5", "1.0.5", false, manual ? "1.2.0" : "", Outcome::Offered);
            row("1.0.5 simulated", "1.0.5", true, "1.2.0", Outcome::Offered);
            // At 1.1.0 and above there is no fallback release, so a manual check reports only that
            // no feed is configured.
            row("1.1.0", "1.1.0", false, "", Outcome::NoFeed);
            row("1.1.0 simulated", "1.1.0", true, "1.2.0", Outcome::Offered);
            row("1.2.0", "1.2.0", false, "", Outcome::NoFeed);
            // Asking for a simulation at 1.2.0 finds nothing newer, so it reports up to date.
            row("1.2.0 simulated", "1.2.0", true, "", Outcome::UpToDate);
        }
    }

    void check()
    {
        QFETCH(QString, installed);
        QFETCH(bool, simulateNext);
        QFETCH(bool, manual);
        QFETCH(QString, offered);
        QFETCH(Outcome, outcome);
        Fixture f(installed, 100);
        // Fixes the clock so the recorded check date can be compared exactly. It is cleared right
        // after the await so other tests see the real clock.
        Platform::setCurrentDateTimeOverride(QDateTime(QDate(2026, 11, 2), QTime(8, 30), Qt::UTC));
        const auto result = awaitTask(f.service->checkForUpdates(manual, simulateNext));
        Platform::setCurrentDateTimeOverride({});
        QVERIFY(result);
        UpdateService& s = *f.service;
        QVERIFY(!s.isChecking());
        QCOMPARE(result->available, !offered.isEmpty());
        QCOMPARE(s.checkOutcome(), outcome);
        QCOMPARE(s.showUpdateDialog(), manual);
        QCOMPARE(s.isAlreadyUpToDate(), outcome == Outcome::UpToDate);
        QCOMPARE(s.offersSimulatedRelease(), !offered.isEmpty());
        const QString noFeed = QStringLiteral("No update feed is configured, so Velm cannot look for new releases.");
        // The check date is read from the settings file on disk, which proves it was written and
        // not only held in memory.
        const QJsonObject config = QJsonDocument::fromJson(UpdateTest::read(f.settings->configFile())).object();
        if (outcome == Outcome::NotChecked) {
            // Nothing asked, nothing shown, nothing recorded.
            QCOMPARE(result->message, noFeed);
            QCOMPARE(s.lastCheckMessage(), std::nullopt);
            QVERIFY(!s.availableUpdate());
            QVERIFY(!config.contains(QStringLiteral("lastUpdateCheckDate")));
            return;
        }
        // The returned message and the stored last message must agree for every check that ran.
        QCOMPARE(result->message, s.lastCheckMessage().value_or(QString()));
        if (outcome == Outcome::NoFeed) {
            QVERIFY(!s.availableUpdate());
            QVERIFY2(result->message.startsWith(noFeed), qPrintable(result->message));
        } else if (offered.isEmpty()) {
            QVERIFY(!s.availableUpdate());
            QCOMPARE(result->message, QStringLiteral("Velm is up to date (v") + installed +
                                          QStringLiteral(" - Build 100). You're on the latest version."));
        } else {
            QCOMPARE(result->update, s.availableUpdate());
            const AppUpdateInfo update = *s.availableUpdate();
            QCOMPARE(update.version, offered);
            // The built-in release always carries build 110 and no checksum, whatever version it
            // offers.
            QCOMPARE(update.buildNumber, 110);
            QCOMPARE(update.releaseTitle,
                     QStringLiteral("Velm v") + offered + QStringLiteral(": Enterprise Security & DMG Auto-Update"));
            QCOMPARE(update.releaseDate, QStringLiteral("2026-10-29"));
            QVERIFY(update.releaseNotes.startsWith(QStringLiteral("### 🚀 What's New in Velm ") + offered +
                                                   QStringLiteral("\n\n* **🔒 ")));
            QVERIFY(update.releaseNotes.endsWith(QStringLiteral("1-click in-place install & relaunch.")));
            // Six line breaks mean seven lines of notes.
            QCOMPARE(update.releaseNotes.count(QLatin1Char('\n')), 6);
            QVERIFY(update.downloadUrl.endsWith(QStringLiteral("/releases/download/v") + offered +
                                                QStringLiteral("/Velm-v1.0.dmg")));
            QCOMPARE(update.fileSizeString, QStringLiteral("6.9 MB"));
            QVERIFY(!update.isMandatory);
            QVERIFY(update.sha256.isEmpty());
            // Labelled a simulation; a check that asked for no simulation also says why it got one.
            QVERIFY2(result->message.contains(QStringLiteral("Simulated update v") + offered),
                     qPrintable(result->message));
            // Only a check that did not ask for a simulation explains first that there is no feed.
            QCOMPARE(result->message.startsWith(noFeed), !simulateNext);
            // Offering a release resets the installation to Idle at zero progress, with a ready
            // message for that version.
            QCOMPARE(s.installStage(), Stage::Idle);
            QCOMPARE(s.installProgress(), 0.0);
            QCOMPARE(s.stepMessage(), QStringLiteral("Velm v") + offered +
                                          QStringLiteral(" is ready for a simulated installation (development "
                                                         "build: nothing is installed)"));
        }
        // Every check records its date, saved at once.
        QCOMPARE(config.value(QStringLiteral("lastUpdateCheckDate")).toString(),
                 QStringLiteral("2026-11-02T08:30:00Z"));
    }

    // An automatic check leaves the dialog as it was, also when it finds a release; a manual one
    // shows it.
    void dialogRules()
    {
        Fixture f(QStringLiteral("1.1.0"));
        UpdateService& s = *f.service;
        // The sequence checks that an automatic check leaves a dialog that is already open as it
        // is, and leaves a closed one closed.
        s.setShowUpdateDialog(true);
        awaitTask(s.checkForUpdates(false));
        QVERIFY(s.showUpdateDialog());
        s.setShowUpdateDialog(false);
        awaitTask(s.checkForUpdates(false));
        QVERIFY(!s.showUpdateDialog());
        // An automatic simulated check finds 1.2.0 but still leaves the dialog closed.
        awaitTask(s.checkForUpdates(false, true));
        QCOMPARE(s.availableUpdate()->version, QStringLiteral("1.2.0"));
        QVERIFY(!s.showUpdateDialog());
        // A manual check opens the dialog even though it finds nothing.
        awaitTask(s.checkForUpdates(true));
        QVERIFY(s.showUpdateDialog());
        QCOMPARE(s.checkOutcome(), Outcome::NoFeed);
    }

    // The header's button and the "Check for Updates..." entries: a release already found is shown
    // as it is, without a second check; with none, they check.
    void presentUpdatesShowsTheReleaseAlreadyFound()
    {
        const QDateTime first(QDate(2026, 11, 2), QTime(8, 30), Qt::UTC);
        const QDateTime later = first.addSecs(3600);
        // The guard also clears the clock when a QVERIFY returns early, so a failure here cannot
        // leave other tests on a fixed time.
        const auto restore = qScopeGuard([] { Platform::setCurrentDateTimeOverride({}); });
        {
            Fixture f(QStringLiteral("1.1.0"));
            UpdateService& s = *f.service;
            Platform::setCurrentDateTimeOverride(first);
            awaitTask(s.checkForUpdates(false, true));
            // Moves the clock an hour ahead, so any second check would record a later date than
            // first.
            Platform::setCurrentDateTimeOverride(later);
            const std::optional<AppUpdateInfo> found = s.availableUpdate();
            QVERIFY(found && !s.showUpdateDialog());

            QSignalSpy changes(&s, &UpdateService::changed);
            s.presentUpdates();
            QVERIFY(s.showUpdateDialog());
            QVERIFY(!s.isChecking());
            QCOMPARE(s.availableUpdate(), found);
            // The recorded date is still first, which proves presentUpdates ran no check.
            QCOMPARE(f.settings->lastUpdateCheckDate(), std::optional<QDateTime>(first));
            // Showing the dialog emits changed exactly once.
            QCOMPARE(changes.size(), 1);
        }
        // Nothing on offer: a manual check, whose dialog shows what it found.
        Fixture f(QStringLiteral("1.1.0"));
        f.service->presentUpdates();
        // QTRY because the check that presentUpdates starts here runs asynchronously.
        QTRY_VERIFY(f.service->showUpdateDialog());
        QCOMPARE(f.service->checkOutcome(), Outcome::NoFeed);
        // The clock is still at later, so the new check records that time.
        QCOMPARE(f.settings->lastUpdateCheckDate(), std::optional<QDateTime>(later));
    }

    // The built-in notes describe the vault this platform really has, as the settings' vault card
    // does.
    void releaseNotesDescribeThisPlatformsVault()
    {
        const QString notes = BuiltInReleaseChannel::releaseNotes(QStringLiteral("1.1.0"));
        const QString vaultLine = notes.split(QLatin1Char('\n')).value(2);
#ifdef Q_OS_MACOS
        QCOMPARE(vaultLine, QStringLiteral("* **🔒 Hardware-Bound AES-256 Vault:** Bitbucket, Jira, and Jenkins API "
                                           "tokens encrypted with CryptoKit tied to machine hardware."));
#else
        QCOMPARE(vaultLine, QStringLiteral("* **🔒 Machine-Bound AES-256 Vault:** Bitbucket, Jira, and Jenkins API "
                                           "tokens encrypted with AES-256-GCM in ~/.korvane/vault.enc, under a key "
                                           "derived from this machine's identifier (/etc/machine-id) and your login "
                                           "name."));
        // On Linux the notes must not promise the macOS hardware-bound wording anywhere.
        QVERIFY(!notes.contains(QStringLiteral("CryptoKit")));
        QVERIFY(!notes.contains(QStringLiteral("hardware")));
#endif
        QCOMPARE(notes.count(QLatin1Char('\n')), 6);
        QVERIFY(notes.endsWith(QStringLiteral("1-click in-place install & relaunch.")));
    }

    // The Part's steps and texts, one published state after another, through the wait hook.
    void installationSequence()
    {
        Fixture f;
        QVERIFY(UpdateTest::makeBundle(f.built(), QStringLiteral("1.0.0"), 100));
        const std::optional<AppUpdateInfo> update = f.offer();
        QVERIFY(update);
        // Captured before recording starts, because the first recorded state keeps this ready text
        // while the stage already shows Downloading.
        const QString ready = f.service->stepMessage();
        const auto steps = f.record();
        QVERIFY(f.install(*update));

        // Downloading covers fortieths 0 to 20, verifying 20 to 28 and copying 28 to 40. Each
        // boundary fortieth appears twice, because the stage change alone makes the Step differ.
        // That gives 1 + 20 + 9 + 13 + 1 = 44 states.
        QList<Step> expected{{Stage::Downloading, 0, ready}};
        for (int i = 1; i <= 20; ++i)
            expected.append({Stage::Downloading, i, simulatedDownload(i)});
        const QString verifying = QStringLiteral("Verifying Package Signature & Checksum SHA256... (simulated)");
        for (int j = 20; j <= 28; ++j)
            expected.append({Stage::Verifying, j, verifying});
        const QString copying =
            QStringLiteral("Installing Velm v1.1.0: a development build installs nothing... (simulated)");
        for (int k = 28; k <= 40; ++k)
            expected.append({Stage::Copying, k, copying});
        expected.append({Stage::Completed, 40,
                         QStringLiteral("✓ Simulated installation of v1.1.0 finished: this is a development build, so "
                                        "nothing was installed.")});
        QVERIFY2(*steps == expected, qPrintable(describe(*steps)));
        // A simulated run records no just-updated version, so no "updated" notice follows.
        QCOMPARE(f.service->justUpdatedVersion(), std::nullopt);
        QVERIFY(f.service->lastRunSimulated());
        QCOMPARE(f.service->installProgress(), 1.0);
    }

    // A development build installs nothing, whatever is staged or installed: the bundles, the
    // recorded version, the launcher and the audit trail stay as they were.
    void developmentBuildInstallsNothing()
    {
        Fixture f;
        QCOMPARE(f.service->installation().kind, Installation::Kind::Development);
        QVERIFY(f.service->offersTestingOptions());
        QVERIFY(UpdateTest::makeBundle(f.built(), QStringLiteral("1.0.0"), 100, "fresh build"));
        QVERIFY(UpdateTest::makeBundle(f.installed(), QStringLiteral("0.9.0"), 90, "old install"));
        const QByteArray builtPlist = UpdateTest::read(UpdateLocations::infoPlist(f.built()));
        const QByteArray installedPlist = UpdateTest::read(UpdateLocations::infoPlist(f.installed()));
        // The count is taken before the install so the test can show that the run added no audit
        // entry.
        const qsizetype auditBefore = NativeStorageService::shared().getAuditLogs().size();

        QVERIFY(f.install(*f.offer()));
        QCOMPARE(f.service->installStage(), Stage::Completed);
        QVERIFY(f.service->lastRunSimulated());
        QVERIFY(f.service->stepMessage().contains(QStringLiteral("nothing was installed")));
        // The previously installed bundle, its plist, the freshly built bundle and the version
        // record must all be byte-for-byte unchanged.
        QCOMPARE(UpdateTest::read(f.installed() + QStringLiteral("/Contents/Resources/marker")), "old install");
        QCOMPARE(UpdateTest::read(UpdateLocations::infoPlist(f.installed())), installedPlist);
        QCOMPARE(UpdateTest::read(UpdateLocations::infoPlist(f.built())), builtPlist);
        QCOMPARE(f.preferences().installedVersion(), std::nullopt);
        QVERIFY(!QFileInfo::exists(UserLauncher::launcherPath(f.home.path())));
        QVERIFY(!QFileInfo::exists(UserLauncher::desktopEntryPath(f.home.path())));
        QCOMPARE(leftovers(f.applications()), QStringList());
        QCOMPARE(NativeStorageService::shared().getAuditLogs().size(), auditBefore);
        // Still the same version: the next check offers the release again, from the start.
        QVERIFY(f.offer());
        QCOMPARE(f.service->installStage(), Stage::Idle);
        QCOMPARE(f.service->currentVersion(), QStringLiteral("1.0.0"));
    }

    // Outside development builds there are no simulations: no feed means nothing offered.
    void installedCopiesAreNeverSimulated_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("package") << int(Installation::Kind::DebianPackage);
        QTest::newRow("bundle") << int(Installation::Kind::UserBundle);
    }

    void installedCopiesAreNeverSimulated()
    {
        QFETCH(int, kind);
        Fixture f;
        Installation installation;
        installation.kind = Installation::Kind(kind);
        installation.packageVersion = QStringLiteral("1.0.0-1");
        installation.bundle = f.installed();
        // Replaces the detected installation, so the service behaves as an installed package or
        // user bundle.
        f.service->setInstallationForTests(installation);
        QVERIFY(!f.service->offersTestingOptions());

        // A simulation requested outside development builds is refused with its reason, and
        // nothing is offered.
        const auto simulated = awaitTask(f.service->checkForUpdates(true, true));
        QVERIFY(simulated && !simulated->available);
        QCOMPARE(simulated->message, QStringLiteral("Simulated updates are offered in development builds only."));
        const auto manual = awaitTask(f.service->checkForUpdates(true, false));
        QVERIFY(manual && !manual->available);
        QCOMPARE(f.service->checkOutcome(), Outcome::NoFeed);
        QVERIFY(!f.service->availableUpdate());
        QVERIFY2(!manual->message.contains(QStringLiteral("simulated")), qPrintable(manual->message));
        // A simulated release handed in anyway installs nothing.
        AppUpdateInfo release = *BuiltInReleaseChannel::releaseFor(QStringLiteral("1.0.0"), 100, true);
        QVERIFY(f.install(release));
        QVERIFY(f.service->lastRunSimulated());
        // The simulated run must not create the bundle at the destination.
        QVERIFY(!QFileInfo::exists(f.installed()));
        // The package's version is the package database's.
        if (installation.kind == Installation::Kind::DebianPackage)
            QCOMPARE(f.service->currentVersion(), QStringLiteral("1.0.0-1"));
    }

    // A copy that cannot be used: refused with its reason, nothing replaced or left behind.
    void installsNothingWithoutAUsableBundle_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no executable") << "executable"
                                       << "the bundle has no executable";
        QTest::newRow("no property list") << "plist"
                                          << "no readable Contents/Info.plist";
        QTest::newRow("link out of the bundle") << "link"
                                                << "a link out of itself";
    }

    void installsNothingWithoutAUsableBundle()
    {
        QFETCH(QString, problem);
        QFETCH(QString, reason);
        Fixture f;
        QVERIFY(UpdateTest::makeBundle(f.built(), QStringLiteral("1.0.0"), 100));
        if (problem == QLatin1String("executable"))
            QVERIFY(QFile::remove(UpdateLocations::bundleExecutable(f.built())));
        if (problem == QLatin1String("plist"))
            QVERIFY(QFile::remove(UpdateLocations::infoPlist(f.built())));
        if (problem == QLatin1String("link"))
            QVERIFY(QFile::link(QStringLiteral("../../../../etc"), f.built() + QStringLiteral("/Contents/etc")));
        QVERIFY(UpdateTest::makeBundle(f.installed(), QStringLiteral("0.9.0"), 90, "old install"));
        const QByteArray installedPlist = UpdateTest::read(UpdateLocations::infoPlist(f.installed()));

        // Calls the installer directly, because through the service a development build would only
        // simulate.
        const BundleInstaller::Outcome outcome =
            BundleInstaller::installCopy(f.built(), f.installed(), QStringLiteral("1.1.0"), 110);
        QVERIFY(!outcome.ok());
        QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
        QCOMPARE(UpdateTest::read(UpdateLocations::infoPlist(f.installed())), installedPlist);
        QCOMPARE(UpdateTest::read(f.installed() + QStringLiteral("/Contents/Resources/marker")), "old install");
        // A refused copy leaves no hidden staging folder in Applications.
        QCOMPARE(leftovers(f.applications()), QStringList());
    }

    // The swap is one rename: the destination holds the old bundle or the new one, never a mix.
    void swapReplacesInOneStep()
    {
        QTemporaryDir folder;
        const QString staged = folder.filePath(QStringLiteral("stage/Velm.app"));
        const QString destination = folder.filePath(QStringLiteral("Velm.app"));
        QVERIFY(UpdateTest::makeBundle(staged, QStringLiteral("2.0"), 200, "new"));
        QVERIFY(UpdateTest::makeBundle(destination, QStringLiteral("1.0"), 100, "old"));
        // The swap exchanges the two names: afterwards the staged path holds the old bundle.
        QVERIFY(BundleInstaller::swapIn(staged, destination).ok());
        QCOMPARE(UpdateTest::read(destination + QStringLiteral("/Contents/Resources/marker")), "new");
        QCOMPARE(UpdateTest::read(staged + QStringLiteral("/Contents/Resources/marker")), "old");

        // Into an empty place: a plain rename; the staged name is gone.
        const QString fresh = folder.filePath(QStringLiteral("other/Velm.app"));
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("other"))));
        // Into a missing destination the staged bundle simply moves, and the staged path no longer
        // exists.
        QVERIFY(BundleInstaller::swapIn(staged, fresh).ok());
        QCOMPARE(UpdateTest::read(fresh + QStringLiteral("/Contents/Resources/marker")), "old");
        QVERIFY(!QFileInfo::exists(staged));

        // A destination that is a link: the link is replaced, what it pointed at stays.
        const QString target = folder.filePath(QStringLiteral("elsewhere/Velm.app"));
        QVERIFY(UpdateTest::makeBundle(target, QStringLiteral("0.5"), 50, "elsewhere"));
        const QString linked = folder.filePath(QStringLiteral("linked/Velm.app"));
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("linked"))));
        QVERIFY(QFile::link(target, linked));
        QVERIFY(UpdateTest::makeBundle(staged, QStringLiteral("2.0"), 200, "new"));
        // Swapping onto a symbolic link replaces the link itself with a real folder.
        QVERIFY(BundleInstaller::swapIn(staged, linked).ok());
        QVERIFY(!QFileInfo(linked).isSymLink());
        QCOMPARE(UpdateTest::read(linked + QStringLiteral("/Contents/Resources/marker")), "new");
        // The staged path now holds the former link. Removing it must not follow the link, because
        // the bundle it pointed at keeps its marker.
        QVERIFY(BundleInstaller::removeTree(staged));
        QCOMPARE(UpdateTest::read(target + QStringLiteral("/Contents/Resources/marker")), "elsewhere");
    }

    // While an installation runs, no check resets it and no second one starts.
    void noOverlappingInstallations()
    {
        Fixture f;
        QVERIFY(UpdateTest::makeBundle(f.built(), QStringLiteral("1.0.0"), 100));
        const AppUpdateInfo update = *f.offer();
        UpdateService& s = *f.service;
        // Installs the release found by the offer above.
        s.startInstallation();
        QVERIFY(s.isInstalling());
        // Waits until the run is past 0.1, that is past fortieth 4, so the checks below happen
        // mid-installation.
        QTRY_VERIFY(s.installProgress() > 0.1);
        // A check during installation returns nothing, keeps the found release and does not reset
        // the run.
        const auto refused = awaitTask(s.checkForUpdates(true, true));
        QVERIFY(refused);
        QVERIFY(!refused->available);
        QVERIFY(s.isInstalling());
        QCOMPARE(s.availableUpdate(), update);
        // A second installation is refused at once with false, while the first still reaches
        // Completed.
        QCOMPARE(awaitTask(s.performDmgStyleInstallation(update)), std::optional<bool>(false));
        QTRY_COMPARE(s.installStage(), Stage::Completed);
    }

    void resetVersionChecksAgain()
    {
        Fixture f(QStringLiteral("1.1.0"), 110);
        QCOMPARE(f.service->currentVersion(), QStringLiteral("1.1.0"));
        // Writes a 1.0.0 / 100 record, which lowers the current version below the executable's
        // 1.1.0 and starts a check.
        f.service->resetVersionForTesting();
        QCOMPARE(f.preferences().installedVersion(), QStringLiteral("1.0.0"));
        QCOMPARE(f.preferences().installedBuild(), QStringLiteral("100"));
        QCOMPARE(f.service->currentVersion(), QStringLiteral("1.0.0"));
        // QTRY because the check started by the reset completes asynchronously. It offers 1.1.0,
        // the built-in release for 1.0.0, and opens the dialog.
        QTRY_VERIFY(f.service->availableUpdate());
        QCOMPARE(f.service->availableUpdate()->version, QStringLiteral("1.1.0"));
        QVERIFY(f.service->showUpdateDialog());
    }

    // Without a release feed there is nothing to check at start, automatic checks on or off:
    // the built-in release is a simulation and is never offered on its own. (With a feed, see
    // tst_updatefeed.)
    void automaticCheck_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void automaticCheck()
    {
        QFETCH(bool, enabled);
        Fixture f;
        f.settings->setAutoCheckUpdates(enabled);
        // Without a feed, the automatic check returns false whether automatic checks are on or
        // off.
        QCOMPARE(awaitTask(f.service->runAutomaticCheck()), std::optional<bool>(false));
        // No check ran, so no check date is recorded.
        QVERIFY(!f.settings->lastUpdateCheckDate());
        QVERIFY(!f.service->availableUpdate());
        QVERIFY(!f.service->showUpdateDialog());
        QCOMPARE(f.service->checkOutcome(), Outcome::NotChecked);
    }

    void relaunchCommandHasNoShell()
    {
        // The apostrophe in the path would matter to a shell; here it must reach the program path
        // unchanged.
        const QString bundle = QStringLiteral("/home/o'neil/Applications/Velm.app");
        const RelaunchCommand command = RelaunchCommand::forBundle(bundle, 4242, {QStringLiteral("--demo")});
        QCOMPARE(command.program, QStringLiteral("/home/o'neil/Applications/Velm.app/Contents/Linux/velm"));
        QCOMPARE(command.arguments,
                 (QStringList{QStringLiteral("--after-pid"), QStringLiteral("4242"), QStringLiteral("--demo")}));
        // The first argument, the program name, is dropped and the remaining ones are carried to
        // the new instance.
        QCOMPARE(RelaunchCommand::carriedArguments({QStringLiteral("velm"), QStringLiteral("--demo")}),
                 QStringList{QStringLiteral("--demo")});
        // An old --after-pid and its value are not carried over, so a relaunch does not add a
        // second pair.
        QCOMPARE(RelaunchCommand::carriedArguments(
                     {QStringLiteral("velm"), QStringLiteral("--after-pid"), QStringLiteral("7")}),
                 QStringList());
    }

    // What a relaunch starts follows the installation: the bundle's executable, the package's
    // /usr/bin/velm, or the development build itself; always with --after-pid and no shell.
    void relaunch_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("bundlePresent");
        QTest::addColumn<bool>("launcherWorks");
        // An empty program means nothing may be launched at all.
        QTest::addColumn<QString>("program"); // "bundle": the bundle's executable; "self": this test
        const int bundle = int(Installation::Kind::UserBundle);
        QTest::newRow("bundle") << bundle << true << true << "bundle";
        // When the bundle is gone, nothing is launched and the relaunch fails.
        QTest::newRow("bundle gone") << bundle << false << true << "";
        QTest::newRow("bundle does not start") << bundle << true << false << "bundle";
        QTest::newRow("package") << int(Installation::Kind::DebianPackage) << false << true << "/usr/bin/velm";
        QTest::newRow("package does not start")
            << int(Installation::Kind::DebianPackage) << false << false << "/usr/bin/velm";
        QTest::newRow("development build") << int(Installation::Kind::Development) << false << true << "self";
    }

    void relaunch()
    {
        QFETCH(int, kind);
        QFETCH(bool, bundlePresent);
        QFETCH(bool, launcherWorks);
        QFETCH(QString, program);
        Fixture f;
        Installation installation;
        installation.kind = Installation::Kind(kind);
        // The test binary stands in as the development build's own executable, which the "self"
        // row expects to be started.
        installation.executable = QCoreApplication::applicationFilePath();
        if (installation.kind == Installation::Kind::UserBundle)
            installation.bundle = f.installed();
        f.service->setInstallationForTests(installation);
        if (bundlePresent)
            QVERIFY(UpdateTest::makeBundle(f.installed(), QStringLiteral("1.1.0"), 110));
        if (program == QLatin1String("bundle"))
            program = UpdateLocations::bundleExecutable(f.installed());
        else if (program == QLatin1String("self"))
            program = QCoreApplication::applicationFilePath();
        QList<std::pair<QString, QStringList>> started;
        // The fake launcher records each call instead of starting a process. It returns a process
        // id on success and nullopt to simulate a start that failed.
        f.service->setLauncherForTests([&started, launcherWorks](const QString& command, const QStringList& arguments) {
            started.append({command, arguments});
            return launcherWorks ? std::optional<qint64>(99999) : std::nullopt;
        });
        f.service->setShowUpdateDialog(true);
        QSignalSpy terminate(f.service.get(), &UpdateService::terminationRequested);
        // A relaunch succeeds only when something is launched and the launcher reports a start.
        const bool starts = !program.isEmpty() && launcherWorks;

        QCOMPARE(f.service->relaunchApp(), starts);
        QCOMPARE(started.size(), program.isEmpty() ? 0 : 1);
        if (!program.isEmpty()) {
            QCOMPARE(started.first().first, program);
            QCOMPARE(started.first().second,
                     (QStringList{QStringLiteral("--after-pid"), QString::number(QCoreApplication::applicationPid())}));
        }
        if (starts) {
            QVERIFY(!f.service->showUpdateDialog());
            // On success the dialog closes and termination is requested. wait() allows the signal
            // to arrive through the event loop.
            QVERIFY(terminate.wait());
        } else {
            QVERIFY(f.service->showUpdateDialog());
            QVERIFY(f.service->stepMessage().startsWith(QStringLiteral("✗ ")));
            // Runs pending events so a queued termination request would be counted before the
            // assertion.
            QCoreApplication::processEvents();
            QCOMPARE(terminate.size(), 0);
        }
    }

    void afterPidArgument_data()
    {
        QTest::addColumn<QString>("arguments");
        // value_or(0) turns "no pid" into 0, so that rows expecting none can compare against 0.
        QTest::addColumn<qint64>("pid"); // 0: none
        QTest::newRow("named") << "velm --after-pid 321" << qint64(321);
        QTest::newRow("with more") << "velm --demo --after-pid 321" << qint64(321);
        QTest::newRow("missing value") << "velm --after-pid" << qint64(0);
        QTest::newRow("not a number") << "velm --after-pid x" << qint64(0);
        // "-4" is rejected as a process id, just like text or a missing value.
        QTest::newRow("negative") << "velm --after-pid -4" << qint64(0);
        QTest::newRow("absent") << "velm" << qint64(0);
    }

    void afterPidArgument()
    {
        QFETCH(QString, arguments);
        QFETCH(qint64, pid);
        // Splitting on single spaces turns each row into an argument list, with the program name
        // first.
        QCOMPARE(PreviousInstanceWait::pidFromArguments(arguments.split(QLatin1Char(' '))).value_or(0), pid);
    }

    // The relaunched instance waits for the one it replaces, and gives up if it stays.
    void waitsForThePreviousInstance()
    {
        QProcess previous;
        // A sleeping child stands in for the previous instance; thirty seconds is far longer than
        // the test needs.
        previous.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(previous.waitForStarted());
        QVERIFY(PreviousInstanceWait::isRunning(previous.processId()));

        PreviousInstanceWait wait;
        QSignalSpy finished(&wait, &PreviousInstanceWait::finished);
        wait.start(previous.processId());
        // Runs pending events once to show that the wait does not report while the process is
        // alive.
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 0);
        previous.terminate();
        QVERIFY(finished.wait());
        // true means the previous instance ended.
        QCOMPARE(finished.first().first().toBool(), true);
        previous.waitForFinished();

        // Still running when the bound (scaled down here) has passed.
        QProcess stays;
        stays.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(stays.waitForStarted());
        PreviousInstanceWait bounded;
        QSignalSpy gaveUp(&bounded, &PreviousInstanceWait::finished);
        bounded.start(stays.processId());
        QVERIFY(gaveUp.wait());
        // false means the wait gave up while the process was still running.
        QCOMPARE(gaveUp.first().first().toBool(), false);
        stays.kill();
        stays.waitForFinished();

        // Gone already.
        PreviousInstanceWait gone;
        QSignalSpy done(&gone, &PreviousInstanceWait::finished);
        // Reuses the pid of the process that was killed and reaped above, so the wait reports true
        // with nothing to wait for.
        gone.start(stays.processId());
        QVERIFY(done.wait());
        QCOMPARE(done.first().first().toBool(), true);
    }
};

// Creates the application object that the service, the signal spies and QProcess rely on, then
// runs every private slot.
QTEST_MAIN(UpdateServiceTest)
#include "tst_updateservice.moc"
