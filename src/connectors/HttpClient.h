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
#include <optional>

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
    };

    struct Response
    {
        ServiceError error;
        int status = 0;
        QByteArray body;
        Headers headers;
        qint64 latencyMs = 0;

        bool ok() const { return error.ok(); }
        QByteArray header(const QByteArray& name) const;
    };

    // The connectors' own network manager: no redirects followed, its own connection pool.
    static QNetworkAccessManager& manager();

    // Sends one request under the shared conventions: no request without both credential
    // halves or with an invalid URL, Basic authorization, an overall deadline, 2xx = success.
    static QCoro::Task<Response> send(Request request);

    static QByteArray authorizationHeader(const QString& user, const QString& secret);
    static bool hasCredentials(const QString& user, const QString& secret);

    // An absolute http(s) URL with a host, or nothing.
    static std::optional<QUrl> parseUrl(const QString& text);

    // One value as one URL path segment: percent-encoded, never empty, "." or "..".
    static std::optional<QString> pathSegment(const QString& value);
    // A value as a URL query component (name or value).
    static QString queryComponent(const QString& value);

    // Parses a successful JSON reply; a failed response gives nothing and keeps its error, and a
    // body that does not parse (e.g. cut short) becomes a Malformed error.
    static std::optional<QJsonDocument> parseJson(Response& response);
    static std::optional<QJsonObject> parseObject(Response& response);

    // Lenient field readers: a missing field or one of another type counts as absent.
    static std::optional<QString> stringField(const QJsonObject& object, const QString& key);
    static std::optional<qint64> integerField(const QJsonObject& object, const QString& key);
    static std::optional<bool> boolField(const QJsonObject& object, const QString& key);
    static QJsonObject objectField(const QJsonObject& object, const QString& key);
    static QJsonArray arrayField(const QJsonObject& object, const QString& key);

    // Test-only: multiplies every operation's deadline (1.0 in the product).
    static void setTimeoutScaleForTests(double factor);
};
