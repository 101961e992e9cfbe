#include "app/QuitAfterFirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

void QuitAfterFirstPaint::installIfAsked(QWidget* window)
{
    if (!QCoreApplication::arguments().contains(QLatin1String(switchName)))
        return;
    window->installEventFilter(new QuitAfterFirstPaint(window));
}

bool QuitAfterFirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Runs once this paint has been done and handed to the window system.
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            report();
            QCoreApplication::quit();
        });
    }
    return false;
}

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

} // namespace

void QuitAfterFirstPaint::report()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-paint %lld peak-rss-kb %ld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()), peakRssKb());
    std::fflush(stdout);
}
