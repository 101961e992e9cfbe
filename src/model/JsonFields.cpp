/*
 * Reads typed values from a JSON object and writes optional ones back. On failure each reader
 * returns an empty string, 0 or nullopt and clears the shared ok flag instead of stopping, so a
 * decoder calls every reader and tests ok() once. Integers must be whole numbers that fit in
 * qint64.
 */
#include "model/JsonFields.h"

#include <QJsonValue>

#include <cmath>

// Only JSON numbers qualify; a numeric string such as "5" is rejected.
std::optional<qint64> JsonFields::toInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // QJsonValue keeps integers exactly; a fractional or out-of-range number is no integer.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double number = value.toDouble();
    // The bounds are ±2^63. For example, 3.5 fails the trunc test and 1e19 is out of range; both
    // give nullopt.
    if (std::trunc(number) != number || number < -9.2233720368547758e18 || number >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<qint64>(number);
}

QString JsonFields::requiredString(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isString()) {
        m_ok = false;
        return {};
    }
    return value.toString();
}

qint64 JsonFields::requiredInteger(const QString& key)
{
    const auto number = toInteger(m_object.value(key));
    if (!number) {
        m_ok = false;
        return 0;
    }
    return *number;
}

std::optional<QString> JsonFields::optionalString(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    // A missing or null key is a valid absence and leaves ok untouched; any other non-string type,
    // such as a number, clears it.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        m_ok = false;
        return std::nullopt;
    }
    return value.toString();
}

std::optional<qint64> JsonFields::optionalInteger(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const auto number = toInteger(value);
    if (!number)
        m_ok = false;
    return number;
}

// A nullopt value leaves the key out entirely rather than writing null.
void JsonFields::putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

void JsonFields::putOptional(QJsonObject& object, const QString& key, const std::optional<qint64>& value)
{
    if (value)
        object.insert(key, *value);
}
