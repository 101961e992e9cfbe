#pragma once

#include <chrono>

// The product's fixed waits (polls, toasts, reload intervals) go through here, so the test
// suite can scale them down through one hook instead of sleeping for real seconds.
namespace Waits {

std::chrono::milliseconds scaled(std::chrono::milliseconds wait);

// Test-only: every wait is multiplied by `factor` (1.0 in the product).
void setScaleForTests(double factor);

// Network deadlines (how long a request may take) go through here as well, with a factor of
// their own: a suite that shortens the product's waits to milliseconds still gives an ordinary
// request time to finish, and a test of a stalled server shortens these too.
std::chrono::milliseconds scaledTimeout(std::chrono::milliseconds timeout);

// Test-only: every network deadline is multiplied by `factor` (1.0 in the product).
void setTimeoutScaleForTests(double factor);

} // namespace Waits
