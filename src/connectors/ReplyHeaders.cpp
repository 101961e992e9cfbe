#include "connectors/ReplyHeaders.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace ReplyHeaders {

namespace {

constexpr qint64 longestSeconds = 24 * 60 * 60;

std::optional<QDateTime> httpDate(const QString& text)
{
    // RFC 9110: IMF-fixdate, then the obsolete RFC 850 and asctime forms. Always English, GMT.
    // The day name only repeats the date (and would not match a two-digit year read as 19xx):
    // it is dropped before parsing.
    static const char* const formats[] = {
        "dd MMM yyyy hh:mm:ss 'GMT'",
        "dd-MMM-yy hh:mm:ss 'GMT'",
        "MMM d hh:mm:ss yyyy",
    };
    const QString simplified = text.simplified(); // asctime pads single-digit days with a space
    const qsizetype comma = simplified.indexOf(QLatin1Char(','));
    const qsizetype space = simplified.indexOf(QLatin1Char(' '));
    const QString dated = comma >= 0 ? simplified.mid(comma + 1).trimmed() : simplified.mid(space + 1);
    const QLocale c = QLocale::c();
    for (const char* format : formats) {
        QDateTime parsed = c.toDateTime(dated, QString::fromLatin1(format));
        if (!parsed.isValid())
            continue;
        parsed.setTimeZone(QTimeZone::utc());
        // A two-digit year is read as 19xx; RFC 9110 puts one more than 50 years ahead in the past.
        if (parsed.date().year() < 1970)
            parsed = parsed.addYears(100);
        return parsed;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::chrono::milliseconds> retryAfter(const QByteArray& value, const QDateTime& now)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // All digits: too many of them to convert still means "a long time".
        bool ok = false;
        const qulonglong seconds = trimmed.toULongLong(&ok);
        const qint64 bounded = ok ? qint64(std::min<qulonglong>(seconds, longestSeconds)) : longestSeconds;
        return std::chrono::seconds(bounded);
    }
    const std::optional<QDateTime> date = httpDate(QString::fromLatin1(trimmed));
    if (!date || !now.isValid())
        return std::nullopt;
    const qint64 ms = std::clamp<qint64>(now.msecsTo(*date), 0, longestSeconds * 1000);
    return std::chrono::milliseconds(ms);
}

QString redirectTarget(const QUrl& requestUrl, const QByteArray& location)
{
    return requestUrl.resolved(QUrl::fromEncoded(location)).toDisplayString(QUrl::RemoveUserInfo);
}

} // namespace ReplyHeaders
