#include "store/StoreEvents.h"

#include <QMetaMethod>

#include <utility>

namespace {

// Enough to tell the operator what happened; the first notices (those of the start) matter most,
// so later ones are dropped when nobody listens for a long time.
constexpr qsizetype maximumPending = 50;

} // namespace

StoreEvents& StoreEvents::shared()
{
    static StoreEvents* instance = new StoreEvents();
    return *instance;
}

StoreEvents::StoreEvents(QObject* parent)
    : QObject(parent)
{}

void StoreEvents::reportFileSetAside(const QString& originalPath, const QString& keptAsPath)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&StoreEvents::fileSetAside)))
        emit fileSetAside(originalPath, keptAsPath);
    else
        keep({StoreNotice::Kind::FileSetAside, originalPath, keptAsPath});
}

void StoreEvents::reportSaveFailed(const QString& what, const QString& reason)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&StoreEvents::saveFailed)))
        emit saveFailed(what, reason);
    else
        keep({StoreNotice::Kind::SaveFailed, what, reason});
}

QList<StoreNotice> StoreEvents::takePending()
{
    return std::exchange(m_pending, {});
}

void StoreEvents::keep(const StoreNotice& notice)
{
    if (m_pending.size() < maximumPending)
        m_pending.append(notice);
}
