#pragma once

#include "ScreenStopwatch.h"

#include <QString>

#include <vector>

class BenchReport;

// The wall-clock and main-thread CPU samples of one kind of screen step.
struct StepFigures
{
    std::vector<double> wall;
    std::vector<double> cpu;

    void add(const ScreenStopwatch& watch)
    {
        wall.push_back(watch.wallMs());
        cpu.push_back(watch.cpuMs());
    }
    // The wall-clock row (with its target, when it has one) and the main thread's CPU row.
    void report(BenchReport& report, const QString& name, double targetMs = 0) const;
};
