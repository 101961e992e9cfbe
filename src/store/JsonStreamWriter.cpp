/*
 * Serializes Qt JSON values into a buffer that is flushed to the device whenever the next piece
 * would not fit. value dispatches on the type; object and array recurse through value and string,
 * and every byte goes through raw or the in-place escaping in string, both of which call reserve
 * first. A device write that comes up short sets a failure flag that stays set; writing goes on,
 * and finish reports it after the last flush.
 */
#include "store/JsonStreamWriter.h"

#include <QCborValue>
#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The buffer starts at 256 KiB and grows only when a single request is larger than that.
constexpr qsizetype bufferBytes = 256 * 1024;
// Characters escaped at a time: each takes at most six bytes.
constexpr qsizetype pieceLength = 4096;

char hexDigit(uint value)
{
    // Lower-case hex digit for a value from 0 to 15.
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

} // namespace

JsonStreamWriter::JsonStreamWriter(QIODevice& device)
    : m_device(device)
    , m_buffer(bufferBytes, Qt::Uninitialized)
{}

void JsonStreamWriter::reserve(qsizetype bytes)
{
    // Flushing first empties the buffer, so after any resize below m_used is zero and the whole
    // request fits.
    if (m_used + bytes > m_buffer.size())
        flush();
    if (bytes > m_buffer.size())
        m_buffer.resize(bytes);
}

void JsonStreamWriter::flush()
{
    // m_used is reset even when the write came up short, so the buffer is reused either way and
    // the failure shows only through finish.
    if (m_used > 0 && m_device.write(m_buffer.constData(), m_used) != m_used)
        m_failed = true;
    m_used = 0;
}

bool JsonStreamWriter::finish()
{
    flush();
    return !m_failed;
}

void JsonStreamWriter::raw(QByteArrayView text)
{
    reserve(text.size());
    // reserve above guarantees room for text.size() bytes past m_used.
    std::memcpy(m_buffer.data() + m_used, text.data(), static_cast<size_t>(text.size()));
    m_used += text.size();
}

// The escaping of QJsonDocument: the quote, the backslash and control characters escaped,
// everything else UTF-8, and a lone surrogate as \uXXXX.
void JsonStreamWriter::string(QStringView text)
{
    raw("\"");
    const char16_t* source = text.utf16();
    const char16_t* const end = source + text.size();
    while (source < end) {
        const char16_t* const pieceEnd = source + std::min<qsizetype>(end - source, pieceLength);
        reserve((pieceEnd - source) * 6 + 6);
        // Bytes go straight into the buffer through out, and m_used catches up only after the
        // piece.
        char* out = m_buffer.data() + m_used;
        while (source < pieceEnd) {
            const char16_t u = *source++;
            if (u < 0x80) {
                // Printable ASCII other than the quote and the backslash is copied as is.
                if (u >= 0x20 && u != '"' && u != '\\') {
                    *out++ = static_cast<char>(u);
                    continue;
                }
                *out++ = '\\';
                switch (u) {
                case '"': *out++ = '"'; break;
                case '\\': *out++ = '\\'; break;
                case '\b': *out++ = 'b'; break;
                case '\f': *out++ = 'f'; break;
                case '\n': *out++ = 'n'; break;
                case '\r': *out++ = 'r'; break;
                case '\t': *out++ = 't'; break;
                default:
                    *out++ = 'u';
                    *out++ = '0';
                    *out++ = '0';
                    *out++ = hexDigit(u >> 4);
                    *out++ = hexDigit(u & 0xf);
                }
            } else if (u < 0x800) {
                *out++ = static_cast<char>(0xc0 | (u >> 6));
                *out++ = static_cast<char>(0x80 | (u & 0x3f));
            } else if (QChar::isHighSurrogate(u) && source != end && QChar::isLowSurrogate(*source)) {
                // A pair may straddle the piece's end; the reserve above leaves room for it.
                const char32_t code = QChar::surrogateToUcs4(u, *source++);
                *out++ = static_cast<char>(0xf0 | (code >> 18));
                *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3f));
                *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
                *out++ = static_cast<char>(0x80 | (code & 0x3f));
            } else if (QChar::isSurrogate(u)) {
                *out++ = '\\';
                *out++ = 'u';
                *out++ = hexDigit(u >> 12);
                *out++ = hexDigit((u >> 8) & 0xf);
                *out++ = hexDigit((u >> 4) & 0xf);
                *out++ = hexDigit(u & 0xf);
            } else {
                *out++ = static_cast<char>(0xe0 | (u >> 12));
                *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
                *out++ = static_cast<char>(0x80 | (u & 0x3f));
            }
        }
        // When a surrogate pair straddled the piece's end, source is already one past pieceEnd,
        // and the next piece starts from there.
        m_used = out - m_buffer.data();
    }
    raw("\"");
}

void JsonStreamWriter::value(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    // Undefined is written as null, the same as Null.
    case QJsonValue::Undefined: raw("null"); break;
    case QJsonValue::Bool: raw(value.toBool() ? "true" : "false"); break;
    case QJsonValue::Double: {
        // When the CBOR conversion yields an integer, the number is written without a fraction, so
        // 3.0 becomes 3. Other finite doubles get the shortest form that reads back the same, and
        // NaN or infinity become null.
        const QCborValue number = QCborValue::fromJsonValue(value);
        if (number.isInteger())
            raw(QByteArray::number(number.toInteger()));
        else if (std::isfinite(value.toDouble()))
            raw(QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        else
            raw("null");
        break;
    }
    case QJsonValue::String: string(value.toString()); break;
    case QJsonValue::Array: array(value.toArray()); break;
    case QJsonValue::Object: object(value.toObject()); break;
    }
}

void JsonStreamWriter::object(const QJsonObject& object)
{
    raw("{");
    bool first = true;
    // Members are written in the object's iteration order, with a comma before every member except
    // the first.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!first)
            raw(",");
        first = false;
        string(it.key());
        raw(":");
        value(it.value());
    }
    raw("}");
}

void JsonStreamWriter::array(const QJsonArray& array)
{
    raw("[");
    bool first = true;
    // Elements are written in order with a comma before each except the first, and each goes
    // through value, so nested arrays and objects recurse.
    for (const QJsonValue& element : array) {
        if (!first)
            raw(",");
        first = false;
        value(element);
    }
    raw("]");
}
