#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringView>

class QIODevice;

// Writes JSON to a device as it goes, byte for byte what QJsonDocument::toJson(Compact) makes of
// the same values, through one small buffer. A 10 MB document then never exists whole in memory:
// building it at once costs more in fresh pages than in the conversion itself.
class JsonStreamWriter
{
public:
    explicit JsonStreamWriter(QIODevice& device);

    // Punctuation and other text that needs no escaping.
    void raw(QByteArrayView text);
    // A quoted string, escaped.
    void string(QStringView text);
    void value(const QJsonValue& value);
    void object(const QJsonObject& object);
    void array(const QJsonArray& array);

    // Writes what is buffered; false when any write to the device failed.
    bool finish();

private:
    void reserve(qsizetype bytes);
    void flush();

    QIODevice& m_device;
    QByteArray m_buffer;
    qsizetype m_used = 0;
    bool m_failed = false;
};
