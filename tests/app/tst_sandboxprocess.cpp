/*
 * Exercises the demo's emulator child process. The tests cover the announcement text that
 * ServiceEndpoints writes and reads back, the single failure SandboxProcess reports for a missing,
 * early-ending or silent program, how the child ends along with its parent, the throwaway demo
 * home, and the order in which locate searches for the program. Processes are started either
 * through SandboxProcess or directly with QProcess from paths defined at build time. processGone
 * then polls for each one's end, and on Linux this process is made a subreaper so that orphans are
 * handed to it and can be reaped here.
 */
#include "TestSupport.h"

#include "connectors/NativeBitbucketService.h"
#include "demo/DemoHome.h"
#include "demo/DemoSettings.h"
#include "demo/SandboxProcess.h"
#include "model/ServiceEndpoints.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

using namespace std::chrono_literals;

namespace {

// True once `pid` has ended: reaped here (orphans are handed to this process), or no longer
// there, or a zombie waiting for another parent.
bool processGone(qint64 pid)
{
    // WNOHANG returns at once; a result equal to pid means this process has just reaped it, which
    // works only for its own children and adopted orphans.
    if (waitpid(pid_t(pid), nullptr, WNOHANG) == pid)
        return true;
    // Signal 0 only tests for existence: ESRCH means the process is gone, and any other error
    // counts as still alive.
    if (kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    // A zombie still answers kill, so its state letter in /proc is checked; without /proc the open
    // fails and the process counts as alive.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

// Creates the parent directories, writes the script and adds the owner's execute bit. A QVERIFY
// failure returns only from this helper, so the caller carries on with the file missing.
void writeExecutable(const QString& path, const QByteArray& script)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

} // namespace

// velm-sandbox as the demo's child process: what it announces, how a failed start is told, and
// that it never outlives the process that started it.
class SandboxProcessTest : public QObject
{
    Q_OBJECT

    TemporaryHome m_home;

private slots:
    void initTestCase()
    {
        prepareTestEnvironment(0.01);
#ifdef Q_OS_LINUX
        // Orphaned processes come to this one, so the test sees them end and reaps them.
        QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
#endif
    }

    void announcementRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("complete");
        // The announcement is tested alone, then followed by an extra line that contains a colon,
        // then cut before its Ready. line, which must not parse.
        QTest::newRow("as announced") << QByteArray() << true;
        QTest::newRow("notes after it") << QByteArray("Jenkins also accepts the password x: y.\n") << true;
        QTest::newRow("cut before Ready") << QByteArray("cut") << false;
    }
    void announcementRoundTrip()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, complete);
        ServiceEndpoints sent;
        sent.jenkinsBaseUrl = QStringLiteral("http://127.0.0.1:4100/jenkins");
        sent.jenkinsUser = QStringLiteral("velm-bot");
        // The colon and the non-ASCII character check that the format carries such values intact.
        sent.jenkinsApiToken = QStringLiteral("token: with a colon");
        sent.bitbucketBaseUrl = QStringLiteral("http://127.0.0.1:4100/bitbucket/2.0");
        sent.bitbucketWorkspace = QStringLiteral("q7lab");
        sent.bitbucketUsername = QStringLiteral("velm-bot");
        sent.bitbucketPassword = QStringLiteral("pässword");
        sent.jiraBaseUrl = QStringLiteral("http://127.0.0.1:4100/jira");
        sent.jiraEmail = QStringLiteral("operator@velm.test");
        sent.jiraApiToken = QStringLiteral("jira-token");
        sent.healthUrl = QStringLiteral("http://127.0.0.1:4100/health");
        // A version line comes first, so parsing has to skip leading text.
        QByteArray text = QByteArray("velm-sandbox 1.0\n") + sent.announcement() + tail;
        if (tail == "cut")
            text = text.left(text.indexOf("Ready."));
        const std::optional<ServiceEndpoints> read = ServiceEndpoints::fromAnnouncement(text);
        QCOMPARE(read.has_value(), complete);
        if (complete)
            QVERIFY(*read == sent);
    }

    // The demo's emulator, found from this executable's place in the build tree: the addresses
    // and accounts read from its output reach its services.
    void announcesUsableServices()
    {
        SandboxProcess sandbox;
        std::optional<ServiceEndpoints> endpoints;
        QStringList failures;
        connect(&sandbox, &SandboxProcess::ready, this, [&](const ServiceEndpoints& e) { endpoints = e; });
        connect(&sandbox, &SandboxProcess::failed, this, [&](const QString& reason) { failures << reason; });
        sandbox.startDemo();
        // Waits for either signal, so a failed start ends the wait at once and its reason is
        // printed below.
        QTRY_VERIFY_WITH_TIMEOUT(endpoints || !failures.isEmpty(), 30000);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY(sandbox.isReady());
        QVERIFY(endpoints->jenkinsBaseUrl.startsWith(QLatin1String("http://127.0.0.1:")));
        // The announced address must carry a real port, not 0.
        QVERIFY(!endpoints->jenkinsBaseUrl.startsWith(QLatin1String("http://127.0.0.1:0/")));

        SettingsStore& settings = SettingsStore::shared();
        // applyDemo writes presets from the endpoints, and each preset's health URL must equal the
        // one derived from its job path.
        DemoSettings::applyDemo(*endpoints, settings);
        QVERIFY(!settings.presets().isEmpty());
        for (const ProjectPreset& preset : settings.presets())
            QCOMPARE(preset.healthCheckUrl, endpoints->healthUrlForJob(preset.jobPath));
        // A real request to the Bitbucket emulator through the shared service, using the settings
        // just applied.
        const std::optional<QList<BitbucketRepo>> repositories =
            awaitTask(NativeBitbucketService::shared().getRepositories());
        QVERIFY(repositories);
        QVERIFY(!repositories->isEmpty());
        // Clears the URL so later tests do not reach the emulator that ends with this test.
        settings.setBitbucketApiBaseUrl(QString());
    }

    void reportsAFailedStart_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no such program
        QTest::addColumn<QString>("reason");
        // With an empty script no file is written at the path, which produces the could-not-start
        // case.
        QTest::newRow("missing") << QByteArray() << QStringLiteral("could not be started");
        QTest::newRow("ends at once") << QByteArray("#!/bin/sh\nexit 3\n")
                                      << QStringLiteral("ended before it was ready (exit code 3)");
        // exec keeps the same pid, so the sleep is the process whose end is checked once the 300
        // ms deadline passes.
        QTest::newRow("never announces") << QByteArray("#!/bin/sh\necho starting\nexec sleep 60\n")
                                         << QStringLiteral("did not announce its addresses within 300 ms");
    }
    void reportsAFailedStart()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("velm-sandbox"));
        if (!script.isEmpty())
            writeExecutable(program, script);
        SandboxProcess sandbox;
        sandbox.setAnnounceDeadline(300ms);
        QSignalSpy failed(&sandbox, &SandboxProcess::failed);
        QSignalSpy ready(&sandbox, &SandboxProcess::ready);
        sandbox.start(program);
        // The pid is taken now, because the process is gone later. A pid that is not positive
        // means nothing ran, and the end check is skipped.
        const qint64 pid = sandbox.processId();
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(ready.size(), 0);
        const QString text = failed.at(0).at(0).toString();
        // The reason has to name both the program path and the cause.
        QVERIFY2(text.startsWith(program) && text.contains(reason), qPrintable(text));
        if (pid > 0)
            QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 10000);
    }

    void leavesWithItsParent_data()
    {
        QTest::addColumn<bool>("killParent");
        QTest::newRow("parent quits") << false;
        QTest::newRow("parent killed") << true;
    }
    void leavesWithItsParent()
    {
        QFETCH(bool, killParent);
        QProcess parent;
        parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Both paths are macros defined at build time; the helper parent is given the emulator to
        // start.
        parent.start(QStringLiteral(SANDBOX_PARENT_PATH), {QStringLiteral(VELM_SANDBOX_PATH)});
        QVERIFY(parent.waitForStarted(10000));
        // Waits for the helper's first line or its end. In the "child <pid>" line, mid(6) skips
        // the prefix, and if the helper ended first the prefix check fails with whatever it
        // printed.
        QTRY_VERIFY_WITH_TIMEOUT(parent.canReadLine() || parent.state() == QProcess::NotRunning, 30000);
        const QByteArray line = parent.readLine().trimmed();
        QVERIFY2(line.startsWith("child "), line.constData());
        const qint64 child = line.mid(6).toLongLong();
        QVERIFY(child > 0);
        QVERIFY(!processGone(child));

        if (killParent) {
            // SIGKILL gives the parent no chance to stop its child, so the child has to notice the
            // loss by itself.
            QCOMPARE(kill(pid_t(parent.processId()), SIGKILL), 0);
            QVERIFY(parent.waitForFinished(10000));
            QCOMPARE(parent.exitStatus(), QProcess::CrashExit);
        } else {
            // Closing the helper's input lets it quit normally, and the exit code must be 0.
            parent.closeWriteChannel();
            QVERIFY(parent.waitForFinished(10000));
            QCOMPARE(parent.exitStatus(), QProcess::NormalExit);
            QCOMPARE(parent.exitCode(), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(processGone(child), 10000);
    }

    // Without the kernel's help (other systems), the end of standard input is enough.
    void leavesWhenItsInputCloses()
    {
        QProcess sandbox;
        sandbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // This test process stays alive as the named parent, so only the closing of standard input
        // can end the emulator.
        sandbox.start(QStringLiteral(VELM_SANDBOX_PATH),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--parent"),
                       QString::number(QCoreApplication::applicationPid())});
        QByteArray output;
        // Output is gathered across polls, since Ready. may arrive split over several reads.
        QTRY_VERIFY_WITH_TIMEOUT((output += sandbox.readAllStandardOutput()).contains("Ready.") ||
                                     sandbox.state() == QProcess::NotRunning,
                                 30000);
        // Fails here if the emulator ended before announcing.
        QCOMPARE(sandbox.state(), QProcess::Running);
        sandbox.closeWriteChannel();
        QVERIFY(sandbox.waitForFinished(10000));
        QCOMPARE(sandbox.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sandbox.exitCode(), 0);
    }

    // A parent that is already gone when the emulator starts: it leaves without serving.
    void leavesAtOnceWithoutItsParent()
    {
        QProcess sandbox;
        sandbox.start(QStringLiteral(VELM_SANDBOX_PATH),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--parent"), QStringLiteral("1")});
        // The emulator is given pid 1, not its actual parent, and must end with code 0 within 30 s
        // without printing Ready.
        QVERIFY(sandbox.waitForFinished(30000));
        QCOMPARE(sandbox.exitCode(), 0);
        QVERIFY(!sandbox.readAllStandardOutput().contains("Ready."));
    }

    void locatesTheEmulator_data()
    {
        // Each row places copies at some of three places and expects the first by precedence:
        // beside the given app directory, then build/tools/sandbox, then PATH. No copy at all
        // gives an empty result.
        QTest::addColumn<QStringList>("present"); // relative to a root: app/, build/, path/
        QTest::addColumn<QString>("expected");
        const QString beside = QStringLiteral("build/src/app/velm-sandbox");
        const QString tree = QStringLiteral("build/tools/sandbox/velm-sandbox");
        const QString onPath = QStringLiteral("path/velm-sandbox");
        QTest::newRow("beside velm first") << QStringList{beside, tree, onPath} << beside;
        QTest::newRow("then the build tree") << QStringList{tree, onPath} << tree;
        QTest::newRow("then PATH") << QStringList{onPath} << onPath;
        QTest::newRow("nowhere") << QStringList{} << QString();
    }
    // The demo's data lives in a fresh directory that goes away with it.
    void demoHomeIsThrownAway()
    {
        // DemoHome moves the home-directory override, and the guard puts the test's home back even
        // if a check fails.
        const auto restoreHome = qScopeGuard([this] { Platform::setHomeDirectoryOverride(m_home.path()); });
        QString path;
        {
            DemoHome home;
            // The path stays empty until prepare() creates the directory.
            QVERIFY(home.path().isEmpty());
            QVERIFY(home.prepare());
            path = home.path();
            QCOMPARE(Platform::homeDirectory(), path);
            QVERIFY(path != m_home.path());
            QVERIFY(QDir(path).isEmpty());
        }
        // Leaving the scope removes the directory.
        QVERIFY(!QFileInfo::exists(path));
    }

    void locatesTheEmulator()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        QTemporaryDir root;
        for (const QString& relative : present)
            writeExecutable(root.filePath(relative), "#!/bin/sh\n");
        // The app directory exists in every row, even when nothing is placed beside it.
        QDir().mkpath(root.filePath(QStringLiteral("build/src/app")));
        const QByteArray path = qgetenv("PATH");
        // PATH holds only root/path during the call and is restored before any check can return
        // early.
        qputenv("PATH", root.filePath(QStringLiteral("path")).toLocal8Bit());
        const QString found = SandboxProcess::locate(root.filePath(QStringLiteral("build/src/app")));
        qputenv("PATH", path);
        // Paths in the data are relative to root, and an empty expectation means nothing was
        // found.
        QCOMPARE(found, expected.isEmpty() ? QString() : root.filePath(expected));
    }
};

// Creates only a QCoreApplication: these tests need an event loop but no widgets.
QTEST_GUILESS_MAIN(SandboxProcessTest)
#include "tst_sandboxprocess.moc"
