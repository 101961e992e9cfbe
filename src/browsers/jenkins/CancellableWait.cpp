#include "browsers/jenkins/CancellableWait.h"

#include <QCoroSignal>

CancellableWait::CancellableWait()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { end(true); });
}

QCoro::Task<bool> CancellableWait::sleep(std::chrono::milliseconds wait)
{
    if (m_cancelled)
        co_return false;
    // The awaiter connects before the timer can fire; `ended` is emitted once per sleep.
    auto woken = qCoro(this, &CancellableWait::ended);
    m_waiting = true;
    m_timer.start(std::max(std::chrono::milliseconds(0), wait));
    co_return co_await std::move(woken);
}

void CancellableWait::cancel()
{
    m_cancelled = true;
    m_timer.stop();
    end(false);
}

void CancellableWait::end(bool elapsed)
{
    // Resumption is queued by the awaiter: a second emission could resume a finished sleep.
    if (!m_waiting)
        return;
    m_waiting = false;
    emit ended(elapsed);
}
