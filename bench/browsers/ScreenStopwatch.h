#pragma once

#include "BenchClock.h"

#include <QElapsedTimer>

// Wall-clock and main-thread CPU time of one measured step of a screen. On a busy machine the
// CPU time is the steadier: other processes do not inflate it.
class ScreenStopwatch
{
public:
    ScreenStopwatch() { restart(); }
    void restart()
    {
        m_wall.start();
        m_cpu = BenchClock::threadCpuMs();
    }
    double wallMs() const { return double(m_wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return BenchClock::threadCpuMs() - m_cpu; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};
