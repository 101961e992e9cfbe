#pragma once

#include "model/AuditLogRecord.h"
#include "store/SaveOutcome.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class NativeStorageService;

// The events an operator wants to find later in the ledger's audit list: deployments started
// and ended, settings and presets changed, updates installed, damaged files kept aside. One call
// records one event; a write that fails is raised on StoreEvents by the ledger, like every other
// failed ledger write, so callers need not watch the outcome.
class AuditTrail
{
public:
    // Event types, as the History screen lists them.
    static const QString DeploymentStarted;
    static const QString DeploymentSucceeded;
    static const QString DeploymentFailed;
    static const QString DeploymentStopped;
    static const QString SettingsSaved;
    static const QString PresetAdded;
    static const QString PresetsImported;
    static const QString PresetDeleted;
    static const QString UpdateInstalled;
    static const QString FileSetAside;

    // Where an event comes from (shown upper-cased as its source).
    static const QString PipelineSource;
    static const QString SettingsSource;
    static const QString StorageSource;
    static const QString UpdateSource;

    AuditTrail() = delete;

    // An event as it goes into the ledger (the ledger gives it its identifier and stamp).
    static AuditLogRecord event(const QString& eventType, const QString& sourceSystem, const QString& message,
                                const std::optional<QString>& metadata = std::nullopt);

    // Records an event without waiting for the write (the ledger writes one thing at a time, in
    // the order asked, so events keep their order).
    static void record(const QString& eventType, const QString& sourceSystem, const QString& message,
                       const std::optional<QString>& metadata = std::nullopt);
    // The same, for a caller that must know the event is on disk before it goes on: the outcome
    // with the reason when it is not.
    static QCoro::Task<SaveOutcome> write(QString eventType, QString sourceSystem, QString message,
                                          std::optional<QString> metadata = std::nullopt);
    // Against a ledger of the caller's (tests).
    static QCoro::Task<SaveOutcome> write(NativeStorageService& ledger, QString eventType, QString sourceSystem,
                                          QString message, std::optional<QString> metadata = std::nullopt);

    // "<original> could not be read and was set aside as <kept>." as a FileSetAside event.
    static void recordFileSetAside(const QString& originalPath, const QString& keptAsPath);
};
