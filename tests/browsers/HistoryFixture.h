/*
 * Builds deployment and audit records whose fields are fixed or derived from the id, and writes
 * them as a StorageContainer's JSON to data.json in a given directory so History tests can load a
 * ledger. writeLedger stores the lists in the order given, so callers pass records newest first.
 */
#pragma once

#include "model/AuditLogRecord.h"
#include "model/DeploymentRecord.h"
#include "store/StorageContainer.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <optional>

// Ledger records for the History tests, written as another instance would write data.json.
namespace HistoryFixture {

inline DeploymentRecord deployment(qint64 id, const QString& project, const QString& environment, const QString& status,
                                   const QString& createdAt = QStringLiteral("2025-03-01T09:30:00Z"))
{
    DeploymentRecord r;
    r.id = id;
    r.environment = environment;
    r.projectName = project;
    // The project becomes the slug's last part: "Billing API" gives "q7lab/billing-api", and
    // mid(6) below drops the six-character "q7lab/" prefix to make "jobs/billing-api".
    r.repositorySlug = QStringLiteral("q7lab/") + project.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    r.gitRef = QStringLiteral("release-") + QString::number(id);
    // The id is zero-padded to two digits ahead of a 37-character tail: id 7 gives "07c0ffee…" (39
    // characters), and left(40) cuts ids of four or more digits to 40.
    r.commitHash = QStringLiteral("%1c0ffee0123456789abcdef0123456789abcde").arg(id, 2, 10, QLatin1Char('0')).left(40);
    r.jenkinsJobPath = QStringLiteral("jobs/") + r.repositorySlug.mid(6);
    r.jenkinsBuildNumber = 100 + id;
    r.status = status;
    r.logs = QStringLiteral("--- [ORCHESTRATION DISPATCH STARTED AT 2025-03-01 09:30:00 +0000] ---\n[Velm] run ") +
             QString::number(id);
    r.triggeredBy = QStringLiteral("ops");
    r.durationSeconds = 7;
    r.createdAt = createdAt;
    return r;
}

inline AuditLogRecord audit(qint64 id, const QString& type, const QString& source, const QString& message)
{
    AuditLogRecord a;
    a.id = id;
    a.eventType = type;
    a.sourceSystem = source;
    a.message = message;
    a.createdAt = QStringLiteral("2025-03-01T09:31:00Z");
    return a;
}

// Writes a ledger (records newest first) into `directory`.
inline bool writeLedger(const QString& directory, const QList<DeploymentRecord>& deployments,
                        const QList<AuditLogRecord>& audits = {})
{
    StorageContainer container;
    container.deployments = deployments;
    container.auditLogs = audits;
    container.nextDeploymentId = 1000;
    container.nextAuditId = 1000;
    QDir().mkpath(directory);
    QFile file(QDir(directory).filePath(QStringLiteral("data.json")));
    const QByteArray bytes = container.toJson();
    // Returns false when the file cannot be opened or fewer bytes are written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace HistoryFixture
