/*
 * Runs the emulator as its own process. It parses the command line, can tie its lifetime to a
 * parent, picks a data set, starts the main listener and the optional control listener, and can
 * publish a release feed built from a Debian package. Only when all of that has succeeded does it
 * print the addresses and accounts on standard output and enter the event loop, so a reader of
 * that output can connect at once. A bad data set exits with 2, a listen or publish failure exits
 * with 1, and a parent watch that cannot be set up exits with 0.
 */
#include "ParentWatch.h"
#include "SandboxUpdateFeed.h"
#include "ServiceSandbox.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velm-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local emulator of the Jenkins, Bitbucket Cloud and Jira Cloud APIs."));
    parser.addHelpOption();
    const QCommandLineOption parentOption(QStringLiteral("parent"),
                                          QStringLiteral("Leave when process <pid> ends or standard input closes."),
                                          QStringLiteral("pid"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Pace builds as a demo shows them: two queue polls, then "
                                                       "four seconds of building."));
    const QCommandLineOption controlOption(
        QStringLiteral("control"),
        QStringLiteral("Also listen on a free loopback port for the control endpoint: set and clear per-route "
                       "faults and read the request log as JSON (its address is announced as \"Control URL\")."));
    parser.addOptions({parentOption, demoOption, controlOption});
    const QCommandLineOption portOption(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                        QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
                                        QStringLiteral("port"), QStringLiteral("8080"));
    const QCommandLineOption datasetOption(
        QStringLiteral("dataset"),
        QStringLiteral("Data set to serve: seeded (the built-in presets' services) or scale (600 repositories, "
                       "1,000 jobs, 500 issues)."),
        QStringLiteral("name"), QStringLiteral("seeded"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("Same as --dataset scale."));
    const QCommandLineOption releaseOption(
        QStringLiteral("release-package"),
        QStringLiteral("Publish a signed release feed under /updates whose package is <file.deb> re-stamped one "
                       "version higher (and a bundle of that version); the feed's address and public key are "
                       "announced."),
        QStringLiteral("file.deb"));
    parser.addOption(releaseOption);
    parser.addOption(portOption);
    parser.addOption(datasetOption);
    parser.addOption(scaleOption);
    // process() handles --help and unknown options by itself and ends the process before anything
    // below runs.
    parser.process(app);
    ParentWatch parentWatch;
    // If a watch was asked for and cannot be set up, the process ends quietly before anything
    // listens.
    if (parser.isSet(parentOption) && !parentWatch.watch(parser.value(parentOption).toLongLong()))
        return 0;

    // --scale wins over any --dataset value.
    const QString dataset = parser.isSet(scaleOption) ? QStringLiteral("scale") : parser.value(datasetOption);
    if (dataset != QLatin1String("seeded") && dataset != QLatin1String("scale")) {
        QTextStream(stderr) << "velm-sandbox: unknown data set \"" << dataset << "\" (use seeded or scale)\n";
        return 2;
    }
    ServiceSandbox sandbox;
    // The scale data is loaded before listening, so the very first request already sees it.
    if (dataset == QLatin1String("scale"))
        sandbox.loadScaleDataset();
    // toUInt gives 0 for text that is not a number, so "--port abc" picks a free port. Values
    // above 65535 wrap when cast to quint16: 70000 becomes 4464.
    if (!sandbox.start(quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "velm-sandbox: cannot listen on 127.0.0.1:" << parser.value(portOption) << '\n';
        return 1;
    }
    if (parser.isSet(controlOption) && !sandbox.startControl()) {
        QTextStream(stderr) << "velm-sandbox: cannot listen for the control endpoint on 127.0.0.1\n";
        return 1;
    }
    if (parser.isSet(demoOption)) {
        sandbox.setQueuePollsBeforeStart(2);
        sandbox.setBuildDuration(std::chrono::seconds(4));
    }
    QTextStream out(stdout);
    if (parser.isSet(releaseOption)) {
        const QString package = parser.value(releaseOption);
        const QString current = SandboxUpdateFeed::packageVersion(package);
        // This default reason covers an unreadable version. In that case publishPackage is never
        // called, because the || stops first, so why keeps this text.
        QString why = QStringLiteral("its version cannot be read");
        if (current.isEmpty() ||
            !sandbox.updateFeed().publishPackage(package, SandboxUpdateFeed::nextVersion(current), 900, &why)) {
            QTextStream(stderr) << "velm-sandbox: cannot publish " << package << ": " << why << '\n';
            return 1;
        }
        // nextVersion is worked out again here and gives the same value that was published.
        out << "Release feed: " << sandbox.updateFeedUrl() << " (velm " << SandboxUpdateFeed::nextVersion(current)
            << ", public key " << sandbox.updateFeed().publicKeyText() << ")\n";
    }
    out << "Data set: " << dataset << '\n';
    if (parser.isSet(controlOption))
        out << "Control URL: " << sandbox.controlUrl() << '\n';
    // The endpoints' own announcement lists the service addresses and accounts; the line below
    // adds what it leaves out.
    out << sandbox.endpoints().announcement();
    out << "Jenkins also accepts the password " << ServiceSandbox::jenkinsPassword() << " with a crumb. "
        << sandbox.unhealthyUrl() << " answers 503; the service a seeded job deploys answers at " << sandbox.healthUrl()
        << "/job/<job path> (norvik-labor/norvik-labor-uat/norvik-labor-web answers 503).\n";
    // Flushed before the event loop, so a parent reading the pipe gets the whole announcement
    // while the emulator waits for requests.
    out.flush();
    return app.exec();
}
