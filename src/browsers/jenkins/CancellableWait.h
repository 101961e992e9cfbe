#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>

// A timed wait a coroutine can be woken from early: `sleep()` ends when its time has passed
// (true) or as soon as cancel() is called (false). Once cancelled, every later sleep ends at once.
// The owner keeps the object alive while a coroutine sleeps on it.
class CancellableWait : public QObject
{
    Q_OBJECT

public:
    CancellableWait();

    QCoro::Task<bool> sleep(std::chrono::milliseconds wait);
    void cancel();
    bool isCancelled() const { return m_cancelled; }

signals:
    void ended(bool elapsed);

private:
    void end(bool elapsed);

    QTimer m_timer;
    bool m_waiting = false;
    bool m_cancelled = false;
};
