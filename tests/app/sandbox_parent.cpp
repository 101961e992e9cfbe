// A stand-in for a Velm window in demo mode, in a process of its own: starts velm-sandbox as its
// child, prints "child <pid>" once the child has announced itself, and quits (ending the child on
// the way out) when its own standard input closes.
// Usage: sandbox_parent <velm-sandbox path>
#include "demo/SandboxProcess.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (QCoreApplication::arguments().size() != 2)
        return 2;
    SandboxProcess sandbox;
    QObject::connect(&sandbox, &SandboxProcess::ready, &app, [&sandbox] {
        std::printf("child %lld\n", static_cast<long long>(sandbox.processId()));
        std::fflush(stdout);
    });
    QObject::connect(&sandbox, &SandboxProcess::failed, &app, [](const QString& reason) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        QCoreApplication::exit(1);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    sandbox.start(QCoreApplication::arguments().at(1));
    return app.exec();
}
