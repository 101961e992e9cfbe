#include "ui/MotionCurve.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A spring counts as at rest once what is left of its swing is below a thousandth of the way.
constexpr qreal RestThreshold = 0.001;

} // namespace

MotionCurve MotionCurve::easeInOut(int durationMs)
{
    MotionCurve curve;
    curve.m_durationMs = durationMs;
    curve.m_easing = QEasingCurve(QEasingCurve::BezierSpline);
    curve.m_easing.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

MotionCurve MotionCurve::spring(qreal responseSeconds, qreal dampingFraction)
{
    MotionCurve curve;
    curve.m_spring = true;
    curve.m_naturalFrequency = 2 * std::numbers::pi / responseSeconds;
    curve.m_damping = std::clamp(dampingFraction, 0.05, 0.99);
    // The swing's envelope is e^(-ζω₀t) times at most 1/√(1-ζ²): it is at rest when that falls
    // below the threshold.
    const qreal amplitude = 1.0 / std::sqrt(1.0 - curve.m_damping * curve.m_damping);
    const qreal seconds = std::log(amplitude / RestThreshold) / (curve.m_damping * curve.m_naturalFrequency);
    curve.m_durationMs = int(std::ceil(seconds * 1000.0));
    return curve;
}

qreal MotionCurve::valueAt(qreal progress) const
{
    if (progress <= 0)
        return 0;
    if (progress >= 1)
        return 1;
    if (!m_spring)
        return m_easing.valueForProgress(progress);
    // Step response of an under-damped spring starting at rest:
    // x(t) = 1 - e^(-ζω₀t) (cos ω_d t + ζω₀/ω_d sin ω_d t), ω_d = ω₀√(1-ζ²).
    const qreal t = progress * m_durationMs / 1000.0;
    const qreal decay = m_damping * m_naturalFrequency;
    const qreal dampedFrequency = m_naturalFrequency * std::sqrt(1.0 - m_damping * m_damping);
    return 1.0 - std::exp(-decay * t) *
                     (std::cos(dampedFrequency * t) + decay / dampedFrequency * std::sin(dampedFrequency * t));
}
