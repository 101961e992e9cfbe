/*
 * Drives one `velm deploy` run. start either queues startRun or launches the demo emulator, whose
 * ready signal applies the emulated endpoints and then calls startRun. startRun checks the request
 * and credentials, wires the console and pipeline signals and starts the shared pipeline.
 * onRunFinished and every early failure go through finish, which sets m_exitCode once and emits
 * finished. isFinished guards the entry points, so signals that arrive after the end change
 * nothing.
 */
#include "cli/DeployCommand.h"

#include "cli/CredentialOverrides.h"
#include "cli/ExitCode.h"
#include "cli/TerminalDeploymentAlerts.h"
#include "demo/DemoSettings.h"
#include "demo/SandboxProcess.h"
#include "model/ServiceEndpoints.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/RunConsole.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

DeployCommand::DeployCommand(DeployOptions options, SettingsStore& settings, DeploymentPipeline& pipeline,
                             QIODevice& out, QIODevice& err, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_settings(settings)
    , m_pipeline(pipeline)
    , m_out(out)
    , m_err(err)
    , m_console(new RunConsole({}, this))
{}

DeployCommand::~DeployCommand()
{
    // The alerts handed to the shared pipeline write through this object, so they are removed when
    // a run had started.
    if (m_runStarted)
        m_pipeline.setAlerts(nullptr);
}

void DeployCommand::start()
{
    if (!m_options.demo) {
        // Queued, so that `finished` never comes before the caller is listening.
        QTimer::singleShot(0, this, &DeployCommand::startRun);
        return;
    }
    // The sandbox is a child of this command; its ready or failed signal decides what follows.
    m_sandbox = new SandboxProcess(this);
    connect(m_sandbox, &SandboxProcess::ready, this, &DeployCommand::onSandboxReady);
    connect(m_sandbox, &SandboxProcess::failed, this, &DeployCommand::onSandboxFailed);
    m_sandbox->startDemo(m_options.dataset);
}

void DeployCommand::onSandboxReady(const ServiceEndpoints& endpoints)
{
    // An interrupt may already have ended the command while the emulator was starting.
    if (isFinished())
        return;
    // The store points at the emulated services from here on, before the request is built in
    // startRun.
    DemoSettings::applyDemo(endpoints, m_settings);
    writeErr(QStringLiteral("Velm demo: services emulated at ") + endpoints.jenkinsBaseUrl);
    startRun();
}

void DeployCommand::onSandboxFailed(const QString& reason)
{
    // Once the run goes, the emulator ending shows in the run's own lines.
    if (isFinished() || m_runStarted)
        return;
    const QString message = QStringLiteral("The demo services could not start: ") + reason + QLatin1Char('.');
    writeErr(QStringLiteral("velm: ") + message);
    finish(ExitCode::Failure, QStringLiteral("NOT_STARTED"), message);
}

void DeployCommand::startRun()
{
    if (isFinished())
        return;
    // The request is rebuilt from the saved presets each time startRun runs, including the rerun
    // after the secrets load.
    const auto request = m_options.request(m_settings.presets(), m_settings.operatorName());
    if (const QString* error = std::get_if<QString>(&request)) {
        writeErr(QStringLiteral("velm deploy: ") + *error);
        finish(ExitCode::Usage, QStringLiteral("NOT_STARTED"), *error);
        return;
    }
    // Secrets kept in the system keyring arrive asynchronously: the run starts once they did.
    if (m_settings.secretsPending()) {
        // A single-shot connection drops itself after one delivery, so a later secretsLoaded does
        // not start the run again; the rerun repeats every check above.
        connect(&m_settings, &SettingsStore::secretsLoaded, this, &DeployCommand::startRun, Qt::SingleShotConnection);
        return;
    }
    const DeploymentRequest& r = std::get<DeploymentRequest>(request);
    // Jira is required only when the request carries an issue key, whether it came from --jira or
    // from the preset's default.
    const QStringList missing = CredentialOverrides::missing(m_settings, !r.jiraIssueKey.isEmpty());
    if (!missing.isEmpty()) {
        // Secrets the keyring would not give are named as such, not as never entered.
        const QString unreadable = m_settings.secretsUnreadableReason();
        QString reason = QStringLiteral("credentials missing: ") + missing.join(QStringLiteral("; "));
        if (!unreadable.isEmpty())
            reason = QStringLiteral("credentials are kept in the system keyring, which cannot be read here (") +
                     unreadable + QStringLiteral("); ") + reason;
        writeErr(QStringLiteral("velm deploy: ") + reason +
                 QStringLiteral(". Enter them in the window's Settings, or set the variables for this process."));
        finish(ExitCode::MissingCredentials, QStringLiteral("NOT_STARTED"), reason);
        return;
    }

    // The wiring happens only after every check has passed, so an early failure prints no run
    // lines.
    m_console->follow(m_pipeline);
    connect(m_console, &RunConsole::lineAppended, this, &DeployCommand::showLine);
    connect(&m_pipeline, &DeploymentPipeline::runFinished, this, &DeployCommand::onRunFinished);
    if (!m_options.quiet)
        m_pipeline.setAlerts(
            std::make_shared<TerminalDeploymentAlerts>([this](const QString& line) { writeErr(line); }));
    m_runStarted = m_pipeline.start(r);
    if (!m_runStarted) {
        const QString reason = QStringLiteral("another deployment is running in this process");
        writeErr(QStringLiteral("velm deploy: ") + reason);
        finish(ExitCode::Failure, QStringLiteral("NOT_STARTED"), reason);
    }
}

void DeployCommand::interrupt()
{
    if (isFinished())
        return;
    if (!m_runStarted) {
        writeErr(QStringLiteral("velm deploy: stopped before the run started."));
        finish(ExitCode::Aborted, QStringLiteral("ABORTED"), QStringLiteral("Stopped before the run started"));
        return;
    }
    // A second Ctrl+C while stopping only prints a note; the command still waits for runFinished.
    if (m_pipeline.isStopping()) {
        writeErr(QStringLiteral("velm deploy: already stopping; waiting for the STOPPED status and the record."));
        return;
    }
    m_pipeline.stop();
}

void DeployCommand::showLine(const QString& line)
{
    if (m_options.quiet)
        return;
    if (m_options.json)
        writeErr(line);
    else
        writeOut(line);
}

void DeployCommand::onRunFinished()
{
    // The command stops listening to the shared pipeline and console, so a later run in the
    // process no longer reaches it.
    disconnect(&m_pipeline, nullptr, this, nullptr);
    disconnect(m_console, nullptr, this, nullptr);
    m_pipeline.setAlerts(nullptr);
    const std::optional<DeploymentResult> result = m_pipeline.lastResult();
    if (!result) {
        finish(ExitCode::Failure, QStringLiteral("UNKNOWN"), QStringLiteral("the run left no result"));
        return;
    }
    // The result's status and reason become the outcome, and ExitCode::forResult derives the exit
    // code from the result.
    finish(ExitCode::forResult(*result), result->status, result->reason, &*result);
}

void DeployCommand::finish(int exitCode, const QString& outcome, const QString& reason, const DeploymentResult* result)
{
    // Only the first call counts; e.g. an interrupt after onSandboxFailed has ended the command
    // changes nothing.
    if (isFinished())
        return;
    m_exitCode = exitCode;
    // The null and zero entries stay for commands that ended before a run, e.g.
    // {"outcome":"NOT_STARTED","exit_code":…,"reason":…,"build_number":null,"record_id":null,"duration_seconds":0}.
    if (m_options.json) {
        QJsonObject object{{QStringLiteral("outcome"), outcome},
                           {QStringLiteral("exit_code"), exitCode},
                           {QStringLiteral("reason"), reason},
                           {QStringLiteral("build_number"), QJsonValue::Null},
                           {QStringLiteral("record_id"), QJsonValue::Null},
                           {QStringLiteral("duration_seconds"), 0}};
        if (result) {
            if (result->buildNumber)
                object.insert(QStringLiteral("build_number"), *result->buildNumber);
            if (result->recordId)
                object.insert(QStringLiteral("record_id"), *result->recordId);
            else
                object.insert(QStringLiteral("record_error"), result->recordError);
            object.insert(QStringLiteral("duration_seconds"), result->durationSeconds);
        }
        writeOut(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
    // The JSON line is written before finished is emitted, so a listener that exits the
    // application still finds it on out.
    emit finished(exitCode);
}

void DeployCommand::writeOut(const QString& text)
{
    // Each call writes one line: the text plus a newline, UTF-8 encoded, straight to the device.
    m_out.write((text + QLatin1Char('\n')).toUtf8());
}

void DeployCommand::writeErr(const QString& text)
{
    m_err.write((text + QLatin1Char('\n')).toUtf8());
}
