#include "app/QuitAfterFirstPaint.h"

#include "app/FirstPaint.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

namespace {

// This process's own peak: Linux keeps getrusage's maximum across exec, so the parent's peak
// would show through; the memory map's high-water mark starts afresh.
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor time of all threads so far, user and system.
long long cpuUs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

void report()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-paint %lld peak-rss-kb %ld cpu-us %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()), peakRssKb(),
                cpuUs());
    std::fflush(stdout);
}

} // namespace

void QuitAfterFirstPaint::installIfAsked(QWidget* window)
{
    if (!QCoreApplication::arguments().contains(QLatin1String(switchName)))
        return;
    FirstPaint::after(window, [] {
        report();
        QCoreApplication::quit();
    });
}
