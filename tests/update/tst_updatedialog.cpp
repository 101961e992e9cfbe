/*
 * Drives the update dialog, the main window's header update button and the settings screen's
 * software-update section through Qt Test, and checks what each shows against the update service's
 * state. Most tests build a service, sometimes pointed at a local sandbox release feed and its
 * public key. They run a check, then read widgets by object name through the child, text and shown
 * helpers. ShownDialog owns a private service with its own settings store and temporary
 * preferences file, while tests that need the main window use the process-wide shared service,
 * reset by shared(). Tests that write a feed address or key into a store clear and save it again
 * before they end, because checks persist the configuration that later tests read.
 */
#include "TestSupport.h"
#include "UpdateTestSupport.h"
#include "WarningGuard.h"

#include "SandboxUpdateFeed.h"
#include "ServiceSandbox.h"
#include "app/ContentState.h"
#include "app/ContentView.h"
#include "app/settings/SoftwareUpdateSection.h"
#include "platform/Platform.h"
#include "store/Preferences.h"
#include "store/SettingsStore.h"
#include "ui/BusyIndicator.h"
#include "ui/NoticeBanner.h"
#include "update/Installation.h"
#include "update/UpdateDialogState.h"
#include "update/UpdateDialogView.h"
#include "update/UpdateLocations.h"
#include "update/UpdateService.h"
#include "update/UpdateStepBadge.h"
#include "update/UpdateTransfer.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <memory>

using Badge = UpdateDialogState::BadgeState;
using Stage = UpdateInstallStage;
// Registers the badge enum with Qt's meta-type system, so that badgeStates_data can declare a
// QList<Badge> column and badgeStates can fetch it.
Q_DECLARE_METATYPE(UpdateDialogState::BadgeState)

namespace {

// findChild searches every descendant, not only direct children, so a widget nested in pages or
// layouts is still found by its object name. On a miss it logs a warning naming the widget and
// returns null, which lets the log show which name was not found.
template <typename T> T* child(const QWidget* parent, const char* name)
{
    // QString::fromLatin1 turns the plain C string into the QString that findChild's name argument
    // takes.
    T* widget = parent->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qWarning("missing widget %s", name);
    return widget;
}

// Returns an empty string when no label of that name exists, so a comparison against the expected
// text fails with a readable diff instead of dereferencing null.
QString text(const QWidget* parent, const char* name)
{
    if (auto* label = child<QLabel>(parent, name))
        return label->text();
    return {};
}

// Whether a widget is shown on its dialog's visible face.
bool shown(const QWidget* widget)
{
    // isVisibleTo(window()) asks whether the widget and every ancestor up to its top-level window
    // are not hidden, ignoring whether that window is itself on screen. A null pointer counts as
    // not shown, so a child<> result can be passed in directly.
    return widget && widget->isVisibleTo(widget->window());
}

// A service of its own that reports `version` and has been checked by hand once (against the
// sandbox's release feed when one is given, else with no feed configured), and its dialog, shown.
struct ShownDialog
{
    // The members are declared as preferences, settings, service, and C++ initialises them in that
    // order, so the temporary directory and the settings store already exist when the service's
    // initialiser uses them. Each override and setting is applied before the awaited check, and
    // the view is built only afterwards, so the dialog opens on the check's outcome.
    explicit ShownDialog(const QString& version, ServiceSandbox* feed = nullptr,
                         const std::optional<Installation>& installation = std::nullopt)
        : service(settings, preferences.filePath(QStringLiteral("p.ini")))
    {
        // An installation override replaces whatever the service would detect, letting a test pose
        // as a package, a per-user bundle or a development build.
        if (installation)
            service.setInstallationForTests(installation);
        if (feed) {
            // Key and address go into this object's own store, the one the service was constructed
            // on, so the shared store is left untouched.
            settings.setUpdatePublicKey(feed->updateFeed().publicKeyText());
            settings.setAppcastFeedUrl(feed->updateFeedUrl());
            usesFeed = true;
        }
        // Build 100 is what the dialog later prints as "(Build 100)" next to the version.
        service.setOwnVersionForTests(InstalledVersion{version, 100});
        // awaitTask blocks until the check's task finishes, so every assertion after construction
        // sees a completed check.
        awaitTask(service.checkForUpdates(true));
        view = std::make_unique<UpdateDialogView>(service);
        view->show();
    }

    ~ShownDialog()
    {
        // A check saves the configuration: a feed left in it would reach the next test's stores.
        if (usesFeed) {
            settings.setAppcastFeedUrl(QString());
            settings.setUpdatePublicKey(QString());
            settings.saveConfig();
        }
    }

    // Holds the private p.ini preferences file; the directory and its contents go away with the
    // struct.
    QTemporaryDir preferences;
    SettingsStore settings;
    UpdateService service;
    // Declared after the service, so it is destroyed first, and the view never outlives the
    // service it shows.
    std::unique_ptr<UpdateDialogView> view;
    // Set only when a feed was configured, so the destructor touches the settings only in that
    // case.
    bool usesFeed = false;
};

} // namespace

// The update dialog, the header's update button and the settings screen's update section, as
// the user sees and drives them.
class UpdateDialogTest : public QObject
{
    Q_OBJECT

    TemporaryHome m_home;
    // Stands in as the build-output folder: initTestCase points UpdateLocations at it and builds a
    // 1.0.0, build 100 bundle inside.
    QTemporaryDir m_buildOutput;

    // Path of the bundle that initTestCase creates in the build-output folder.
    QString built() const { return m_buildOutput.filePath(QStringLiteral("Velm.app")); }

    // The shared service, as the window uses it, fresh and reporting `version` with nothing recorded.
    static UpdateService& shared(const QString& version)
    {
        // Removing the recorded installed version and build keys means the service starts with
        // nothing remembered from an earlier test.
        Preferences preferences;
        preferences.remove(Preferences::installedVersionKey());
        preferences.remove(Preferences::installedBuildKey());
        UpdateService& updates = UpdateService::shared();
        // resetStateForTests runs before the version override, so the override is not wiped by the
        // reset.
        updates.resetStateForTests();
        updates.setOwnVersionForTests(InstalledVersion{version, 100});
        return updates;
    }

private slots:
    void initTestCase()
    {
        prepareTestEnvironment(0.01);
        // The override is set before the bundle is made, so built() lands in the folder the update
        // code treats as the build output.
        UpdateLocations::setBuildOutputFolderOverride(m_buildOutput.path());
        // QVERIFY aborts the whole run if the bundle cannot be made, since later tests rely on it.
        QVERIFY(UpdateTest::makeBundle(built(), QStringLiteral("1.0.0"), 100));
        // Starts every test from a shared store with no feed address; tests that need a feed set
        // one and clear it themselves.
        SettingsStore::shared().setAppcastFeedUrl(QString());
    }
    // init runs before each test function, so the warning policy applies to each test separately.
    void init() { failOnUnexpectedWarnings(); }

    void upToDateFace()
    {
        // The feed publishes 1.1.0 and the service reports 1.1.0, so the check finds nothing newer
        // and the dialog opens on the up-to-date face.
        ServiceSandbox sandbox;
        QVERIFY(sandbox.start());
        sandbox.updateFeed().publish(QStringLiteral("1.1.0"), 110,
                                     SandboxUpdateFeed::bundleEntries(QStringLiteral("1.1.0"), 110));
        ShownDialog shownDialog(QStringLiteral("1.1.0"), &sandbox);
        UpdateService& service = shownDialog.service;
        UpdateDialogView& dialog = *shownDialog.view;

        // The dialog keeps the fixed size its class declares.
        QCOMPARE(dialog.size(), QSize(UpdateDialogView::fixedWidth, UpdateDialogView::fixedHeight));
        QCOMPARE(text(&dialog, "updateTitleLabel"), QStringLiteral("KORVANE SOFTWARE UPDATE"));
        QVERIFY(shown(child<QWidget>(&dialog, "upToDateFace")));
        QVERIFY(!shown(child<QWidget>(&dialog, "updateOfferFace")));
        QVERIFY(!shown(child<QPushButton>(&dialog, "installButton")));
        QVERIFY(!shown(child<QPushButton>(&dialog, "installerTabButton")));
        auto* badge = child<QLabel>(&dialog, "updateVersionBadge");
        QCOMPARE(badge->text(), QStringLiteral("v1.1.0"));
        QCOMPARE(badge->property("badge").toString(), QStringLiteral("success"));
        QCOMPARE(text(&dialog, "upToDateVersionLabel"),
                 QStringLiteral("Velm v1.1.0 (Build 100) is currently the newest version available."));
        // findChildren returns every label sharing that object name; only the first and last rows
        // are compared.
        QStringList rows;
        for (const QLabel* row : dialog.findChildren<QLabel*>(QStringLiteral("upToDateInfoLabel")))
            rows << row->text();
        QCOMPARE(rows.first(), QStringLiteral("Encrypted Vault Active"));
        // The test runs from the build tree: the row says how this copy was installed.
        QCOMPARE(rows.last(), QStringLiteral("Development build: updates are simulated and install nothing."));
        QCOMPARE(text(&dialog, "updateSubtitleLabel"),
                 QStringLiteral("Native Linux Standalone Orchestration • Auto-Update of Development build"));

        // "Check Again" finds nothing and keeps the face; "Test Update Flow" turns it into the offer.
        child<QPushButton>(&dialog, "checkAgainButton")->click();
        // QTRY_VERIFY polls until the re-check has ended and left a message, which proves the
        // click really ran a check.
        QTRY_VERIFY(!service.isChecking() && service.lastCheckMessage());
        QVERIFY(shown(child<QWidget>(&dialog, "upToDateFace")));
        // The test-flow button offers a release one minor version up, 1.1.0 to 1.2.0, and the
        // badge turns from success to sky.
        child<QPushButton>(&dialog, "testUpdateFlowButton")->click();
        QTRY_VERIFY(shown(child<QWidget>(&dialog, "updateOfferFace")));
        QCOMPARE(badge->text(), QStringLiteral("v1.2.0"));
        QCOMPARE(badge->property("badge").toString(), QStringLiteral("sky"));
        QCOMPARE(text(&dialog, "updatingLabel"), QStringLiteral("Updating: v1.1.0 ➔ v1.2.0"));
    }

    // The offer: tabs, the notes as written, then an installation followed by the badges, the
    // status line, the spinner and the action bar.
    void installerFace()
    {
        // No feed is passed, and from 1.0.0 the check without a feed offers the simulated 1.1.0,
        // so the dialog opens on the offer.
        ShownDialog shownDialog(QStringLiteral("1.0.0"));
        UpdateService& service = shownDialog.service;
        UpdateDialogView& dialog = *shownDialog.view;

        QVERIFY(shown(child<QWidget>(&dialog, "installerPage")));
        QCOMPARE(text(&dialog, "sourceVersionLabel"), QStringLiteral("v1.1.0"));
        // A development build: the destination card and the notice say it installs nothing.
        QCOMPARE(text(&dialog, "destinationNameLabel"), QStringLiteral("Development build"));
        QCOMPARE(text(&dialog, "destinationPathLabel"), QStringLiteral("simulated, installs nothing"));
        QVERIFY(shown(child<QLabel>(&dialog, "simulationNoticeLabel")));
        QVERIFY(!shown(child<QWidget>(&dialog, "manualCommandRow")));
        QCOMPARE(text(&dialog, "updatingLabel"), QStringLiteral("Updating: v1.0.0 ➔ v1.1.0"));
        child<QPushButton>(&dialog, "notesTabButton")->click();
        // The tab buttons change the selection held by the dialog's state object as well as the
        // visible page.
        QCOMPARE(dialog.state().selectedTab(), QStringLiteral("notes"));
        QVERIFY(shown(child<QWidget>(&dialog, "notesPage")));
        QCOMPARE(text(&dialog, "notesTitleLabel"),
                 QStringLiteral("Velm v1.1.0: Enterprise Security & DMG Auto-Update"));
        const QString notes = child<QPlainTextEdit>(&dialog, "releaseNotesText")->toPlainText();
        // The notes pane shows the release notes exactly as the service holds them, with markdown
        // left as plain text.
        QCOMPARE(notes, service.availableUpdate()->releaseNotes);
        QVERIFY(notes.startsWith(QStringLiteral("### 🚀 What's New in Velm 1.1.0\n\n* **🔒")));
        child<QPushButton>(&dialog, "installerTabButton")->click();
        QCOMPARE(dialog.state().selectedTab(), QStringLiteral("installer"));

        auto* install = child<QPushButton>(&dialog, "installButton");
        // The doubled ampersand is how a QPushButton shows one literal ampersand rather than a
        // mnemonic.
        QCOMPARE(install->text(), QStringLiteral("⚡ Install to Applications && Update ➔"));
        QVERIFY(install->isEnabled());
        QVERIFY(!shown(child<QPushButton>(&dialog, "relaunchButton")));
        QVERIFY(!shown(child<BusyIndicator>(&dialog, "statusSpinner")));

        // At every published state the badges and the spinner show what the service says.
        QList<UpdateStepBadge*> badges;
        // The step badges are named stepBadge1 to stepBadge4; the list index i holds
        // stepBadge(i+1).
        for (int i = 1; i <= 4; ++i)
            badges << child<UpdateStepBadge>(&dialog, qPrintable(QStringLiteral("stepBadge%1").arg(i)));
        // Counters filled by the slot below while the installation runs; they are checked once it
        // completes.
        int mismatches = 0;
        int states = 0;
        // Starts true and can only turn false, so one running state that lacks the disabled
        // button, the "Installing..." text or the spinner fails the test.
        bool installingShown = true;
        // The dialog is the connection's context, so the lambda runs only while the dialog exists.
        // For each change it recomputes the expected state of every badge with the pure
        // UpdateDialogState::badgeState and counts any badge that disagrees.
        connect(&service, &UpdateService::changed, &dialog, [&] {
            ++states;
            for (int i = 0; i < 4; ++i) {
                if (badges.at(i)->state() != UpdateDialogState::badgeState(i, service.installStage(),
                                                                           service.installProgress(),
                                                                           service.failedStage()))
                    ++mismatches;
            }
            const bool running = UpdateInstallStages::isRunning(service.installStage());
            if (running)
                installingShown = installingShown && !install->isEnabled() &&
                                  install->text().contains(QStringLiteral("Installing...")) &&
                                  shown(child<BusyIndicator>(&dialog, "statusSpinner"));
        });
        // The click starts the simulated installation; QTRY_COMPARE then polls until the service
        // reaches Completed.
        install->click();
        QTRY_COMPARE(service.installStage(), Stage::Completed);
        // More than 40 change notifications means the per-state checks ran over many intermediate
        // states, not only the start and the end.
        QVERIFY(states > 40);
        QCOMPARE(mismatches, 0);
        QVERIFY(installingShown);
        // Done labels are bold, whether or not the step was ever shown active.
        for (UpdateStepBadge* badge : badges) {
            QCOMPARE(badge->state(), Badge::Done);
            QVERIFY2(child<QLabel>(badge, "stepBadgeLabel")->font().bold(), qPrintable(badge->text()));
        }
        QCOMPARE(badges.at(0)->text(), QStringLiteral("1. Download"));
        // The bar runs to 1000 at completion; progress 28/40 = 0.7 shows as 700 in
        // failedInstallation.
        QCOMPARE(child<QProgressBar>(&dialog, "installProgressBar")->value(), 1000);
        QCOMPARE(text(&dialog, "stepMessageLabel"),
                 QStringLiteral("✓ Simulated installation of v1.1.0 finished: this is a development build, so nothing "
                                "was installed."));
        QVERIFY(!shown(child<BusyIndicator>(&dialog, "statusSpinner")));
        // Nothing new was installed: nothing to relaunch, and nothing to install again.
        QVERIFY(!shown(child<QPushButton>(&dialog, "relaunchButton")));
        // The install button stays visible but disabled, now reading "Simulation Finished", so the
        // same simulated release cannot be started again.
        QVERIFY(shown(install));
        QVERIFY(!install->isEnabled());
        QCOMPARE(install->text(), QStringLiteral("Simulation Finished"));
    }

    // The destination card and the install button follow how this copy was installed; the
    // testing action exists in development builds only.
    void destinationPerInstallation_data()
    {
        // Kind is stored as an int and cast back to Installation::Kind in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("button");
        // Whether the simulation notice and the testing options should appear; true only for the
        // development build row.
        QTest::addColumn<bool>("testing");
        QTest::newRow("package") << int(Installation::Kind::DebianPackage) << "Debian package velm"
                                 << "through PackageKit"
                                 << "Install Update" << false;
        QTest::newRow("bundle") << int(Installation::Kind::UserBundle) << "~/Applications/Velm.app"
                                << "per-user bundle"
                                << "⚡ Install to Applications && Update ➔" << false;
        QTest::newRow("development build") << int(Installation::Kind::Development) << "Development build"
                                           << "simulated, installs nothing"
                                           << "⚡ Install to Applications && Update ➔" << true;
    }

    void destinationPerInstallation()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, detail);
        QFETCH(QString, button);
        QFETCH(bool, testing);
        ServiceSandbox sandbox;
        QVERIFY(sandbox.start());
        sandbox.updateFeed().publish(QStringLiteral("1.4.0"), 140,
                                     SandboxUpdateFeed::bundleEntries(QStringLiteral("1.4.0"), 140));
        // Both artifacts, so every kind is offered the release.
        QJsonObject document = QJsonDocument::fromJson(sandbox.updateFeed().feedDocument()).object();
        QJsonObject archive;
        for (const char* key : {"url", "sha256", "size"})
            archive.insert(QLatin1String(key), document.take(QLatin1String(key)));
        document.insert(QStringLiteral("artifacts"),
                        QJsonObject{{QStringLiteral("deb"), archive}, {QStringLiteral("bundle"), archive}});
        // The rewritten document replaces what the sandbox serves, before the ShownDialog's check
        // fetches it.
        sandbox.updateFeed().setFeedDocument(QJsonDocument(document).toJson());
        Installation installation;
        installation.kind = Installation::Kind(kind);
        // Every row fills both the package version and the bundle path; each kind reads only the
        // field it uses.
        installation.packageVersion = QStringLiteral("1.0.0-1");
        installation.bundle = Platform::homeDirectory() + QStringLiteral("/Applications/Velm.app");
        ShownDialog shownDialog(QStringLiteral("1.0.0"), &sandbox, installation);
        UpdateDialogView& dialog = *shownDialog.view;
        QVERIFY(shown(child<QWidget>(&dialog, "updateOfferFace")));
        QCOMPARE(text(&dialog, "destinationNameLabel"), name);
        // The source card names the .deb file for a Debian package and the bundle for the other
        // kinds.
        QCOMPARE(text(&dialog, "sourceNameLabel"), kind == int(Installation::Kind::DebianPackage)
                                                       ? QStringLiteral("velm_1.4.0_amd64.deb")
                                                       : QStringLiteral("Velm.app"));
        QCOMPARE(text(&dialog, "destinationPathLabel"), detail);
        QCOMPARE(child<QPushButton>(&dialog, "installButton")->text(), button);
        QCOMPARE(shown(child<QLabel>(&dialog, "simulationNoticeLabel")), testing);
        QCOMPARE(dialog.state().showsTestingOptions(), testing);

        // The up-to-date face offers "Test Update Flow" in development builds only.
        shownDialog.settings.setAppcastFeedUrl(QString());
        awaitTask(shownDialog.service.checkForUpdates(true));
        if (shownDialog.service.availableUpdate())
            return; // the development build was offered its simulated release
        // The other kinds get no release without a feed, so the face turns to up-to-date, where
        // the test-flow button must appear exactly when testing is true.
        QVERIFY(shown(child<QWidget>(&dialog, "upToDateFace")));
        QCOMPARE(shown(child<QPushButton>(&dialog, "testUpdateFlowButton")), testing);
    }

    // An installation that installs nothing says why in red, keeps the progress where it stopped
    // and offers the installation again.
    void failedInstallation()
    {
        ServiceSandbox sandbox;
        QVERIFY(sandbox.start());
        // Removes the bundle entry whose name ends in Contents/Linux/velm before publishing; with
        // that entry gone the test expects the copy step to fail.
        QList<SandboxUpdateFeed::Entry> entries = SandboxUpdateFeed::bundleEntries(QStringLiteral("1.4.0"), 140);
        entries.removeIf([](const SandboxUpdateFeed::Entry& entry) {
            return entry.name.endsWith(QLatin1String("Contents/Linux/velm"));
        });
        sandbox.updateFeed().publish(QStringLiteral("1.4.0"), 140, entries);
        Installation installation;
        installation.kind = Installation::Kind::UserBundle;
        // A per-user bundle is a real install target, so the copy is attempted instead of
        // simulated.
        installation.bundle = Platform::homeDirectory() + QStringLiteral("/Applications/Velm.app");
        ShownDialog shownDialog(QStringLiteral("1.0.0"), &sandbox, installation);
        UpdateService& service = shownDialog.service;
        UpdateDialogView& dialog = *shownDialog.view;
        auto* message = child<QLabel>(&dialog, "stepMessageLabel");
        // Before any installation the message label has no tone at all.
        QCOMPARE(message->property("tone").toString(), QString());

        child<QPushButton>(&dialog, "installButton")->click();
        // QTRY_VERIFY waits for the asynchronous installation to report its failure.
        QTRY_VERIFY(service.stepFailed());
        // A failed run returns the service to Idle; the stage it failed in is kept apart, in
        // failedStage().
        QCOMPARE(service.installStage(), Stage::Idle);
        QVERIFY2(message->text().startsWith(QStringLiteral("✗ Could not install into ~/Applications/Velm.app (")),
                 qPrintable(message->text()));
        QVERIFY2(message->text().endsWith(QStringLiteral("nothing was installed.")), qPrintable(message->text()));
        QCOMPARE(message->property("tone").toString(), QStringLiteral("danger"));
        // The bar stays where the copy began: 28/40 = 0.7, shown as 700 of 1000.
        QCOMPARE(child<QProgressBar>(&dialog, "installProgressBar")->value(), 700);
        QVERIFY(child<QPushButton>(&dialog, "installButton")->isEnabled());
        QVERIFY(!shown(child<QPushButton>(&dialog, "relaunchButton")));
        QVERIFY(!shown(child<BusyIndicator>(&dialog, "statusSpinner")));
        // justUpdatedVersion stays empty because nothing new was installed.
        QCOMPARE(service.justUpdatedVersion(), std::nullopt);
        // The copy is the step that failed, not a step done.
        QCOMPARE(service.failedStage(), std::optional<Stage>(Stage::Copying));
        // Matches the "copy failed" row of badgeStates: badge 3 Failed and badge 4 still Pending.
        QCOMPARE(child<UpdateStepBadge>(&dialog, "stepBadge3")->state(), Badge::Failed);
        QCOMPARE(child<UpdateStepBadge>(&dialog, "stepBadge4")->state(), Badge::Pending);
    }

    // Which badge shows done, active or failed, for every step of an installation. A failed run
    // is back in `Idle`; `failed` says the row's stage is the one it stopped in.
    void badgeStates_data()
    {
        QTest::addColumn<Stage>("stage");
        // Steps are fortieths of the whole run; badgeStates divides by 40.0, so step 10 is 0.25
        // and step 28 is 0.7.
        QTest::addColumn<int>("step"); // progress in fortieths
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QList<Badge>>("badges");
        // One-letter aliases keep each row's list of four expected badges short.
        const Badge P = Badge::Pending, A = Badge::Active, D = Badge::Done, F = Badge::Failed;
        QTest::newRow("idle") << Stage::Idle << 0 << false << QList<Badge>{P, P, P, P};
        QTest::newRow("download starts") << Stage::Downloading << 0 << false << QList<Badge>{A, P, P, P};
        // At step 9 (0.225) the first badge is still Active; at step 10 (0.25) it turns Done.
        QTest::newRow("ninth download step") << Stage::Downloading << 9 << false << QList<Badge>{A, P, P, P};
        QTest::newRow("tenth download step") << Stage::Downloading << 10 << false << QList<Badge>{D, P, P, P};
        // At step 20 (0.5) the second badge is Done as well, while the stage is still Downloading.
        QTest::newRow("last download step") << Stage::Downloading << 20 << false << QList<Badge>{D, D, P, P};
        QTest::newRow("verifying begins") << Stage::Verifying << 20 << false << QList<Badge>{D, D, P, P};
        QTest::newRow("verifying") << Stage::Verifying << 27 << false << QList<Badge>{D, D, P, P};
        // Copying at 28 (0.7) makes the third badge Active; at 30 (0.75) it is Done, and it stays
        // Done up to 39.
        QTest::newRow("copying begins") << Stage::Copying << 28 << false << QList<Badge>{D, D, A, P};
        QTest::newRow("copying, next step") << Stage::Copying << 29 << false << QList<Badge>{D, D, A, P};
        QTest::newRow("copied") << Stage::Copying << 30 << false << QList<Badge>{D, D, D, P};
        QTest::newRow("last copy step") << Stage::Copying << 39 << false << QList<Badge>{D, D, D, P};
        QTest::newRow("completed") << Stage::Completed << 40 << false << QList<Badge>{D, D, D, D};
        // Idle at 0.7 with no failure shows the first two badges Done and no Active badge, unlike
        // Copying at the same progress.
        QTest::newRow("idle at the copy step") << Stage::Idle << 28 << false << QList<Badge>{D, D, P, P};
        QTest::newRow("download failed") << Stage::Downloading << 7 << true << QList<Badge>{F, P, P, P};
        // A download failure marks the first badge Failed even at 14 (0.35), where an unfailed
        // download would already show it Done.
        QTest::newRow("download failed late") << Stage::Downloading << 14 << true << QList<Badge>{F, P, P, P};
        QTest::newRow("checksum refused") << Stage::Verifying << 20 << true << QList<Badge>{D, F, P, P};
        QTest::newRow("copy failed") << Stage::Copying << 28 << true << QList<Badge>{D, D, F, P};
    }

    void badgeStates()
    {
        QFETCH(Stage, stage);
        QFETCH(int, step);
        QFETCH(bool, failed);
        QFETCH(QList<Badge>, badges);
        // Inside this method the local name shown is this stage and hides the helper function of
        // the same name. A failed row is evaluated as the service would report it: stage Idle,
        // with the row's stage passed as the failed stage.
        const Stage shown = failed ? Stage::Idle : stage;
        const std::optional<Stage> failedStage = failed ? std::optional<Stage>(stage) : std::nullopt;
        for (int i = 0; i < 4; ++i)
            QCOMPARE(UpdateDialogState::badgeState(i, shown, step / 40.0, failedStage), badges.at(i));
    }

    // A dialog state built over a service that has never checked shows fallback texts: version
    // v1.1.0, the installer tab and no arrow offset.
    void fallbackTexts()
    {
        QTemporaryDir preferences;
        SettingsStore settings;
        UpdateService service(settings, preferences.filePath(QStringLiteral("p.ini")));
        UpdateDialogState state(service);
        QCOMPARE(state.relaunchText(), QStringLiteral("🚀 Relaunch Velm v1.1.0 Now"));
        QCOMPARE(state.sourceVersionText(), QStringLiteral("v1.1.0"));
        QCOMPARE(state.selectedTab(), QStringLiteral("installer"));
        QCOMPARE(state.arrowOffset(), 0.0);
    }

    // The window shows the dialog while the service asks for it; each close button (and Escape)
    // leaves it closed until a later check asks again.
    void windowShowsAndClosesTheDialog_data()
    {
        QTest::addColumn<QString>("closer");
        QTest::newRow("close") << "updateCloseButton";
        QTest::newRow("remind me later") << "remindLaterButton";
        QTest::newRow("done") << "doneButton";
        QTest::newRow("escape") << "";
    }

    void windowShowsAndClosesTheDialog()
    {
        QFETCH(QString, closer);
        // The done case starts from 1.2.0 and the other cases from 1.0.0, so the check without a
        // feed lands each case on the face that carries its close button.
        UpdateService& updates =
            shared(closer == QLatin1String("doneButton") ? QStringLiteral("1.2.0") : QStringLiteral("1.0.0"));
        // The flag starts cleared, so the window holds no dialog until the check below asks for
        // one.
        updates.setShowUpdateDialog(false);
        ContentView window;
        window.show();
        QVERIFY(!window.updateDialog());
        awaitTask(updates.checkForUpdates(true));
        // The window creates and shows the dialog in response to the service, so the test polls
        // for it instead of expecting it at once.
        QTRY_VERIFY(window.updateDialog() && window.updateDialog()->isVisible());
        // A QPointer turns null when its object is deleted, which lets the test wait for the
        // closed dialog to be destroyed.
        QPointer<UpdateDialogView> dialog = window.updateDialog();
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // An empty closer column selects Escape instead of a button.
        if (closer.isEmpty())
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            child<QPushButton>(dialog, qPrintable(closer))->click();
        // Closing clears the service's flag right away, before the dialog object is gone.
        QVERIFY(!updates.showUpdateDialog());
        QTRY_VERIFY(!dialog);
        // Processing events lets the window finish any deferred clean-up before it is asked for
        // its dialog again.
        QCoreApplication::processEvents();
        QVERIFY(!window.updateDialog());
        // An automatic check does not bring it back, whatever it finds.
        awaitTask(updates.checkForUpdates(false, true));
        QCoreApplication::processEvents();
        QVERIFY(!window.updateDialog());
        // The shared service outlives this test, so its flag is cleared for the next one.
        updates.setShowUpdateDialog(false);
    }

    // A release found in the background lights the header's button and opens nothing: the
    // keyboard stays with the screen. The button then shows that release without a second fetch.
    void automaticCheckOpensNoDialog()
    {
        ServiceSandbox sandbox;
        QVERIFY(sandbox.start());
        sandbox.updateFeed().publish(QStringLiteral("1.4.0"), 140,
                                     SandboxUpdateFeed::bundleEntries(QStringLiteral("1.4.0"), 140));
        SettingsStore& store = SettingsStore::shared();
        store.setUpdatePublicKey(sandbox.updateFeed().publicKeyText());
        store.setAppcastFeedUrl(sandbox.updateFeedUrl());
        // The guard is declared before the window, so it runs after the window is destroyed. It
        // clears and saves the shared store and the dialog flag however the test exits.
        const auto restore = qScopeGuard([&store] {
            // Saved too: the checks wrote the feed into the configuration other stores read.
            store.setAppcastFeedUrl(QString());
            store.setUpdatePublicKey(QString());
            store.saveConfig();
            UpdateService::shared().setShowUpdateDialog(false);
        });
        UpdateService& updates = shared(QStringLiteral("1.1.0"));
        ContentView window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // runAutomaticCheck yields an optional bool; the test expects it to hold true once the
        // feed's 1.4.0 is found.
        QCOMPARE(awaitTask(updates.runAutomaticCheck()), std::optional<bool>(true));
        QCoreApplication::processEvents();
        QCOMPARE(updates.availableUpdate()->version, QStringLiteral("1.4.0"));
        QVERIFY(!window.updateDialog());
        // No modal widget is active, so keyboard focus was not taken from the main window.
        QVERIFY(!QApplication::activeModalWidget());
        auto* button = child<QPushButton>(&window, "updateButton");
        QCOMPARE(button->text(), QStringLiteral("Update!"));

        // Feed requests are counted before the click; the equal count afterwards proves the dialog
        // reused the release found by the automatic check.
        const qsizetype fetched = sandbox.requestsMatching(QStringLiteral("/updates/feed.json$")).size();
        button->click();
        QTRY_VERIFY(window.updateDialog() && window.updateDialog()->isVisible());
        const UpdateDialogView* dialog = window.updateDialog();
        QVERIFY(shown(child<QWidget>(dialog, "updateOfferFace")));
        QCOMPARE(text(dialog, "updateVersionBadge"), QStringLiteral("v1.4.0"));
        // A published release, shown by a development build: installing it would be simulated.
        QCOMPARE(text(dialog, "simulationNoticeLabel"),
                 QStringLiteral("This is a development build: installing is simulated and installs nothing."));
        QCOMPARE(sandbox.requestsMatching(QStringLiteral("/updates/feed.json$")).size(), fetched);
    }

    // Without a feed a manual check says so: the built-in release it offers is labelled a
    // simulation, and with none to offer the face says no feed is configured, not "up to date".
    void manualCheckWithoutAFeed_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("offered"); // empty: none
        QTest::newRow("simulated release") << "1.0.0"
                                           << "1.1.0";
        QTest::newRow("nothing to simulate") << "1.1.0" << QString();
    }

    void manualCheckWithoutAFeed()
    {
        QFETCH(QString, installed);
        QFETCH(QString, offered);
        // No sandbox is passed, so the check runs with no feed configured.
        ShownDialog shownDialog(installed);
        const UpdateDialogView& dialog = *shownDialog.view;
        const QString noFeed = QStringLiteral("No update feed is configured");
        // The message is dereferenced directly, so this expects the check to have left one.
        QVERIFY2(shownDialog.service.lastCheckMessage()->startsWith(noFeed),
                 qPrintable(*shownDialog.service.lastCheckMessage()));
        // With a built-in release to offer, the offer face shows it, and both the notice and the
        // step message call it simulated.
        if (!offered.isEmpty()) {
            QVERIFY(shown(child<QWidget>(&dialog, "updateOfferFace")));
            QCOMPARE(text(&dialog, "updateVersionBadge"), QStringLiteral("v") + offered);
            QVERIFY(shown(child<QLabel>(&dialog, "simulationNoticeLabel")));
            QVERIFY(text(&dialog, "simulationNoticeLabel").startsWith(QStringLiteral("Simulated release: ")));
            QVERIFY(shownDialog.service.stepMessage().contains(QStringLiteral("simulated")));
            return;
        }
        QVERIFY(shown(child<QWidget>(&dialog, "upToDateFace")));
        QCOMPARE(text(&dialog, "upToDateHeading"), QStringLiteral("No Update Feed Configured"));
        QCOMPARE(text(&dialog, "upToDateVersionLabel"),
                 QStringLiteral("Velm v1.1.0 (Build 100) cannot look for new releases: no update feed is configured "
                                "in Settings."));
        // Without a feed the badge must not use the success style, since nothing is known about
        // newer releases.
        QVERIFY(child<QLabel>(&dialog, "updateVersionBadge")->property("badge").toString() != QLatin1String("success"));
        QVERIFY(shown(child<QPushButton>(&dialog, "testUpdateFlowButton")));
    }

    // A feed that cannot be used is a failure, never "up to date": in the dialog's face and in
    // the settings' badge alike.
    void failedCheckIsNotUpToDate_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("feed missing") << "missing"
                                      << "could not be read (HTTP 404";
        QTest::newRow("not JSON") << "notJson"
                                  << "the feed is not a JSON object";
        QTest::newRow("no signature") << "unsigned"
                                      << "the release feed is not signed";
    }

    void failedCheckIsNotUpToDate()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        ServiceSandbox sandbox;
        QVERIFY(sandbox.start());
        SandboxUpdateFeed& feed = sandbox.updateFeed();
        feed.publish(QStringLiteral("1.1.0"), 110, SandboxUpdateFeed::bundleEntries(QStringLiteral("1.1.0"), 110));
        SettingsStore& store = SettingsStore::shared();
        store.setUpdatePublicKey(feed.publicKeyText());
        store.setAppcastFeedUrl(sandbox.updateFeedUrl());
        const auto restore = qScopeGuard([&store] {
            // Saved too: the checks wrote the feed into the configuration other stores read.
            store.setAppcastFeedUrl(QString());
            store.setUpdatePublicKey(QString());
            store.saveConfig();
            UpdateService::shared().setShowUpdateDialog(false);
        });
        // The service reports 1.1.0, the version the feed publishes, so the first check finds the
        // app current.
        UpdateService& updates = shared(QStringLiteral("1.1.0"));
        ContentView window;
        window.show();
        // Switching to the Settings tab creates the section whose badge and status are compared
        // with the dialog.
        window.state().setActiveTab(NavTab::Settings);
        auto* section = child<SoftwareUpdateSection>(&window, "softwareUpdateSection");
        QVERIFY(section);

        // Current first: the green face and badge.
        awaitTask(updates.checkForUpdates(true));
        QTRY_VERIFY(window.updateDialog() && window.updateDialog()->isVisible());
        const UpdateDialogView* dialog = window.updateDialog();
        QCOMPARE(text(dialog, "upToDateHeading"), QStringLiteral("Velm is Up to Date"));
        QCOMPARE(child<QLabel>(dialog, "updateVersionBadge")->property("badge").toString(), QStringLiteral("success"));
        QCOMPARE(text(section, "updateBadgeLabel"), QStringLiteral("Up to Date"));

        // Breaks the feed in the way the row names: a 404 answer on the feed's path, a body that
        // is not JSON, or a missing signature.
        if (fault == QLatin1String("missing")) {
            SandboxFault missing;
            missing.kind = SandboxFault::Kind::Status;
            missing.status = 404;
            sandbox.setFault(QStringLiteral("/updates/feed.json$"), missing);
        } else if (fault == QLatin1String("notJson"))
            feed.setFeedDocument("version=1.2.0");
        else
            feed.setSignature(SandboxUpdateFeed::Signature::Missing);
        // Checks again from the dialog that is already open, so the same dialog must turn from
        // current to failed.
        child<QPushButton>(dialog, "checkAgainButton")->click();
        QTRY_VERIFY(!updates.isChecking() && updates.lastCheckMessage());

        QVERIFY(shown(child<QWidget>(dialog, "upToDateFace")));
        QCOMPARE(text(dialog, "upToDateHeading"), QStringLiteral("Update Check Failed"));
        const QString failure = text(dialog, "upToDateVersionLabel");
        QVERIFY2(failure.startsWith(QStringLiteral("Update check failed: ")) && failure.contains(reason),
                 qPrintable(failure));
        // The failure text, the dialog badge and the section's badge and status all use a danger
        // tone or a style other than success.
        QCOMPARE(child<QLabel>(dialog, "upToDateVersionLabel")->property("tone").toString(), QStringLiteral("danger"));
        QVERIFY(child<QLabel>(dialog, "updateVersionBadge")->property("badge").toString() != QLatin1String("success"));
        QCOMPARE(text(section, "updateBadgeLabel"), QStringLiteral("Check Failed"));
        QCOMPARE(child<QLabel>(section, "updateBadgeLabel")->property("badge").toString(), QStringLiteral("danger"));
        // The section's status line repeats the dialog's failure text word for word.
        QCOMPARE(text(section, "updateStatusLabel"), failure);
        QCOMPARE(child<QLabel>(section, "updateStatusLabel")->property("tone").toString(), QStringLiteral("danger"));
    }

    // The header's three faces, and no check while an installation runs.
    void headerUpdateButton()
    {
        ServiceSandbox sandbox;
        QVERIFY(sandbox.start());
        // Only the key is set at first; the shared store has no feed address until the stalled
        // check below.
        SettingsStore::shared().setUpdatePublicKey(sandbox.updateFeed().publicKeyText());
        UpdateService& updates = shared(QStringLiteral("1.1.0"));
        // A check before the window exists, so the header starts from a service that has already
        // checked once.
        awaitTask(updates.checkForUpdates(false));
        ContentView window;
        window.show();
        auto* button = child<QPushButton>(&window, "updateButton");
        auto* spinner = child<BusyIndicator>(&window, "updateCheckSpinner");
        QCOMPARE(button->text(), QStringLiteral("Updates"));
        QCOMPARE(button->toolTip(), QStringLiteral("Check for software updates"));
        QVERIFY(!spinner->isVisible());

        // A check that takes its time: the spinner instead of the label.
        sandbox.updateFeed().publish(QStringLiteral("1.4.0"), 140,
                                     SandboxUpdateFeed::bundleEntries(QStringLiteral("1.4.0"), 140));
        // A stall applied once holds back the next feed request only; the following request is
        // answered normally.
        SandboxFault stall;
        stall.kind = SandboxFault::Kind::Stall;
        stall.times = 1;
        sandbox.setFault(QStringLiteral("/updates/feed.json$"), stall);
        SettingsStore::shared().setAppcastFeedUrl(sandbox.updateFeedUrl());
        // Scaling transfer deadlines down to 0.01 makes the stalled fetch time out quickly; the
        // scale is restored to 1.0 as soon as the check ends, so later transfers keep the normal
        // deadline.
        UpdateTransfer::setDeadlineScaleForTests(0.01);
        button->click();
        // The check is already running when click() returns, so the spinner and the empty label
        // are asserted without waiting.
        QVERIFY(updates.isChecking());
        QVERIFY(spinner->isVisible());
        QVERIFY(button->text().isEmpty());
        QTRY_VERIFY(!updates.isChecking());
        UpdateTransfer::setDeadlineScaleForTests(1.0);
        QCOMPARE(button->text(), QStringLiteral("Updates"));
        // What went wrong is said at the top of the window.
        QCOMPARE(window.notices()->notices().size(), 1);
        QVERIFY2(window.notices()->notices().first().startsWith(
                     QStringLiteral("Update check failed: the release feed could not be read (Timed out after")),
                 qPrintable(window.notices()->notices().first()));

        // A release on offer: "Update!" in the attention colour.
        button->click();
        // The stall has been used up, so this click fetches the feed and finds 1.4.0. A miss fails
        // after 20000 ms and prints the service's last check message.
        QTRY_VERIFY2_WITH_TIMEOUT(updates.availableUpdate(), qPrintable(updates.lastCheckMessage().value_or(QString())),
                                  20000);
        QCOMPARE(button->text(), QStringLiteral("Update!"));
        QCOMPARE(button->property("tone").toString(), QStringLiteral("warning"));
        // The address and key are cleared in memory only, before the installation part.
        SettingsStore::shared().setAppcastFeedUrl(QString());
        SettingsStore::shared().setUpdatePublicKey(QString());
        updates.setShowUpdateDialog(false);

        // Installing: no check from here.
        awaitTask(updates.checkForUpdates(false, true));
        updates.startInstallation();
        QVERIFY(updates.isInstalling());
        // The header button is disabled while the installation runs and enabled again once it
        // stops.
        QVERIFY(!button->isEnabled());
        QTRY_VERIFY(!updates.isInstalling());
        QVERIFY(button->isEnabled());
        updates.setShowUpdateDialog(false);
    }

    // The settings screen's section: its texts follow the service, each preference is saved at
    // once without the credentials being typed, and the testing menu reaches the service.
    void settingsSection()
    {
        // The shared service at 1.1.0 with no feed: the manual check leaves a state with nothing
        // to offer, and the section reports that no feed is set.
        UpdateService& updates = shared(QStringLiteral("1.1.0"));
        awaitTask(updates.checkForUpdates(true));
        updates.setShowUpdateDialog(false);
        ContentView window;
        window.show();
        window.state().setActiveTab(NavTab::Settings);
        auto* section = child<SoftwareUpdateSection>(&window, "softwareUpdateSection");
        QVERIFY(section && section->isVisible());
        QCOMPARE(section->titleLabel()->text(), QStringLiteral("Software Updates (Auto-Update of Development build)"));
        QCOMPARE(text(section, "updateInstallationLabel"),
                 QStringLiteral("Development build: updates are simulated and install nothing."));
        QVERIFY(shown(child<QPushButton>(section, "testingOptionsButton")));
        QCOMPARE(text(section, "updateVersionLabel"), QStringLiteral("v1.1.0"));
        // No feed: nothing says whether Velm is current.
        QCOMPARE(text(section, "updateBadgeLabel"), QStringLiteral("No Update Feed"));
        QCOMPARE(child<QLabel>(section, "updateBadgeLabel")->property("badge").toString(), QStringLiteral("warning"));
        QCOMPARE(text(section, "updateStatusLabel"),
                 QStringLiteral("No update feed is configured, so Velm cannot look for new releases. Set one in "
                                "Settings, or try the simulated release."));
        QCOMPARE(text(&window, "versionLabel"), QStringLiteral("v1.1.0 (Build 100)"));

        // Which channel checks use, and why a feed would be refused.
        SettingsStore& store = SettingsStore::shared();
        QCOMPARE(text(section, "updateChannelLabel"),
                 QStringLiteral("Release channel: built in and simulated (installs nothing)."));
        // The channel label follows the store directly: an address without a key is refused, a key
        // that is not an Ed25519 public key is refused, and a 32-byte key, the length of an
        // Ed25519 public key, is accepted.
        const QString feed = QStringLiteral("Release feed: https://downloads.example.com/velm/feed.json");
        store.setAppcastFeedUrl(QStringLiteral("https://downloads.example.com/velm/feed.json"));
        QCOMPARE(text(section, "updateChannelLabel"),
                 feed + QStringLiteral(" (no signing key configured: checks are refused)."));
        store.setUpdatePublicKey(QStringLiteral("c2hvcnQ="));
        QCOMPARE(text(section, "updateChannelLabel"),
                 feed + QStringLiteral(" (the signing key is not an Ed25519 public key: checks are refused)."));
        store.setUpdatePublicKey(QString::fromLatin1(QByteArray(32, 'k').toBase64()));
        QCOMPARE(text(section, "updateChannelLabel"), feed + QStringLiteral(" (signed, SHA-256 checked)."));
        // The shared store is cleared again so later checks in this test run without a feed.
        store.setAppcastFeedUrl(QString());
        store.setUpdatePublicKey(QString());

        // A preference is saved at once; an address being typed is not.
        const QString config = SettingsStore::shared().configFile();
        auto* address = child<QLineEdit>(&window, "jiraBaseUrlField");
        // Text typed into the address field is not committed, and the saved file must not contain
        // it.
        QTest::keyClicks(address, QStringLiteral("https://typed.example.net"));
        auto* automatic = child<QCheckBox>(section, "autoCheckUpdatesBox");
        const bool wasOn = automatic->isChecked();
        // Toggling the checkbox writes the configuration file at once; reading the file right
        // after the click proves it.
        automatic->click();
        const QJsonObject saved = QJsonDocument::fromJson(UpdateTest::read(config)).object();
        QCOMPARE(saved.value(QStringLiteral("autoCheckUpdates")).toBool(), !wasOn);
        QVERIFY(!saved.value(QStringLiteral("jiraBaseUrl")).toString().contains(QStringLiteral("typed")));
        // A second click puts the preference back to its starting value, again saved at once.
        automatic->click();
        QCOMPARE(QJsonDocument::fromJson(UpdateTest::read(config)).object().value(QStringLiteral("autoCheckUpdates")),
                 QJsonValue(wasOn));
        // The saved beta flag must equal the store's value after the click, whatever it was
        // before.
        child<QCheckBox>(section, "includeBetaUpdatesBox")->click();
        QCOMPARE(QJsonDocument::fromJson(UpdateTest::read(config)).object().value(QStringLiteral("includeBetaUpdates")),
                 QJsonValue(SettingsStore::shared().includeBetaUpdates()));

        // Testing options: the next release, then the reset back to 1.0.0.
        section->testingMenu()->findChild<QAction*>(QStringLiteral("simulateNextUpdateAction"))->trigger();
        QTRY_VERIFY(updates.availableUpdate());
        QCOMPARE(updates.availableUpdate()->version, QStringLiteral("1.2.0"));
        QCOMPARE(text(section, "updateBadgeLabel"), QStringLiteral("Update Available"));
        QCOMPARE(child<QLabel>(section, "updateStatusLabel")->property("tone").toString(), QStringLiteral("warning"));
        // Resetting records 1.0.0 as installed, after which the service offers 1.1.0 and both
        // version labels show v1.0.0.
        section->testingMenu()->findChild<QAction*>(QStringLiteral("resetVersionAction"))->trigger();
        QCOMPARE(Preferences().installedVersion(), QStringLiteral("1.0.0"));
        QTRY_COMPARE(updates.availableUpdate()->version, QStringLiteral("1.1.0"));
        QCOMPARE(text(section, "updateVersionLabel"), QStringLiteral("v1.0.0"));
        QCOMPARE(text(&window, "versionLabel"), QStringLiteral("v1.0.0 (Build 100)"));

        // While an installation runs the check and the testing menu wait.
        updates.startInstallation();
        QVERIFY(!child<QPushButton>(section, "checkForUpdatesButton")->isEnabled());
        QVERIFY(!child<QPushButton>(section, "testingOptionsButton")->isEnabled());
        QTRY_VERIFY(!updates.isInstalling());
        QVERIFY(child<QPushButton>(section, "checkForUpdatesButton")->isEnabled());
        updates.setShowUpdateDialog(false);

        // Installed from the Debian package: no testing options, and the section says so.
        Installation package;
        package.kind = Installation::Kind::DebianPackage;
        package.packageVersion = QStringLiteral("1.0.0-2");
        // The guard puts the detected installation back however the test leaves.
        updates.setInstallationForTests(package);
        const auto restore = qScopeGuard([&updates] { updates.setInstallationForTests(std::nullopt); });
        // A fresh settings screen, once the old one is gone.
        window.state().setActiveTab(NavTab::Workflow);
        QTRY_VERIFY(!window.findChild<SoftwareUpdateSection*>(QStringLiteral("softwareUpdateSection")));
        window.state().setActiveTab(NavTab::Settings);
        section = window.findChild<SoftwareUpdateSection*>(QStringLiteral("softwareUpdateSection"));
        QVERIFY(section && section->isVisible());
        QCOMPARE(text(section, "updateInstallationLabel"), QStringLiteral("Installed as Debian package velm 1.0.0-2"));
        QCOMPARE(section->titleLabel()->text(),
                 QStringLiteral("Software Updates (Auto-Update of Debian package velm)"));
        QVERIFY(!shown(child<QPushButton>(section, "testingOptionsButton")));
        // For a package installation the version label shows the package version, 1.0.0-2.
        QCOMPARE(text(section, "updateVersionLabel"), QStringLiteral("v1.0.0-2"));
    }
};

// Creates the application object and runs each private slot in order, calling init before each
// test function; the .moc include supplies the meta-object code for this Q_OBJECT class defined in
// the .cpp file.
QTEST_MAIN(UpdateDialogTest)
#include "tst_updatedialog.moc"
