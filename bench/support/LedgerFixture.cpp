/*
 * Builds deployment ledgers for the benchmarks. realisticLogs draws lines from fixed templates
 * until a UTF-8 byte budget is met. fullLedger fills each record's fields from its index and its
 * logs from one generator with a fixed seed, so every call with the same arguments yields the same
 * ledger. writeFullLedger serializes the default ledger into data.json under the given home.
 */
#include "LedgerFixture.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace LedgerFixture {

QString realisticLogs(QRandomGenerator& random, int utf8Bytes)
{
    // Every template holds both %1 and %2; arg() fills the lowest-numbered placeholder first, so
    // %1 always gets the number below 100000 and %2 the hex string, even where %2 comes first in
    // the text.
    static const QStringList templates = {
        QStringLiteral("[Jenkins] | Step %1/14 : RUN npm ci --prefer-offline --no-audit (%2 packages)"),
        QStringLiteral("[Jenkins] | \"image\": \"registry.q7lab.io/tavro/hr-api:%1\", \"digest\": \"sha256:%2\""),
        QStringLiteral("[Bitbucket] Marked commit %2 as INPROGRESS for build #%1."),
        QStringLiteral("[Jira] Comment posted on TBHS-%1 — “déploiement vérifié” ✓ (%2)"),
        QStringLiteral("[Jenkins] | Tests: %1 passed, 0 failed, %2 skipped — Zürich/Österreich locale ok"),
        QStringLiteral("[HealthCheck] GET https://uat.q7lab.io/health → 200 OK in %1 ms (body %2 bytes)"),
        QStringLiteral("[Jenkins] | WARNING: C:\\\\build\\\\cache\\\\%1 not found, using '/var/cache/%2'"),
        QStringLiteral("[Jenkins] | 日本語のログ行 %1 — 배포 완료 %2 — Ελληνικά\tκείμενο"),
        QStringLiteral("[Velm] Waiting for queue item %1 (attempt %2)…"),
        QStringLiteral("[Jenkins] | {\"level\":\"info\",\"msg\":\"pod hr-api-%1 ready\",\"restarts\":%2}"),
    };
    QString text;
    qsizetype utf8Size = 0;
    // The loop stops only once the budget is reached or passed, so the text may overrun it by up
    // to one line; a budget of zero or less gives an empty string.
    while (utf8Size < utf8Bytes) {
        const QString line = templates.at(random.bounded(templates.size()))
                                 .arg(random.bounded(100000))
                                 .arg(QString::number(random.generate64(), 16));
        text += line + QLatin1Char('\n');
        // Bytes are counted in UTF-8 rather than in QChars because the non-ASCII templates encode
        // longer; the +1 is the newline.
        utf8Size += line.toUtf8().size() + 1;
    }
    return text;
}
StorageContainer fullLedger(int records, int logBytes)
{
    // A fixed seed keeps the logs and hashes the same from run to run, so full and empty rounds
    // compare like with like.
    QRandomGenerator random(20250301);
    StorageContainer full;
    // Counting down appends the highest id first: records = 3 gives ids 3, 2, 1. For i = 15 the
    // record is uat, Project 1, FAILED (one record in five fails).
    for (int i = records; i >= 1; --i) {
        DeploymentRecord record;
        record.id = i;
        record.environment = i % 3 == 0 ? QStringLiteral("uat") : QStringLiteral("dev");
        record.projectName = QStringLiteral("Project %1").arg(i % 7);
        record.repositorySlug = QStringLiteral("q7lab/repo-%1").arg(i % 7);
        record.gitRef = QStringLiteral("release-%1").arg(i % 40);
        record.commitHash = QString::number(random.generate64(), 16).left(7);
        record.jiraIssueKey = QStringLiteral("TBHS-%1").arg(300 + i);
        record.jenkinsJobPath = QStringLiteral("folder/job-%1").arg(i % 7);
        record.jenkinsBuildNumber = i;
        record.status = i % 5 == 0 ? QStringLiteral("FAILED") : QStringLiteral("SUCCESS");
        // The logs draw on the same generator as the hashes, so every record's content depends on
        // the ones built before it.
        record.logs = realisticLogs(random, logBytes);
        record.triggeredBy = QStringLiteral("bench");
        record.durationSeconds = 60 + i % 300;
        record.createdAt = QStringLiteral("2025-03-01T09:30:00Z");
        full.deployments.append(record);
    }
    // One past the highest id given, so a new deployment does not reuse an id.
    full.nextDeploymentId = records + 1;
    return full;
}

qint64 writeFullLedger(const QString& home)
{
    const QString directory = QDir(home).filePath(QStringLiteral(".korvane"));
    if (!QDir().mkpath(directory))
        return -1;
    const QByteArray bytes = fullLedger().toJson();
    QFile file(QDir(directory).filePath(QStringLiteral("data.json")));
    // A short write counts as failure as well, and the size returned is that of the bytes written,
    // not re-read from disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return -1;
    return bytes.size();
}

} // namespace LedgerFixture
