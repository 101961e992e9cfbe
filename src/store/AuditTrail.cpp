/*
 * Defines the event-type and source names and sends each audit event to the ledger's recordAudit.
 * The awaited path, write, turns the ledger's LedgerWrite into a SaveOutcome that carries the
 * reason on failure; record runs that same write in a detached coroutine and returns without its
 * outcome. recordFileSetAside builds one FileSetAside message from two paths and goes through
 * record.
 */
#include "store/AuditTrail.h"

#include "platform/Async.h"
#include "store/NativeStorageService.h"

#include <QDir>

const QString AuditTrail::DeploymentStarted = QStringLiteral("DEPLOYMENT_STARTED");
const QString AuditTrail::DeploymentSucceeded = QStringLiteral("DEPLOYMENT_SUCCEEDED");
const QString AuditTrail::DeploymentFailed = QStringLiteral("DEPLOYMENT_FAILED");
const QString AuditTrail::DeploymentStopped = QStringLiteral("DEPLOYMENT_STOPPED");
const QString AuditTrail::SettingsSaved = QStringLiteral("SETTINGS_SAVED");
const QString AuditTrail::PresetAdded = QStringLiteral("PRESET_ADDED");
const QString AuditTrail::PresetsImported = QStringLiteral("PRESETS_IMPORTED");
const QString AuditTrail::PresetDeleted = QStringLiteral("PRESET_DELETED");
const QString AuditTrail::UpdateInstalled = QStringLiteral("UPDATE_INSTALLED");
const QString AuditTrail::FileSetAside = QStringLiteral("FILE_SET_ASIDE");

const QString AuditTrail::PipelineSource = QStringLiteral("Pipeline");
const QString AuditTrail::SettingsSource = QStringLiteral("Settings");
const QString AuditTrail::StorageSource = QStringLiteral("Storage");
const QString AuditTrail::UpdateSource = QStringLiteral("Update");

namespace {

// The parameters are by value, so the coroutine frame holds its own copies, which outlive the
// caller's references after record returns.
QCoro::Task<> recordDetached(QString eventType, QString sourceSystem, QString message, std::optional<QString> metadata)
{
    co_await AuditTrail::write(std::move(eventType), std::move(sourceSystem), std::move(message), std::move(metadata));
}

} // namespace

AuditLogRecord AuditTrail::event(const QString& eventType, const QString& sourceSystem, const QString& message,
                                 const std::optional<QString>& metadata)
{
    // Only the four caller-supplied fields are set here; the identifier and timestamp keep their
    // defaults.
    AuditLogRecord record;
    record.eventType = eventType;
    record.sourceSystem = sourceSystem;
    record.message = message;
    record.metadata = metadata;
    return record;
}

void AuditTrail::record(const QString& eventType, const QString& sourceSystem, const QString& message,
                        const std::optional<QString>& metadata)
{
    // The SaveOutcome of the detached write is dropped; a failure is not reported back to this
    // caller.
    detach(recordDetached(eventType, sourceSystem, message, metadata));
}

QCoro::Task<SaveOutcome> AuditTrail::write(QString eventType, QString sourceSystem, QString message,
                                           std::optional<QString> metadata)
{
    // Binds the shared ledger and defers to the overload that takes one.
    return write(NativeStorageService::shared(), std::move(eventType), std::move(sourceSystem), std::move(message),
                 std::move(metadata));
}

QCoro::Task<SaveOutcome> AuditTrail::write(NativeStorageService& ledger, QString eventType, QString sourceSystem,
                                           QString message, std::optional<QString> metadata)
{
    const LedgerWrite<AuditLogRecord> written = co_await ledger.recordAudit(eventType, sourceSystem, message, metadata);
    if (written.ok())
        co_return SaveOutcome{};
    // An empty error from a failed write is replaced with a fixed reason, so a failed outcome
    // always carries text.
    co_return SaveOutcome{written.error.isEmpty() ? QStringLiteral("the ledger refused the write") : written.error};
}

void AuditTrail::recordFileSetAside(const QString& originalPath, const QString& keptAsPath)
{
    // Both paths are converted to native separators before they go into the message, which ends
    // with a full stop.
    record(FileSetAside, StorageSource,
           QDir::toNativeSeparators(originalPath) + QStringLiteral(" could not be read and was set aside as ") +
               QDir::toNativeSeparators(keptAsPath) + QLatin1Char('.'));
}
