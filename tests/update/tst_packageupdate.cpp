/*
 * Runs UpdateService's Debian-package installation against PackageKit objects served on a private
 * dbus-daemon, which the process uses as its system bus. FakePackageKit answers CreateTransaction
 * by exporting a new FakeTransaction. That transaction records each InstallFiles call with the
 * SHA-256 of the file at call time. Then, depending on the configured Behaviour, it either replies
 * with an error or emits progress, an optional ErrorCode and Finished. init gives each test a
 * fresh home, settings and service posing as installed package 1.3.2-1, and rewrites the feed so
 * its download appears under artifacts.deb.
 */
#include "TestSupport.h"

#include "SandboxUpdateFeed.h"
#include "ServiceSandbox.h"
#include "store/SettingsStore.h"
#include "update/Installation.h"
#include "update/InstalledVersion.h"
#include "update/PackageKitTransaction.h"
#include "update/UpdateDialogView.h"
#include "update/UpdateService.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// The name of the test's own bus connection. The daemon's objects, its signals and its claim on
// PackageKit's service name all go through it.
const QString busName = QStringLiteral("fake-packagekit");

// What the fake daemon does with an InstallFiles call.
enum class Behaviour { Install, Fail, NotAuthorized, RefusedByPolicy };

struct InstallCall
{
    qulonglong flags = 0;
    QStringList files;
    QByteArray sha256; // of the first file, read when the call arrived
};

// One transaction object of the fake daemon, speaking org.freedesktop.PackageKit.Transaction.
class FakeTransaction : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit.Transaction")

public:
    // calls points at the owning FakePackageKit's list. That list is declared before the
    // transactions, so it is destroyed after them.
    FakeTransaction(QString path, Behaviour behaviour, QList<InstallCall>* calls)
        : m_path(std::move(path))
        , m_behaviour(behaviour)
        , m_calls(calls)
    {}

public slots:
    void InstallFiles(qulonglong flags, const QStringList& files)
    {
        InstallCall call{flags, files, {}};
        // With an empty file list, value(0) gives an empty path; the open then fails and sha256
        // stays empty.
        QFile file(files.value(0));
        if (file.open(QIODevice::ReadOnly))
            call.sha256 = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        // Recorded before any refusal, so a policy refusal still counts as one call, as refusals
        // expects.
        m_calls->append(call);
        if (m_behaviour == Behaviour::RefusedByPolicy) {
            sendErrorReply(QStringLiteral("org.freedesktop.PackageKit.Transaction.RefusedByPolicy"),
                           QStringLiteral("org.freedesktop.packagekit.package-install-untrusted"));
            return;
        }
        // The reply goes first; the transaction then runs and reports.
        QTimer::singleShot(0, this, &FakeTransaction::run);
    }

private:
    void emitSignal(const QString& interface, const QString& name, const QVariantList& arguments)
    {
        // Signals carry the transaction's object path, which is how the client tells transactions
        // apart.
        QDBusMessage message = QDBusMessage::createSignal(m_path, interface, name);
        message.setArguments(arguments);
        QDBusConnection(busName).send(message);
    }

    void run()
    {
        const QString transaction = QStringLiteral("org.freedesktop.PackageKit.Transaction");
        // The percentage arrives through the standard PropertiesChanged signal: the interface
        // name, a map of changed values, and a list of invalidated names.
        emitSignal(
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
            {transaction, QVariantMap{{QStringLiteral("Percentage"), QVariant::fromValue(uint(40))}}, QStringList()});
        // The 70 here is the second percentage that installsThroughPackageKit expects to see
        // reflected in the progress bar.
        emitSignal(transaction, QStringLiteral("ItemProgress"),
                   {QStringLiteral("velm;1.4.0;amd64;local"), uint(9), uint(70)});
        // 101: PackageKit does not know; nothing to show.
        emitSignal(
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
            {transaction, QVariantMap{{QStringLiteral("Percentage"), QVariant::fromValue(uint(101))}}, QStringList()});
        switch (m_behaviour) {
        case Behaviour::Install: break;
        case Behaviour::Fail:
            emitSignal(transaction, QStringLiteral("ErrorCode"),
                       {uint(29), QStringLiteral("dpkg: dependency problems prevent configuration of velm")});
            break;
        case Behaviour::NotAuthorized:
            emitSignal(
                transaction, QStringLiteral("ErrorCode"),
                {uint(PackageKitTransaction::notAuthorizedError), QStringLiteral("Failed to obtain authentication.")});
            break;
        case Behaviour::RefusedByPolicy: return;
        }
        // Finished always follows an ErrorCode or a successful run, with exitSuccess only for
        // Install.
        emitSignal(transaction, QStringLiteral("Finished"),
                   {uint(m_behaviour == Behaviour::Install ? PackageKitTransaction::exitSuccess : 2), uint(1200)});
    }

    QString m_path;
    Behaviour m_behaviour;
    QList<InstallCall>* m_calls;
};

// The daemon's root object, org.freedesktop.PackageKit: hands out transactions.
class FakePackageKit : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit")

public:
    // Read when each transaction is created, so a test sets it before starting an installation.
    Behaviour behaviour = Behaviour::Install;
    int created = 0;
    QList<InstallCall> calls;

public slots:
    QDBusObjectPath CreateTransaction()
    {
        ++created;
        // Paths are never reused, as the daemon's are not.
        const QString path = QStringLiteral("/%1_transaction").arg(++m_serial);
        auto transaction = std::make_unique<FakeTransaction>(path, behaviour, &calls);
        // Exported before the path is returned, so the client can call InstallFiles on the new
        // path at once.
        QDBusConnection(busName).registerObject(path, transaction.get(), QDBusConnection::ExportAllSlots);
        // Transactions are kept until the FakePackageKit is destroyed, so their objects and signal
        // senders stay valid after Finished.
        m_transactions.push_back(std::move(transaction));
        return QDBusObjectPath(path);
    }

private:
    int m_serial = 0;
    std::vector<std::unique_ptr<FakeTransaction>> m_transactions;
};

} // namespace

// The Debian package path against a fake PackageKit on a private system bus: the .deb is
// downloaded, checked against the signed feed, handed to PackageKit, and every refusal leaves
// nothing half-installed and the command that installs it by hand.
class PackageUpdateTest : public QObject
{
    Q_OBJECT

    QProcess m_bus;
    // The address that dbus-daemon printed; it stays empty if the daemon did not start or print.
    QString m_busAddress;
    ServiceSandbox m_sandbox;
    std::unique_ptr<FakePackageKit> m_packageKit;
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_preferences;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<UpdateService> m_service;

    SandboxUpdateFeed& feed() { return m_sandbox.updateFeed(); }
    // Where the service is expected to cache the download, under the release's package file name.
    QString downloaded() const
    {
        return QDir(UpdateService::packageCacheFolder()).filePath(QStringLiteral("velm_1.4.0_amd64.deb"));
    }
    QByteArray package() { return feed().archive(); }

    // Checks for updates, then installs whatever was offered. Returns false when nothing is
    // offered or a task yields no value.
    bool offerAndInstall()
    {
        const auto checked = awaitTask(m_service->checkForUpdates(true));
        if (!checked || !checked->available)
            return false;
        return awaitTask(m_service->performDmgStyleInstallation(*m_service->availableUpdate())).value_or(false);
    }

    // Owning or releasing PackageKit's well-known name decides whether the service finds
    // PackageKit at all. The objects stay registered either way.
    void setPackageKitPresent(bool present)
    {
        QDBusConnection fake(busName);
        if (present)
            QVERIFY(fake.registerService(PackageKitTransaction::serviceName()));
        else
            QVERIFY(fake.unregisterService(PackageKitTransaction::serviceName()));
    }

private slots:
    void initTestCase()
    {
        prepareTestEnvironment(0.01);
        // A private daemon with the session configuration. --print-address=1 writes its address to
        // stdout, which is read as the first line.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (m_bus.waitForStarted(5000) && m_bus.waitForReadyRead(5000))
            m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY2(!m_busAddress.isEmpty(), "dbus-daemon did not start");
        // Before anything in the process opens the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_busAddress.toUtf8());
        QDBusConnection fake = QDBusConnection::connectToBus(m_busAddress, busName);
        QVERIFY(fake.isConnected());
        m_packageKit = std::make_unique<FakePackageKit>();
        // The root object is exported at the path the client uses for PackageKit, on the
        // connection that will own PackageKit's name.
        QVERIFY(fake.registerObject(PackageKitTransaction::objectPath(), m_packageKit.get(),
                                    QDBusConnection::ExportAllSlots));
        setPackageKitPresent(true);
        QVERIFY(m_sandbox.start());
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(busName);
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished(3000);
        }
    }

    void init()
    {
        // Fresh per test, so one test's home and preferences never leak into the next.
        m_home = std::make_unique<TemporaryHome>();
        m_preferences = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<SettingsStore>();
        m_settings->setAppcastFeedUrl(m_sandbox.updateFeedUrl());
        m_settings->setUpdatePublicKey(feed().publicKeyText());
        m_service = std::make_unique<UpdateService>(*m_settings, m_preferences->filePath(QStringLiteral("p.ini")));
        // The own version is overridden, but currentVersion reports the package version set below,
        // as installsThroughPackageKit checks.
        m_service->setOwnVersionForTests(InstalledVersion{QStringLiteral("1.0.0"), 100});
        // Posing as an installed Debian package makes the service take the PackageKit path.
        Installation installed;
        installed.kind = Installation::Kind::DebianPackage;
        installed.executable = QStringLiteral("/usr/bin/velm");
        installed.packageVersion = QStringLiteral("1.3.2-1");
        m_service->setInstallationForTests(installed);

        // The release's package is whatever bytes the sandbox serves; the feed names it as "deb".
        feed().setSignature(SandboxUpdateFeed::Signature::Valid);
        // Publishes release 1.4.0, build 140. The loop below moves url, sha256 and size from the
        // top level into artifacts.deb, so the download is described only as the deb artifact.
        feed().publish(QStringLiteral("1.4.0"), 140, SandboxUpdateFeed::bundleEntries(QStringLiteral("1.4.0"), 140));
        QJsonObject document = QJsonDocument::fromJson(feed().feedDocument()).object();
        QJsonObject deb;
        for (const char* key : {"url", "sha256", "size"}) {
            deb.insert(QLatin1String(key), document.value(QLatin1String(key)));
            document.remove(QLatin1String(key));
        }
        document.insert(QStringLiteral("artifacts"), QJsonObject{{QStringLiteral("deb"), deb}});
        feed().setFeedDocument(QJsonDocument(document).toJson());
        // Clears faults and recorded requests from the previous test. The PackageKit behaviour and
        // counters are reset below for the same reason.
        m_sandbox.clearFaults();
        m_sandbox.clearRequests();
        m_packageKit->behaviour = Behaviour::Install;
        m_packageKit->created = 0;
        m_packageKit->calls.clear();
    }

    void cleanup()
    {
        // The service is released before the settings it was constructed with.
        m_service.reset();
        m_settings.reset();
        m_home.reset();
    }

    // The whole path: the package version compares by Debian's rules, the .deb lands in the cache
    // under its release name, checked, and PackageKit installs that very file.
    void installsThroughPackageKit()
    {
        // The package version, not the own version 1.0.0 set in init.
        QCOMPARE(m_service->currentVersion(), QStringLiteral("1.3.2-1"));
        QList<double> progress;
        // Records each distinct installProgress value seen on changed, skipping repeats.
        connect(m_service.get(), &UpdateService::changed, this, [this, &progress] {
            if (progress.isEmpty() || progress.last() != m_service->installProgress())
                progress.append(m_service->installProgress());
        });
        QVERIFY(offerAndInstall());

        QCOMPARE(m_packageKit->created, 1);
        QCOMPARE(m_packageKit->calls.size(), 1);
        const InstallCall call = m_packageKit->calls.first();
        // No PackageKit transaction flags are requested.
        QCOMPARE(call.flags, qulonglong(0));
        QCOMPARE(call.files, QStringList{downloaded()});
        // The same bytes the sandbox served, hashed when PackageKit received them.
        QCOMPARE(call.sha256, SandboxUpdateFeed::sha256(package()));
        QCOMPARE(m_service->installStage(), UpdateInstallStage::Completed);
        QCOMPARE(m_service->stepMessage(),
                 QStringLiteral("✓ Installed successfully as the Debian package velm! Ready to relaunch."));
        QCOMPARE(m_service->justUpdatedVersion(), QStringLiteral("1.4.0"));
        QVERIFY(!m_service->manualInstallCommand());
        // Kept only until installed.
        QVERIFY(!QFileInfo::exists(downloaded()));
        // PackageKit's percentages moved the bar within the installation's share: 40 % and 70 %.
        QVERIFY2(progress.contains(double(28 + 12 * 40 / 100) / 40), qPrintable(QString::number(progress.size())));
        QVERIFY(progress.contains(double(28 + 12 * 70 / 100) / 40));
        // The relaunch goes to the package's installed executable.
        QCOMPARE(m_service->relaunchTarget(), QStringLiteral("/usr/bin/velm"));

        // The package already at the release's version (with its revision) is not offered again.
        Installation updated = m_service->installation();
        // Debian ordering treats 1.4.0 as 1.4.0-0, so 1.4.0-1 is already above the release and
        // nothing is offered.
        updated.packageVersion = QStringLiteral("1.4.0-1");
        m_service->setInstallationForTests(updated);
        const auto again = awaitTask(m_service->checkForUpdates(true));
        QVERIFY(again && !again->available);
        QCOMPARE(m_service->checkOutcome(), UpdateService::CheckOutcome::UpToDate);
    }

    // Every way PackageKit does not install: the reason, the command that does it by hand, the
    // package kept in its folder, nothing recorded.
    void refusals_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("reason");
        // Each reason only has to appear somewhere in the step message. The first one includes the
        // start of the transaction's ErrorCode text.
        QTest::newRow("transaction error") << "fail"
                                           << "PackageKit could not install the package (dpkg: dependency problems";
        QTest::newRow("consent refused") << "notAuthorized"
                                         << "The installation was not authorized";
        // A policy refusal and a refused consent produce the same message.
        QTest::newRow("refused by policy") << "policy"
                                           << "The installation was not authorized";
        QTest::newRow("no PackageKit") << "absent"
                                       << "PackageKit is not available on the system bus";
    }

    void refusals()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, reason);
        if (refusal == QLatin1String("fail"))
            m_packageKit->behaviour = Behaviour::Fail;
        else if (refusal == QLatin1String("notAuthorized"))
            m_packageKit->behaviour = Behaviour::NotAuthorized;
        else if (refusal == QLatin1String("policy"))
            m_packageKit->behaviour = Behaviour::RefusedByPolicy;
        else
            setPackageKitPresent(false);

        const bool installed = offerAndInstall();
        // Restored before any assertion, so a failing check cannot leave later tests without
        // PackageKit.
        if (refusal == QLatin1String("absent"))
            setPackageKitPresent(true);
        QVERIFY(!installed);
        // Without the name no call arrives. Every other refusal, the policy one included, got
        // exactly one InstallFiles call.
        QCOMPARE(m_packageKit->calls.size(), refusal == QLatin1String("absent") ? 0 : 1);
        QCOMPARE(m_service->installStage(), UpdateInstallStage::Idle);
        // Every refusal is reported at the Copying stage, after download and verification
        // succeeded.
        QCOMPARE(m_service->failedStage(), UpdateInstallStage::Copying);
        const QString message = m_service->stepMessage();
        QVERIFY2(message.startsWith(QStringLiteral("✗ ")), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        // The command names the package relative to the current folder, which is why the dialog
        // also shows the folder it must run in.
        QCOMPARE(m_service->manualInstallCommand(), QStringLiteral("sudo apt install ./velm_1.4.0_amd64.deb"));
        QVERIFY2(message.endsWith(QStringLiteral(" with: sudo apt install ./velm_1.4.0_amd64.deb")),
                 qPrintable(message));
        QCOMPARE(m_service->downloadedPackageFolder(), UpdateService::packageCacheFolder());
        QCOMPARE(m_service->installerImageFolder(), UpdateService::packageCacheFolder());
        // The checked package stays for the command; nothing was recorded as installed.
        QFile kept(downloaded());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(kept.readAll(), QCryptographicHash::Sha256).toHex(),
                 SandboxUpdateFeed::sha256(package()));
        QCOMPARE(m_service->justUpdatedVersion(), std::nullopt);
        // The offer stays available, so the user can try again.
        QCOMPARE(m_service->availableUpdate()->version, QStringLiteral("1.4.0"));

        // The dialog shows the command, the folder to run it in, and copies it.
        UpdateDialogView dialog(*m_service);
        dialog.show();
        auto* row = dialog.findChild<QWidget*>(QStringLiteral("manualCommandRow"));
        // isVisibleTo checks that the row is not hidden within the dialog, whether or not the
        // dialog is on screen.
        QVERIFY(row && row->isVisibleTo(&dialog));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("manualCommandLabel"))->text(),
                 QStringLiteral("sudo apt install ./velm_1.4.0_amd64.deb"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("manualCommandFolderLabel"))->text(),
                 QStringLiteral("In ") + UpdateService::packageCacheFolder() + QLatin1Char(':'));
        // Clearing first ensures that the text read back was put there by the copy button.
        QGuiApplication::clipboard()->clear();
        dialog.findChild<QPushButton*>(QStringLiteral("copyManualCommandButton"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sudo apt install ./velm_1.4.0_amd64.deb"));
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("installButton"))->text(),
                 QStringLiteral("Install Update"));
    }

    // A package that does not match the signed feed never reaches PackageKit, nor the cache.
    // The sandbox's release of a real package: the same package re-stamped one version higher,
    // named by the feed as its "deb" artifact and handed to PackageKit unchanged.
    void installsThePackageTheSandboxReStamped()
    {
        // Builds a minimal real .deb with dpkg-deb: a control file at version 1.3.2-1 and one
        // documentation file.
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("tree/DEBIAN")));
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("tree/usr/share/doc/velm")));
        QFile control(work.filePath(QStringLiteral("tree/DEBIAN/control")));
        QVERIFY(control.open(QIODevice::WriteOnly));
        control.write("Package: velm\nVersion: 1.3.2-1\nArchitecture: amd64\nMaintainer: Velm <velm@example.org>\n"
                      "Description: Velm\n one-click deployments\n");
        control.close();
        QFile readme(work.filePath(QStringLiteral("tree/usr/share/doc/velm/README")));
        QVERIFY(readme.open(QIODevice::WriteOnly) && readme.write("velm\n") == 5);
        readme.close();
        const QString original = work.filePath(QStringLiteral("velm_1.3.2-1_amd64.deb"));
        QProcess build;
        // --root-owner-group records files as owned by root in the archive, whoever runs the test.
        build.start(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("--build"),
                                                 work.filePath(QStringLiteral("tree")), original});
        // Fails here if dpkg-deb cannot be started or does not finish within 60 s.
        QVERIFY(build.waitForFinished(60000) && build.exitCode() == 0);

        QCOMPARE(SandboxUpdateFeed::packageVersion(original), QStringLiteral("1.3.2-1"));
        // nextVersion bumps the Debian revision: 1.3.2-1 becomes 1.3.2-2.
        const QString next = SandboxUpdateFeed::nextVersion(SandboxUpdateFeed::packageVersion(original));
        QCOMPARE(next, QStringLiteral("1.3.2-2"));
        QString why;
        // On failure, publishPackage reports its reason through why, which becomes the failure
        // text.
        QVERIFY2(feed().publishPackage(original, next, 133, &why), qPrintable(why));
        QCOMPARE(feed().packageName(), QStringLiteral("velm_1.3.2-2_amd64.deb"));
        QFile served(work.filePath(QStringLiteral("served.deb")));
        // Writes the served bytes to a file, so the control version read back proves the archive
        // itself was re-stamped.
        QVERIFY(served.open(QIODevice::WriteOnly) && served.write(feed().package()) == feed().package().size());
        served.close();
        QCOMPARE(SandboxUpdateFeed::packageVersion(served.fileName()), QStringLiteral("1.3.2-2"));

        // The installation set in init is 1.3.2-1, so 1.3.2-2 is offered.
        QVERIFY(offerAndInstall());
        QCOMPARE(m_packageKit->calls.size(), 1);
        QCOMPARE(m_packageKit->calls.first().sha256, SandboxUpdateFeed::sha256(feed().package()));
        QVERIFY(m_packageKit->calls.first().files.value(0).endsWith(QLatin1String("/velm_1.3.2-2_amd64.deb")));
        QCOMPARE(m_service->justUpdatedVersion(), QStringLiteral("1.3.2-2"));
    }

    void mismatchedPackageIsNeverHandedOver()
    {
        // Checking first lets the offer come from the genuine feed; the archive is then replaced
        // underneath it.
        QVERIFY(awaitTask(m_service->checkForUpdates(true)).value_or(UpdateService::CheckResult{}).available);
        QByteArray tampered = package();
        // Flips the lowest bit of one byte a third of the way in. The size stays the same, so only
        // the checksum can detect the change.
        tampered[tampered.size() / 3] = char(tampered.at(tampered.size() / 3) ^ 0x01);
        feed().replaceArchive(tampered);
        QVERIFY(!awaitTask(m_service->performDmgStyleInstallation(*m_service->availableUpdate())).value_or(true));
        // Verification fails before any transaction is created.
        QCOMPARE(m_packageKit->created, 0);
        QCOMPARE(m_packageKit->calls.size(), 0);
        QCOMPARE(m_service->failedStage(), UpdateInstallStage::Verifying);
        QVERIFY2(m_service->stepMessage().contains(QStringLiteral("does not match the SHA-256 checksum")),
                 qPrintable(m_service->stepMessage()));
        QVERIFY(!m_service->manualInstallCommand());
        // Nothing of the rejected download remains in the cache, hidden entries included.
        QCOMPARE(QDir(UpdateService::packageCacheFolder())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

// A full application main rather than the GUI-less one used in tst_installation, because refusals
// shows a dialog and uses the clipboard.
QTEST_MAIN(PackageUpdateTest)
#include "tst_packageupdate.moc"
