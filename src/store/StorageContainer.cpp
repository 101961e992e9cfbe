#include "store/StorageContainer.h"

#include "model/JsonFields.h"
#include "store/JsonStreamWriter.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

template <typename Record> std::optional<QList<Record>> decodeList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<Record> records;
    records.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<Record> record = Record::fromJson(element.toObject());
        if (!record)
            return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

void writeList(JsonStreamWriter& writer, const QList<QByteArray>& records)
{
    writer.raw("[");
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0)
            writer.raw(",");
        writer.raw(records.at(i));
    }
    writer.raw("]");
}

template <typename Record> QList<QByteArray> encodeList(const QList<Record>& records)
{
    QList<QByteArray> encoded;
    encoded.reserve(records.size());
    for (const Record& record : records)
        encoded.append(StorageContainer::encode(record));
    return encoded;
}

} // namespace

template <typename Record> QByteArray StorageContainer::encode(const Record& record)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    JsonStreamWriter writer(buffer);
    writer.object(record.toJson());
    writer.finish();
    return buffer.data();
}

template QByteArray StorageContainer::encode(const DeploymentRecord&);
template QByteArray StorageContainer::encode(const AuditLogRecord&);

StorageContainer::Encoded StorageContainer::encode() const
{
    return {encodeList(deployments), encodeList(auditLogs)};
}

QByteArray StorageContainer::toJson() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeJson(buffer, encode());
    return buffer.data();
}

bool StorageContainer::writeJson(QIODevice& device, const Encoded& encoded) const
{
    // The members in the order QJsonObject keeps its keys (sorted), so the bytes are those
    // QJsonDocument would write.
    JsonStreamWriter writer(device);
    writer.raw("{\"auditLogs\":");
    writeList(writer, encoded.auditLogs);
    writer.raw(",\"deployments\":");
    writeList(writer, encoded.deployments);
    writer.raw(",\"nextAuditId\":");
    writer.raw(QByteArray::number(nextAuditId));
    writer.raw(",\"nextDeploymentId\":");
    writer.raw(QByteArray::number(nextDeploymentId));
    writer.raw("}");
    return writer.finish();
}

std::optional<StorageContainer> StorageContainer::fromJson(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    JsonFields fields(object);
    StorageContainer container;
    container.nextDeploymentId = fields.requiredInteger(QStringLiteral("nextDeploymentId"));
    container.nextAuditId = fields.requiredInteger(QStringLiteral("nextAuditId"));
    auto deployments = decodeList<DeploymentRecord>(object.value(QStringLiteral("deployments")));
    auto auditLogs = decodeList<AuditLogRecord>(object.value(QStringLiteral("auditLogs")));
    if (!fields.ok() || !deployments || !auditLogs)
        return std::nullopt;
    container.deployments = std::move(*deployments);
    container.auditLogs = std::move(*auditLogs);
    return container;
}
