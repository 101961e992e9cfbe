/*
 * Measures the longest gap between ticks of a precise 1 ms timer from start to stop; watchIdle
 * runs its own idle loop so only the machine's noise is seen.
 */
#include "StallMeter.h"

#include "BenchClock.h"

#include <QEventLoop>

#include <algorithm>

StallMeter::StallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        m_longest = std::max(m_longest, BenchClock::msSince(m_sinceTick));
        m_sinceTick.restart();
    });
}

void StallMeter::start()
{
    m_longest = 0;
    m_sinceTick.start();
    m_timer.start();
}

double StallMeter::stop()
{
    m_timer.stop();
    // The gap since the last tick counts too, so a stall that ends at stop is not missed.
    return std::max(m_longest, BenchClock::msSince(m_sinceTick));
}

double StallMeter::watchIdle(double ms)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    start();
    loop.exec();
    return stop();
}
