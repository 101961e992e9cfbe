#pragma once

// Timing helpers for the screen benchmarks: a step ends when what it changed is painted, as the
// event loop paints it; wall-clock and the main thread's CPU time are both kept, since on a busy
// machine the CPU time is the steadier of the two.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <ctime>
#include <functional>

namespace ScreenTiming {

// Runs what the event loop has queued (delayed layouts), then paints the whole window now.
inline void settleAndPaint(QWidget& window)
{
    QCoreApplication::processEvents();
    window.repaint();
}

// Paints what the last step marked dirty, as the event loop would for the next frame.
inline void paintPending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class Stopwatch
{
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall.start();
        m_cpu = threadCpuMs();
    }
    double wallMs() const { return double(m_wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return threadCpuMs() - m_cpu; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

struct Figures
{
    QList<double> wall;
    QList<double> cpu;

    void add(const Stopwatch& watch)
    {
        wall.append(watch.wallMs());
        cpu.append(watch.cpuMs());
    }
    static double at(QList<double> values, double quantile)
    {
        if (values.isEmpty())
            return 0;
        std::sort(values.begin(), values.end());
        return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(quantile * double(values.size()))));
    }
    QString line(const QString& name) const
    {
        return QStringLiteral("%1  n=%2  wall median %3 ms  p90 %4 ms  max %5 ms | cpu median %6 ms  p90 %7 ms")
            .arg(name, -40)
            .arg(wall.size(), 3)
            .arg(at(wall, 0.5), 7, 'f', 2)
            .arg(at(wall, 0.9), 7, 'f', 2)
            .arg(at(wall, 1.0), 7, 'f', 2)
            .arg(at(cpu, 0.5), 7, 'f', 2)
            .arg(at(cpu, 0.9), 7, 'f', 2);
    }
};

struct KeystrokeFigures
{
    Figures frame;       // key press to the changed parts painted
    Figures handling;    // key press to the list laid out, before painting
    Figures wholeWindow; // key press to the whole window repainted (an upper bound)
};

inline void timeKeystroke(QWidget& window, const std::function<void()>& press, KeystrokeFigures& figures)
{
    Stopwatch watch;
    press();
    QCoreApplication::processEvents();
    figures.handling.add(watch);
    paintPending();
    figures.frame.add(watch);
    window.repaint();
    figures.wholeWindow.add(watch);
}

} // namespace ScreenTiming
