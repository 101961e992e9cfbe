// Joins the JSON files of the bench_* executables into one table on standard output and one
// JSON file. Usage: velm-bench-summary --json <combined file> <bench file>...
#include "BenchReport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program name; takeFirst only runs when at least two arguments remain, so it
    // consumes "--json" and the next one is the combined path.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 2 || arguments.takeFirst() != QLatin1String("--json")) {
        std::fprintf(stderr, "usage: velm-bench-summary --json <combined file> <bench file>...\n");
        return 2;
    }
    const QString combinedPath = arguments.takeFirst();

    QJsonArray benches;
    QStringList failed;
    // One header for all benches: their rows follow under it in one table, each bench after a
    // bracketed name line.
    std::printf("%s\n", qPrintable(BenchReport::tableHeader()));
    for (const QString& path : std::as_const(arguments)) {
        QFile file(path);
        // An unreadable file, bad JSON or a non-object all give an empty object, which is listed
        // by its path since it has no bench name.
        const QJsonObject bench =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
        // A bench that loaded but reported failure is still printed and kept in the combined file,
        // and is listed by its own name.
        if (bench.isEmpty() || !bench.value(QLatin1String("succeeded")).toBool())
            failed << (bench.isEmpty() ? path : bench.value(QLatin1String("bench")).toString());
        if (bench.isEmpty())
            continue;
        std::printf("[%s]\n", qPrintable(bench.value(QLatin1String("bench")).toString()));
        for (const QJsonValue row : bench.value(QLatin1String("rows")).toArray())
            std::printf("%s\n", qPrintable(BenchReport::tableLine(row.toObject())));
        for (const QJsonValue note : bench.value(QLatin1String("notes")).toArray())
            std::printf("  (%s)\n", qPrintable(note.toString()));
        benches.append(bench);
    }

    // The load average is read from /proc/loadavg; where that file cannot be opened it stays an
    // empty string in both the JSON and the printed line.
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    const QString load =
        loadAverage.open(QIODevice::ReadOnly) ? QString::fromLatin1(loadAverage.readAll().trimmed()) : QString();
    const QJsonObject combined{
        {QStringLiteral("generatedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral("host"), QJsonObject{{QStringLiteral("cores"), QThread::idealThreadCount()},
                                             {QStringLiteral("kernel"), QSysInfo::kernelVersion()},
                                             {QStringLiteral("loadAverage"), load}}},
        {QStringLiteral("benches"), benches},
    };
    QSaveFile out(combinedPath);
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier combined
    // file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(combined).toJson()) < 0 || !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(combinedPath));
        return 1;
    }
    std::printf("\nratio = figure / reference, round by round; median (10th–90th percentile). Load average at the "
                "end: %s\nAll figures: %s\n",
                qPrintable(load), qPrintable(combinedPath));
    // Failed benches turn the exit code to 1 only after the table and the combined file are
    // complete.
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "benchmarks that failed: %s\n", qPrintable(failed.join(QStringLiteral(", "))));
        return 1;
    }
    return 0;
}
