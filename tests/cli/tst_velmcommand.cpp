/*
 * Starts the built velm executable as a child process and checks what it leaves behind. The
 * child's environment is stripped of display and VELM_ variables, with HOME set to a temporary
 * directory. It talks to a ServiceSandbox that answers from this process's event loop while the
 * child runs. init gives each test a new home and a sandbox whose queue and builds finish at once;
 * cleanup drops both. Tests inspect exit codes, both output streams, files in the home, the ledger
 * read back through NativeStorageService, and the sandbox's recorded requests.
 */
#include "TestSupport.h"

#include "../platform/KeyringSession.h"
#include "ServiceSandbox.h"
#include "cli/ExitCode.h"
#include "platform/SystemKeyring.h"
#include "store/NativeStorageService.h"
#include "store/Preferences.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>
#include <functional>

namespace {

// Turns a list of C strings into a QStringList via UTF-8, for compact data rows.
QStringList args(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* item : list)
        result << QString::fromUtf8(item);
    return result;
}

// Outcome of one child run. exitCode stays empty when velm crashed, was killed or timed out, so a
// QVERIFY on it catches those.
struct Finished
{
    std::optional<int> exitCode;
    QByteArray out;
    QByteArray err;
};

// The real velm executable, as a shell or a CI job starts it: no display, no platform plugin
// chosen, HOME pointing at a throw-away directory, none of the VELM_* variables unless given.
QProcessEnvironment terminalEnvironment(const QString& home, const QMap<QString, QString>& extra = {})
{
    // Starts from the system environment so PATH and the like still reach the child. keys()
    // returns a copy, so removing entries inside the loop is sound.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("VELM_")))
            environment.remove(name);
    }
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        environment.remove(QLatin1String(name));
    // HOME is set before the extras, so a caller's extra values win over anything set here.
    environment.insert(QStringLiteral("HOME"), home);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

// Runs velm to its end while this event loop goes on (the sandbox answers from here);
// `onLine` sees each line of its standard output as it comes.
Finished runVelm(const QStringList& arguments, const QProcessEnvironment& environment,
                 std::function<void(QProcess&, const QByteArray&)> onLine = {})
{
    // Collects the whole output in result.out while pending holds only the unfinished tail for
    // line splitting.
    Finished result;
    QProcess velm;
    velm.setProcessEnvironment(environment);
    QByteArray pending;
    // Each chunk is appended, then every complete line is passed to onLine without its newline. A
    // partial line waits in pending: chunks "ab\ncd" then "e\n" give the lines "ab" and "cde".
    QObject::connect(&velm, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray chunk = velm.readAllStandardOutput();
        result.out += chunk;
        pending += chunk;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            if (onLine)
                onLine(velm, pending.left(end));
            pending.remove(0, end + 1);
        }
    });
    QObject::connect(&velm, &QProcess::readyReadStandardError, [&] { result.err += velm.readAllStandardError(); });
    // QSignalSpy::wait spins an event loop, which lets the in-process sandbox serve the child's
    // requests while the test waits.
    QSignalSpy finished(&velm, &QProcess::finished);
    velm.start(QStringLiteral(VELM_PATH), arguments);
    // After 120 seconds the child is killed and the result comes back with no exit code. This
    // fails the test rather than hanging it.
    if (!finished.wait(120000)) {
        velm.kill();
        velm.waitForFinished(5000);
        return result;
    }
    // Output still buffered after finish is collected here but never passed to onLine.
    result.out += velm.readAllStandardOutput();
    result.err += velm.readAllStandardError();
    // Only a normal exit records a code; a child ended by a signal leaves exitCode empty.
    if (velm.exitStatus() == QProcess::NormalExit)
        result.exitCode = velm.exitCode();
    return result;
}

// Yields empty bytes when the file cannot be opened, so a missing file compares like an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// velm's command-line mode as a separate process: no window, signals, the environment's
// credentials, and the ledger it leaves.
class VelmCommandTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // Rebuilt per test in init and reset in cleanup, unlike the keyring session below.
    std::unique_ptr<ServiceSandbox> m_sandbox;
    // Lives as long as the test process: the library under QtKeychain ends the process with
    // SIGTERM when the session bus it used goes away.
    KeyringSession m_keyring;

    // Paths inside HOME/.korvane, where the tests expect velm's config, ledger and vault files.
    QString dataFile(const QString& name) const
    {
        return QDir(m_home->path()).filePath(QStringLiteral(".korvane/") + name);
    }

    // Maps the sandbox's endpoints and credentials onto the ten VELM_ variables for Jenkins,
    // Bitbucket and Jira.
    QMap<QString, QString> sandboxAccounts() const
    {
        const ServiceEndpoints e = m_sandbox->endpoints();
        return {{QStringLiteral("VELM_JENKINS_URL"), e.jenkinsBaseUrl},
                {QStringLiteral("VELM_JENKINS_USER"), e.jenkinsUser},
                {QStringLiteral("VELM_JENKINS_TOKEN"), e.jenkinsApiToken},
                {QStringLiteral("VELM_BITBUCKET_API_URL"), e.bitbucketBaseUrl},
                {QStringLiteral("VELM_BITBUCKET_WORKSPACE"), e.bitbucketWorkspace},
                {QStringLiteral("VELM_BITBUCKET_USER"), e.bitbucketUsername},
                {QStringLiteral("VELM_BITBUCKET_TOKEN"), e.bitbucketPassword},
                {QStringLiteral("VELM_JIRA_URL"), e.jiraBaseUrl},
                {QStringLiteral("VELM_JIRA_EMAIL"), e.jiraEmail},
                {QStringLiteral("VELM_JIRA_TOKEN"), e.jiraApiToken}};
    }

    // A complete deploy command line against the sandbox's job and health URL. It returns a new
    // list each call, so callers can append --json with <<.
    QStringList hrTarget() const
    {
        return {QStringLiteral("deploy"),
                QStringLiteral("--repo"),
                QStringLiteral("q7lab/tavrobank-api-hr-app"),
                QStringLiteral("--job"),
                QStringLiteral("tavro/tavrobank-api-hr-app"),
                QStringLiteral("--ref"),
                QStringLiteral("85fd35c"),
                QStringLiteral("--jira"),
                QStringLiteral("TBHS-340"),
                QStringLiteral("--health"),
                m_sandbox->healthUrl()};
    }

    // Reads the ledger with a separate storage instance on the same directory, only after the
    // child has exited.
    QList<DeploymentRecord> ledger() const
    {
        NativeStorageService storage(QDir(m_home->path()).filePath(QStringLiteral(".korvane")));
        awaitVoidTask(storage.load());
        return storage.getDeployments();
    }

private slots:
    // Runs once before all test functions.
    void initTestCase() { prepareTestEnvironment(); }

    // Zero queue polls and a zero build duration let runs finish at once.
    // interruptDuringTheBuildWait raises the duration for itself.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_sandbox = std::make_unique<ServiceSandbox>();
        QVERIFY(m_sandbox->start());
        m_sandbox->setQueuePollsBeforeStart(0);
        m_sandbox->setBuildDuration(std::chrono::milliseconds(0));
    }

    void cleanup()
    {
        m_sandbox.reset();
        m_home.reset();
    }

    // `velm deploy --demo` needs no display: it starts the emulator, deploys the first preset
    // and reports in JSON. A window (QApplication) would not even start here.
    void demoDeploysWithoutADisplay()
    {
        // Without a platform plugin or display variables, only a path that never creates a window
        // can succeed.
        const Finished run = runVelm({QStringLiteral("deploy"), QStringLiteral("--demo"), QStringLiteral("--json")},
                                     terminalEnvironment(m_home->path()));
        // On a crash or timeout the failure message shows the child's stderr.
        QVERIFY2(run.exitCode, run.err.constData());
        QCOMPARE(*run.exitCode, int(ExitCode::Success));
        const QJsonObject json = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(json.value(QStringLiteral("outcome")).toString(), QStringLiteral("SUCCESS"));
        // The demo's record is the first one, id 1.
        QCOMPARE(json.value(QStringLiteral("record_id")).toInt(), 1);
        QVERIFY(json.value(QStringLiteral("build_number")).toInt() > 0);
        QVERIFY(run.err.contains("Velm demo: services emulated at http://127.0.0.1:"));
        QVERIFY(run.err.contains("[Bitbucket] Marking Commit 85fd35c"));
        // The demo's data stays in its throw-away directory.
        QVERIFY(!QFileInfo::exists(dataFile(QStringLiteral("data.json"))));
    }

    // Ctrl+C while the build runs: the run stops as Stop does, its record says ABORTED, the
    // commit is marked STOPPED, and the Jenkins build is left alone.
    void interruptDuringTheBuildWait()
    {
        // A three-hour build keeps the run in its build wait long enough for SIGINT to land there.
        m_sandbox->setBuildDuration(std::chrono::hours(3));
        bool interrupted = false;
        const Finished run = runVelm(hrTarget(), terminalEnvironment(m_home->path(), sandboxAccounts()),
                                     [&interrupted](QProcess& velm, const QByteArray& line) {
                                         // The flag makes sure only one SIGINT is sent, even if
                                         // the trigger line appears again.
                                         if (!interrupted && line.startsWith("[Jenkins] Compiling artifacts")) {
                                             interrupted = true;
                                             ::kill(pid_t(velm.processId()), SIGINT);
                                         }
                                     });
        QVERIFY2(interrupted, run.out.constData());
        QVERIFY2(run.exitCode, run.err.constData());
        // The last line of stdout must be the abort banner with a newline. The record keeps its
        // build number, and no stop or cancelItem request reached Jenkins.
        QCOMPARE(*run.exitCode, int(ExitCode::Aborted));
        QVERIFY(run.out.endsWith("=== ORCHESTRATION ABORTED (Stopped by operator) ===\n"));
        const QList<DeploymentRecord> records = ledger();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().status, QStringLiteral("ABORTED"));
        QVERIFY(records.first().jenkinsBuildNumber.has_value());
        QVERIFY(m_sandbox->requestsMatching(QStringLiteral("/stop$|cancelItem")).isEmpty());
        const QList<SandboxRequest> statuses = m_sandbox->requestsMatching(QStringLiteral("/statuses/"));
        QVERIFY(!statuses.isEmpty());
        // Of all commit status posts, the last one carries STOPPED.
        QCOMPARE(statuses.last().json().value(QStringLiteral("state")).toString(), QStringLiteral("STOPPED"));
    }

    // Credentials from the environment are used, never written to the settings files nor
    // printed; the record and `velm history` show the run.
    void environmentCredentialsStayInTheProcess()
    {
        // The .korvane directory is created first so the config file can be opened for writing.
        QVERIFY(QDir().mkpath(QFileInfo(dataFile(QStringLiteral("config.json"))).absolutePath()));
        // A clear-text secret a window would move into the vault at once.
        const QByteArray config = R"({"operatorName": "ci-bot", "jiraApiToken": "typed-in-clear",
                                      "jenkinsBaseUrl": "https://jenkins.invalid"})";
        QFile file(dataFile(QStringLiteral("config.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(config);
        file.close();

        const Finished run =
            runVelm(hrTarget() << QStringLiteral("--json"), terminalEnvironment(m_home->path(), sandboxAccounts()));
        QVERIFY2(run.exitCode, run.err.constData());
        QCOMPARE(*run.exitCode, int(ExitCode::Success));
        // The config comes back byte for byte: the clear-text token was not moved out and nothing
        // was written back.
        QCOMPARE(readAll(dataFile(QStringLiteral("config.json"))), config);
        QVERIFY(!QFileInfo::exists(dataFile(QStringLiteral("vault.enc"))));
        // The sandbox's own secret values are searched for in both streams.
        for (const QString& secret :
             {ServiceSandbox::jenkinsApiToken(), ServiceSandbox::bitbucketPassword(), ServiceSandbox::jiraApiToken()}) {
            QVERIFY(!run.out.contains(secret.toUtf8()));
            QVERIFY(!run.err.contains(secret.toUtf8()));
        }
        const QList<DeploymentRecord> records = ledger();
        QCOMPARE(records.size(), 1);
        // The operator comes from the config's operatorName, not from the environment.
        QCOMPARE(records.first().triggeredBy, QStringLiteral("ci-bot"));
        QCOMPARE(QJsonDocument::fromJson(run.out).object().value(QStringLiteral("record_id")).toInteger(),
                 records.first().id);

        // History runs without any accounts, because it reads only the ledger.
        const Finished history =
            runVelm({QStringLiteral("history"), QStringLiteral("--json")}, terminalEnvironment(m_home->path()));
        QCOMPARE(history.exitCode, std::optional<int>(ExitCode::Success));
        const QJsonArray listed = QJsonDocument::fromJson(history.out).array();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().toObject().value(QStringLiteral("id")).toInteger(), records.first().id);
        QCOMPARE(listed.first().toObject().value(QStringLiteral("status")).toString(), QStringLiteral("SUCCESS"));

        // Status also runs without accounts and still succeeds; its local view lists the one run
        // under DEV with the record as last_success.
        const Finished status =
            runVelm({QStringLiteral("status"), QStringLiteral("--json")}, terminalEnvironment(m_home->path()));
        QCOMPARE(status.exitCode, std::optional<int>(ExitCode::Success));
        const QJsonArray where = QJsonDocument::fromJson(status.out).object().value(QStringLiteral("local")).toArray();
        QCOMPARE(where.size(), 1);
        QCOMPARE(where.first().toObject().value(QStringLiteral("environment")).toString(), QStringLiteral("DEV"));
        QCOMPARE(where.first()
                     .toObject()
                     .value(QStringLiteral("last_success"))
                     .toObject()
                     .value(QStringLiteral("id"))
                     .toInteger(),
                 records.first().id);
    }

    void endsBeforeAnyRun_data()
    {
        // stdoutPart and stderrPart only need to appear somewhere in their streams; an empty part
        // matches anything.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("withAccounts"); // the sandbox's, so that a run would reach it
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("stdoutPart");
        QTest::addColumn<QByteArray>("stderrPart");

        // Both help rows check lines of the exit-code table that --help prints.
        QTest::newRow("help") << args({"deploy", "--help"}) << false << int(ExitCode::Success)
                              << QByteArray("  10  outcome unknown") << QByteArray();
        QTest::newRow("help names the missing ref") << args({"deploy", "--help"}) << false << int(ExitCode::Success)
                                                    << QByteArray("  11  the ref does not exist") << QByteArray();
        QTest::newRow("unknown preset") << args({"deploy", "--preset", "Nowhere"}) << false << int(ExitCode::Usage)
                                        << QByteArray() << QByteArray("Known presets:\n  Tavro Bank (HR System API)");
        QTest::newRow("unknown option") << args({"history", "--since", "1"}) << false << int(ExitCode::Usage)
                                        << QByteArray() << QByteArray("Unknown option 'since'");
        // Even with no accounts, the JSON outcome NOT_STARTED is printed, and stderr names Jenkins
        // as missing.
        QTest::newRow("no accounts") << args({"deploy", "--json"}) << false << int(ExitCode::MissingCredentials)
                                     << QByteArray("\"outcome\":\"NOT_STARTED\"")
                                     << QByteArray("credentials missing: Jenkins");
        // A script passing an empty variable deploys nothing.
        QTest::newRow("empty preset") << args({"deploy", "--preset", ""}) << true << int(ExitCode::Usage)
                                      << QByteArray() << QByteArray("--preset was given an empty value");
        // One message serves both rows: a value that is not a URL and one with an ftp scheme.
        const QByteArray healthRule("The Health Check URL must be a full http:// or https:// address.");
        QTest::newRow("health not a URL")
            << args({"deploy", "--health", "notaurl"}) << true << int(ExitCode::Usage) << QByteArray() << healthRule;
        QTest::newRow("health over ftp") << args({"deploy", "--health", "ftp://x"}) << true << int(ExitCode::Usage)
                                         << QByteArray() << healthRule;
    }

    // Usage errors and missing accounts end at once with their codes, no window either.
    void endsBeforeAnyRun()
    {
        // Sandbox accounts are passed only where a row sets withAccounts, so those rows would
        // reach the sandbox if a run began.
        QFETCH(QStringList, arguments);
        QFETCH(bool, withAccounts);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, stdoutPart);
        QFETCH(QByteArray, stderrPart);
        const Finished run =
            runVelm(arguments,
                    terminalEnvironment(m_home->path(), withAccounts ? sandboxAccounts() : QMap<QString, QString>()));
        QCOMPARE(run.exitCode, std::optional<int>(exitCode));
        QVERIFY2(run.out.contains(stdoutPart), run.out.constData());
        QVERIFY2(run.err.contains(stderrPart), run.err.constData());
        // No row may send any request, even with working accounts.
        QVERIFY(m_sandbox->requests().isEmpty());
    }

    // The real executable on a damaged ledger: why it cannot be read on stderr, 1 as its exit
    // code, nothing on stdout; with one record it cannot read, the rest and a count of it.
    // Secrets kept in the system keyring: a terminal without a display reads them over the
    // session bus; without a bus, or with no keyring answering, the run ends with 9 and says why,
    // never starting with empty credentials.
    void deployReadsTheKeyringWithoutADisplay()
    {
        // The session belongs to the test object, so the bus and keyring it starts outlive this
        // test function.
        KeyringSession& keyring = m_keyring;
        QString why;
        // The keyring starts only once a bus is up; why holds the first failure. Where
        // KeyringSession::requiredHere() is true the test fails, elsewhere it is skipped.
        if (!keyring.startBus(&why) || !keyring.startKeyring(&why)) {
            if (KeyringSession::requiredHere())
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        const ServiceEndpoints e = m_sandbox->endpoints();
        for (const auto& [account, secret] : {std::pair{QStringLiteral("jenkins"), e.jenkinsApiToken},
                                              std::pair{QStringLiteral("bitbucket"), e.bitbucketPassword},
                                              std::pair{QStringLiteral("jira"), e.jiraApiToken}}) {
            // Each secret goes into the system keyring under its service's account name, and every
            // write must succeed.
            const std::optional<SystemKeyring::Result> written = awaitTask(SystemKeyring::write(account, secret));
            QVERIFY(written && written->ok());
        }
        const QString configHome = QDir(m_home->path()).filePath(QStringLiteral(".config"));
        // Writes the preference that puts secrets in the keyring into Velm/Velm.conf under a
        // private config home. XDG_CONFIG_HOME below points the child at that same file.
        QVERIFY(Preferences(QDir(configHome).filePath(QStringLiteral("Velm/Velm.conf")))
                    .setString(Preferences::secretPlaceKey(), QStringLiteral("keyring"))
                    .ok());
        // The addresses and accounts come from the environment, the secrets only from the keyring.
        QMap<QString, QString> accounts = sandboxAccounts();
        // Without these three variables, the secrets can only come from the keyring.
        for (const char* token : {"VELM_JENKINS_TOKEN", "VELM_BITBUCKET_TOKEN", "VELM_JIRA_TOKEN"})
            accounts.remove(QLatin1String(token));
        accounts.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        QProcessEnvironment withBus = terminalEnvironment(m_home->path(), accounts);
        // The child reaches this test's session bus through the standard D-Bus address variable.
        withBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.busAddress());

        const Finished run = runVelm(hrTarget() << QStringLiteral("--json"), withBus);
        QVERIFY2(run.exitCode, run.err.constData());
        QCOMPARE(*run.exitCode, int(ExitCode::Success));
        // The run must have reached the sandbox and must not have made a vault file.
        QVERIFY(!m_sandbox->requests().isEmpty());
        QVERIFY(!QFileInfo::exists(dataFile(QStringLiteral("vault.enc"))));

        // A locked keyring whose unlock prompt cannot show (no display).
        QVERIFY(keyring.lock());
        // Locked with no display to show a prompt, the run must end with MissingCredentials and
        // say the keyring is locked.
        const Finished locked = runVelm(hrTarget() << QStringLiteral("--json"), withBus);
        QCOMPARE(locked.exitCode, std::optional<int>(ExitCode::MissingCredentials));
        QVERIFY2(locked.err.contains("the system keyring is locked"), locked.err.constData());

        // cron, ssh, CI: no session bus at all.
        QProcessEnvironment noBus = withBus;
        // With the bus address removed, XDG_RUNTIME_DIR points at the temporary home, so the child
        // cannot find a bus in the machine's runtime directory.
        noBus.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        noBus.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->path());
        // A session bus with no keyring on it.
        keyring.stopKeyring();
        // Polls until the keyring service has gone from the bus, so withBus really means a bus
        // with no keyring.
        QTRY_VERIFY(!SystemKeyring::isAvailable());
        for (const auto& [environment, reason] :
             {std::pair{noBus, QByteArray("no D-Bus session bus")}, std::pair{withBus, QByteArray("Secret Service")}}) {
            // Each refused run must leave the sandbox's request count where it was, and print
            // NOT_STARTED rather than deploy with empty credentials.
            const qsizetype before = m_sandbox->requests().size();
            const Finished refused = runVelm(hrTarget() << QStringLiteral("--json"), environment);
            QCOMPARE(refused.exitCode, std::optional<int>(ExitCode::MissingCredentials));
            QVERIFY2(refused.err.contains("credentials are kept in the system keyring, which cannot be read here"),
                     refused.err.constData());
            QVERIFY2(refused.err.contains(reason), refused.err.constData());
            QVERIFY(refused.out.contains("\"outcome\":\"NOT_STARTED\""));
            QCOMPARE(m_sandbox->requests().size(), before);
        }
    }

    void ledgerProblemsReachTheTerminal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("stdoutPart");
        QTest::addColumn<QByteArray>("stderrPart");
        // Cut off after the opening bracket: the document is 17 characters long, so the parse
        // error points at offset 17, the end of the input.
        const QByteArray notJson("{\"deployments\": [");
        // Record 2 lacks most fields and cannot be read. Record 1 is complete, so it is the one
        // expected on stdout.
        const QByteArray oneBad(
            R"({"deployments": [{"id": 2, "environment": "dev", "project_name": "billing"},)"
            R"({"id": 1, "environment": "dev", "project_name": "payments", "repository_slug": "w/p",)"
            R"("git_ref": "main", "jenkins_job_path": "f/p", "status": "SUCCESS", "triggered_by": "ops",)"
            R"("duration_seconds": 3, "created_at": "2026-12-13T20:00:00Z"}],)"
            R"("auditLogs": [], "nextDeploymentId": 3, "nextAuditId": 1})");
        // Both rows of unparsable input expect this stderr text and Failure, with nothing on
        // stdout.
        const QByteArray unreadable("could not be read: unterminated array at offset 17.\n");
        // With one unreadable record the command still succeeds and reports the count on stderr.
        const QByteArray skipped("1 deployment record of the ledger ");
        QTest::newRow("history, not JSON")
            << args({"history"}) << notJson << int(ExitCode::Failure) << QByteArray() << unreadable;
        QTest::newRow("status, not JSON")
            << args({"status", "--json"}) << notJson << int(ExitCode::Failure) << QByteArray() << unreadable;
        QTest::newRow("history, one bad record")
            << args({"history"}) << oneBad << int(ExitCode::Success) << QByteArray("payments") << skipped;
        QTest::newRow("status, one bad record")
            << args({"status"}) << oneBad << int(ExitCode::Success) << QByteArray("payments") << skipped;
    }

    // Each row writes its content as the ledger, runs velm without accounts, then checks both
    // streams and the file.
    void ledgerProblemsReachTheTerminal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, stdoutPart);
        QFETCH(QByteArray, stderrPart);
        // An empty name gives the .korvane directory itself, created before data.json is written
        // into it.
        QVERIFY(QDir().mkpath(dataFile(QString())));
        QFile file(dataFile(QStringLiteral("data.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const Finished run = runVelm(arguments, terminalEnvironment(m_home->path()));
        QCOMPARE(run.exitCode, std::optional<int>(exitCode));
        // stderr starts with the subcommand's name, for example "velm history: ".
        QVERIFY2(run.err.startsWith(QByteArray("velm " + arguments.first().toUtf8() + ": ")), run.err.constData());
        QVERIFY2(run.err.contains(stderrPart), run.err.constData());
        // The message names the ledger file's full path.
        QVERIFY2(run.err.contains(dataFile(QStringLiteral("data.json")).toUtf8()), run.err.constData());
        if (stdoutPart.isEmpty())
            QVERIFY2(run.out.isEmpty(), run.out.constData());
        else
            QVERIFY2(run.out.contains(stdoutPart) && !run.out.contains("billing"), run.out.constData());
        // Reading a damaged ledger must leave its bytes unchanged.
        QCOMPARE(readAll(dataFile(QStringLiteral("data.json"))), content);
    }
};

// A core-application main: the child runs without a display, and so does the test.
QTEST_GUILESS_MAIN(VelmCommandTest)
#include "tst_velmcommand.moc"
