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

void report()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-paint %lld peak-rss-kb %ld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()), peakRssKb());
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
