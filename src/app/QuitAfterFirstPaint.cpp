#include "app/QuitAfterFirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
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

void QuitAfterFirstPaint::report()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("first-paint %lld peak-rss-kb %ld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                usage.ru_maxrss);
    std::fflush(stdout);
}
