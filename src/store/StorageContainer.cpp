/*
 * Reads and writes the ledger document: a JSON object with the lists "deployments" and "auditLogs"
 * and the two counters "nextDeploymentId" and "nextAuditId". decode() parses the text with
 * QJsonDocument, checks the four members, and decodes each list record by record. An element that
 * does not decode is kept with its place among the decoded records and with its text, taken from
 * the file's own bytes where ElementScanner can find them. Both counters are raised past every
 * identifier that can be read. Encoding writes the members in sorted key order through
 * JsonStreamWriter and puts each undecoded record back at its place.
 */
#include "store/StorageContainer.h"

#include "model/JsonFields.h"
#include "store/JsonStreamWriter.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The same keys are matched by ElementScanner and spelled out literally in writeJson(), so a
// change here must be made there too.
const QString DeploymentsKey = QStringLiteral("deployments");
const QString AuditLogsKey = QStringLiteral("auditLogs");
const QString NextDeploymentIdKey = QStringLiteral("nextDeploymentId");
const QString NextAuditIdKey = QStringLiteral("nextAuditId");

using UndecodedRecord = StorageContainer::UndecodedRecord;

// The identifier a counter must reach once `id` is taken: the next one, or the largest (which
// is never given out) when none is left after it.
qint64 after(qint64 id)
{
    // after(41) is 42; at the maximum the value stays put instead of overflowing a signed integer.
    return id == std::numeric_limits<qint64>::max() ? id : id + 1;
}

// Gives nullopt whenever JsonFields flags the member, whatever requiredInteger() returned;
// decode() reads both "missing" and "not an integer" from this one result.
std::optional<qint64> integer(const QJsonObject& object, const QString& key)
{
    JsonFields fields(object);
    const qint64 value = fields.requiredInteger(key);
    if (!fields.ok())
        return std::nullopt;
    return value;
}

// The "id" of a list element, when it has one that reads as an identifier.
std::optional<qint64> readableId(const QJsonValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    return integer(element.toObject(), QStringLiteral("id"));
}

void raise(std::optional<qint64>& highest, qint64 id)
{
    // The first identifier seeds `highest`; later ones replace it only when larger.
    if (!highest || id > *highest)
        highest = id;
}

// One list, record by record. Each element that does not decode is kept at its place with the
// index it has in `array` (its text is filled in afterwards); `highest` takes every identifier
// read, decoded or not.
template <typename Record>
void decodeList(const QJsonArray& array, QList<Record>& records, QList<UndecodedRecord>& undecoded,
                QList<qsizetype>& undecodedIndexes, std::optional<qint64>& highest)
{
    // Sized for every element, although undecoded elements never land in `records`.
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        // An element that is not an object never reaches Record::fromJson and counts as undecoded.
        std::optional<Record> record = element.isObject() ? Record::fromJson(element.toObject()) : std::nullopt;
        if (record) {
            raise(highest, record->id);
            records.append(std::move(*record));
            continue;
        }
        // An undecoded element's readable id still raises the counter, so a new record never
        // reuses it.
        if (const std::optional<qint64> id = readableId(element))
            raise(highest, *id);
        // The position is the number of decoded records before it. For [A, bad X, B] the records
        // are [A, B] and X gets position 1, so writeList emits A, X, B. Positions rise through the
        // loop, which writeList relies on.
        undecoded.append(UndecodedRecord{records.size(), {}});
        // The index in `array` is kept apart so fillText can find both the parsed element and its
        // span.
        undecodedIndexes.append(i);
    }
}

// Used only when the document's structure is wrong; a member that is not an array gives no
// identifier.
std::optional<qint64> highestId(const QJsonValue& list)
{
    std::optional<qint64> highest;
    if (!list.isArray())
        return highest;
    for (const QJsonValue& element : list.toArray()) {
        if (const std::optional<qint64> id = readableId(element))
            raise(highest, *id);
    }
    return highest;
}

// Half-open byte range [begin, end) measured from the start of the whole text, BOM included.
struct Span
{
    qsizetype begin = 0;
    qsizetype end = 0;
};

// Where each element of the top-level arrays "deployments" and "auditLogs" stands in a text that
// QJsonDocument parsed: an undecoded record is kept as exactly these bytes. It only finds the
// boundaries of values (strings with their escapes, nesting), trusting the parse for the rest;
// a member named twice counts last, as in QJsonDocument. Runs only when a record did not decode.
class ElementScanner
{
public:
    explicit ElementScanner(const QByteArray& text)
        : m_begin(text.constData())
        , m_at(text.constData())
        , m_end(text.constData() + text.size())
    {}

    bool scan(QList<Span>& deployments, QList<Span>& auditLogs)
    {
        // A UTF-8 byte order mark is stepped over; offsets stay relative to m_begin, so spans
        // still index the original text.
        if (m_end - m_at >= 3 && std::memcmp(m_at, "\xEF\xBB\xBF", 3) == 0)
            m_at += 3;
        skipSpace();
        if (!take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return true;
        while (m_at < m_end) {
            skipSpace();
            const char* keyBegin = m_at;
            if (!skipString())
                return false;
            const QString key = keyText(keyBegin, m_at);
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            // Only top-level members are matched; nested keys are passed over inside skipValue().
            QList<Span>* spans = key == DeploymentsKey ? &deployments : key == AuditLogsKey ? &auditLogs : nullptr;
            if (spans && m_at < m_end && *m_at == '[') {
                // A key seen again discards the earlier spans, so the last occurrence counts, as
                // it does in QJsonDocument.
                spans->clear();
                if (!scanArray(*spans))
                    return false;
            } else if (!skipValue()) {
                return false;
            }
            skipSpace();
            if (take(','))
                continue;
            // After a member, anything but a comma or the closing brace ends the scan as a
            // failure.
            return take('}');
        }
        // The text ran out inside the object.
        return false;
    }

private:
    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    bool skipString()
    {
        if (!take('"'))
            return false;
        while (m_at < m_end) {
            const char c = *m_at++;
            if (c == '\\') {
                if (m_at < m_end)
                    ++m_at;
            } else if (c == '"') {
                return true;
            }
        }
        return false;
    }

    bool skipValue()
    {
        if (m_at == m_end)
            return false;
        if (*m_at == '"')
            return skipString();
        if (*m_at == '{' || *m_at == '[') {
            // One depth counter serves both bracket kinds without pairing them, relying on the
            // earlier parse having checked nesting; strings are skipped whole so brackets inside
            // them are not counted.
            int depth = 0;
            while (m_at < m_end) {
                const char c = *m_at;
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++m_at;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0)
                        return true;
                }
            }
            return false;
        }
        // Numbers, true, false and null run up to the next delimiter or whitespace; an empty run
        // is a failure.
        const char* start = m_at;
        while (m_at < m_end && *m_at != ',' && *m_at != ']' && *m_at != '}' && *m_at != ' ' && *m_at != '\t' &&
               *m_at != '\n' && *m_at != '\r')
            ++m_at;
        return m_at > start;
    }

    bool scanArray(QList<Span>& spans)
    {
        if (!take('['))
            return false;
        skipSpace();
        if (take(']'))
            return true;
        while (m_at < m_end) {
            skipSpace();
            const char* start = m_at;
            if (!skipValue())
                return false;
            // The span holds the value alone, without the surrounding whitespace or comma.
            spans.append(Span{start - m_begin, m_at - m_begin});
            skipSpace();
            if (take(','))
                continue;
            return take(']');
        }
        return false;
    }

    // A key as QJsonDocument reads it (escapes decoded only where there are any).
    static QString keyText(const char* begin, const char* end)
    {
        const QByteArray quoted(begin, end - begin);
        // `quoted` still has its quotes: without escapes they are cut off and the rest read as
        // UTF-8; otherwise QJsonDocument decodes the string wrapped in an array, so the key equals
        // what the parse produced.
        if (!quoted.contains('\\'))
            return QString::fromUtf8(quoted.constData() + 1, quoted.size() - 2);
        return QJsonDocument::fromJson('[' + quoted + ']').array().at(0).toString();
    }

    const char* m_begin;
    const char* m_at;
    const char* m_end;
};

// The fallback text for an undecoded record, written by the same writer as decoded records.
QByteArray compact(const QJsonValue& value)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    JsonStreamWriter writer(buffer);
    writer.value(value);
    writer.finish();
    return buffer.data();
}

// Gives the undecoded records of one list their text: the bytes the file has for them, or,
// should the scan not match what QJsonDocument read, their compact JSON.
void fillText(QList<UndecodedRecord>& undecoded, const QList<qsizetype>& indexes, const QJsonArray& array,
              const QByteArray& text, const QList<Span>& spans, bool scanned)
{
    // Spans are used only when the scan succeeded and found exactly as many elements as the parse,
    // so index k in `array` names the same element in `spans`.
    const bool inStep = scanned && spans.size() == array.size();
    for (qsizetype k = 0; k < undecoded.size(); ++k) {
        const QJsonValue element = array.at(indexes.at(k));
        if (inStep) {
            const Span span = spans.at(indexes.at(k));
            QByteArray bytes = text.mid(span.begin, span.end - span.begin);
            // The bytes are parsed again and compared with the parsed element, so a span that
            // points at the wrong value falls back to the compact text.
            if (QJsonDocument::fromJson('[' + bytes + ']').array().at(0) == element) {
                undecoded[k].json = std::move(bytes);
                continue;
            }
        }
        undecoded[k].json = compact(element);
    }
}

void writeList(JsonStreamWriter& writer, const QList<QByteArray>& records, const QList<UndecodedRecord>& undecoded)
{
    writer.raw("[");
    qsizetype next = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Every undecoded record whose position is at most i goes before records[i]. A comma
        // precedes every item but the first: for records [A] and undecoded X at 0, X is written
        // bare and ", A" follows because next is then 1.
        for (; next < undecoded.size() && undecoded.at(next).position <= i; ++next) {
            if (i > 0 || next > 0)
                writer.raw(",");
            writer.raw(undecoded.at(next).json);
        }
        if (i > 0 || next > 0)
            writer.raw(",");
        writer.raw(records.at(i));
    }
    // Undecoded records placed after the last decoded one, or all of them when no record decoded.
    for (; next < undecoded.size(); ++next) {
        if (!records.isEmpty() || next > 0)
            writer.raw(",");
        writer.raw(undecoded.at(next).json);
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

QString memberProblem(const QJsonObject& object, const QString& key, const char* kind)
{
    const QString name = QLatin1Char('"') + key + QLatin1Char('"');
    if (!object.contains(key))
        return name + QStringLiteral(" is missing");
    return name + QStringLiteral(" is not ") + QLatin1String(kind);
}

} // namespace

// One record as JsonStreamWriter writes the object its toJson() gives.
template <typename Record> QByteArray StorageContainer::encode(const Record& record)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    JsonStreamWriter writer(buffer);
    writer.object(record.toJson());
    writer.finish();
    return buffer.data();
}

// Explicit instantiations for the two record types, the only ones this file defines encode() for.
template QByteArray StorageContainer::encode(const DeploymentRecord&);
template QByteArray StorageContainer::encode(const AuditLogRecord&);

StorageContainer::Encoded StorageContainer::encode() const
{
    // writeJson() takes these pre-encoded lists rather than the records themselves.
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
    // QJsonDocument would write (an undecoded record keeps its own bytes).
    JsonStreamWriter writer(device);
    writer.raw("{\"auditLogs\":");
    writeList(writer, encoded.auditLogs, undecodedAuditLogs);
    writer.raw(",\"deployments\":");
    writeList(writer, encoded.deployments, undecodedDeployments);
    writer.raw(",\"nextAuditId\":");
    // The counters are written as plain decimal integers.
    writer.raw(QByteArray::number(nextAuditId));
    writer.raw(",\"nextDeploymentId\":");
    writer.raw(QByteArray::number(nextDeploymentId));
    writer.raw("}");
    // The result of finish() is the whole result; the device's own error state is not inspected
    // here.
    return writer.finish();
}

StorageContainer::Decoded StorageContainer::decode(const QByteArray& text)
{
    Decoded result;
    StorageContainer& container = result.container;
    QJsonParseError parseError;
    // A parse error returns at once with an empty container and the error's text and offset.
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset);
        return result;
    }
    if (!document.isObject()) {
        result.error = QStringLiteral("the document is not a JSON object");
        return result;
    }
    const QJsonObject object = document.object();
    const QJsonValue deploymentList = object.value(DeploymentsKey);
    const QJsonValue auditList = object.value(AuditLogsKey);
    const std::optional<qint64> nextDeploymentId = integer(object, NextDeploymentIdKey);
    const std::optional<qint64> nextAuditId = integer(object, NextAuditIdKey);
    // A missing or non-integer counter starts at 1 before the problems are gathered.
    container.nextDeploymentId = nextDeploymentId.value_or(1);
    container.nextAuditId = nextAuditId.value_or(1);

    QStringList problems;
    if (!deploymentList.isArray())
        problems << memberProblem(object, DeploymentsKey, "an array");
    if (!auditList.isArray())
        problems << memberProblem(object, AuditLogsKey, "an array");
    if (!nextDeploymentId)
        problems << memberProblem(object, NextDeploymentIdKey, "an integer");
    if (!nextAuditId)
        problems << memberProblem(object, NextAuditIdKey, "an integer");
    // On any problem the lists stay empty but both counters are still raised. With
    // "nextDeploymentId" missing and a deployment with id 7, nextDeploymentId becomes max(1, 8) =
    // 8.
    if (!problems.isEmpty()) {
        // Nothing is listed; a new ledger written in its place still counts on from here.
        result.error = problems.join(QStringLiteral("; "));
        if (const std::optional<qint64> highest = highestId(deploymentList))
            container.nextDeploymentId = std::max(container.nextDeploymentId, after(*highest));
        if (const std::optional<qint64> highest = highestId(auditList))
            container.nextAuditId = std::max(container.nextAuditId, after(*highest));
        return result;
    }

    const QJsonArray deploymentArray = deploymentList.toArray();
    const QJsonArray auditArray = auditList.toArray();
    std::optional<qint64> highestDeployment;
    std::optional<qint64> highestAudit;
    QList<qsizetype> undecodedDeploymentIndexes;
    QList<qsizetype> undecodedAuditIndexes;
    decodeList(deploymentArray, container.deployments, container.undecodedDeployments, undecodedDeploymentIndexes,
               highestDeployment);
    decodeList(auditArray, container.auditLogs, container.undecodedAuditLogs, undecodedAuditIndexes, highestAudit);
    // A counter never goes back: a stored 5 with a highest id 9 becomes 10, while a stored 12 with
    // the same id stays 12.
    if (highestDeployment)
        container.nextDeploymentId = std::max(container.nextDeploymentId, after(*highestDeployment));
    if (highestAudit)
        container.nextAuditId = std::max(container.nextAuditId, after(*highestAudit));

    // The byte scan runs only when some record did not decode.
    if (container.undecodedCount() > 0) {
        QList<Span> deploymentSpans;
        QList<Span> auditSpans;
        // A failed scan still lets fillText give every undecoded record its compact text.
        const bool scanned = ElementScanner(text).scan(deploymentSpans, auditSpans);
        fillText(container.undecodedDeployments, undecodedDeploymentIndexes, deploymentArray, text, deploymentSpans,
                 scanned);
        fillText(container.undecodedAuditLogs, undecodedAuditIndexes, auditArray, text, auditSpans, scanned);
    }
    return result;
}

std::optional<StorageContainer> StorageContainer::fromJson(const QByteArray& text)
{
    Decoded decoded = decode(text);
    // Any error, including a structural one whose counters were raised, yields nullopt; decode()
    // is the way to see the container and the message.
    if (!decoded.ok())
        return std::nullopt;
    return std::move(decoded.container);
}
