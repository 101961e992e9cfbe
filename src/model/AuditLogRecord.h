/*
 * Declares the audit ledger record with optional metadata and its JSON conversion in both
 * directions.
 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One audit event in the ledger.
struct AuditLogRecord
{
    qint64 id = 0;
    QString eventType;
    QString sourceSystem;
    QString message;
    std::optional<QString> metadata;
    QString createdAt;

    QJsonObject toJson() const;
    static std::optional<AuditLogRecord> fromJson(const QJsonObject& object);
};
