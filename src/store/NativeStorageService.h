#pragma once

#include "model/AuditLogRecord.h"
#include "model/DeploymentRecord.h"
#include "model/RecentTarget.h"

#include <QList>
#include <QString>

#include <optional>

// The deployment ledger: deployments and audit events in ~/.korvane/data.json, each list capped
// at 500 records, newest first. Every operation reads the file afresh; a record operation
// rewrites it whole while holding a lock file, so two running instances never lose a record or
// reuse an identifier.
//
// `shared()` follows Platform::dataDirectory() at every operation (tests redirect the home
// directory); an instance built with a directory keeps that directory.
class NativeStorageService
{
public:
    static constexpr int maximumRecords = 500;

    static NativeStorageService& shared();

    NativeStorageService();
    explicit NativeStorageService(const QString& directory);

    QString storageFile() const;

    QList<DeploymentRecord> getDeployments(const std::optional<QString>& environment = std::nullopt) const;
    QList<RecentTarget> getRecentTargets(int limit = 4) const;
    QList<AuditLogRecord> getAuditLogs() const;

    // The new record, whether or not the file could be written; nothing when the operation was
    // refused (the identifier counter is exhausted, another instance holds the ledger too long,
    // or an unreadable ledger could not be moved aside), in which case nothing was written.
    std::optional<DeploymentRecord>
    recordDeployment(const QString& environment, const QString& projectName, const QString& repositorySlug,
                     const QString& gitRef, const std::optional<QString>& commitHash,
                     const std::optional<QString>& jiraIssueKey, const QString& jenkinsJobPath,
                     std::optional<qint64> jenkinsBuildNumber, const QString& status,
                     const std::optional<QString>& logs, qint64 durationSeconds, const QString& triggeredBy) const;
    std::optional<AuditLogRecord> recordAudit(const QString& eventType, const QString& sourceSystem,
                                              const QString& message,
                                              const std::optional<QString>& metadata = std::nullopt) const;

private:
    QString directory() const;

    std::optional<QString> m_fixedDirectory;
};
