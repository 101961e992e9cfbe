#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// Readers for the reply headers that steer what a connector does next. Both take whatever a
// server sends, however malformed.
namespace ReplyHeaders {

// The wait a "Retry-After" value asks for, counted from `now`: delay-seconds ("120") or an
// HTTP-date ("Wed, 21 Oct 2015 07:28:00 GMT", and the two obsolete forms). A date already past
// is no wait; an absent or unreadable value is nothing. Never negative; a huge value is capped
// at one day rather than overflowing.
std::optional<std::chrono::milliseconds> retryAfter(const QByteArray& value, const QDateTime& now);

// Where a redirect's "Location" points, resolved against the request's URL, without user info:
// the text a failure shows.
QString redirectTarget(const QUrl& requestUrl, const QByteArray& location);

} // namespace ReplyHeaders
