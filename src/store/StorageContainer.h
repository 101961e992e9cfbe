#pragma once

#include "model/AuditLogRecord.h"
#include "model/DeploymentRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

#include <optional>

// The ledger file's single JSON object: both record lists (newest first) and the two
// identifier counters. All four members are required when reading, the lists as arrays.
//
// The lists are decoded record by record: a record that does not decode (another tool wrote it,
// a field is missing or of the wrong type) is not listed, but kept as the JSON text it has in the
// file, at its place among the others, and written back exactly so on every rewrite.
struct StorageContainer
{
    QList<DeploymentRecord> deployments;
    QList<AuditLogRecord> auditLogs;
    qint64 nextDeploymentId = 1;
    qint64 nextAuditId = 1;

    // A record of the file that does not decode: its bytes as they stand in the file, and its
    // place, the number of decoded records of its list before it. Rare, so kept beside the list.
    struct UndecodedRecord
    {
        qsizetype position = 0;
        QByteArray json;

        bool operator==(const UndecodedRecord&) const = default;
    };
    // In file order (positions never decrease).
    QList<UndecodedRecord> undecodedDeployments;
    QList<UndecodedRecord> undecodedAuditLogs;

    qsizetype undecodedCount() const { return undecodedDeployments.size() + undecodedAuditLogs.size(); }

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
    // match the lists) and the undecoded records at their places; false when a write failed.
    bool writeJson(QIODevice& device, const Encoded& encoded) const;

    struct Decoded;
    // The document decodes when it is a JSON object with the two lists as arrays and the two
    // counters as integers; its records decode one by one.
    static Decoded decode(const QByteArray& text);
    // The container when the document decodes (see decode()); nothing otherwise.
    static std::optional<StorageContainer> fromJson(const QByteArray& text);
};

struct StorageContainer::Decoded
{
    // The document's records that decode and the undecoded ones kept; when the document itself
    // does not decode, no records. Either way the counters lie above every identifier the text
    // holds that can be read (a record's "id", decoded or not, and the counters).
    StorageContainer container;
    // Why the document does not decode (the JSON parse error and its offset, or the member that
    // is missing or of the wrong type); empty when it decodes.
    QString error;

    bool ok() const { return error.isEmpty(); }
};
