/*
 * Sends one ad-hoc HTTP request for the probe dialog and turns the reply into display text. send
 * parses the URL, lets ProbeTransport fetch the reply keeping at most KeptBodyBytes, and fills a
 * LiveProbeResult. formatBody chooses indented JSON, decoded UTF-8 or a byte-count line, and
 * shownText breaks long lines.
 */
#include "workflow/LiveProbe.h"

#include "pipeline/ProbeTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>
#include <QStringList>

namespace {

// QJsonDocument holds only objects and arrays; a scalar reply is parsed inside a one-element
// array and written back without the brackets.
std::optional<QString> prettyJson(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument direct = QJsonDocument::fromJson(data, &error);
    if (error.error == QJsonParseError::NoError && (direct.isObject() || direct.isArray()))
        return QString::fromUtf8(direct.toJson(QJsonDocument::Indented)).trimmed();

    // A reply of 42 is a scalar and fails the first parse. "[42]" then parses as a one-element
    // array. A reply of 1,2 gives two elements and so counts as not JSON.
    const QJsonDocument wrapped = QJsonDocument::fromJson(QByteArray("[") + data + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1)
        return std::nullopt;
    const QJsonValue value = wrapped.array().first();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented)).trimmed();
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)).trimmed();
    // Writing the scalar inside an array and stripping the brackets turns [42] back into "42".
    const QByteArray compact = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(compact.mid(1, compact.size() - 2));
}

std::optional<QString> utf8Text(const QByteArray& data, bool truncated)
{
    // A stateful decoder leaves a sequence cut by the body cap pending instead of failing on it.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           truncated ? QStringDecoder::Flag::Default : QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    // Invalid UTF-8 gives nullopt, and formatBody falls back to the byte-count line.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QStringList LiveProbe::methods()
{
    return {QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("HEAD")};
}

QString LiveProbe::formatBody(const QByteArray& data, qint64 totalBytes, bool truncated)
{
    // A cut-off body is not tried as JSON; it is decoded as text only.
    if (!truncated) {
        if (auto json = prettyJson(data))
            return *json;
    }
    if (auto text = utf8Text(data, truncated))
        return *text;
    return QStringLiteral("Response received (") + QString::number(totalBytes) + QStringLiteral(" bytes)");
}

QString LiveProbe::shownText(const QString& body)
{
    QString shown;
    // Room for the body plus one added break per ShownLineLength characters.
    shown.reserve(body.size() + body.size() / ShownLineLength + 1);
    qsizetype lineLength = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c == QLatin1Char('\n')) {
            lineLength = 0;
        } else if (lineLength >= ShownLineLength && !c.isLowSurrogate()) {
            shown.append(QLatin1Char('\n'));
            lineLength = 0;
        }
        shown.append(c);
        if (c != QLatin1Char('\n'))
            ++lineLength;
    }
    return shown;
}

QCoro::Task<LiveProbeResult> LiveProbe::send(QString urlString, QString method, std::chrono::milliseconds timeout)
{
    LiveProbeResult result;
    const std::optional<QUrl> url = ProbeTransport::parseUrl(urlString.trimmed());
    if (!url) {
        result.invalidUrl = true;
        result.error = QStringLiteral("Invalid URL format");
        co_return result;
    }
    // The method is sent as Latin-1 bytes with a fixed user agent, and the second time limit is
    // three times the first.
    const ProbeResponse response = co_await ProbeTransport::send(*url, method.toLatin1(), "Velm-NativeProbe/1.0",
                                                                 timeout, timeout * 3, KeptBodyBytes);
    result.latencyMs = response.latencyMs;
    if (response.error) {
        result.error = response.error;
        co_return result;
    }
    // A reply with no status code is reported as 200.
    result.statusCode = response.statusCode.value_or(200);
    result.receivedBytes = response.totalBytes;
    result.keptBytes = response.body.size();
    result.truncated = response.truncated;
    // An empty body leaves body empty rather than showing a byte count.
    if (!response.body.isEmpty())
        result.body = formatBody(response.body, response.totalBytes, response.truncated);
    co_return result;
}
