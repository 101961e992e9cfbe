#include "platform/Async.h"

#include "platform/Waits.h"

#include <QCoroTimer>
#include <QTimer>
#include <QtGlobal>

#include <exception>

namespace {

QCoro::Task<> runDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        qWarning("Background task failed: %s", error.what());
    } catch (...) {
        qWarning("Background task failed with an unknown error");
    }
}

} // namespace

void detach(QCoro::Task<> task)
{
    // The wrapper task starts eagerly and owns `task`; it is not awaited by anyone.
    runDetached(std::move(task));
}

QCoro::Task<> sleepScaled(std::chrono::milliseconds wait)
{
    // A precise timer: a coarse one may fire up to 5 % early, and a service that asked for a
    // pause (Retry-After) would be asked again before it ended.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(Waits::scaled(wait));
    co_await timer;
}
