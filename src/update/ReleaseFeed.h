#pragma once

#include "update/AppUpdateInfo.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

// A real release channel: a small JSON document at `appcastFeedUrl` naming the latest release,
//
//   { "version": "1.1.0", "build": 110, "title": "…", "date": "2026-10-29", "notes": "…",
//     "mandatory": false,
//     "artifacts": { "deb":    { "url": "https://…/velm_1.1.0_amd64.deb", "sha256": "<64 hex>", "size": … },
//                    "bundle": { "url": "https://…/Velm-1.1.0-linux-x86_64.tar.gz", "sha256": …, "size": … } } }
//
// ("version", "build" and, per artifact, "url" and "sha256" required). Each kind of installation
// installs its own artifact (Installation::artifactKey). A feed without "artifacts" names one
// archive with "url", "sha256" and "size" at the top: a bundle artifact, and nothing else.
// The whole document is signed with Ed25519: the base64 signature of
// the document's exact bytes is served at the feed's address with ".sig" appended to its path.
// A feed whose signature is missing or does not verify under the configured key
// (`updatePublicKey`) is refused, and without a usable key no feed is fetched at all.
namespace ReleaseFeed {

constexpr qint64 maximumFeedBytes = 64 * 1024;
constexpr qint64 maximumSignatureBytes = 1024;
// The largest archive accepted, whatever the feed says.
constexpr qint64 maximumArchiveBytes = 512LL * 1024 * 1024;

struct Parsed
{
    std::optional<AppUpdateInfo> release;
    qint64 size = -1; // the artifact's size when the feed gives it
    QString error;
    // The feed is usable but names no artifact of the kind asked for: nothing is offered.
    bool missingArtifact = false;
};

// Reads a feed document (already verified) for an installation of the kind `artifactKey` ("deb",
// "bundle"; empty for a development build, which takes the bundle, else the package, to show):
// the release with that artifact, or why it cannot be used.
Parsed parse(const QByteArray& document, const QString& artifactKey = QStringLiteral("bundle"));

// The signature's address: the feed's with ".sig" appended to its path.
QUrl signatureUrl(const QUrl& feed);

// "6.9 MB"
QString sizeText(qint64 bytes);

struct Fetched
{
    std::optional<AppUpdateInfo> release;
    qint64 size = -1;
    QString error; // "the feed's signature does not verify", "HTTP 404 Not Found", …
    bool missingArtifact = false;
};

// Fetches the feed and its signature, verifies the signature under `publicKeyText` (the
// `updatePublicKey` setting, see FeedSignature::parsePublicKey), and parses the document.
QCoro::Task<Fetched> fetch(QString feedUrl, QString publicKeyText, QString artifactKey);

} // namespace ReleaseFeed
