#include "store/Preferences.h"

#include <QStringList>

#include <algorithm>

Preferences::Preferences()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velm"),
                                             QStringLiteral("Velm")))
{}

Preferences::Preferences(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{}

QSet<QString> Preferences::stringSet(const QString& key) const
{
    const QStringList list = m_settings->value(key).toStringList();
    return QSet<QString>(list.begin(), list.end());
}

void Preferences::setStringSet(const QString& key, const QSet<QString>& values)
{
    // Sorted, so the stored form does not change with the set's hash order.
    QStringList list(values.begin(), values.end());
    std::sort(list.begin(), list.end());
    m_settings->setValue(key, list);
    m_settings->sync();
}

std::optional<QString> Preferences::string(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void Preferences::setString(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void Preferences::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
}
