#pragma once

#include "store/StoreNotice.h"

#include <QList>
#include <QObject>
#include <QString>

// The stores' process-wide notice channel: every file moved aside and every save that failed.
// The window listens to the signals; what was raised before anyone listened (while the stores
// loaded at start) waits in takePending(). Used on the main thread only.
class StoreEvents : public QObject
{
    Q_OBJECT

public:
    static StoreEvents& shared();

    explicit StoreEvents(QObject* parent = nullptr);

    void reportFileSetAside(const QString& originalPath, const QString& keptAsPath);
    // `what` fits "could not save the <what>": "settings", "deployment record", "audit record".
    void reportSaveFailed(const QString& what, const QString& reason);

    // The notices nobody has heard yet, oldest first; each is handed out once.
    QList<StoreNotice> takePending();

signals:
    void fileSetAside(const QString& originalPath, const QString& keptAsPath);
    void saveFailed(const QString& what, const QString& reason);

private:
    void keep(const StoreNotice& notice);

    QList<StoreNotice> m_pending;
};
