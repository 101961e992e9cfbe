/*
 * Converts an audit record to and from its snake-case JSON object, with metadata passed to
 * putOptional as an optional.
 */
#include "model/AuditLogRecord.h"

#include "model/JsonFields.h"

QJsonObject AuditLogRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("event_type"), eventType},
                       {QStringLiteral("source_system"), sourceSystem},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("created_at"), createdAt}};
    JsonFields::putOptional(object, QStringLiteral("metadata"), metadata);
    return object;
}

std::optional<AuditLogRecord> AuditLogRecord::fromJson(const QJsonObject& object)
{
    // Every field is read before ok() is checked once, so any failed required read discards the
    // whole record and returns nullopt.
    JsonFields fields(object);
    AuditLogRecord r;
    r.id = fields.requiredInteger(QStringLiteral("id"));
    r.eventType = fields.requiredString(QStringLiteral("event_type"));
    r.sourceSystem = fields.requiredString(QStringLiteral("source_system"));
    r.message = fields.requiredString(QStringLiteral("message"));
    // Metadata may be absent without failing the record.
    r.metadata = fields.optionalString(QStringLiteral("metadata"));
    r.createdAt = fields.requiredString(QStringLiteral("created_at"));
    if (!fields.ok())
        return std::nullopt;
    return r;
}
