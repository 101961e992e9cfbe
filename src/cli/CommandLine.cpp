#include "cli/CommandLine.h"

#include "cli/CredentialOverrides.h"
#include "cli/DeployCommand.h"
#include "cli/ExitCode.h"
#include "cli/HistoryCommand.h"
#include "cli/StatusCommand.h"
#include "demo/DemoHome.h"
#include "pipeline/DeploymentPipeline.h"
#include "platform/Async.h"
#include "platform/Platform.h"
#include "platform/TerminationSignals.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <variant>

namespace {

const char* const commands[] = {"deploy", "history", "status"};

// Standard output and error without buffering of their own, so lines show as they come.
struct Terminal
{
    QFile out;
    QFile err;

    Terminal()
    {
        // By descriptor: a FILE* would keep a pipe's output in its own buffer until exit.
        out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
        err.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    void print(QFile& file, const QString& text) { file.write(text.toUtf8()); }
};

int usageError(Terminal& terminal, const QString& command, const QString& error)
{
    terminal.print(terminal.err, QStringLiteral("velm %1: %2\nSee `velm %1 --help`.\n").arg(command, error));
    return ExitCode::Usage;
}

int runDeploy(const QStringList& arguments, Terminal& terminal)
{
    bool helpAsked = false;
    const auto parsed = DeployOptions::parse(arguments, &helpAsked);
    if (helpAsked) {
        terminal.print(terminal.out, DeployOptions::help());
        return ExitCode::Success;
    }
    if (const QString* error = std::get_if<QString>(&parsed))
        return usageError(terminal, QStringLiteral("deploy"), *error);
    const DeployOptions& options = std::get<DeployOptions>(parsed);

    // The demo keeps everything in a throw-away home, as the window's demo does.
    DemoHome demoHome;
    if (options.demo && !demoHome.prepare()) {
        terminal.print(terminal.err, QStringLiteral("velm deploy: no temporary data directory could be made\n"));
        return ExitCode::Failure;
    }
    SettingsStore& settings = SettingsStore::shared();
    if (!options.demo)
        CredentialOverrides::apply(QProcessEnvironment::systemEnvironment(), settings);

    DeployCommand command(options, settings, DeploymentPipeline::shared(), terminal.out, terminal.err);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &command, &DeployCommand::interrupt);
    QObject::connect(
        &command, &DeployCommand::finished, QCoreApplication::instance(),
        [](int code) { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    command.start();
    return QCoreApplication::exec();
}

template <typename Command> int runLedgerCommand(const QString& name, const QStringList& arguments, Terminal& terminal)
{
    bool helpAsked = false;
    const auto parsed = Command::parse(arguments, &helpAsked);
    if (helpAsked) {
        terminal.print(terminal.out, Command::help());
        return ExitCode::Success;
    }
    if (const QString* error = std::get_if<QString>(&parsed))
        return usageError(terminal, name, *error);
    auto job = [](typename Command::Options options, Terminal* t) -> QCoro::Task<> {
        const int code = co_await Command::run(options, NativeStorageService::shared(), t->out, t->err);
        QCoreApplication::exit(code);
    };
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [&] { detach(job(std::get<typename Command::Options>(parsed), &terminal)); });
    return QCoreApplication::exec();
}

} // namespace

namespace CommandLine {

bool isCommand(int argc, char** argv)
{
    if (argc < 2)
        return false;
    for (const char* command : commands) {
        if (std::strcmp(argv[1], command) == 0)
            return true;
    }
    return false;
}

int run(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velm"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velm"));
    // Whatever a command does, it leaves the settings files as they are: credentials from the
    // environment stay in this process.
    SettingsStore::keepInMemoryOnly();
    // A reader that goes away (`velm deploy | head`) must not end the run before its record:
    // writes to it fail instead.
    ::signal(SIGPIPE, SIG_IGN);

    Terminal terminal;
    const QStringList all = QCoreApplication::arguments();
    const QString command = all.value(1);
    const QStringList arguments = all.mid(2);
    if (command == QLatin1String("deploy"))
        return runDeploy(arguments, terminal);
    if (command == QLatin1String("history"))
        return runLedgerCommand<HistoryCommand>(command, arguments, terminal);
    // The team view reads Jenkins with the same accounts a deployment would use.
    CredentialOverrides::apply(QProcessEnvironment::systemEnvironment(), SettingsStore::shared());
    return runLedgerCommand<StatusCommand>(command, arguments, terminal);
}

} // namespace CommandLine
