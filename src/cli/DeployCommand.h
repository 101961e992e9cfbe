#pragma once

#include "cli/DeployOptions.h"

#include <QObject>
#include <QString>

#include <optional>

class DeploymentPipeline;
class QIODevice;
class RunConsole;
class SandboxProcess;
class SettingsStore;
class ServiceEndpoints;
struct DeploymentResult;

// `velm deploy`: one run of the window's pipeline, followed to its end through a console of its
// own. Every line of the run goes to `out` as it comes (to `err` with --json, so that `out` holds
// only the JSON object), the run's alert and every complaint to `err`. `finished` carries the exit
// code (see ExitCode).
//
// With --demo the services are the emulator, started as a child process first; the settings
// store must then already point at a throw-away home. Nothing here saves the settings.
class DeployCommand : public QObject
{
    Q_OBJECT

public:
    DeployCommand(DeployOptions options, SettingsStore& settings, DeploymentPipeline& pipeline, QIODevice& out,
                  QIODevice& err, QObject* parent = nullptr);
    ~DeployCommand() override;

    // Starts the emulator (--demo) or the run at once; `finished` follows, never from inside
    // this call's caller's stack frame before it returns.
    void start();
    // Ctrl+C: stops the run as the Stop button does (the record says ABORTED, the Jenkins build
    // is left alone). Before the run started, the command ends at once.
    void interrupt();

    bool isFinished() const { return m_exitCode.has_value(); }
    std::optional<int> exitCode() const { return m_exitCode; }

signals:
    void finished(int exitCode);

private:
    void startRun();
    void onSandboxReady(const ServiceEndpoints& endpoints);
    void onSandboxFailed(const QString& reason);
    void onRunFinished();
    void showLine(const QString& line);
    // Ends the command: the JSON object when asked for, then `finished`.
    void finish(int exitCode, const QString& outcome, const QString& reason, const DeploymentResult* result = nullptr);
    void writeOut(const QString& text);
    void writeErr(const QString& text);

    DeployOptions m_options;
    SettingsStore& m_settings;
    DeploymentPipeline& m_pipeline;
    QIODevice& m_out;
    QIODevice& m_err;
    RunConsole* m_console = nullptr;
    SandboxProcess* m_sandbox = nullptr;
    bool m_runStarted = false;
    std::optional<int> m_exitCode;
};
