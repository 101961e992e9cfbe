#include "update/FeedSignature.h"

#include <openssl/evp.h>

#include <memory>

namespace {

QByteArray g_testKey;

} // namespace

namespace FeedSignature {

QByteArray builtInPublicKey()
{
    static const unsigned char key[publicKeyBytes] = {0xd0, 0x84, 0x89, 0xbb, 0xbb, 0x59, 0xf2, 0x25, 0x7e, 0x31, 0x0d,
                                                      0x2a, 0xea, 0xb3, 0x3e, 0x09, 0xed, 0x86, 0xde, 0xc6, 0x5a, 0xa4,
                                                      0x1f, 0x6f, 0x10, 0xca, 0x3d, 0x4b, 0x16, 0xa0, 0x9e, 0x5c};
    return QByteArray(reinterpret_cast<const char*>(key), publicKeyBytes);
}

QByteArray publicKey()
{
    return g_testKey.isEmpty() ? builtInPublicKey() : g_testKey;
}

void setPublicKeyForTests(const QByteArray& rawPublicKey)
{
    g_testKey = rawPublicKey;
}

bool verify(const QByteArray& document, const QByteArray& signatureText, const QByteArray& rawPublicKey)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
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
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(document.constData()),
                            size_t(document.size())) == 1;
}

} // namespace FeedSignature
