#include "../connectors/SandboxFixture.h"

#include "SandboxRoutes.h"
#include "SandboxUpdateFeed.h"
#include "ServiceSandbox.h"
#include "TestSupport.h"
#include "app/ContentView.h"
#include "app/settings/SettingsView.h"
#include "model/DeploymentRecord.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/RunConsole.h"
#include "platform/Platform.h"
#include "store/AuditTrail.h"
#include "store/NativeStorageService.h"
#include "store/Preferences.h"
#include "store/SettingsStore.h"
#include "ui/NoticeBanner.h"
#include "ui/Theme.h"
#include "update/BundleInstaller.h"
#include "update/InfoPlist.h"
#include "update/UpdateService.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A small tmpfs of this process's own, mounted in a private mount namespace made before any
// thread starts (every thread then shares it), so nothing is left mounted whatever happens.
struct SmallDisk
{
    QString mountPoint;
    QString unavailable; // why there is none
};

SmallDisk& smallDisk()
{
    static SmallDisk disk;
    return disk;
}

void mountSmallDisk()
{
    SmallDisk& disk = smallDisk();
    if (::geteuid() != 0) {
        disk.unavailable = QStringLiteral("mounting a small file system needs root (CI runs as root)");
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        disk.unavailable = QStringLiteral("no private mount namespace: ") + qt_error_string(errno);
        return;
    }
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    QByteArray folder = base + "/velm-full-disk-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        disk.unavailable = QStringLiteral("no folder to mount on: ") + qt_error_string(errno);
        return;
    }
    if (::mount("velm-full-disk", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0755") != 0) {
        disk.unavailable = QStringLiteral("could not mount a tmpfs: ") + qt_error_string(errno);
        ::rmdir(folder.constData());
        return;
    }
    disk.mountPoint = QString::fromLocal8Bit(folder);
}

// Fills the small disk to its last byte while it lives.
class Filler
{
public:
    explicit Filler(const QString& mountPoint)
        : m_path(QFile::encodeName(mountPoint + QStringLiteral("/filler")))
    {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const QByteArray block(64 * 1024, 'f');
        for (qsizetype size = block.size(); size > 0; size /= 2) {
            while (::write(fd, block.constData(), size_t(size)) == size) {
            }
        }
        ::close(fd);
    }
    ~Filler() { ::unlink(m_path.constData()); }

    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;

private:
    QByteArray m_path;
};

// Every file below `folder` with its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// Larger files too must fail whole: a write past this size fails with EFBIG (SIGXFSZ ignored),
// in the middle of the file, with no privileges needed.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

// While it lives, writes fail: on the small disk filled to its last byte, or anywhere past a
// 64 KB file-size limit (in the middle of a larger file).
class WriteFault
{
public:
    explicit WriteFault(bool fullDisk)
    {
        if (fullDisk)
            m_filler.emplace(smallDisk().mountPoint);
        else
            m_limit.emplace(64 * 1024);
    }

private:
    std::optional<Filler> m_filler;
    std::optional<FileSizeLimit> m_limit;
};

QString plistXml()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>CFBundleShortVersionString</key><string>1.0.0</string>"
                          "<key>CFBundleVersion</key><string>100</string></dict></plist>\n");
}

} // namespace

// Every file Velm keeps, written on a disk with no byte left and past a file-size limit: the
// write reports the failure with its reason, the file stays byte for byte as it was, and the
// screen that asked says it could not save.
class TestFullDisk : public QObject
{
    Q_OBJECT

    SandboxFixture m_fixture;
    QTemporaryDir m_scratch;
    // Where the files live: on the small disk when there is one. The shared stores keep the
    // home they first saw, so every test works below this one.
    QString m_home;

    // A fresh folder below the home for stores of a test's own, made the home while it runs.
    QString freshHome(const QString& name)
    {
        const QString folder = QDir(m_home).filePath(name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        Platform::setHomeDirectoryOverride(folder);
        return folder;
    }

    void requireSmallDisk()
    {
        const SmallDisk& disk = smallDisk();
        if (!disk.mountPoint.isEmpty())
            return;
        if (!qEnvironmentVariableIsEmpty("CI"))
            QFAIL(qPrintable(disk.unavailable));
        QSKIP(qPrintable(disk.unavailable));
    }

private slots:
    void initTestCase()
    {
        prepareTestEnvironment(0.001);
        m_home = smallDisk().mountPoint.isEmpty() ? m_scratch.path() : smallDisk().mountPoint + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(m_home));
        Platform::setHomeDirectoryOverride(m_home);
        // The shared stores take the home they first see.
        QCOMPARE(QFileInfo(SettingsStore::shared().configFile()).absolutePath(), m_home + QStringLiteral("/.korvane"));
        NativeStorageService::shared();
        Theme::apply(*qApp);
    }
    void cleanup() { Platform::setHomeDirectoryOverride(m_home); }

    void storeWriteFailsWhole_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fullDisk"); // else: a file-size limit in the middle of the file
        for (const bool fullDisk : {true, false}) {
            const char* how = fullDisk ? "full disk" : "size limit";
            for (const char* file :
                 {"config", "vault", "young ledger", "large ledger", "audit record", "preferences", "property list"}) {
                // A file-size limit stops only writes that pass it: the small files stay under any limit
                // that lets the large one start.
                if (!fullDisk && QByteArray(file) != "large ledger" && QByteArray(file) != "audit record")
                    continue;
                QTest::addRow("%s, %s", file, how) << QString::fromLatin1(file) << fullDisk;
            }
        }
    }
    void storeWriteFailsWhole()
    {
        QFETCH(QString, file);
        QFETCH(bool, fullDisk);
        if (fullDisk)
            requireSmallDisk();
        const QString home = freshHome(QStringLiteral("store"));
        const QString data = QDir(home).filePath(QStringLiteral(".korvane"));

        // What a user has before the disk fills.
        SettingsStore settings;
        settings.setJiraApiToken(QStringLiteral("jira-secret"));
        settings.setJenkinsBaseUrl(QStringLiteral("https://jenkins.example"));
        QVERIFY(settings.save().ok());
        NativeStorageService ledger(data);
        const bool large = file == QLatin1String("large ledger") || !fullDisk;
        for (int i = 0; i < (large ? 40 : 1); ++i) {
            const QString message = QStringLiteral("Event %1 ").arg(i) + QString(large ? 2500 : 10, QLatin1Char('x'));
            QVERIFY((co_awaitAudit(ledger, message)).ok());
        }
        const QString preferencesFile = QDir(home).filePath(QStringLiteral("prefs.ini"));
        Preferences preferences(preferencesFile);
        QVERIFY(preferences.setStarredJiraKeys({QStringLiteral("TBHS-1")}).ok());
        const QString plistFile = QDir(home).filePath(QStringLiteral("Info.plist"));
        std::optional<InfoPlist> plist = InfoPlist::parse(plistXml().toUtf8());
        QVERIFY(plist);
        QVERIFY(plist->write(plistFile).ok());
        const QMap<QString, QByteArray> before = snapshot(home);
        QVERIFY(before.size() >= 5);

        SaveOutcome outcome;
        {
            const WriteFault fault(fullDisk);
            if (file == QLatin1String("config")) {
                settings.setOperatorName(QStringLiteral("Ana"));
                outcome = settings.saveConfig();
            } else if (file == QLatin1String("vault")) {
                settings.setJiraApiToken(QStringLiteral("another-secret"));
                outcome = settings.save();
            } else if (file.endsWith(QLatin1String("ledger"))) {
                const std::optional<LedgerWrite<DeploymentRecord>> written = awaitTask(ledger.recordDeployment(
                    QStringLiteral("uat"), QStringLiteral("Tavro Bank"), QStringLiteral("q7lab/tavrobank-api-hr-app"),
                    QStringLiteral("main"), std::nullopt, std::nullopt, QStringLiteral("tavro/tavrobank-api-hr-app"),
                    43, QStringLiteral("SUCCESS"), std::nullopt, 12, QStringLiteral("ops")));
                QVERIFY(written);
                outcome.error = written->ok() ? QString() : written->error;
            } else if (file == QLatin1String("audit record")) {
                outcome = co_awaitAudit(ledger, QString(4000, QLatin1Char('y')));
            } else if (file == QLatin1String("preferences")) {
                outcome = Preferences(preferencesFile).setStarredJiraKeys({QStringLiteral("TBHS-2")});
            } else if (file == QLatin1String("property list")) {
                plist->setString(QStringLiteral("CFBundleVersion"), QStringLiteral("110"));
                outcome = plist->write(plistFile);
            }
        }
        QVERIFY2(!outcome.ok(), "the write reported success");
        const QString reason = fullDisk ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
        QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
        const QMap<QString, QByteArray> after = snapshot(home);
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key() + QStringLiteral(" changed")));
    }

    // Settings → Save on a full disk: the notice says it could not save, nothing is lost.
    void settingsSaveSaysItCouldNotSave()
    {
        requireSmallDisk();
        const QString home = m_home;
        SettingsStore::shared().setJiraBaseUrl(QStringLiteral("https://jira.example"));
        QVERIFY(SettingsStore::shared().save().ok());
        const QMap<QString, QByteArray> before = snapshot(home);

        SettingsView view;
        view.show();
        auto* notice = view.findChild<QLabel*>(QStringLiteral("saveNoticeLabel"));
        {
            Filler filler(smallDisk().mountPoint);
            view.findChild<QPushButton*>(QStringLiteral("saveSettingsButton"))->click();
            QTRY_VERIFY(!notice->isHidden());
        }
        QVERIFY2(notice->text().startsWith(QStringLiteral("✗ Could not save: ")), qPrintable(notice->text()));
        QVERIFY2(notice->text().contains(QStringLiteral("No space left on device")), qPrintable(notice->text()));
        QCOMPARE(snapshot(home), before);
    }

    // The settings reach the disk but the audit record does not (the ledger is past a file-size
    // limit the small files stay under): Save says so, in the failure colour.
    void settingsSavedButNotTheirAuditRecord()
    {
        for (int i = 0; i < 40; ++i)
            QVERIFY(co_awaitAudit(NativeStorageService::shared(), QString(2500, QLatin1Char('z'))).ok());

        SettingsView view;
        view.show();
        auto* notice = view.findChild<QLabel*>(QStringLiteral("saveNoticeLabel"));
        {
            FileSizeLimit limit(64 * 1024);
            view.findChild<QPushButton*>(QStringLiteral("saveSettingsButton"))->click();
            QTRY_VERIFY(!notice->isHidden());
        }
        QVERIFY2(notice->text().startsWith(
                     QStringLiteral("Settings saved, but the audit record could not be written: File too large")),
                 qPrintable(notice->text()));
        QCOMPARE(notice->property("tone").toString(), QStringLiteral("danger"));
    }

    // The header's theme button on a full disk: the theme may change, the file does not, and
    // the window says it could not save.
    void themeButtonSaysItCouldNotSave()
    {
        requireSmallDisk();
        const QString home = m_home;
        QVERIFY(SettingsStore::shared().saveConfig().ok());
        ContentView window;
        window.show();
        QTest::qWait(300);
        const QMap<QString, QByteArray> before = snapshot(home);
        auto* banner = window.findChild<NoticeBanner*>();
        QVERIFY(banner);
        {
            Filler filler(smallDisk().mountPoint);
            window.findChild<QPushButton*>(QStringLiteral("themeButton"))->click();
        }
        // Earlier tests' failures wait in the banner too: this one names this home's file.
        const QString expected = QStringLiteral("Could not save the settings (No space left on device writing ") +
                                 m_home + QStringLiteral("/.korvane/config.json).");
        QTRY_VERIFY2(banner->notices().contains(expected), qPrintable(banner->notices().join(QLatin1Char('\n'))));
        QCOMPARE(snapshot(home), before);
    }

    // A deployment whose record cannot be written says so and keeps the ledger as it was.
    void deploymentRecordStepSaysItCouldNotSave()
    {
        requireSmallDisk();
        m_fixture.setUp();
        ServiceSandbox& sandbox = m_fixture.sandbox();
        sandbox.setQueuePollsBeforeStart(0);
        sandbox.setQuietPeriod(std::chrono::milliseconds(0));
        sandbox.setBuildDuration(std::chrono::milliseconds(20));
        // The sandbox gives itself a home: the shared stores keep the one they have.
        Platform::setHomeDirectoryOverride(m_home);
        const QString home = m_home;
        QVERIFY(co_awaitAudit(NativeStorageService::shared(), QStringLiteral("before")).ok());
        const QMap<QString, QByteArray> before = snapshot(home);

        DeploymentPipeline pipeline;
        RunConsole lines;
        lines.follow(pipeline);
        QSignalSpy finished(&pipeline, &DeploymentPipeline::runFinished);
        {
            Filler filler(smallDisk().mountPoint);
            QVERIFY(pipeline.start(SandboxRoute::seededDeployment(sandbox.healthUrl(), QStringLiteral("ops"))));
            QVERIFY(finished.wait(30000));
        }
        m_fixture.tearDown();
        const QString console = lines.lines().join(QLatin1Char('\n'));
        QVERIFY2(console.contains(QStringLiteral("[Velm] ERROR: the deployment record could not be saved (No space "
                                                 "left on device")),
                 qPrintable(console));
        QVERIFY(!console.contains(QStringLiteral("[Velm] Saved deployment record")));
        QCOMPARE(snapshot(home), before);
    }

    // An update's version stamp on a full disk: the service says it could not record it.
    void updateStampSaysItCouldNotSave()
    {
        requireSmallDisk();
        const QString home = freshHome(QStringLiteral("update"));
        const QString preferencesFile = QDir(home).filePath(QStringLiteral("prefs.ini"));
        QVERIFY(Preferences(preferencesFile).setInstalledVersion(QStringLiteral("1.1.0")).ok());
        SettingsStore settings;
        settings.setAutoCheckUpdates(false);
        UpdateService updates(settings, preferencesFile);
        const QMap<QString, QByteArray> before = snapshot(home);
        {
            Filler filler(smallDisk().mountPoint);
            updates.resetVersionForTesting();
        }
        QVERIFY2(updates.stepMessage().contains(QStringLiteral("No space left on device")),
                 qPrintable(updates.stepMessage()));
        QCOMPARE(snapshot(home), before);
    }

    // An update's bundle unpacked where no byte is left, or past a file-size limit: the
    // installation fails with the reason and the installed bundle stays as it was.
    void updateBundleInstallFailsWhole_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << true;
        QTest::newRow("size limit") << false;
    }
    void updateBundleInstallFailsWhole()
    {
        QFETCH(bool, fullDisk);
        if (fullDisk)
            requireSmallDisk();
        const QString home = freshHome(QStringLiteral("bundle"));
        const QString destination = QDir(home).filePath(QStringLiteral("Applications/Velm.app"));
        auto archiveOf = [this](const QString& version, int build, qsizetype extraBytes) {
            QList<SandboxUpdateFeed::Entry> entries = SandboxUpdateFeed::bundleEntries(version, build);
            entries.append({QStringLiteral("Velm.app/Contents/Resources/data.bin"), QByteArray(extraBytes, 'd')});
            const QString path = m_scratch.filePath(version + QStringLiteral(".tar.gz"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(SandboxUpdateFeed::makeArchive(entries)) < 0)
                return QString();
            return path;
        };
        const QString installed = archiveOf(QStringLiteral("1.1.0"), 110, 1000);
        QVERIFY(BundleInstaller::installArchive(installed, destination, QStringLiteral("1.1.0"), 110).ok());
        const QMap<QString, QByteArray> before = snapshot(home);

        // A larger file than the limit lets through, and more than the disk has.
        const QString next = archiveOf(QStringLiteral("1.2.0"), 120, 200 * 1024);
        BundleInstaller::Outcome outcome;
        {
            const WriteFault fault(fullDisk);
            outcome = BundleInstaller::installArchive(next, destination, QStringLiteral("1.2.0"), 120);
        }
        QVERIFY2(!outcome.ok(), "the installation reported success");
        const QString reason = fullDisk ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
        QVERIFY2(outcome.error.contains(reason, Qt::CaseInsensitive), qPrintable(outcome.error));
        QCOMPARE(snapshot(home), before);
    }

private:
    static SaveOutcome co_awaitAudit(NativeStorageService& ledger, const QString& message)
    {
        return awaitTask(AuditTrail::write(ledger, AuditTrail::SettingsSaved, AuditTrail::SettingsSource, message))
            .value_or(SaveOutcome{QStringLiteral("the audit write did not finish")});
    }
};

int main(int argc, char** argv)
{
    // Before Qt starts a thread: the mount namespace is the process's only when no other
    // thread shares its file system view yet.
    mountSmallDisk();
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    TestFullDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fulldisk.moc"
