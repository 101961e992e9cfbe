#pragma once

#include <chrono>

// The product's fixed waits (polls, toasts, reload intervals) go through here, so the test
// suite can scale them down through one hook instead of sleeping for real seconds.
namespace Waits {

std::chrono::milliseconds scaled(std::chrono::milliseconds wait);

// Test-only: every wait is multiplied by `factor` (1.0 in the product).
void setScaleForTests(double factor);

} // namespace Waits
