#pragma once

#include "pipeline/BoundedLog.h"
#include "pipeline/DeploymentRequest.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The record of one run: the audit event that opens it, and at its end the ledger record (with
// the first and last lines the run wrote) together with the audit event that closes it.
class RecordStep
{
public:
    // A record keeps the first and last lines of its run.
    static constexpr qsizetype headLines = 100;
    static constexpr qsizetype tailLines = 400;

    // How the run ended, once that is final.
    struct Ending
    {
        QString status; // "SUCCESS", "FAILED" or "ABORTED"
        QString reason; // empty on success
        QString commit; // empty when no commit is known
        std::optional<qint64> buildNumber;
        qint64 durationSeconds = 1;
    };

    // What became of the write.
    struct Written
    {
        std::optional<qint64> recordId; // none when the record could not be saved
        QString error;                  // why not; empty when saved
        QString ledgerFile;             // the ledger as the operator finds it ("~/.korvane/data.json")
    };

    explicit RecordStep(const DeploymentRequest& request);

    // The audit event that opens the run.
    void recordStart() const;
    // A line the run wrote, for its record.
    void addLine(const QString& line) { m_lines.append(line); }
    // Saves the record and its closing event in one ledger write, so quitting right after loses
    // neither; without a record the closing event is still written, saying why.
    QCoro::Task<Written> write(Ending ending) const;

    // "Jenkins Build #N", or "no Jenkins build".
    static QString buildText(const std::optional<qint64>& number);

private:
    DeploymentRequest m_request;
    BoundedLog m_lines{headLines, tailLines};
};
