#pragma once

#include <QCoroTask>

#include <chrono>

// Starts a fire-and-forget task. An exception escaping it is reported on stderr instead of
// vanishing with the unobserved task.
void detach(QCoro::Task<> task);

// A timed wait that honours the test scale of Waits.
QCoro::Task<> sleepScaled(std::chrono::milliseconds wait);
