#include "RefusingServer.h"
#include "TestSupport.h"
#include "UpdateTestSupport.h"

#include "SandboxUpdateFeed.h"
#include "ServiceSandbox.h"
#include "store/Preferences.h"
#include "store/SettingsStore.h"
#include "ui/DesktopNotifier.h"
#include "update/ArchiveExtractor.h"
#include "update/BundleInstaller.h"
#include "update/FeedSignature.h"
#include "update/Installation.h"
#include "update/InstalledVersion.h"
#include "update/ReleaseFeed.h"
#include "update/UpdateLocations.h"
#include "update/UpdateService.h"
#include "update/UpdateTransfer.h"
#include "update/UserLauncher.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using Entry = SandboxUpdateFeed::Entry;
using Type = Entry::Type;
Q_DECLARE_METATYPE(SandboxUpdateFeed::Entry)

namespace {

// Every file under a folder, hidden ones included, relative to it.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

SandboxFault statusFault(int status)
{
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Status;
    fault.status = status;
    return fault;
}

SandboxFault redirectFault(const QString& location)
{
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Body;
    fault.status = 302;
    fault.headers = {{QByteArrayLiteral("Location"), location.toUtf8()}};
    return fault;
}

SandboxFault stallFault()
{
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Stall;
    return fault;
}

} // namespace

// The real release channel against the sandbox's signed feed: what is offered, what is refused,
// and that only a download matching its checksum, unpacked safely, is installed.
class UpdateFeedTest : public QObject
{
    Q_OBJECT

    ServiceSandbox m_sandbox;
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_preferences;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<UpdateService> m_service;

    SandboxUpdateFeed& feed() { return m_sandbox.updateFeed(); }
    QString installed() const { return m_home->path() + QStringLiteral("/Applications/Velm.app"); }
    Preferences preferences() const { return Preferences(m_preferences->filePath(QStringLiteral("p.ini"))); }

    UpdateService::CheckResult check()
    {
        return awaitTask(m_service->checkForUpdates(true)).value_or(UpdateService::CheckResult{});
    }
    bool install()
    {
        const std::optional<AppUpdateInfo> update = m_service->availableUpdate();
        return update && awaitTask(m_service->performDmgStyleInstallation(*update)).value_or(false);
    }

private slots:
    void initTestCase()
    {
        prepareTestEnvironment(0.01);
        QVERIFY(m_sandbox.start());
        QCOMPARE(feed().publicKey().size(), FeedSignature::publicKeyBytes);
    }

    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        m_preferences = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<SettingsStore>();
        m_settings->setAppcastFeedUrl(m_sandbox.updateFeedUrl());
        m_settings->setUpdatePublicKey(feed().publicKeyText());
        m_service = std::make_unique<UpdateService>(*m_settings, m_preferences->filePath(QStringLiteral("p.ini")));
        m_service->setOwnVersionForTests(InstalledVersion{QStringLiteral("1.0.0"), 100});
        // A per-user bundle in the test's home: what these releases update.
        Installation bundle;
        bundle.kind = Installation::Kind::UserBundle;
        bundle.bundle = installed();
        bundle.executable = UpdateLocations::bundleExecutable(installed());
        m_service->setInstallationForTests(bundle);
        feed().setSignature(SandboxUpdateFeed::Signature::Valid);
        feed().publish(QStringLiteral("1.4.0"), 140, SandboxUpdateFeed::bundleEntries(QStringLiteral("1.4.0"), 140),
                       QStringLiteral("### 1.4.0\n\n* **Signed** feeds."));
        m_sandbox.clearFaults();
        m_sandbox.clearRequests();
    }

    void cleanup()
    {
        m_service.reset();
        m_settings.reset();
        m_home.reset();
        UpdateTransfer::setDeadlineScaleForTests(1.0);
    }

    // A signed feed offers its release; the installation downloads, checks and unpacks it.
    void installsFromTheSignedFeed()
    {
        const UpdateService::CheckResult result = check();
        QVERIFY2(result.available, qPrintable(result.message));
        const AppUpdateInfo offered = *m_service->availableUpdate();
        QCOMPARE(offered.version, QStringLiteral("1.4.0"));
        QCOMPARE(offered.buildNumber, 140);
        QCOMPARE(offered.releaseTitle, QStringLiteral("Velm v1.4.0"));
        QCOMPARE(offered.releaseNotes, QStringLiteral("### 1.4.0\n\n* **Signed** feeds."));
        QCOMPARE(offered.sha256, QString::fromLatin1(SandboxUpdateFeed::sha256(feed().archive())));
        QVERIFY(offered.downloadUrl.endsWith(QStringLiteral("/updates/Velm-1.4.0-linux.tar.gz")));
        QVERIFY(!m_service->stepMessage().contains(QStringLiteral("simulated")));
        // Anonymous: no credentials go to the feed.
        for (const SandboxRequest& request : m_sandbox.requestsMatching(QStringLiteral("^/updates/")))
            QVERIFY(!request.hasHeader("Authorization"));

        QStringList messages;
        connect(m_service.get(), &UpdateService::changed, this,
                [this, &messages] { messages.append(m_service->stepMessage()); });
        QVERIFY(install());
        QCOMPARE(m_service->installStage(), UpdateInstallStage::Completed);
        QCOMPARE(InstalledVersion::fromBundle(installed()), (InstalledVersion{QStringLiteral("1.4.0"), 140}));
        QVERIFY(QFileInfo(UpdateLocations::bundleExecutable(installed())).isExecutable());
        QCOMPARE(preferences().installedVersion(), QStringLiteral("1.4.0"));
        QVERIFY(messages.contains(
            QStringLiteral("Verifying Checksum SHA256 of Velm-1.4.0-linux.tar.gz against the signed release feed...")));
        QVERIFY(messages.contains(QStringLiteral("Downloading Velm-1.4.0-linux.tar.gz (50%)...")));
        for (const QString& message : std::as_const(messages))
            QVERIFY2(!message.contains(QStringLiteral("simulated")), qPrintable(message));
        QCOMPARE(m_sandbox.requestsMatching(QStringLiteral("/updates/Velm-1.4.0-linux.tar.gz$")).size(), 1);

        // A check before the relaunch still runs the old executable: the release is offered for the
        // relaunch, not installed again.
        const UpdateService::CheckResult again = check();
        QVERIFY(again.available);
        QCOMPARE(m_service->installStage(), UpdateInstallStage::Completed);
        QCOMPARE(again.message, QStringLiteral("Velm v1.4.0 is installed. Relaunch to start using it."));

        // What the menu and the command line start is the bundle just installed.
        const QString launcher = UserLauncher::launcherPath(m_home->path());
        QVERIFY(QFileInfo(launcher).isSymLink());
        QCOMPARE(QFileInfo(launcher).symLinkTarget(), UpdateLocations::bundleExecutable(installed()));
        const QByteArray entry = UpdateTest::read(UserLauncher::desktopEntryPath(m_home->path()));
        QVERIFY2(entry.contains(QByteArray("\nExec=" + UpdateLocations::bundleExecutable(installed()).toUtf8() + "\n")),
                 entry.constData());
        QVERIFY(entry.contains("\nName=Velm\n"));
    }

    // An earlier launcher (a plain file or a link elsewhere) is replaced; the desktop entry's
    // Exec quotes a path with spaces.
    void launcherReplacesWhatWasThere()
    {
        const QString home = m_home->path();
        const QString bundle = home + QStringLiteral("/My Apps/Velm.app");
        QVERIFY(UpdateTest::makeBundle(bundle, QStringLiteral("1.0.0"), 100));
        QVERIFY(UpdateTest::write(UserLauncher::launcherPath(home), "#!/bin/sh\nexec /opt/old/velm\n"));
        QVERIFY(UserLauncher::install(home, bundle).ok());
        QCOMPARE(QFileInfo(UserLauncher::launcherPath(home)).symLinkTarget(),
                 UpdateLocations::bundleExecutable(bundle));
        const QString other = home + QStringLiteral("/Other/Velm.app");
        QVERIFY(UserLauncher::install(home, other).ok());
        QCOMPARE(QFileInfo(UserLauncher::launcherPath(home)).symLinkTarget(), UpdateLocations::bundleExecutable(other));
        QVERIFY(UserLauncher::desktopEntry(UpdateLocations::bundleExecutable(bundle))
                    .contains(
                        QByteArray("\nExec=\"" + UpdateLocations::bundleExecutable(bundle).toUtf8() + "\" --demo\n")));
        // Nothing else is left in the launcher's folder.
        QCOMPARE(QDir(home + QStringLiteral("/.local/bin"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("velm")});
    }

    // Each kind of installation takes its own artifact; a feed without one for it offers nothing
    // and says why; a feed of one archive is a bundle feed.
    void artifactPerKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("artifacts"); // which artifacts the feed names; "legacy": one archive
        QTest::addColumn<QString>("offered");   // the artifact offered, or empty
        const int package = int(Installation::Kind::DebianPackage);
        const int bundle = int(Installation::Kind::UserBundle);
        const int development = int(Installation::Kind::Development);
        QTest::newRow("bundle from both") << bundle << "deb bundle"
                                          << "bundle";
        QTest::newRow("package from both") << package << "deb bundle"
                                           << "deb";
        QTest::newRow("bundle, package only") << bundle << "deb"
                                              << "";
        QTest::newRow("package, bundle only") << package << "bundle"
                                              << "";
        QTest::newRow("package, one-archive feed") << package << "legacy"
                                                   << "";
        QTest::newRow("bundle, one-archive feed") << bundle << "legacy"
                                                  << "bundle";
        QTest::newRow("development, package only") << development << "deb"
                                                   << "deb";
    }

    void artifactPerKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, artifacts);
        QFETCH(QString, offered);
        Installation installation;
        installation.kind = Installation::Kind(kind);
        if (installation.kind == Installation::Kind::DebianPackage)
            installation.packageVersion = QStringLiteral("1.0.0-1");
        if (installation.kind == Installation::Kind::UserBundle)
            installation.bundle = installed();
        m_service->setInstallationForTests(installation);
        if (artifacts != QLatin1String("legacy")) {
            QJsonObject document = QJsonDocument::fromJson(feed().feedDocument()).object();
            QJsonObject named;
            const QString origin = m_sandbox.updateFeedUrl().section(QLatin1Char('/'), 0, 2);
            for (const QString& artifact : artifacts.split(QLatin1Char(' '))) {
                named.insert(
                    artifact,
                    QJsonObject{{QStringLiteral("url"), QString(origin + QStringLiteral("/updates/") + artifact)},
                                {QStringLiteral("sha256"),
                                 QString(64, artifact == QLatin1String("deb") ? QLatin1Char('d') : QLatin1Char('b'))},
                                {QStringLiteral("size"), QJsonValue(1000)}});
            }
            for (const char* key : {"url", "sha256", "size"})
                document.remove(QLatin1String(key));
            document.insert(QStringLiteral("artifacts"), named);
            feed().setFeedDocument(QJsonDocument(document).toJson());
        }

        const UpdateService::CheckResult result = check();
        if (offered.isEmpty()) {
            QVERIFY(!result.available);
            QCOMPARE(m_service->checkOutcome(), UpdateService::CheckOutcome::Unavailable);
            QVERIFY(!m_service->availableUpdate());
            const QString what = kind == int(Installation::Kind::DebianPackage) ? QStringLiteral("Debian package")
                                                                                : QStringLiteral("bundle archive");
            QVERIFY2(result.message.contains(QStringLiteral("names no ") + what), qPrintable(result.message));
            QVERIFY2(result.message.endsWith(QStringLiteral("so no update is offered.")), qPrintable(result.message));
            QCOMPARE(m_service->lastCheckMessage(), result.message);
            QVERIFY(m_service->showUpdateDialog());
            return;
        }
        QVERIFY2(result.available, qPrintable(result.message));
        QCOMPARE(m_service->availableUpdate()->artifactKind, offered);
        if (artifacts == QLatin1String("legacy"))
            QCOMPARE(m_service->availableUpdate()->downloadUrl.section(QLatin1Char('/'), -1), feed().archiveName());
        else
            QVERIFY(m_service->availableUpdate()->downloadUrl.endsWith(QStringLiteral("/updates/") + offered));
    }

    void feedIsRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no signing key configured") << "noKey"
                                                   << "no update signing key is configured";
        QTest::newRow("signing key not a key") << "badKey"
                                               << "is not an Ed25519 public key";
        QTest::newRow("unsigned") << "unsigned"
                                  << "the release feed is not signed (HTTP 404";
        QTest::newRow("signature garbled") << "garbled"
                                           << "signature does not verify";
        QTest::newRow("signed with another key") << "otherKey"
                                                 << "signature does not verify";
        QTest::newRow("not JSON") << "notJson"
                                  << "the feed is not a JSON object";
        QTest::newRow("archive over plain http") << "httpArchive"
                                                 << "is not an https address";
        QTest::newRow("no checksum") << "noChecksum"
                                     << "no SHA-256 of the archive";
        QTest::newRow("feed missing") << "missing"
                                      << "could not be read (HTTP 404";
        QTest::newRow("feed too large") << "large"
                                        << "larger than 65536 bytes";
        QTest::newRow("redirect elsewhere") << "redirect"
                                            << "redirect to http://203.0.113.7/feed.json refused";
    }

    void feedIsRefused()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        auto signedDocument = [this](const QByteArray& document) {
            feed().setFeedDocument(document);
        };
        if (fault == QLatin1String("noKey"))
            m_settings->setUpdatePublicKey(QStringLiteral("  "));
        else if (fault == QLatin1String("badKey"))
            m_settings->setUpdatePublicKey(QString::fromLatin1(feed().publicKey().left(31).toBase64()));
        else if (fault == QLatin1String("unsigned"))
            feed().setSignature(SandboxUpdateFeed::Signature::Missing);
        else if (fault == QLatin1String("garbled"))
            feed().setSignature(SandboxUpdateFeed::Signature::Garbled);
        else if (fault == QLatin1String("otherKey"))
            feed().setSignature(SandboxUpdateFeed::Signature::OtherKey);
        else if (fault == QLatin1String("notJson"))
            signedDocument("version=1.4.0");
        else if (fault == QLatin1String("httpArchive"))
            signedDocument(
                QByteArray(feed().feedDocument())
                    .replace(m_sandbox.updateFeedUrl().section(QLatin1Char('/'), 0, 2).toUtf8(), "http://203.0.113.7"));
        else if (fault == QLatin1String("noChecksum"))
            signedDocument(QByteArray(feed().feedDocument()).replace("\"sha256\"", "\"sha1\""));
        else if (fault == QLatin1String("missing"))
            m_sandbox.setFault(QStringLiteral("/updates/feed.json$"), statusFault(404));
        else if (fault == QLatin1String("large"))
            signedDocument(QByteArray(70 * 1024, ' ') + feed().feedDocument());
        else if (fault == QLatin1String("redirect"))
            m_sandbox.setFault(QStringLiteral("/updates/feed.json$"),
                               redirectFault(QStringLiteral("http://203.0.113.7/feed.json")));

        QSignalSpy failed(m_service.get(), &UpdateService::checkFailed);
        const UpdateService::CheckResult result = check();
        QVERIFY(!result.available);
        QVERIFY2(result.message.startsWith(QStringLiteral("Update check failed: ")), qPrintable(result.message));
        QVERIFY2(result.message.contains(reason), qPrintable(result.message));
        QCOMPARE(m_service->lastCheckMessage(), result.message);
        QVERIFY(!m_service->availableUpdate());
        QVERIFY(!m_service->isAlreadyUpToDate());
        QCOMPARE(m_service->checkOutcome(), UpdateService::CheckOutcome::Failed);
        QVERIFY(!m_service->isChecking());
        QCOMPARE(failed.size(), 1);
        // Nothing was fetched beyond the feed and its signature; without a key, not even those.
        QCOMPARE(m_sandbox.requestsMatching(QStringLiteral("\\.tar\\.gz$")).size(), 0);
        if (fault.endsWith(QLatin1String("Key")) && fault != QLatin1String("otherKey"))
            QCOMPARE(m_sandbox.requestsMatching(QStringLiteral("^/updates/")).size(), 0);
    }

    // The key as the setting takes it: the raw key in base64 or the PEM block openssl prints.
    void signingKeyForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::newRow("base64") << feed().publicKeyText() << true;
        QTest::newRow("base64 with spaces around")
            << QString(QStringLiteral(" \n") + feed().publicKeyText() + QStringLiteral("\n")) << true;
        QTest::newRow("PEM") << feed().publicKeyPem() << true;
        QTest::newRow("PEM damaged") << QString(feed().publicKeyPem()).replace(30, 4, QStringLiteral("!!!!")) << false;
        QTest::newRow("31 bytes") << QString::fromLatin1(feed().publicKey().left(31).toBase64()) << false;
        QTest::newRow("33 bytes") << QString::fromLatin1(QByteArray(feed().publicKey() + 'x').toBase64()) << false;
        QTest::newRow("not base64") << QStringLiteral("not a key at all") << false;
        QTest::newRow("private key PEM")
            << QStringLiteral("-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIE\n-----END PRIVATE KEY-----\n")
            << false;
        QTest::newRow("empty") << QString() << false;
    }

    void signingKeyForms()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        const std::optional<QByteArray> key = FeedSignature::parsePublicKey(text);
        QCOMPARE(key.has_value(), usable);
        if (usable)
            QCOMPARE(*key, feed().publicKey());
    }

    // A redirect that stays on this machine is followed.
    void followsALocalRedirect()
    {
        const QString origin = m_sandbox.updateFeedUrl().section(QLatin1Char('/'), 0, 2);
        m_settings->setAppcastFeedUrl(origin + QStringLiteral("/updates/moved.json"));
        m_sandbox.setFault(QStringLiteral("/updates/moved.json$"),
                           redirectFault(origin + QStringLiteral("/updates/feed.json")));
        m_sandbox.setFault(QStringLiteral("/updates/moved.json.sig$"),
                           redirectFault(origin + QStringLiteral("/updates/feed.json.sig")));
        const UpdateService::CheckResult result = check();
        QVERIFY2(result.available, qPrintable(result.message));
    }

    void upToDateWithTheFeed()
    {
        m_service->setOwnVersionForTests(InstalledVersion{QStringLiteral("1.4.0"), 140});
        const UpdateService::CheckResult result = check();
        QVERIFY(!result.available);
        QCOMPARE(result.message,
                 QStringLiteral("Velm is up to date (v1.4.0 - Build 140). You're on the latest version."));
        QVERIFY(m_service->showUpdateDialog());
    }

    // A check that fails after one that found Velm current no longer says it is current.
    void failedCheckAfterAnUpToDateOne()
    {
        m_service->setOwnVersionForTests(InstalledVersion{QStringLiteral("1.4.0"), 140});
        check();
        QVERIFY(m_service->isAlreadyUpToDate());
        QCOMPARE(m_service->checkOutcome(), UpdateService::CheckOutcome::UpToDate);
        m_sandbox.setFault(QStringLiteral("/updates/feed.json$"), statusFault(404));
        QVERIFY(!check().available);
        QVERIFY(!m_service->isAlreadyUpToDate());
        QCOMPARE(m_service->checkOutcome(), UpdateService::CheckOutcome::Failed);
    }

    // At start, with a feed: a release found is published and announced by one desktop
    // notification per version, across starts, and no dialog opens; asked for, the dialog shows
    // that release without fetching the feed again.
    void automaticCheckAnnouncesEachReleaseOnce()
    {
        QStringList notified;
        DesktopNotifier::setObserverForTests([&notified](const QString& title, const QString&) { notified << title; });
        const auto restore = qScopeGuard([] { DesktopNotifier::setObserverForTests(nullptr); });
        const QString first = QStringLiteral("Velm v1.4.0 is available");

        QCOMPARE(awaitTask(m_service->runAutomaticCheck()), std::optional<bool>(true));
        QCOMPARE(m_service->availableUpdate()->version, QStringLiteral("1.4.0"));
        QVERIFY(!m_service->showUpdateDialog());
        QCOMPARE(notified, QStringList{first});
        QCOMPARE(preferences().string(UpdateService::announcedVersionsKey()), QStringLiteral("1.4.0"));

        const qsizetype fetched = m_sandbox.requestsMatching(QStringLiteral("/updates/feed.json$")).size();
        m_service->presentUpdates();
        QVERIFY(m_service->showUpdateDialog());
        QVERIFY(!m_service->isChecking());
        QCOMPARE(m_sandbox.requestsMatching(QStringLiteral("/updates/feed.json$")).size(), fetched);
        m_service->setShowUpdateDialog(false);

        // Again in this run, then at the next start: the same release is not announced again.
        QCOMPARE(awaitTask(m_service->runAutomaticCheck()), std::optional<bool>(true));
        m_service = std::make_unique<UpdateService>(*m_settings, m_preferences->filePath(QStringLiteral("p.ini")));
        m_service->setOwnVersionForTests(InstalledVersion{QStringLiteral("1.0.0"), 100});
        QCOMPARE(awaitTask(m_service->runAutomaticCheck()), std::optional<bool>(true));
        QCOMPARE(m_service->availableUpdate()->version, QStringLiteral("1.4.0"));
        QCOMPARE(notified, QStringList{first});

        // A newer release is; a manual check opens the dialog instead.
        feed().publish(QStringLiteral("1.5.0"), 150, SandboxUpdateFeed::bundleEntries(QStringLiteral("1.5.0"), 150));
        QCOMPARE(awaitTask(m_service->runAutomaticCheck()), std::optional<bool>(true));
        QCOMPARE(notified, (QStringList{first, QStringLiteral("Velm v1.5.0 is available")}));
        QVERIFY(!m_service->showUpdateDialog());
        QCOMPARE(preferences().string(UpdateService::announcedVersionsKey()), QStringLiteral("1.4.0 1.5.0"));
        QVERIFY(check().available);
        QVERIFY(m_service->showUpdateDialog());
        QCOMPARE(notified.size(), 2);
    }

    // A feed that cannot be reached says how, as the connectors do.
    void unreachableFeedSaysWhatHappened_data()
    {
        QTest::addColumn<bool>("listening"); // else the port is closed
        QTest::newRow("closed port") << false;
        QTest::newRow("server accepts and closes") << true;
    }

    void unreachableFeedSaysWhatHappened()
    {
        QFETCH(bool, listening);
        const RefusingServer server(listening);
        const quint16 port = server.port();
        QVERIFY(port != 0);
        m_settings->setAppcastFeedUrl(QStringLiteral("http://127.0.0.1:%1/updates/feed.json").arg(port));

        const UpdateService::CheckResult result = check();
        QVERIFY(!result.available);
        const QString reason = listening ? QStringLiteral("The server closed the connection")
                                         : QStringLiteral("Connection refused by 127.0.0.1:%1").arg(port);
        QCOMPARE(result.message, QStringLiteral("Update check failed: the release feed could not be read (") + reason +
                                     QStringLiteral(")."));
    }

    // What goes wrong after the offer: nothing is installed, nothing recorded.
    void downloadIsRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("checksum mismatch") << "checksum"
                                           << "does not match the SHA-256 checksum of the signed release feed";
        QTest::newRow("archive gone") << "missing"
                                      << "The download failed (HTTP 404";
        QTest::newRow("archive stalls") << "stall"
                                        << "The download failed (Timed out after";
        QTest::newRow("larger than announced") << "large"
                                               << "The download failed (larger than";
    }

    void downloadIsRefused()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        QVERIFY(UpdateTest::makeBundle(installed(), QStringLiteral("1.0.0"), 100, "old install"));
        QVERIFY(check().available);
        const QString archive = QStringLiteral("/updates/Velm-1.4.0-linux.tar.gz$");
        if (fault == QLatin1String("checksum")) {
            QByteArray tampered = feed().archive();
            tampered[tampered.size() / 2] = char(tampered.at(tampered.size() / 2) ^ 0x20);
            feed().replaceArchive(tampered);
        } else if (fault == QLatin1String("missing"))
            m_sandbox.setFault(archive, statusFault(404));
        else if (fault == QLatin1String("stall")) {
            UpdateTransfer::setDeadlineScaleForTests(0.0002);
            m_sandbox.setFault(archive, stallFault());
        } else if (fault == QLatin1String("large"))
            feed().replaceArchive(feed().archive() + QByteArray(4096, 'x'));

        QVERIFY(!install());
        QCOMPARE(m_service->installStage(), UpdateInstallStage::Idle);
        QVERIFY2(m_service->stepMessage().contains(reason), qPrintable(m_service->stepMessage()));
        QVERIFY(m_service->stepMessage().endsWith(QStringLiteral("nothing was installed.")));
        QCOMPARE(m_service->failedStage(),
                 fault == QLatin1String("checksum") ? UpdateInstallStage::Verifying : UpdateInstallStage::Downloading);
        QCOMPARE(UpdateTest::read(installed() + QStringLiteral("/Contents/Resources/marker")), "old install");
        QCOMPARE(preferences().installedVersion(), std::nullopt);
        QCOMPARE(m_service->justUpdatedVersion(), std::nullopt);
    }

    // Archives that would write outside the bundle, or hold what a bundle has no use for, are
    // refused whole: nothing lands outside, the installed bundle stays, no staging is left.
    void hostileArchiveIsRefused_data()
    {
        QTest::addColumn<QList<Entry>>("extra");
        QTest::addColumn<QString>("reason");
        auto file = [](const char* name) {
            return Entry{QString::fromLatin1(name), "x", 0644, Type::File, {}};
        };
        auto link = [](const char* name, const char* target) {
            return Entry{QString::fromLatin1(name), {}, 0777, Type::Link, QString::fromLatin1(target)};
        };
        QTest::newRow("dot-dot") << QList<Entry>{file("Velm.app/../../evil")} << "an entry outside Velm.app";
        QTest::newRow("absolute") << QList<Entry>{file("/tmp/velm-evil")} << "an entry outside Velm.app";
        QTest::newRow("beside the bundle") << QList<Entry>{file("Other.app/x")} << "an entry outside Velm.app";
        QTest::newRow("link out") << QList<Entry>{link("Velm.app/Contents/up", "../../../evil")}
                                  << "a link out of Velm.app";
        QTest::newRow("link out through a link")
            << QList<Entry>{link("Velm.app/Contents/up", ".."), link("Velm.app/Contents/out", "up/../../evil")}
            << "a link out of Velm.app";
        QTest::newRow("absolute link") << QList<Entry>{link("Velm.app/passwd", "/etc/passwd")}
                                       << "a link out of Velm.app";
        QTest::newRow("write through a link")
            << QList<Entry>{link("Velm.app/Contents/inner", "Linux"), file("Velm.app/Contents/inner/velm2")}
            << "could not unpack";
        QTest::newRow("hard link")
            << QList<Entry>{Entry{
                   QStringLiteral("Velm.app/hard"), {}, 0644, Type::HardLink, QStringLiteral("/etc/passwd")}}
            << "a hard link";
    }

    void hostileArchiveIsRefused()
    {
        QFETCH(QList<Entry>, extra);
        QFETCH(QString, reason);
        QVERIFY(UpdateTest::makeBundle(installed(), QStringLiteral("1.0.0"), 100, "old install"));
        feed().publish(QStringLiteral("1.4.0"), 140,
                       SandboxUpdateFeed::bundleEntries(QStringLiteral("1.4.0"), 140) + extra);
        QVERIFY(check().available);
        const QStringList before = filesUnder(m_home->path());
        QVERIFY(!install());
        QVERIFY2(m_service->stepMessage().contains(reason), qPrintable(m_service->stepMessage()));
        QCOMPARE(filesUnder(m_home->path()), before);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/velm-evil")));
        QCOMPARE(preferences().installedVersion(), std::nullopt);
    }

    void entryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("bundle") << "Velm.app" << true;
        QTest::newRow("inside") << "Velm.app/Contents/Info.plist" << true;
        QTest::newRow("leading dot slash") << "./Velm.app/Contents" << true;
        QTest::newRow("trailing slash") << "Velm.app/Contents/" << true;
        QTest::newRow("dot-dot inside") << "Velm.app/Contents/../x" << false;
        QTest::newRow("dot inside") << "Velm.app/./x" << false;
        QTest::newRow("absolute") << "/Velm.app/x" << false;
        QTest::newRow("other top") << "Velm.application/x" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("backslash") << "Velm.app\\..\\x" << false;
    }

    void entryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(ArchiveExtractor::isSafeEntryName(name, QStringLiteral("Velm.app")), safe);
    }

    void linkTargets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("safe");
        QTest::newRow("sibling") << "Velm.app/Contents/Linux/velm-bin"
                                 << "velm" << true;
        QTest::newRow("down") << "Velm.app/Contents/current"
                              << "Versions/1.4.0" << true;
        QTest::newRow("up to the bundle") << "Velm.app/Contents/up"
                                          << ".." << true;
        QTest::newRow("up and down") << "Velm.app/Contents/Linux/lib"
                                     << "../../Contents/Resources/lib" << true;
        QTest::newRow("out of the bundle") << "Velm.app/Contents/up"
                                           << "../.." << false;
        QTest::newRow("dot-dot after a name") << "Velm.app/Contents/out"
                                              << "up/../../x" << false;
        QTest::newRow("dot-dot after a name, textually inside") << "Velm.app/Contents/Linux/x"
                                                                << "a/b/../y" << false;
        QTest::newRow("absolute") << "Velm.app/passwd"
                                  << "/etc/passwd" << false;
        QTest::newRow("the bundle itself a link") << "Velm.app"
                                                  << "Contents" << false;
        QTest::newRow("empty") << "Velm.app/x"
                               << "" << false;
    }

    void linkTargets()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(bool, safe);
        QCOMPARE(ArchiveExtractor::isSafeLinkTarget(name, target, QStringLiteral("Velm.app")), safe);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://downloads.example.com/velm/feed.json" << true;
        QTest::newRow("http elsewhere") << "http://downloads.example.com/feed.json" << false;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080/feed.json" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080/feed.json" << true;
        QTest::newRow("http localhost") << "http://localhost/feed.json" << true;
        QTest::newRow("http private network") << "http://10.0.0.5/feed.json" << false;
        QTest::newRow("user info") << "https://user:secret@example.com/feed.json" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://example.com/feed.json" << false;
        QTest::newRow("no host") << "https:///feed.json" << false;
    }

    void addresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(UpdateTransfer::isAllowedUrl(QUrl(url, QUrl::StrictMode)), allowed);
    }
};

QTEST_MAIN(UpdateFeedTest)
#include "tst_updatefeed.moc"
