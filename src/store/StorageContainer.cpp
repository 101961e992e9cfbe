#include "store/StorageContainer.h"

#include "model/JsonFields.h"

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

template <typename Record> QJsonArray encodeList(const QList<Record>& records)
{
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

} // namespace

QByteArray StorageContainer::toJson() const
{
    const QJsonObject object{{QStringLiteral("deployments"), encodeList(deployments)},
                             {QStringLiteral("auditLogs"), encodeList(auditLogs)},
                             {QStringLiteral("nextDeploymentId"), nextDeploymentId},
                             {QStringLiteral("nextAuditId"), nextAuditId}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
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
