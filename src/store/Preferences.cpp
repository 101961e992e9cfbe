#include "store/Preferences.h"

#include "store/StoreFiles.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace {

QString defaultFile()
{
    // Only for its file name: the store is never written through QSettings.
#ifdef Q_OS_MACOS
    const QSettings::Format format = QSettings::IniFormat;
#else
    const QSettings::Format format = QSettings::NativeFormat;
#endif
    return QSettings(format, QSettings::UserScope, QStringLiteral("Velm"), QStringLiteral("Velm")).fileName();
}

} // namespace

Preferences::Preferences()
    : Preferences(defaultFile())
{}

Preferences::Preferences(const QString& iniFile)
    : m_file(iniFile)
    , m_values(StoreFiles::readIni(iniFile).value_or(QVariantMap()))
{}

template <typename Change> SaveOutcome Preferences::write(Change change)
{
    const std::optional<QVariantMap> current = StoreFiles::readIni(m_file);
    // A file that cannot be read is not replaced by what little this instance knows.
    if (!current)
        return {QStringLiteral("Could not read ") + m_file + QStringLiteral(", so it was left as it is")};
    QVariantMap values = *current;
    change(values);
    if (values == *current) {
        m_values = values;
        return {};
    }
    SaveOutcome outcome = StoreFiles::saveIni(m_file, values);
    if (outcome.ok())
        m_values = values;
    return outcome;
}

QSet<QString> Preferences::stringSet(const QString& key) const
{
    const QStringList list = m_values.value(key).toStringList();
    return QSet<QString>(list.begin(), list.end());
}

SaveOutcome Preferences::setStringSet(const QString& key, const QSet<QString>& values)
{
    // Sorted, so the stored form does not change with the set's hash order.
    QStringList list(values.begin(), values.end());
    std::sort(list.begin(), list.end());
    return write([&](QVariantMap& map) {
        // An empty list reads back as nothing: store it as nothing.
        if (list.isEmpty())
            map.remove(key);
        else if (map.value(key).toStringList() != list)
            map.insert(key, list);
    });
}

std::optional<QString> Preferences::string(const QString& key) const
{
    const QVariant value = m_values.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

SaveOutcome Preferences::setString(const QString& key, const QString& value)
{
    return setStrings({{key, value}});
}

SaveOutcome Preferences::setStrings(const QList<std::pair<QString, QString>>& values)
{
    return write([&](QVariantMap& map) {
        for (const auto& [key, value] : values) {
            if (map.value(key) != QVariant(value))
                map.insert(key, value);
        }
    });
}

SaveOutcome Preferences::remove(const QString& key)
{
    return write([&](QVariantMap& map) { map.remove(key); });
}
