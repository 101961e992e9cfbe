#pragma once

#include <QString>

// Why a connector operation failed, kept next to the operation's empty result so callers can
// say "HTTP 401" instead of nothing. Never carries a secret.
struct ServiceError
{
    enum class Kind { None, NoCredentials, InvalidUrl, Timeout, Transport, HttpStatus, Redirect, Malformed };

    Kind kind = Kind::None;
    int status = 0; // HTTP status when one arrived, else 0
    QString text;   // short human-readable detail ("HTTP 401", "Timed out after 60 s", ...)

    bool ok() const { return kind == Kind::None; }
    bool operator==(const ServiceError&) const = default;

    static ServiceError noCredentials();
    static ServiceError invalidUrl(const QString& detail = {});
    static ServiceError timeout(int seconds);
    // The connection failed: `sentence` says how (NetworkErrorText::describe).
    static ServiceError transport(const QString& sentence);
    static ServiceError httpStatus(int status, const QString& reason = {});
    static ServiceError redirect(int status, const QString& target);
    static ServiceError malformed(const QString& detail = {});
};

// An operation's result (the product's value, empty on failure) with the failure detail.
template <typename T> struct Result
{
    T value{};
    ServiceError error;

    bool ok() const { return error.ok(); }
};
