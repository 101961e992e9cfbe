#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <utility>

// A fault answered instead of (or before) the normal reply of the routes it matches. The same
// fault serves the in-process tests (ServiceSandbox::setFault) and the control endpoint of
// `velm-sandbox --control`, which takes it as JSON (fromJson).
struct SandboxFault
{
    enum class Kind {
        None,      // only the added latency
        Status,    // a fixed status with the service's error body (429 and 503 add Retry-After)
        Body,      // a fixed status and body
        Malformed, // 200 with a body that is not JSON
        Truncated, // 200, the real body cut in half, connection closed
        Stall,     // never answers
        Reset,     // closes the connection without an answer
        Trickle,   // the real reply, `trickleBytes` bytes every `trickleIntervalMs`
        Redirect,  // 302 to the same path on `location` (another origin unless set otherwise)
        Huge,      // 200 with a JSON body of `hugeBytes`, made as it is read, never held whole
    };
    Kind kind = Kind::None;
    int status = 0;
    int latencyMs = 0;
    int retryAfterSeconds = 30;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // added to Status and Body answers
    QByteArray method;                            // empty: any method
    int times = -1;                               // how many requests it applies to; -1: until cleared
    int trickleBytes = 1;
    int trickleIntervalMs = 50;
    QString location = QStringLiteral("http://127.0.0.2:9"); // Redirect: the origin sent to
    qint64 hugeBytes = 200LL * 1024 * 1024;

    // {"kind": "stall", "method": "GET", "times": 1, "latencyMs": 0, "status": 429,
    //  "retryAfter": 30, "body": "...", "trickleBytes": 1, "trickleIntervalMs": 50,
    //  "location": "http://...", "bytes": 209715200}; nothing (and `error` says why) for an
    // unknown kind or a value out of range.
    static std::optional<SandboxFault> fromJson(const QJsonObject& object, QString* error);
    QJsonObject toJson() const;

    static QString kindName(Kind kind);

    // The network faults a client has to survive, one of each, by name: "stall", "trickle",
    // "reset", "truncated", "401", "403", "404", "429" (Retry-After: 1), "503", "malformed",
    // "redirect" (to another origin) and "huge" (200 MB).
    static QList<std::pair<QString, SandboxFault>> catalogue();
};
