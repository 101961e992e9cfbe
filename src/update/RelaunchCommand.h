#pragma once

#include <QString>
#include <QStringList>

// How the application starts itself anew after an update: a program and its arguments, handed
// to the system as a list (QProcess::startDetached), never a shell command assembled from paths.
//
// The new instance is told which process it replaces ("--after-pid N") and waits for it to leave
// before it shows its window, so only one instance runs once the old one has quit.
struct RelaunchCommand
{
    QString program;
    QStringList arguments;

    static QString afterPidOption() { return QStringLiteral("--after-pid"); }

    // macOS: "/usr/bin/open -n <bundle> --args --after-pid N …"; elsewhere the bundle's own
    // executable with "--after-pid N …". `carried` are further arguments for the new instance.
    static RelaunchCommand forBundle(const QString& bundle, qint64 previousPid, const QStringList& carried = {});
    // An executable started directly ("/usr/bin/velm --after-pid N …").
    static RelaunchCommand forExecutable(const QString& executable, qint64 previousPid,
                                         const QStringList& carried = {});

    // The arguments of this process worth keeping across a relaunch ("--demo").
    static QStringList carriedArguments(const QStringList& arguments);
};
