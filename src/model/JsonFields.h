#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Strict readers for the records' JSON forms: a required key must be present with the right
// type; an optional key may be missing or null. A failed read clears `ok`, so a decoder reads
// every field and then checks once.
class JsonFields
{
public:
    explicit JsonFields(const QJsonObject& object)
        : m_object(object)
    {}

    QString requiredString(const QString& key);
    qint64 requiredInteger(const QString& key);
    std::optional<QString> optionalString(const QString& key);
    std::optional<qint64> optionalInteger(const QString& key);

    bool ok() const { return m_ok; }

    static void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value);
    static void putOptional(QJsonObject& object, const QString& key, const std::optional<qint64>& value);

private:
    static std::optional<qint64> toInteger(const QJsonValue& value);

    const QJsonObject& m_object;
    bool m_ok = true;
};
