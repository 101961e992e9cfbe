/*
 * Ends a wait on the view's jobArrived for the same job path or on a single-shot timer. end()
 * emits ended() at most once per wait, and that emission resumes the awaiting coroutine.
 */
#include "pipeline/ArrivalWait.h"

#include "pipeline/TeamView.h"

#include <QCoroSignal>

#include <algorithm>

ArrivalWait::ArrivalWait(TeamView& view, QString jobPath)
    : m_jobPath(std::move(jobPath))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ArrivalWait::end);
    connect(&view, &TeamView::jobArrived, this, [this](const QString& arrived) {
        if (arrived == m_jobPath)
            end();
    });
}

QCoro::Task<> ArrivalWait::wait(std::chrono::milliseconds bound)
{
    // The awaiter connects before the timer can fire.
    auto woken = qCoro(this, &ArrivalWait::ended);
    m_waiting = true;
    // A negative bound is raised to zero, so the timer fires at once.
    m_timer.start(std::max(std::chrono::milliseconds(0), bound));
    co_await std::move(woken);
}

void ArrivalWait::end()
{
    // Once a wait has ended, a later arrival or timeout does nothing.
    if (!m_waiting)
        return;
    m_waiting = false;
    m_timer.stop();
    emit ended();
}
