/*
 * Reads the benchmarks' clocks and memory figures from POSIX calls and Linux's /proc, converting
 * each to milliseconds or megabytes.
 */
#include "BenchClock.h"

#include <QFile>
#include <QList>

#include <ctime>

#include <sys/resource.h>
#include <unistd.h>

namespace BenchClock {

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Dividing ru_maxrss by 1024 gives MB, which reads it as kilobytes, as Linux reports it.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double currentRssMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    // The second field of statm is resident pages; multiplied by the page size it gives bytes. An
    // unreadable or short file yields -1.
    return static_cast<double>(fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace BenchClock
