#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <chrono>

// Why an exchange with a server failed, as a sentence a user can act on ("Connection refused by
// 127.0.0.1:19301", "Host not found: jira.example"). The one place that turns Qt's network errors
// into words, for the connectors and the update transfer alike.
//
// The sentences name the server's host and port and nothing else of the address: its path, query
// and user information may carry a secret, which is also why Qt's errorString() (quoting the
// whole address) is never shown.
namespace NetworkErrorText {

// The sentence for `error` on a request to `url`; empty for NoError.
QString describe(QNetworkReply::NetworkError error, const QUrl& url);

// An exchange its caller stopped at its overall deadline ("Timed out after 60 s"; whole seconds,
// rounded up, at least 1).
QString timedOut(std::chrono::milliseconds deadline);

// "host:port" of `url`, with the scheme's port when the address names none and an IPv6 host in
// brackets.
QString serverName(const QUrl& url);

} // namespace NetworkErrorText
