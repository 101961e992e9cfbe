#pragma once

#include <QEasingCurve>

// How a change moves over time: the eased progress of an animation at each point of its
// duration. Either a timing curve over a fixed duration (ease-in-out) or a damped spring, whose
// duration is the time it takes to come to rest. An under-damped spring passes its target once
// and swings back, so its values may leave [0, 1] on the way.
class MotionCurve
{
public:
    // The classic ease-in-out timing curve (cubic Bézier 0.42, 0, 0.58, 1) over `durationMs`.
    static MotionCurve easeInOut(int durationMs);
    // A spring with the period of its undamped swing (`responseSeconds`) and the share of
    // critical damping (`dampingFraction`, 0 < f < 1 swings past the target once or more).
    static MotionCurve spring(qreal responseSeconds, qreal dampingFraction);

    int durationMs() const { return m_durationMs; }
    // The eased value at `progress` (0 = start, 1 = end of the duration): 0 at the start and
    // exactly 1 at the end.
    qreal valueAt(qreal progress) const;

private:
    MotionCurve() = default;

    int m_durationMs = 0;
    QEasingCurve m_easing;
    bool m_spring = false;
    qreal m_naturalFrequency = 0; // rad/s
    qreal m_damping = 0;
};
