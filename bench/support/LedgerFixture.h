#pragma once

#include "store/StorageContainer.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

// Ledgers as users have them: console logs of many lines with bracketed sources, quotes, paths,
// JSON fragments, non-ASCII names and symbols, numbers that change from line to line.
namespace LedgerFixture {

QString realisticLogs(QRandomGenerator& random, int utf8Bytes);
// A full ledger: `records` deployments with about `logBytes` of logs each.
StorageContainer fullLedger(int records = 500, int logBytes = 20 * 1024);
// Writes fullLedger() as <home>/.korvane/data.json; the file's size, or -1.
qint64 writeFullLedger(const QString& home);

} // namespace LedgerFixture
