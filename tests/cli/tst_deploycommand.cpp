/*
 * Runs the `velm deploy`, `velm history` and `velm status` commands inside the test process
 * against a fresh ServiceSandbox, checking exit codes, standard output, standard error and the
 * ledger. init gives each test its own TemporaryHome, sandbox and DeploymentPipeline, and cleanup
 * tears them down in reverse order. The deploy helper parses the options, runs a DeployCommand
 * into in-memory buffers and waits for its finished signal. exitCodes is table-driven: each row's
 * Setup value arranges a sandbox fault, a hook on the run's log lines, a prepared ledger or a
 * change to the settings before the run. The remaining tests cover how lines are streamed, whether
 * a run from the window and a run from the command write equal records, option parsing, the help
 * text, and how history and status read good and damaged ledgers.
 */
#include "TestSupport.h"

#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "cli/DeployCommand.h"
#include "cli/DeployOptions.h"
#include "cli/ExitCode.h"
#include "cli/HistoryCommand.h"
#include "cli/StatusCommand.h"
#include "connectors/HttpClient.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/RunConsole.h"
#include "platform/Waits.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"
#include "store/StorageContainer.h"
#include "workflow/WorkflowState.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <limits>

namespace {

// How a row prepares the sandbox (or the ledger, or the settings) before the run.
enum class Setup {
    // Nothing is prepared; the sandbox keeps the short build and two queue polls that init sets.
    None,
    // The trigger endpoint answers 403, so nothing is ever queued.
    TriggerRefused,
    QueueCancelled,
    // The queue item is never started, so the run must give up on its own queue limit.
    QueueNeverStarts,
    BuildNeverEnds,
    // A build that lasts hours, interrupted from the log hook once compiling begins.
    StopDuringBuild,
    // A ledger written before the run whose next deployment id is already at the qint64 maximum.
    LedgerExhausted,
    NoJenkinsToken,
    // The first trigger request stalls, and the trigger timeout is scaled down so that it expires
    // quickly.
    TriggerStalls,
};

// Most rows deploy this preset; the "unknown preset" row also expects it to be the first name
// listed under "Known presets:".
const QString kHrPreset = QStringLiteral("Tavro Bank (HR System API)");

// Turns a brace list of C strings, read as UTF-8, into a QStringList so table rows and expected
// columns stay short.
QStringList args(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* item : list)
        result << QString::fromUtf8(item);
    return result;
}

} // namespace

// Lets QTest::addColumn<Setup> and QFETCH store the enum in data rows.
Q_DECLARE_METATYPE(Setup)

// `velm deploy` in this process against the sandbox: one run per exit code, read back through
// its JSON object and the ledger; and the record it writes beside the one the window's run writes.
class DeployCommandTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    // Replaced inside recordEqualsTheWindowsRun by a new sandbox on the same port.
    std::unique_ptr<ServiceSandbox> m_sandbox;
    std::unique_ptr<DeploymentPipeline> m_pipeline;

    // The result of one deploy call: exitCode stays empty when parsing failed or no finished
    // signal arrived within 60 s.
    struct Ran
    {
        std::optional<int> exitCode;
        QByteArray out;
        QByteArray err;
    };

    // Runs `velm deploy <arguments>` to its end; `whileRunning` sees each line as it comes.
    Ran deploy(const QStringList& arguments, std::function<void(DeployCommand&, const QString&)> whileRunning = {})
    {
        // A parse error leaves exitCode empty and puts the parser's message in err, so callers'
        // QVERIFY2(ran.exitCode, ran.err) print that message.
        Ran ran;
        bool help = false;
        // The help flag is not consulted here; parseErrors covers it.
        const auto parsed = DeployOptions::parse(arguments, &help);
        if (!std::holds_alternative<DeployOptions>(parsed)) {
            ran.err = std::get<QString>(parsed).toUtf8();
            return ran;
        }
        // The buffers write straight into ran.out and ran.err and must outlive the command, which
        // holds them as its streams.
        QBuffer out(&ran.out);
        QBuffer err(&ran.err);
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        // The command shares the in-memory settings and this test's pipeline, so faults set on the
        // sandbox before the call apply to this run.
        DeployCommand command(std::get<DeployOptions>(parsed), SettingsStore::shared(), *m_pipeline, out, err);
        // Using the command as the connection's context drops the hook when the command is
        // destroyed, before the lambda's captured reference would dangle.
        if (whileRunning)
            connect(m_pipeline.get(), &DeploymentPipeline::logAppended, &command,
                    [&command, whileRunning](const QString& line) { whileRunning(command, line); });
        // The spy is attached before start() so no emission after that point is missed.
        QSignalSpy finished(&command, &DeployCommand::finished);
        command.start();
        // The exit code is the first argument of the first finished emission.
        if (finished.wait(60000))
            ran.exitCode = finished.first().first().toInt();
        return ran;
    }

    // Returns the first ledger entry, which is the newest because the ledger keeps deployments
    // newest first, or a default record when the ledger is empty.
    DeploymentRecord newestRecord()
    {
        NativeStorageService& ledger = NativeStorageService::shared();
        // Reloading from disk makes the list include the record the run just saved.
        awaitVoidTask(ledger.load());
        const QList<DeploymentRecord> all = ledger.getDeployments();
        return all.isEmpty() ? DeploymentRecord() : all.first();
    }

private slots:
    void initTestCase()
    {
        prepareTestEnvironment(0.001);
        SettingsStore::keepInMemoryOnly();
    }

    void init()
    {
        // A fresh home per test gives each test an empty ledger, which history relies on when it
        // expects exactly the two records it creates.
        m_home = std::make_unique<TemporaryHome>();
        m_sandbox = std::make_unique<ServiceSandbox>();
        // Every test depends on a running sandbox, so a failed start fails the test here.
        QVERIFY(m_sandbox->start());
        // What the demo runs against: every preset's health address is its job's service.
        SandboxSettings::configureDemo(*m_sandbox, SettingsStore::shared());
        // A 30 ms build and two queue polls keep successful runs fast; some exitCodes rows
        // override them.
        m_sandbox->setBuildDuration(std::chrono::milliseconds(30));
        m_sandbox->setQueuePollsBeforeStart(2);
        m_pipeline = std::make_unique<DeploymentPipeline>();
    }

    void cleanup()
    {
        // Restores the timeout scale that the TriggerStalls row lowers; cleanup also runs after a
        // failed test, so later tests never inherit the shortened timeouts.
        Waits::setTimeoutScaleForTests(1.0);
        // The pipeline goes first because it talks to the sandbox; the home goes last.
        m_pipeline.reset();
        m_sandbox.reset();
        m_home.reset();
    }

    // reasonPart is a substring expected in the JSON "reason" field (and, for NOT_STARTED rows, on
    // stderr); hasBuild says whether "build_number" must be a number.
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reasonPart");
        QTest::addColumn<bool>("hasBuild");

        const QStringList hr{QStringLiteral("--preset"), kHrPreset};
        QTest::newRow("success") << hr << Setup::None << int(ExitCode::Success) << "SUCCESS"
                                 << "" << true;
        // With no target at all, the command falls back to the first preset.
        QTest::newRow("no target: the first preset")
            << QStringList() << Setup::None << int(ExitCode::Success) << "SUCCESS"
            << "" << true;
        // An unknown preset is a usage error: nothing starts and the reason lists the presets that
        // do exist.
        QTest::newRow("unknown preset") << args({"--preset", "Nowhere"}) << Setup::None << int(ExitCode::Usage)
                                        << "NOT_STARTED"
                                        << "Known presets:\n  Tavro Bank (HR System API)\n"
                                        << false;
        QTest::newRow("trigger refused") << hr << Setup::TriggerRefused << int(ExitCode::NotQueued) << "FAILED"
                                         << "Jenkins trigger failed: " << false;
        QTest::newRow("queue item cancelled") << hr << Setup::QueueCancelled << int(ExitCode::QueueEnded) << "FAILED"
                                              << "Jenkins queue item cancelled" << false;
        // The reason names the queue limit that the QueueNeverStarts setup runs into.
        QTest::newRow("queue wait ran out") << hr << Setup::QueueNeverStarts << int(ExitCode::QueueEnded) << "FAILED"
                                            << "did not start within 10 minutes" << false;
        // A target given by repo, job and ref instead of a preset; the sandbox's build for this
        // target is expected to end in FAILURE.
        QTest::newRow("build failed") << args({"--repo", "q7lab/payment-gateway", "--job",
                                               "payment/uat/payment-gateway", "--ref", "feature/qr-pay", "--env",
                                               "uat"})
                                      << Setup::None << int(ExitCode::BuildFailed) << "FAILED"
                                      << " FAILURE" << true;
        // A 3-hour build runs into the 2-hour deadline named in the reason.
        QTest::newRow("build deadline ran out") << hr << Setup::BuildNeverEnds << int(ExitCode::BuildFailed) << "FAILED"
                                                << "did not finish within 2 hours" << true;
        // The lower-case preset name still selects the preset, so preset lookup here ignores case;
        // that preset's health check answers 503.
        QTest::newRow("service unhealthy")
            << args({"--preset", "norvik labor (uat web)"}) << Setup::None << int(ExitCode::Unhealthy) << "FAILED"
            << "Health check failed: HTTP 503" << true;
        QTest::newRow("stopped during the build") << hr << Setup::StopDuringBuild << int(ExitCode::Aborted) << "ABORTED"
                                                  << "Stopped by operator" << true;
        // The build succeeds and the outcome stays SUCCESS, but the exit code reports that the
        // record could not be saved.
        QTest::newRow("record not saved") << hr << Setup::LedgerExhausted << int(ExitCode::RecordNotSaved) << "SUCCESS"
                                          << "" << true;
        // Clearing the Jenkins token stops the run before any request is made; the reason names
        // the environment variables to set.
        QTest::newRow("credentials missing")
            << hr << Setup::NoJenkinsToken << int(ExitCode::MissingCredentials) << "NOT_STARTED"
            << "Jenkins (VELM_JENKINS_URL" << false;
        QTest::newRow("outcome unknown") << hr << Setup::TriggerStalls << int(ExitCode::Unknown) << "FAILED"
                                         << "whether a build was queued is unknown" << false;
        // A missing ref fails the run after a record is started, yet without any build.
        QTest::newRow("ref does not exist")
            << args({"--repo", "q7lab/tavrobank-api-hr-app", "--job", "tavro/tavrobank-api-hr-app", "--ref",
                     "no-such-ref", "--jira", "TBHS-341"})
            << Setup::None << int(ExitCode::RefNotFound) << "FAILED"
            << "Ref no-such-ref does not exist in q7lab/tavrobank-api-hr-app" << false;
    }

    // Each exit code from a real run against the sandbox, with the JSON object parsed back and
    // checked against the ledger.
    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Setup, setup);
        QFETCH(int, exitCode);
        QFETCH(QString, outcome);
        QFETCH(QString, reasonPart);
        QFETCH(bool, hasBuild);

        // Stays empty for rows that need nothing done while the run is going.
        std::function<void(DeployCommand&, const QString&)> whileRunning;
        switch (setup) {
        case Setup::None: break;
        case Setup::TriggerRefused: {
            SandboxFault refused;
            refused.kind = SandboxFault::Kind::Status;
            refused.status = 403;
            m_sandbox->setFault(QStringLiteral("/buildWithParameters"), refused);
            break;
        }
        case Setup::QueueCancelled:
            // A million polls keeps the item queued, so only the cancellation below can end the
            // wait.
            m_sandbox->setQueuePollsBeforeStart(1000000);
            whileRunning = [this](DeployCommand&, const QString& line) {
                if (line.startsWith(QLatin1String("[Jenkins] Queued with ID ")))
                    m_sandbox->cancelQueueItem(line.section(QLatin1Char(' '), 4, 4).chopped(1).toLongLong());
            };
            break;
        case Setup::QueueNeverStarts: m_sandbox->setQueuePollsBeforeStart(1000000); break;
        // Three hours is longer than the 2-hour build deadline the row's reason names.
        case Setup::BuildNeverEnds: m_sandbox->setBuildDuration(std::chrono::hours(3)); break;
        case Setup::StopDuringBuild:
            m_sandbox->setBuildDuration(std::chrono::hours(3));
            whileRunning = [](DeployCommand& command, const QString& line) {
                // interrupt is queued 20 ms later on the command's event loop rather than called
                // inside the log signal; the command as context drops the timer if the command is
                // gone.
                if (line.startsWith(QLatin1String("[Jenkins] Compiling artifacts")))
                    QTimer::singleShot(20, &command, &DeployCommand::interrupt);
            };
            break;
        // The braces scope the QFile, so it is closed and its content flushed before the run reads
        // the ledger.
        case Setup::LedgerExhausted: {
            StorageContainer exhausted;
            exhausted.nextDeploymentId = std::numeric_limits<qint64>::max();
            const QString file = NativeStorageService::shared().storageFile();
            // A fresh home has no data directory yet, so it is created before writing the ledger
            // file.
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QFile ledger(file);
            QVERIFY(ledger.open(QIODevice::WriteOnly));
            ledger.write(exhausted.toJson());
            break;
        }
        case Setup::NoJenkinsToken: SettingsStore::shared().setJenkinsApiToken(QString()); break;
        case Setup::TriggerStalls: {
            Waits::setTimeoutScaleForTests(0.02); // the 60 s trigger times out after 1.2 s
            SandboxFault stall;
            stall.kind = SandboxFault::Kind::Stall;
            // Only the first matching request stalls.
            stall.times = 1;
            // The trailing $ anchors the pattern to the end of the request path.
            m_sandbox->setFault(QStringLiteral("/buildWithParameters$"), stall);
            break;
        }
        }

        // Every row runs with --json so the result can be parsed back from standard output.
        const Ran ran = deploy(arguments + QStringList{QStringLiteral("--json")}, whileRunning);
        QVERIFY2(ran.exitCode, ran.err.constData());
        QCOMPARE(*ran.exitCode, exitCode);

        // Standard output holds the one JSON object; the run's lines went to standard error.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(ran.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), ran.out.constData());
        const QJsonObject json = document.object();
        QCOMPARE(json.value(QStringLiteral("exit_code")).toInt(), exitCode);
        QCOMPARE(json.value(QStringLiteral("outcome")).toString(), outcome);
        QVERIFY2(json.value(QStringLiteral("reason")).toString().contains(reasonPart),
                 qPrintable(json.value(QStringLiteral("reason")).toString()));
        // Rows without a build expect "build_number" to be something other than a number, such as
        // null.
        QCOMPARE(json.value(QStringLiteral("build_number")).isDouble(), hasBuild);

        // A run that never started has no record and sent no trigger; the reason is also written
        // to stderr. The test returns early because no ledger entry exists to compare.
        if (outcome == QLatin1String("NOT_STARTED")) {
            QVERIFY(json.value(QStringLiteral("record_id")).isNull());
            QVERIFY(m_sandbox->requestsMatching(QStringLiteral("/buildWithParameters")).isEmpty());
            QVERIFY(QString::fromUtf8(ran.err).contains(reasonPart));
            return;
        }
        // Any run that started writes its start banner to stderr when --json is given.
        QVERIFY(ran.err.contains("--- [ORCHESTRATION DISPATCH STARTED AT "));
        QVERIFY(json.value(QStringLiteral("duration_seconds")).toInt() >= 1);
        // An unsaved record leaves record_id null and a non-empty record_error; the ledger has
        // nothing newer to compare, so the test returns.
        if (exitCode == ExitCode::RecordNotSaved) {
            QVERIFY(json.value(QStringLiteral("record_id")).isNull());
            QVERIFY(!json.value(QStringLiteral("record_error")).toString().isEmpty());
            return;
        }
        // The JSON's record_id and status must match the newest ledger entry.
        const DeploymentRecord record = newestRecord();
        QCOMPARE(json.value(QStringLiteral("record_id")).toInteger(), record.id);
        QCOMPARE(record.status, outcome);
        if (hasBuild)
            QCOMPARE(json.value(QStringLiteral("build_number")).toInteger(), record.jenkinsBuildNumber.value_or(-1));
        if (exitCode == ExitCode::RefNotFound) {
            // Nothing was marked, moved or triggered, and the record names no commit.
            QVERIFY(m_sandbox->requestsMatching(QStringLiteral("/statuses/|/buildWithParameters|^/jira")).isEmpty());
            // The commit is an engaged optional holding an empty string, not nullopt.
            QCOMPARE(record.commitHash, std::optional<QString>(QString()));
        }
        if (setup == Setup::StopDuringBuild) {
            // Stop stops waiting; the Jenkins build is left alone.
            QVERIFY(m_sandbox->requestsMatching(QStringLiteral("/stop$|cancelItem")).isEmpty());
            QVERIFY(ran.err.contains("=== ORCHESTRATION ABORTED (Stopped by operator) ==="));
        }
    }

    // Without --json the run's lines are standard output, in order, as the console shows them.
    void linesStreamToStandardOutput()
    {
        // A console that follows the same pipeline records what a window would show, including its
        // own start lines.
        RunConsole window(RunConsole::startLines());
        window.follow(*m_pipeline);
        const Ran ran = deploy({QStringLiteral("--preset"), kHrPreset});
        QCOMPARE(ran.exitCode, std::optional<int>(ExitCode::Success));
        const QStringList lines = QString::fromUtf8(ran.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.first().startsWith(QLatin1String("--- [ORCHESTRATION DISPATCH STARTED AT ")));
        QVERIFY(lines.last().startsWith(QLatin1String("=== ORCHESTRATION COMPLETED SUCCESSFULLY (#")));
        // Standard output must equal the console's lines once its own start lines are skipped.
        QCOMPARE(lines, window.lines().mid(RunConsole::startLines().size()));
        // The alert a window would show goes to standard error.
        QVERIFY(ran.err.startsWith("Deployment Successful! (#"));

        // With --quiet both streams stay empty even on success.
        const Ran quiet = deploy({QStringLiteral("--preset"), kHrPreset, QStringLiteral("--quiet")});
        QCOMPARE(quiet.exitCode, std::optional<int>(ExitCode::Success));
        QVERIFY(quiet.out.isEmpty());
        QVERIFY(quiet.err.isEmpty());
    }

    // The window's run and the command's run of the same preset write the same record.
    void recordEqualsTheWindowsRun()
    {
        const QString preset = QStringLiteral("Tavro Bank (Recruitment API)");
        // The window's run goes through the same settings and pipeline as the command's.
        std::shared_ptr<WorkflowState> window =
            WorkflowState::create(std::nullopt, SettingsStore::shared(), *m_pipeline);
        // The window appears before a preset is selected from the shared settings.
        window->appear();
        for (const ProjectPreset& p : SettingsStore::shared().presets()) {
            if (p.name == preset)
                window->setSelectedPresetId(p.id);
        }
        window->setEnvironment(QStringLiteral("uat"));
        // The spy waits for the pipeline itself, since there is no command here.
        QSignalSpy finished(m_pipeline.get(), &DeploymentPipeline::runFinished);
        QVERIFY(window->execute());
        QVERIFY(finished.wait(60000));
        const DeploymentRecord fromWindow = newestRecord();
        // The window is released before the second run so it cannot react to that run's signals.
        window.reset();

        // The same services as new on the same port: the issue back in its first state, the
        // same queue item and build numbers.
        const quint16 port = m_sandbox->port();
        m_sandbox = std::make_unique<ServiceSandbox>();
        QVERIFY(m_sandbox->start(port));
        m_sandbox->setBuildDuration(std::chrono::milliseconds(30));
        m_sandbox->setQueuePollsBeforeStart(2);

        const Ran ran = deploy({QStringLiteral("--preset"), preset, QStringLiteral("--env"), QStringLiteral("uat")});
        QCOMPARE(ran.exitCode, std::optional<int>(ExitCode::Success));
        const DeploymentRecord fromCommand = newestRecord();
        // Both runs write to the same ledger, so their ids are consecutive.
        QCOMPARE(fromCommand.id, fromWindow.id + 1);

        // All but the identifier, the time and the duration.
        auto comparable = [](const DeploymentRecord& record) {
            QJsonObject object = record.toJson();
            for (const char* key : {"id", "created_at", "duration_seconds"})
                object.remove(QLatin1String(key));
            // The first line carries the start time.
            QStringList logs = object.value(QStringLiteral("logs")).toString().split(QLatin1Char('\n'));
            // The first log line carries the start time and would differ between runs.
            logs.removeFirst();
            object.insert(QStringLiteral("logs"), logs.join(QLatin1Char('\n')));
            return object;
        };
        QCOMPARE(fromWindow.status, QStringLiteral("SUCCESS"));
        // The pipeline resolved the preset's ref to a full 40-character commit hash.
        QCOMPARE(fromWindow.commitHash.value_or(QString()).size(), 40); // "master" resolved by the pipeline
        QCOMPARE(comparable(fromCommand), comparable(fromWindow));
    }

    void parseErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");

        // "prod" is rejected by deploy, while history accepts it as a filter.
        QTest::newRow("unknown environment") << args({"--env", "prod"}) << "Unknown environment \"prod\"";
        QTest::newRow("preset with a repository") << args({"--preset", "A", "--repo", "q7lab/x"}) << "--preset cannot";
        QTest::newRow("repository without a ref")
            << args({"--repo", "q7lab/x", "--job", "x"}) << "needs --repo, --job and --ref";
        // --dataset is refused unless --demo is also given.
        QTest::newRow("data set outside the demo") << args({"--dataset", "scale"}) << "--dataset needs --demo";
        QTest::newRow("unknown option") << args({"--frobnicate"}) << "Unknown option 'frobnicate'";
        QTest::newRow("stray argument") << args({"now"}) << "Unexpected argument: now";
        // A script's empty variable must not fall back to the first preset or the preset's ref.
        QTest::newRow("empty preset") << args({"--preset", ""}) << "--preset was given an empty value";
        QTest::newRow("empty ref") << args({"--preset", "A", "--ref", ""}) << "--ref was given an empty value";
        // The health address is refused as the preset form refuses it, before anything is sent.
        const char* healthRule = "The Health Check URL must be a full http:// or https:// address.";
        QTest::newRow("health not a URL") << args({"--health", "notaurl"}) << healthRule;
        QTest::newRow("health over ftp") << args({"--health", "ftp://x"}) << healthRule;
        QTest::newRow("health empty") << args({"--health", ""}) << healthRule;
        // Rows with an empty error must parse; parseErrors then expects the environment "uat", so
        // "UAT" is stored in lower case and any new accepting row has to use that environment.
        QTest::newRow("wait and uat accepted") << args({"--wait", "--env", "UAT"}) << "";
        QTest::newRow("health address accepted")
            << args({"--env", "uat", "--health", "https://svc.example/health"}) << "";
    }

    void parseErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        // Starting from true proves that parse clears the flag for arguments that do not ask for
        // help.
        bool help = true;
        const auto parsed = DeployOptions::parse(arguments, &help);
        QVERIFY(!help);
        if (error.isEmpty()) {
            QVERIFY(std::holds_alternative<DeployOptions>(parsed));
            QCOMPARE(std::get<DeployOptions>(parsed).environment, QStringLiteral("uat"));
        } else {
            QVERIFY(std::holds_alternative<QString>(parsed));
            QVERIFY2(std::get<QString>(parsed).contains(error), qPrintable(std::get<QString>(parsed)));
        }
    }

    // Every exit code is in the help a script writer reads.
    void helpListsEveryExitCode()
    {
        const QString help = DeployOptions::help();
        // Assumes the exit codes are consecutive integers from Success to RefNotFound; each must
        // start a line right-aligned to width 4 and be followed by two spaces, so code 3 appears
        // as "\n   3  ".
        for (int code = ExitCode::Success; code <= ExitCode::RefNotFound; ++code)
            QVERIFY2(help.contains(QStringLiteral("\n%1  ").arg(code, 4)), qPrintable(QString::number(code)));
        QVERIFY(help.contains(QLatin1String("VELM_JENKINS_TOKEN")));
        QVERIFY(help.startsWith(QLatin1String("Usage: velm deploy ")));
    }

    void history_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("statuses"); // newest first

        // The two runs below are a dev success and a failed uat run, listed newest first.
        QTest::newRow("all") << QStringList() << args({"FAILED", "SUCCESS"});
        // "UAT" in upper case still filters to the uat record.
        QTest::newRow("uat") << args({"--env", "UAT"}) << args({"FAILED"});
        QTest::newRow("dev") << args({"--env", "dev"}) << args({"SUCCESS"});
        // An environment nobody deployed to gives an empty list, not an error.
        QTest::newRow("nowhere") << args({"--env", "prod"}) << QStringList();
    }

    // `velm history` lists the ledger, as a table and as JSON that parses back to the records.
    void history()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, statuses);
        // The first run uses the preset's own environment, which the "dev" row shows to be dev.
        QCOMPARE(deploy({QStringLiteral("--preset"), kHrPreset, QStringLiteral("--quiet")}).exitCode,
                 std::optional<int>(ExitCode::Success));
        // The second run's health check fails in uat, which gives the FAILED record.
        QCOMPARE(deploy({QStringLiteral("--preset"), QStringLiteral("Norvik Labor (UAT Web)"), QStringLiteral("--env"),
                         QStringLiteral("uat"), QStringLiteral("--quiet")})
                     .exitCode,
                 std::optional<int>(ExitCode::Unhealthy));

        for (const bool asJson : {false, true}) {
            bool help = false;
            const auto parsed = HistoryCommand::parse(
                arguments + (asJson ? QStringList{QStringLiteral("--json")} : QStringList()), &help);
            QVERIFY(std::holds_alternative<HistoryCommand::Options>(parsed));
            QByteArray outBytes;
            QByteArray errBytes;
            QBuffer out(&outBytes);
            QBuffer err(&errBytes);
            out.open(QIODevice::WriteOnly);
            err.open(QIODevice::WriteOnly);
            const std::optional<int> code = awaitTask(HistoryCommand::run(std::get<HistoryCommand::Options>(parsed),
                                                                          NativeStorageService::shared(), out, err));
            QCOMPARE(code, std::optional<int>(ExitCode::Success));
            QVERIFY(errBytes.isEmpty());
            if (asJson) {
                const QJsonArray array = QJsonDocument::fromJson(outBytes).array();
                QCOMPARE(array.size(), statuses.size());
                for (qsizetype i = 0; i < array.size(); ++i) {
                    const QJsonObject object = array.at(i).toObject();
                    QCOMPARE(object.value(QStringLiteral("status")).toString(), statuses.at(i));
                    // JSON history omits logs, and each object must still parse back as a record.
                    QVERIFY(!object.contains(QStringLiteral("logs")));
                    QVERIFY(DeploymentRecord::fromJson(object).has_value());
                }
            } else {
                const QStringList lines = QString::fromUtf8(outBytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                // One header line plus one line per record; each line must hold its status between
                // spaces.
                QCOMPARE(lines.size(), statuses.size() + 1);
                QVERIFY(lines.first().startsWith(QLatin1String("ID  ")));
                for (qsizetype i = 0; i < statuses.size(); ++i)
                    QVERIFY2(lines.at(i + 1).contains(QLatin1Char(' ') + statuses.at(i) + QLatin1Char(' ')),
                             qPrintable(lines.at(i + 1)));
            }
        }
    }

    // `velm history` and `velm status` say on stderr why a ledger cannot be read and end with 1;
    // records that cannot be read are left out and counted, and the rest is printed.
    void ledgerProblemsAreSaid_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");      // on stderr; %1: the command, %2: the ledger file
        QTest::addColumn<QStringList>("projects"); // printed, as history lists them

        // Dropping "triggered_by" makes the record unreadable for the commands, which the rows
        // count as a bad record.
        const auto record = [](qint64 id, const char* project, bool withOperator) {
            DeploymentRecord r;
            r.id = id;
            r.environment = QStringLiteral("dev");
            r.projectName = QString::fromUtf8(project);
            r.status = QStringLiteral("SUCCESS");
            r.createdAt = QStringLiteral("2026-12-13T20:00:00Z");
            QJsonObject object = r.toJson();
            if (!withOperator)
                object.remove(QStringLiteral("triggered_by"));
            return QJsonDocument(object).toJson(QJsonDocument::Compact);
        };
        // Assembles ledger text by hand so rows can mix good records, unreadable records and
        // non-objects.
        const auto ledger = [](const QByteArrayList& deployments, const QByteArray& audits) -> QByteArray {
            return "{\"deployments\":[" + deployments.join(',') + "],\"auditLogs\":[" + audits +
                   "],\"nextDeploymentId\":9,\"nextAuditId\":9}";
        };
        const QByteArray good = record(3, "payments", true);

        // The content is 17 bytes long, so the parser reports the unterminated array at offset 17,
        // its end.
        QTest::newRow("not JSON") << QByteArray("{\"deployments\": [") << int(ExitCode::Failure)
                                  << QStringLiteral("velm %1: the ledger %2 could not be read: unterminated array at "
                                                    "offset 17.\n")
                                  << QStringList();
        QTest::newRow("lists not arrays")
            << QByteArray(R"({"deployments": {}, "auditLogs": [], "nextDeploymentId": 1, "nextAuditId": 1})")
            << int(ExitCode::Failure)
            << QStringLiteral("velm %1: the ledger %2 could not be read: \"deployments\" is not an array.\n")
            << QStringList();
        // The message uses the singular wording for one record and says the record stays in the
        // file.
        QTest::newRow("one bad deployment")
            << ledger({record(4, "billing", false), good}, {}) << int(ExitCode::Success)
            << QStringLiteral("velm %1: 1 deployment record of the ledger %2 could not be read and is left out; it is "
                              "kept as it is.\n")
            << QStringList{QStringLiteral("payments")};
        // The record missing its operator, "[]" and "{}" make three unreadable records and switch
        // the message to the plural.
        QTest::newRow("three bad deployments")
            << ledger({record(6, "billing", false), good, "[]", "{}"}, {}) << int(ExitCode::Success)
            << QStringLiteral("velm %1: 3 deployment records of the ledger %2 could not be read and are left out; "
                              "they are kept as they are.\n")
            << QStringList{QStringLiteral("payments")};
        // Only deployments are printed: an audit record that cannot be read leaves nothing out.
        QTest::newRow("bad audit record") << ledger({good}, "{\"id\": 1}") << int(ExitCode::Success) << QString()
                                          << QStringList{QStringLiteral("payments")};
    }

    void ledgerProblemsAreSaid()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QStringList, projects);
        // The ledger file is data.json in the home's data directory, and the expected messages
        // quote this exact path.
        QVERIFY(QDir().mkpath(m_home->dataDirectory()));
        const QString path = QDir(m_home->dataDirectory()).filePath(QStringLiteral("data.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        file.close();

        // Both commands are run in both formats against the same file, and each must give the same
        // exit code and stderr.
        for (const QString& command : {QStringLiteral("history"), QStringLiteral("status")}) {
            for (const bool asJson : {false, true}) {
                QByteArray outBytes;
                QByteArray errBytes;
                QBuffer out(&outBytes);
                QBuffer err(&errBytes);
                out.open(QIODevice::WriteOnly);
                err.open(QIODevice::WriteOnly);
                std::optional<int> code;
                if (command == QLatin1String("history"))
                    code = awaitTask(HistoryCommand::run(HistoryCommand::Options{std::nullopt, asJson},
                                                         NativeStorageService::shared(), out, err));
                else
                    code = awaitTask(StatusCommand::run(StatusCommand::Options{asJson, true},
                                                        NativeStorageService::shared(), out, err));
                const QString what = command + (asJson ? QStringLiteral(" --json") : QString());
                QVERIFY2(code == std::optional<int>(exitCode), qPrintable(what));
                // An empty expected message means stderr must stay empty.
                QCOMPARE(QString::fromUtf8(errBytes), message.isEmpty() ? QString() : message.arg(command, path));
                // A ledger that cannot be read prints nothing on stdout, in either format.
                if (exitCode != ExitCode::Success) {
                    QVERIFY2(outBytes.isEmpty(), qPrintable(what));
                    continue;
                }
                // Whatever was left out, the output stays what a script reads.
                if (asJson) {
                    QJsonParseError parsed;
                    const QJsonDocument document = QJsonDocument::fromJson(outBytes, &parsed);
                    // history prints a top-level array, while status wraps its rows in an object
                    // under "local".
                    const QJsonArray array = command == QLatin1String("history")
                                                 ? document.array()
                                                 : document.object().value(QStringLiteral("local")).toArray();
                    QCOMPARE(parsed.error, QJsonParseError::NoError);
                    QCOMPARE(array.size(), projects.size());
                    for (qsizetype i = 0; i < array.size(); ++i) {
                        const QJsonObject object = array.at(i).toObject();
                        QCOMPARE(command == QLatin1String("history")
                                     ? object.value(QStringLiteral("project_name")).toString()
                                     : object.value(QStringLiteral("project")).toString(),
                                 projects.at(i));
                    }
                } else {
                    const QStringList lines =
                        QString::fromUtf8(outBytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
                    QCOMPARE(lines.size(), projects.size());
                    for (qsizetype i = 0; i < lines.size(); ++i)
                        QVERIFY2(lines.at(i).contains(projects.at(i)), qPrintable(lines.at(i)));
                }
            }
        }
        // Reading never touches the file.
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), content);
    }

    // `velm status` is the History screen's what-runs-where table: one row per project, one
    // column per environment seen, each cell the last success and a newer attempt that did not
    // succeed (or none at all) as the Environments table says them.
    void statusTable()
    {
        // Every record gets the same commit and operator; its ref and build number are derived
        // from its id (v1.0.<id>, build 40 + id), so the expected cells can be traced.
        auto record = [](qint64 id, const char* project, const char* environment, const char* status,
                         const char* createdAt) {
            DeploymentRecord r;
            r.id = id;
            r.projectName = QString::fromUtf8(project);
            r.environment = QString::fromUtf8(environment);
            r.status = QString::fromUtf8(status);
            r.createdAt = QString::fromUtf8(createdAt);
            r.gitRef = QStringLiteral("v1.0.") + QString::number(id);
            r.commitHash = QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01");
            r.jenkinsBuildNumber = 40 + id;
            r.triggeredBy = QStringLiteral("ops");
            r.logs = QStringLiteral("a line");
            return r;
        };
        // Newest first, as the ledger keeps them.
        const QList<DeploymentRecord> records{
            record(5, "payments", "uat", "FAILED", "2026-12-13T21:50:00.000Z"),
            record(4, "Norvik", "dev", "ABORTED", "2026-12-13T21:00:00.000Z"),
            record(3, "payments", "dev", "SUCCESS", "2026-12-13T20:00:00.000Z"),
            record(2, "payments", "uat", "SUCCESS", "2026-12-12T22:00:00.000Z"),
            record(1, "payments", "dev", "SUCCESS", "2026-12-10T22:00:00.000Z"),
            record(6, "payments", "staging", "SUCCESS", "2026-12-01T22:00:00.000Z"),
        };
        // A fixed "now" makes the ages deterministic: record 3 at 20:00 is "2 h ago", record 2 a
        // day earlier is "1 d ago", and record 5 at 21:50 is "10 min ago".
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-13T22:00:00.000Z"), Qt::ISODateWithMs);

        // A header plus one line per project.
        const QStringList lines = StatusCommand::table(records, now).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        auto columns = [](const QString& line) {
            // Cells are separated by two or more spaces, so the single spaces around "•" stay
            // inside a cell.
            return line.split(QRegularExpression(QStringLiteral("\\s{2,}")), Qt::SkipEmptyParts);
        };
        QCOMPARE(columns(lines.at(0)), args({"PROJECT", "DEV", "UAT", "STAGING"}));
        // This project has no success in dev; the newer attempt shows the record id #4, not a
        // build number, and 21:00 is "1 h ago".
        QCOMPARE(columns(lines.at(1)),
                 args({"Norvik", "No successful deployment; Newer attempt ABORTED (#4, 1 h ago)", "-", "-"}));
        // Success cells show the build number (40 + id, so #43) and the commit cut to its first 7
        // characters; a newer failure follows after a semicolon.
        QCOMPARE(columns(lines.at(2)),
                 args({"payments", "v1.0.3 (85fd35c) • #43 • 2 h ago • ops",
                       "v1.0.2 (85fd35c) • #42 • 1 d ago • ops; Newer attempt FAILED (#5, 10 min ago)",
                       "v1.0.6 (85fd35c) • #46 • 12 d ago • ops"}));
        // Every cell starts under its environment's title.
        const QStringList titles = columns(lines.at(0));
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = columns(line);
            // Each cell is searched for after the previous one, so an identical cell text in an
            // earlier column cannot be matched twice.
            qsizetype from = cells.at(0).size();
            for (int column = 1; column < titles.size(); ++column) {
                const qsizetype at = line.indexOf(cells.at(column), from);
                QCOMPARE(at, lines.at(0).indexOf(titles.at(column)));
                from = at + cells.at(column).size();
            }
        }

        // The JSON form keeps one object per project and environment.
        const QJsonArray json = StatusCommand::localJson(records);
        // One object per project and environment pair that has records: one pair for the first
        // project and three for the second.
        QCOMPARE(json.size(), 4);
        const QJsonObject uat = json.at(2).toObject();
        QCOMPARE(uat.value(QStringLiteral("project")).toString(), QStringLiteral("payments"));
        QCOMPARE(uat.value(QStringLiteral("environment")).toString(), QStringLiteral("UAT"));
        const std::optional<DeploymentRecord> success =
            DeploymentRecord::fromJson(uat.value(QStringLiteral("last_success")).toObject());
        QVERIFY(success);
        QCOMPARE(success->id, 2);
        // The embedded last success carries no logs.
        QVERIFY(!success->logs);
        QCOMPARE(uat.value(QStringLiteral("newer_attempt")).toObject().value(QStringLiteral("id")).toInt(), 5);
        // The first pair has never succeeded, and the second pair has no attempt newer than its
        // success.
        QVERIFY(json.at(0).toObject().value(QStringLiteral("last_success")).isNull());
        QVERIFY(json.at(1).toObject().value(QStringLiteral("newer_attempt")).isNull());
    }
};

// Creates the application object and runs every private slot, each data row separately; the moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(DeployCommandTest)
#include "tst_deploycommand.moc"
