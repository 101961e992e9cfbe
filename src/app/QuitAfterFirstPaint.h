#pragma once

class QWidget;

// The hidden "--quit-after-first-paint" switch, for start-up benchmarks: once `window` has
// painted for the first time, prints one line to standard output and quits the application.
//   first-paint <steady clock in ns> peak-rss-kb <peak resident set size> cpu-us <processor time>
// The steady clock is the system's monotonic clock, so a parent that noted it before starting
// this process gets the time from start to first paint by subtraction.
namespace QuitAfterFirstPaint {

inline constexpr const char* switchName = "--quit-after-first-paint";

// Watches `window` when the command line carries the switch; does nothing otherwise.
void installIfAsked(QWidget* window);

} // namespace QuitAfterFirstPaint
