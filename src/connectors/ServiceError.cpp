/*
 * Builds the ServiceError values the connectors report, each through make with its kind, HTTP
 * status (0 when no answer carried one) and display text. serviceMessage reads a short message out
 * of an error reply's body. It parses the first 64 KiB as JSON error fields or, for markup, finds
 * the page's title or first telling heading. It then masks credentials, keeps the first line,
 * drops text that only repeats the status, and caps the length.
 */
#include "connectors/ServiceError.h"

#include "connectors/NetworkErrorText.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// An error answer's message sits at its beginning; a page past this is not read further.
constexpr qsizetype ReadBytes = 64 * 1024;

const QString Mask = QStringLiteral("•••");

ServiceError make(ServiceError::Kind kind, int status, const QString& text, const QString& message = {})
{
    ServiceError error;
    error.kind = kind;
    error.status = status;
    error.text = text;
    error.message = message;
    return error;
}

// "&amp;", "&lt;", "&#39;", "&#x27;", … as the characters they stand for.
QString decodeEntities(const QString& text)
{
    // Only entities closed by ";" match, so a bare "&" stays as written; numbers are limited to 7
    // decimal or 6 hex digits, which keeps toUInt from overflowing.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    QString out;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString name = match.captured(1);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code =
                name.at(1).toLower() == QLatin1Char('x') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // A code point below 0x20, a surrogate half, or one past 0x10FFFF becomes a space:
            // "&#x41;" gives "A", while "&#10;" and "&#xD800;" each give a space.
            if (ok && code >= 0x20 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t character = code;
                out += QString::fromUcs4(&character, 1);
            } else {
                out += QLatin1Char(' ');
            }
            continue;
        }
        static const QHash<QString, QString> named{
            {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
            {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
            {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QStringLiteral(" ")},
            {QStringLiteral("hellip"), QStringLiteral("…")}};
        // Names are looked up in lower case, so "&AMP;" gives "&"; a name not in the table, such
        // as "&copy;", stays as written.
        out += named.value(name.toLower(), match.captured(0));
    }
    out += QStringView(text).mid(last);
    return out;
}

// The text of a piece of markup: tags gone, entities decoded, whitespace collapsed.
QString markupText(const QString& markup)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = markup;
    // Tags become spaces rather than vanishing, so "a<br>b" reads "a b"; entities are decoded only
    // afterwards, so "&lt;b&gt;" survives as the text "<b>" instead of being taken for a tag.
    text.replace(tag, QStringLiteral(" "));
    return decodeEntities(text).simplified();
}

bool isStackFrame(const QString& line)
{
    // Matches a Java frame such as "at com.x.Y.run(Y.java:12)"; lines arrive simplified, so the
    // frame's indentation is already gone.
    static const QRegularExpression frame(QStringLiteral("^at [\\w.$<>]+\\(.*\\)$"));
    return frame.match(line).hasMatch() || line.startsWith(QLatin1String("Caused by:"));
}

// The first line that says something; " …" when more followed it.
QString firstLine(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
    const QStringList lines = text.split(lineBreak, Qt::SkipEmptyParts);
    QString first;
    bool more = false;
    for (const QString& raw : lines) {
        const QString line = raw.simplified();
        if (line.isEmpty())
            continue;
        if (first.isEmpty()) {
            // A text whose first meaningful line is a stack frame gives nothing at all, so a trace
            // is never shown as the message.
            if (isStackFrame(line))
                return {};
            first = line;
        } else {
            more = true;
            break;
        }
    }
    return more ? first + QStringLiteral(" …") : first;
}

// Jira's errorMessages and errors, Bitbucket's error.message, or a plain "message".
QStringList jsonMessages(const QJsonObject& object)
{
    QStringList parts;
    auto add = [&parts](const QJsonValue& value) {
        if (value.isString()) {
            const QString line = firstLine(value.toString());
            if (!line.isEmpty())
                parts.append(line);
        } else if (value.isArray()) {
            for (const QJsonValue& item : value.toArray()) {
                if (item.isString()) {
                    const QString line = firstLine(item.toString());
                    if (!line.isEmpty())
                        parts.append(line);
                }
            }
        }
    };
    // Order of preference: errorMessages, then every value under errors (the field names are not
    // shown), then error.message; a plain "message" is read only when none of these gave a line.
    add(object.value(QStringLiteral("errorMessages")));
    const QJsonObject errors = object.value(QStringLiteral("errors")).toObject();
    for (auto it = errors.begin(); it != errors.end(); ++it)
        add(it.value());
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isObject())
        add(error.toObject().value(QStringLiteral("message")));
    if (parts.isEmpty())
        add(object.value(QStringLiteral("message")));
    return parts;
}

// What is left of an error page's title or heading once the status it repeats is gone:
// "Error 409 deploy is not buildable" and "HTTP ERROR 409 Conflict" say nothing more than
// "HTTP 409 Conflict" but "deploy is not buildable".
QString withoutStatus(QString text, int status, const QString& reason)
{
    const QString number = QString::number(status);
    // Strips an optional "HTTP", "Error" or "Status", then the number and any separators; \b keeps
    // status 409 from matching "4090". For 409 and "Conflict", "HTTP ERROR 409 Conflict" loses
    // "HTTP ERROR 409 " here, then loses "Conflict" below, leaving nothing.
    const QRegularExpression prefix(QStringLiteral("^(?:HTTP\\s*)?(?:Error|Status)?\\s*:?\\s*") + number +
                                        QStringLiteral("\\b[\\s:.,\\-–—]*"),
                                    QRegularExpression::CaseInsensitiveOption);
    text.remove(prefix);
    const QString trimmedReason = reason.trimmed();
    if (!trimmedReason.isEmpty() && text.startsWith(trimmedReason, Qt::CaseInsensitive)) {
        const QString rest = text.mid(trimmedReason.size());
        // Only a whole reason phrase: "Not Foundation" keeps its text.
        if (rest.isEmpty() || !rest.at(0).isLetterOrNumber())
            text = rest;
    }
    static const QRegularExpression separators(QStringLiteral("^[\\s:.,\\-–—]+"));
    text.remove(separators);
    return text.trimmed();
}

// A title or heading every page of the server carries, whatever went wrong.
bool saysNothing(const QString& text)
{
    static const QRegularExpression generic(QStringLiteral("^(?:Jenkins(?: \\[Jenkins\\])?|Oops!?|Error)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return text.isEmpty() || generic.match(text).hasMatch() || isStackFrame(text);
}

QString pageMessage(const QString& page, int status, const QString& reason)
{
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title\\s*>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression heading(QStringLiteral("<h([1-6])[^>]*>(.*?)</h\\1\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    // The title is tried first, then each heading in page order; the first that still says
    // something once its status is stripped wins. Lazy matching keeps each capture to its first
    // closing tag.
    if (const QRegularExpressionMatch match = title.match(page); match.hasMatch()) {
        const QString text = withoutStatus(markupText(match.captured(1)), status, reason);
        if (!saysNothing(text))
            return text;
    }
    for (auto it = heading.globalMatch(page); it.hasNext();) {
        const QString text = withoutStatus(markupText(it.next().captured(2)), status, reason);
        if (!saysNothing(text))
            return text;
    }
    return {};
}

QString masked(QString text, const QStringList& secrets)
{
    for (const QString& secret : secrets) {
        // Secrets shorter than four characters are skipped, since replacing them
        // case-insensitively would mask ordinary letters throughout the message.
        if (secret.size() >= 4)
            text.replace(secret, Mask, Qt::CaseInsensitive);
    }
    // A credential the service echoes in a header's form, whatever it is.
    static const QRegularExpression credential(QStringLiteral("\\b(Basic|Bearer)\\s+[A-Za-z0-9+/=._~\\-]{8,}"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Keeps the scheme word, so "Bearer abcdefgh123" becomes "Bearer •••"; a token under 8
    // characters is left as it is.
    text.replace(credential, QStringLiteral("\\1 ") + Mask);
    return text;
}

QString capped(const QString& text)
{
    if (text.size() <= ServiceError::messageMaxLength)
        return text;
    qsizetype keep = ServiceError::messageMaxLength - 1;
    // keep leaves one place for "…", so the result is at most messageMaxLength characters;
    // stepping back past a high surrogate keeps a surrogate pair from being split.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep).trimmed() + QStringLiteral("…");
}

} // namespace

ServiceError ServiceError::noCredentials()
{
    return make(Kind::NoCredentials, 0, QStringLiteral("No credentials configured"));
}

ServiceError ServiceError::invalidUrl(const QString& detail)
{
    return make(Kind::InvalidUrl, 0,
                detail.isEmpty() ? QStringLiteral("Invalid URL") : QStringLiteral("Invalid URL: ") + detail);
}

// timedOut rounds up to at least 1, so timeout(0) reads "Timed out after 1 s".
ServiceError ServiceError::timeout(int seconds)
{
    return make(Kind::Timeout, 0, NetworkErrorText::timedOut(std::chrono::seconds(seconds)));
}

ServiceError ServiceError::transport(const QString& sentence)
{
    return make(Kind::Transport, 0, sentence);
}

ServiceError ServiceError::httpStatus(int status, const QString& reason, const QString& message)
{
    // Gives text such as "HTTP 404 Not Found: Issue does not exist", leaving out the reason or the
    // message when it is empty; the message is also kept apart, without the status prefix.
    QString text = QStringLiteral("HTTP %1").arg(status);
    if (!reason.isEmpty())
        text += QLatin1Char(' ') + reason;
    if (!message.isEmpty())
        text += QStringLiteral(": ") + message;
    return make(Kind::HttpStatus, status, text, message);
}

ServiceError ServiceError::redirect(int status, const QString& target)
{
    return make(Kind::Redirect, status,
                QStringLiteral("HTTP %1 redirect to %2 (not followed; check the base address)")
                    .arg(status)
                    .arg(target.isEmpty() ? QStringLiteral("an unnamed location") : target));
}

ServiceError ServiceError::malformed(const QString& detail)
{
    return make(Kind::Malformed, 0,
                detail.isEmpty() ? QStringLiteral("Malformed reply") : QStringLiteral("Malformed reply: ") + detail);
}

QString ServiceError::serviceMessage(const QByteArray& body, int status, const QString& reason,
                                     const QStringList& secrets)
{
    const QByteArray head = body.left(ReadBytes).trimmed();
    if (head.isEmpty())
        return {};
    QString message;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(head, &parseError);
    // Valid JSON that is not an object gives nothing. So does text that is neither JSON nor
    // markup, meaning it neither starts with "<" nor contains "<html" in its first 1024 bytes.
    if (parseError.error == QJsonParseError::NoError) {
        if (document.isObject())
            message = jsonMessages(document.object()).join(QStringLiteral("; "));
    } else if (head.startsWith('<') || head.left(1024).toLower().contains("<html")) {
        message = pageMessage(QString::fromUtf8(head), status, reason);
    }
    // Masking runs before the line is chosen and capped, so a cut cannot leave a partial secret
    // that no longer matches.
    message = firstLine(masked(message, secrets));
    // A message that only repeats the status, such as "409 Conflict" for status 409 with reason
    // Conflict, is dropped, because httpStatus already shows both.
    if (message.isEmpty() || withoutStatus(message, status, reason).isEmpty())
        return {};
    return capped(message);
}
