#pragma once

#include "connectors/ServiceError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

class QNetworkAccessManager;

// The request conventions the three connectors share, implemented once.
//
// Every connector operation comes in two forms. The plain form returns the product's value and
// its empty result on any failure; the `...Detailed` form returns the same value together with
// the reason of a failure:
//
//     Result<QList<JiraTransition>> r = co_await NativeJiraService::shared().getTransitionsDetailed(key);
//     if (!r.ok())
//         console(QStringLiteral("[Jira] ") + r.error.text);   // "HTTP 401", "Timed out after 60 s"
//     for (const JiraTransition& t : r.value) ...
//
//     QList<JiraTransition> plain = co_await NativeJiraService::shared().getTransitions(key);
//
// Nothing throws. Secrets never appear in `ServiceError::text` or anywhere else a connector
// returns or prints.
class HttpClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method = QByteArrayLiteral("GET");
        QString url; // full text, built by concatenation
        QString user;
        QString secret;
        Headers headers;
        QByteArray body;
        std::chrono::seconds timeout{60};
        // When above 0, the reply body is streamed and only its last `tailBytes` bytes are kept,
        // so a reply of any size costs bounded memory.
        qint64 tailBytes = 0;
        // With `tailBytes`: told the count of body bytes received so far as they stream in.
        std::function<void(qint64 receivedBytes)> onProgress;
    };

    struct Response
    {
        ServiceError error;
        int status = 0;
        QByteArray body;
        qint64 bodyBytes = 0; // every body byte received, kept or not
        Headers headers;
        qint64 latencyMs = 0;

        bool ok() const { return error.ok(); }
        bool bodyCut() const { return bodyBytes > body.size(); }
        QByteArray header(const QByteArray& name) const;
    };

    // What an operation accepts as the service's answer before it maps it.
    struct Expect
    {
        enum class Body {
            Json,         // a JSON object
            OptionalJson, // a JSON object when the body parses as one, else an empty object
            Any,          // not parsed
        };
        Body body = Body::Json;
        QList<int> statuses; // the statuses the service answers with; empty: any 2xx
        QString member;      // a member the object must carry, of `memberType`
        QJsonValue::Type memberType = QJsonValue::Undefined;

        static Expect json() { return {}; }
        static Expect jsonWith(const QString& member, QJsonValue::Type type, QList<int> statuses = {})
        {
            return {Body::Json, std::move(statuses), member, type};
        }
        static Expect any(QList<int> statuses = {}) { return {Body::Any, std::move(statuses), {}, {}}; }
    };

    // The connectors' own network manager: no redirects followed, its own connection pool.
    static QNetworkAccessManager& manager();

    // Sends one request under the shared conventions: no request without both credential
    // halves or with an invalid URL, Basic authorization, an overall deadline (`timeout`, scaled
    // by Waits::scaledTimeout), a bounded body (maxBodyBytes), 2xx = success.
    // A GET answered 429 is sent once more after the wait the service asks for (see
    // rateLimitWait); the second answer is the result, whatever it is.
    static QCoro::Task<Response> send(Request request);

    // The wait before repeating a request the service answered 429: its "Retry-After" (or
    // rateLimitDefaultWait without one), for GET only, and nothing when the service asks for more
    // than rateLimitLongestWait. The product's wait; Waits scales it in tests.
    static std::optional<std::chrono::milliseconds> rateLimitWait(const QByteArray& method, const Response& response);
    static constexpr std::chrono::seconds rateLimitDefaultWait{5};
    static constexpr std::chrono::seconds rateLimitLongestWait{60};

    // The most of a reply body kept whole; a longer one (unless `tailBytes` streams it) is cut off
    // as soon as it passes this and fails as Malformed. The services' pages are far smaller.
    static constexpr qint64 maxBodyBytes = 32 * 1024 * 1024;

    static QByteArray authorizationHeader(const QString& user, const QString& secret);
    static bool hasCredentials(const QString& user, const QString& secret);

    // An absolute http(s) URL with a host, or nothing.
    static std::optional<QUrl> parseUrl(const QString& text);

    // One value as one URL path segment: percent-encoded, never empty, "." or "..".
    static std::optional<QString> pathSegment(const QString& value);
    // A value as a URL query component (name or value).
    static QString queryComponent(const QString& value);

    // Every operation's one shape: send the request, check the answer against `expect`, parse it
    // once and map the parsed object (an empty one for Body::Any) to the operation's value. The
    // mapper is `T (const QJsonObject&)` or `T (const QJsonObject&, const Response&)`; it only
    // runs for an accepted answer, otherwise the value stays empty and the error says why.
    template <typename T, typename Mapper>
    static QCoro::Task<Result<T>> fetch(Request request, Expect expect, Mapper map);

    // Checks a response against `expect` and parses its body once: the object to map, or nothing
    // with the reason in `response.error` (a 200 sign-on page where JSON belongs is Malformed).
    static std::optional<QJsonObject> accept(Response& response, const Expect& expect);

    // Lenient field readers: a missing field or one of another type counts as absent.
    static std::optional<QString> stringField(const QJsonObject& object, const QString& key);
    static std::optional<qint64> integerField(const QJsonObject& object, const QString& key);
    static std::optional<bool> boolField(const QJsonObject& object, const QString& key);
    static QJsonObject objectField(const QJsonObject& object, const QString& key);
    static QJsonArray arrayField(const QJsonObject& object, const QString& key);

private:
    static QCoro::Task<Response> sendOnce(Request request);
};

template <typename T, typename Mapper>
QCoro::Task<Result<T>> HttpClient::fetch(Request request, Expect expect, Mapper map)
{
    Response response = co_await send(std::move(request));
    Result<T> result;
    const std::optional<QJsonObject> object = accept(response, expect);
    result.error = response.error;
    if (object) {
        if constexpr (std::is_invocable_v<Mapper&, const QJsonObject&, const Response&>)
            result.value = map(*object, response);
        else
            result.value = map(*object);
    }
    co_return result;
}
