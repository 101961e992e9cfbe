/*
 * Doubles a poll's pause for each slow-down answer in a row, up to the ceiling.
 */
#include "pipeline/PollBackoff.h"

#include <algorithm>

void PollBackoff::record(const ServiceError& error)
{
    const bool slowDown = error.kind == ServiceError::Kind::HttpStatus && (error.status == 429 || error.status == 503);
    m_slowDowns = slowDown ? std::min(m_slowDowns + 1, 16) : 0;
}

std::chrono::milliseconds PollBackoff::pause(std::chrono::milliseconds interval) const
{
    std::chrono::milliseconds wait = interval;
    // With a 5 s interval and three slow-downs this gives 40 s; the max keeps an interval longer
    // than the ceiling.
    for (int i = 0; i < m_slowDowns && wait < ceiling; ++i)
        wait *= 2;
    return std::max(interval, std::min(wait, ceiling));
}
