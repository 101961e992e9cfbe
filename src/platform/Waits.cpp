/*
 * Scales durations by one of two process-wide factors, one for fixed waits and one for network
 * deadlines, rounding to whole milliseconds.
 */
#include "platform/Waits.h"

#include <cmath>

namespace {

double g_scale = 1.0;
double g_timeoutScale = 1.0;

std::chrono::milliseconds scale(std::chrono::milliseconds wait, double factor)
{
    const auto count = static_cast<long long>(std::llround(static_cast<double>(wait.count()) * factor));
    // A positive wait never scales to zero: 3 ms at 0.1 rounds to 0 and becomes 1 ms.
    return std::chrono::milliseconds(count < 1 && wait.count() > 0 ? 1 : count);
}

} // namespace

namespace Waits {

std::chrono::milliseconds scaled(std::chrono::milliseconds wait)
{
    return scale(wait, g_scale);
}

void setScaleForTests(double factor)
{
    g_scale = factor;
}

std::chrono::milliseconds scaledTimeout(std::chrono::milliseconds timeout)
{
    return scale(timeout, g_timeoutScale);
}

void setTimeoutScaleForTests(double factor)
{
    g_timeoutScale = factor;
}

} // namespace Waits
