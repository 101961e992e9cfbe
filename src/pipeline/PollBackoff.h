#pragma once

#include "connectors/ServiceError.h"

#include <chrono>

// The pause before a poll's next request. A service that answers "slow down" (HTTP 429, or 503
// with the same meaning) gets twice the previous pause each time it says so, up to a ceiling;
// any other answer brings the loop back to its own interval.
class PollBackoff
{
public:
    static constexpr std::chrono::milliseconds ceiling{60000};

    // Takes in the outcome of the poll just made.
    void record(const ServiceError& error);
    // The pause before the next poll of a loop that normally waits `interval`.
    std::chrono::milliseconds pause(std::chrono::milliseconds interval) const;

private:
    int m_slowDowns = 0; // answers asking to slow down, in a row
};
