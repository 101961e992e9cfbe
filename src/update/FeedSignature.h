#pragma once

#include <QByteArray>

// The Ed25519 signature over a release feed. A feed's SHA-256 of the archive proves the archive is
// the one the feed names; only the signature proves the feed comes from whoever holds the private
// key of the public key built into the application.
namespace FeedSignature {

constexpr int publicKeyBytes = 32;
constexpr int signatureBytes = 64;

// The public key built into the application (its private key is never part of the sources).
QByteArray builtInPublicKey();
// The key feeds are checked against: the built-in one, or the one a test put in its place.
QByteArray publicKey();
// Test seam: checks feeds against another key (an empty array returns to the built-in one).
void setPublicKeyForTests(const QByteArray& rawPublicKey);

// Whether `signatureText` (the 64-byte signature in base64, surrounding white space allowed) is
// a valid signature of `document` under `rawPublicKey`.
bool verify(const QByteArray& document, const QByteArray& signatureText, const QByteArray& rawPublicKey);

} // namespace FeedSignature
