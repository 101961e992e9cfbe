#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The Ed25519 signature over a release feed. A feed's SHA-256 of the archive proves the archive is
// the one the feed names; only the signature proves the feed comes from whoever holds the private
// key of the public key configured in the settings (`updatePublicKey`). No key is built in: a
// feed is trusted only under a key its operator chose.
namespace FeedSignature {

constexpr int publicKeyBytes = 32;
constexpr int signatureBytes = 64;

// The raw 32-byte key from its configured text: base64 of the raw key, or a PEM "PUBLIC KEY"
// block (what `openssl pkey -pubout` prints) holding an Ed25519 key. Nothing when the text is
// neither.
std::optional<QByteArray> parsePublicKey(const QString& text);

// Whether `signatureText` (the 64-byte signature in base64, surrounding white space allowed) is
// a valid signature of `document` under `rawPublicKey`.
bool verify(const QByteArray& document, const QByteArray& signatureText, const QByteArray& rawPublicKey);

} // namespace FeedSignature
