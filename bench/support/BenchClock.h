#pragma once

#include <QElapsedTimer>

// Clocks the benchmarks read, in milliseconds.
namespace BenchClock {

double msSince(const QElapsedTimer& timer);
// CPU time the calling thread used: its own work, apart from time spent waiting for a processor.
double threadCpuMs();
// The process's peak resident set size, and the current one, in MB.
double peakRssMb();
double currentRssMb();

} // namespace BenchClock
