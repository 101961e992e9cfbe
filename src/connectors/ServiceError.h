#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Why a connector operation failed, kept next to the operation's empty result so callers can
// say "HTTP 401" instead of nothing. Never carries a secret.
struct ServiceError
{
    enum class Kind { None, NoCredentials, InvalidUrl, Timeout, Transport, HttpStatus, Redirect, Malformed };

    Kind kind = Kind::None;
    int status = 0; // HTTP status when one arrived, else 0
    QString text;   // short human-readable detail ("HTTP 401", "Timed out after 60 s", ...)
    // What the service itself said about an HTTP failure, one line ("Transition id '99' is not
    // valid for this issue."), already part of `text`; empty when its answer said nothing usable.
    QString message;

    bool ok() const { return kind == Kind::None; }
    bool operator==(const ServiceError&) const = default;

    static ServiceError noCredentials();
    static ServiceError invalidUrl(const QString& detail = {});
    static ServiceError timeout(int seconds);
    // The connection failed: `sentence` says how (NetworkErrorText::describe).
    static ServiceError transport(const QString& sentence);
    // "HTTP 400 Bad Request: Transition id '99' is not valid for this issue." — the status, its
    // reason phrase, then the service's own message when there is one.
    static ServiceError httpStatus(int status, const QString& reason = {}, const QString& message = {});
    static ServiceError redirect(int status, const QString& target);
    static ServiceError malformed(const QString& detail = {});

    // The service's own reason in an error answer's body, as one line of at most
    // messageMaxLength characters (cut with "…"), or empty. Read from Jira's
    // {"errorMessages": [...], "errors": {...}}, Bitbucket's {"type": "error", "error":
    // {"message": ...}}, a top-level "message", or an HTML error page's title, else its first
    // heading (as Jenkins and the proxies in front of it send). Anything else — plain text, other
    // JSON, markup without either — says nothing: raw HTML and stack traces never get through.
    // A message that only repeats the status or `reason` is dropped, and every occurrence of
    // one of `secrets` (what the request carried: the token, the Authorization value) is masked.
    static QString serviceMessage(const QByteArray& body, int status, const QString& reason,
                                  const QStringList& secrets = {});
    static constexpr qsizetype messageMaxLength = 200;
};

// An operation's result (the product's value, empty on failure) with the failure detail.
template <typename T> struct Result
{
    T value{};
    ServiceError error;

    bool ok() const { return error.ok(); }
};
