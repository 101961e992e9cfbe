#include "platform/Waits.h"

#include <cmath>

namespace {
double g_scale = 1.0;
}

namespace Waits {

std::chrono::milliseconds scaled(std::chrono::milliseconds wait)
{
    const auto count = static_cast<long long>(std::llround(static_cast<double>(wait.count()) * g_scale));
    return std::chrono::milliseconds(count < 1 && wait.count() > 0 ? 1 : count);
}

void setScaleForTests(double factor)
{
    g_scale = factor;
}

} // namespace Waits
