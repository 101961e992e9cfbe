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

    QByteArray toJson() const;
    // The same bytes written to `device` as they are made; false when a write failed.
    bool writeJson(QIODevice& device) const;
    // Nothing when the text is not JSON, a member is missing or of the wrong type, or any
    // record fails to decode.
    static std::optional<StorageContainer> fromJson(const QByteArray& text);
};
