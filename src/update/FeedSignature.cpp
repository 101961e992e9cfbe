/*
 * Turns configured key text into a raw Ed25519 public key and checks a feed's detached signature
 * with OpenSSL. parsePublicKey yields the 32 raw bytes that verify expects, so a caller parses the
 * configured key once and passes that result with each document and signature. Each OpenSSL object
 * is held by a unique_ptr with its free function, so every early return releases it.
 */
#include "update/FeedSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace FeedSignature {

std::optional<QByteArray> parsePublicKey(const QString& text)
{
    // Text over 1024 bytes is refused before any decoding; a PEM Ed25519 key is a few short lines
    // and a base64 raw key is 44 characters.
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty() || bytes.size() > 1024)
        return std::nullopt;
    // A PEM block that fails below, for example one holding another key type, is never retried as
    // base64.
    if (bytes.startsWith("-----BEGIN PUBLIC KEY-----")) {
        std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_mem_buf(bytes.constData(), int(bytes.size())),
                                                        &BIO_free);
        if (!input)
            return std::nullopt;
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            PEM_read_bio_PUBKEY(input.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
        if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
            return std::nullopt;
        QByteArray raw(publicKeyBytes, Qt::Uninitialized);
        size_t length = size_t(raw.size());
        // The buffer holds exactly 32 bytes, and the length written back must also be 32, so no
        // other key size gets through.
        if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
            length != size_t(publicKeyBytes))
            return std::nullopt;
        return raw;
    }
    // AbortOnBase64DecodingErrors makes any non-base64 character a failure instead of being
    // skipped.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).size() != publicKeyBytes)
        return std::nullopt;
    return *decoded;
}

bool verify(const QByteArray& document, const QByteArray& signatureText, const QByteArray& rawPublicKey)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Text that is not base64 becomes an empty signature, which the size check then rejects.
    const QByteArray signature = decoded ? *decoded : QByteArray();
    if (signature.size() != signatureBytes || rawPublicKey.size() != publicKeyBytes)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(rawPublicKey.constData()),
                                    size_t(rawPublicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 hashes the message itself, so the check below is the
    // one-shot EVP_DigestVerify over the whole document.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(document.constData()),
                            size_t(document.size())) == 1;
}

} // namespace FeedSignature
