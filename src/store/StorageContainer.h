#pragma once

#include "model/AuditLogRecord.h"
#include "model/DeploymentRecord.h"

#include <QByteArray>
#include <QList>

class QIODevice;

#include <optional>

// The ledger file's single JSON object: both record lists (newest first) and the two
// identifier counters. All four members are required when reading.
struct StorageContainer
{
    QList<DeploymentRecord> deployments;
    QList<AuditLogRecord> auditLogs;
    qint64 nextDeploymentId = 1;
    qint64 nextAuditId = 1;

    // Each record's compact JSON, in the order of the lists: what a write puts between the
    // brackets. Kept beside a container, it spares a write serializing 10 MB of unchanged records.
    struct Encoded
    {
        QList<QByteArray> deployments;
        QList<QByteArray> auditLogs;
    };
    Encoded encode() const;
    template <typename Record> static QByteArray encode(const Record& record);

    QByteArray toJson() const;
    // The bytes of toJson() written to `device` as they are made, from `encoded` (which must
    // match the lists); false when a write failed.
    bool writeJson(QIODevice& device, const Encoded& encoded) const;
    // Nothing when the text is not JSON, a member is missing or of the wrong type, or any
    // record fails to decode.
    static std::optional<StorageContainer> fromJson(const QByteArray& text);
};
