/*
 * Builds the program and argument list that starts the new instance after an update. The new
 * instance's own arguments always begin with --after-pid and the old pid, followed by any carried
 * arguments.
 */
#include "update/RelaunchCommand.h"

#include "update/UpdateLocations.h"

RelaunchCommand RelaunchCommand::forBundle(const QString& bundle, qint64 previousPid, const QStringList& carried)
{
    RelaunchCommand command;
    const QStringList own = QStringList{afterPidOption(), QString::number(previousPid)} + carried;
#ifdef Q_OS_MACOS
    // "-n": a new instance even while this one still runs; it waits for this one itself.
    command.program = QStringLiteral("/usr/bin/open");
    // The own arguments go after "--args", so open hands them to the application instead of
    // reading them itself.
    command.arguments = QStringList{QStringLiteral("-n"), bundle, QStringLiteral("--args")} + own;
#else
    command.program = UpdateLocations::bundleExecutable(bundle);
    command.arguments = own;
#endif
    return command;
}

RelaunchCommand RelaunchCommand::forExecutable(const QString& executable, qint64 previousPid,
                                               const QStringList& carried)
{
    RelaunchCommand command;
    command.program = executable;
    command.arguments = QStringList{afterPidOption(), QString::number(previousPid)} + carried;
    return command;
}

QStringList RelaunchCommand::carriedArguments(const QStringList& arguments)
{
    QStringList carried;
    // Only --demo survives a relaunch; every other argument is dropped.
    if (arguments.contains(QStringLiteral("--demo")))
        carried.append(QStringLiteral("--demo"));
    return carried;
}
