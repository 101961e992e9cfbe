#pragma once

#include <QElapsedTimer>
#include <QTimer>

// The longest time the event loop went without turning while it was watched: a 1 ms timer
// notes the gaps between its ticks. Includes time the thread waited for a processor.
class StallMeter
{
public:
    StallMeter();

    void start();
    // The longest gap in ms, the last one (up to now) included.
    double stop();
    // The longest gap of an idle event loop watched for `ms`: the machine's own noise, the
    // reference of a stall figure.
    double watchIdle(double ms);

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};
