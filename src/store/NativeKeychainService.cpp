/*
 * Keeps a string-to-string dictionary of secrets in one encrypted file. Every public operation
 * reads, decrypts and parses the whole vault through loadDecryptedVault, changes the map, and
 * writes all of it back sealed through saveEncryptedVault. seal and open handle the AES-256-GCM
 * box, laid out as nonce, ciphertext and tag. The key comes from deviceKey on each use and is
 * wiped afterwards. The VaultState found by the load decides whether the old file is set aside
 * before it is replaced. Nothing is cached between calls except an optional fixed directory.
 */
#include "store/NativeKeychainService.h"

#include "platform/Platform.h"
#include "store/StoreEvents.h"
#include "store/StoreFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

// These asserts pin the lengths and the separator of the derivation constants, so an accidental
// edit that would change every derived key fails to compile.
static_assert(sizeof(NativeKeychainService::keyPrefix) - 1 == 25);
static_assert(NativeKeychainService::keyPrefix[24] == '-');
static_assert(sizeof(NativeKeychainService::fallbackMachineIdentifier) - 1 == 26);

namespace {

// The box layout is nonceLength + ciphertext + tagLength bytes, and keyLength is the AES-256 key
// size, matched by a SHA-256 digest.
constexpr int nonceLength = 12;
constexpr int tagLength = 16;
constexpr int keyLength = 32;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The cipher is looked up once per process: an implicit lookup at every use walks OpenSSL's
// provider tables each time. Kept until the process ends.
const EVP_CIPHER* aes256Gcm()
{
    // The function-local static is initialised once, thread-safely. It is null if the fetch fails,
    // and seal and open check for that.
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}

CipherContext newContext()
{
    // The context is freed on every return path of seal and open, the early failures included.
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

unsigned char* bytes(QByteArray& array)
{
    return reinterpret_cast<unsigned char*>(array.data());
}
const unsigned char* bytes(const QByteArray& array)
{
    return reinterpret_cast<const unsigned char*>(array.constData());
}

// Wipes a derived key or decrypted bytes when it goes out of scope.
struct WipedBytes
{
    QByteArray bytes;
    ~WipedBytes()
    {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    }
};

} // namespace

NativeKeychainService& NativeKeychainService::shared()
{
    static NativeKeychainService instance;
    return instance;
}

NativeKeychainService::NativeKeychainService()
{
    // Besides making sure the directory exists, this narrows an existing vault to owner read/write
    // when the service is built.
    StoreFiles::ensureDirectory(directory());
    StoreFiles::setPermissionsNoFollow(vaultFile(), StoreFiles::ownerReadWrite);
}

NativeKeychainService::NativeKeychainService(const QString& directory_)
    : m_fixedDirectory(directory_)
{
    StoreFiles::ensureDirectory(directory());
    StoreFiles::setPermissionsNoFollow(vaultFile(), StoreFiles::ownerReadWrite);
}

QString NativeKeychainService::directory() const
{
    // The shared instance has no fixed directory, so it resolves the data directory again at every
    // call.
    return m_fixedDirectory ? *m_fixedDirectory : Platform::dataDirectory();
}

QString NativeKeychainService::vaultFile() const
{
    return QDir(directory()).filePath(QStringLiteral("vault.enc"));
}

QByteArray NativeKeychainService::deviceKey()
{
    QString machine = Platform::machineIdentifier();
    // With no machine identifier, the fixed fallback keeps the key derivable, but the key is then
    // tied only to the login name.
    if (machine.isEmpty())
        machine = QString::fromLatin1(fallbackMachineIdentifier);
    // The material is prefix + login + '-' + machine. For a login "ana" and a machine "m1", it is
    // the prefix followed by "ana-m1".
    QByteArray material = QByteArray(keyPrefix) + Platform::loginName().toUtf8() + '-' + machine.toUtf8();
    // Qt's own SHA-256: the same digest, without building OpenSSL's table of every digest at start.
    QByteArray digest = QCryptographicHash::hash(material, QCryptographicHash::Sha256);
    // The derivation input is wiped as soon as the digest exists.
    OPENSSL_cleanse(material.data(), static_cast<size_t>(material.size()));
    // An empty key makes seal and open fail at their key-length check.
    if (digest.size() != keyLength)
        return {};
    return digest;
}

QByteArray NativeKeychainService::seal(const QByteArray& plaintext, const QByteArray& key)
{
    if (key.size() != keyLength)
        return {};
    // The box is allocated at its final size up front. A 100-byte plaintext gives 12 + 100 + 16 =
    // 128 bytes, and every byte is later overwritten by the nonce, the ciphertext or the tag.
    QByteArray box(nonceLength + plaintext.size() + tagLength, Qt::Uninitialized);
    unsigned char* nonce = bytes(box);
    unsigned char* cipher = nonce + nonceLength;
    unsigned char* tag = cipher + plaintext.size();
    // Each seal draws a fresh random nonce. If the random source fails, nothing is encrypted.
    if (RAND_bytes(nonce, nonceLength) != 1)
        return {};
    CipherContext context = newContext();
    int written = 0;
    int finalWritten = 0;
    // The order matters: the cipher is set first, then the 12-byte IV length, then the key and
    // nonce. The length check ensures the whole ciphertext region was filled. The tag is copied
    // into the last 16 bytes. Any failure returns an empty array, which saveEncryptedVault reports
    // as an encryption failure.
    if (!context || !aes256Gcm() || EVP_EncryptInit_ex(context.get(), aes256Gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher, &written, bytes(plaintext), static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + written, &finalWritten) != 1 ||
        written + finalWritten != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagLength, tag) != 1)
        return {};
    return box;
}

std::optional<QByteArray> NativeKeychainService::open(const QByteArray& box, const QByteArray& key)
{
    // The smallest valid box is 28 bytes, which holds an empty ciphertext.
    if (key.size() != keyLength || box.size() < nonceLength + tagLength)
        return std::nullopt;
    // A 128-byte box gives 128 - 12 - 16 = 100 ciphertext bytes.
    const int cipherLength = static_cast<int>(box.size()) - nonceLength - tagLength;
    const unsigned char* nonce = bytes(box);
    const unsigned char* cipher = nonce + nonceLength;
    // Always exactly 16 tag bytes: OpenSSL would also accept a shorter tag if given one.
    QByteArray tag = box.right(tagLength);
    QByteArray plaintext(cipherLength, Qt::Uninitialized);
    CipherContext context = newContext();
    int written = 0;
    int finalWritten = 0;
    // The expected tag must be set before DecryptFinal, which is where authentication is checked.
    // DecryptUpdate has already written plaintext by then, which is why a failure wipes it.
    const bool ok = context && aes256Gcm() &&
                    EVP_DecryptInit_ex(context.get(), aes256Gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) == 1 &&
                    EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce) == 1 &&
                    EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, cipher, cipherLength) == 1 &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagLength, tag.data()) == 1 &&
                    EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finalWritten) == 1 &&
                    written + finalWritten == cipherLength;
    if (!ok) {
        // Unauthenticated plaintext is never handed on.
        if (!plaintext.isEmpty())
            OPENSSL_cleanse(plaintext.data(), static_cast<size_t>(plaintext.size()));
        return std::nullopt;
    }
    // A successful open of an empty ciphertext returns an empty array. loadDecryptedVault treats
    // that as unreadable, which never hits a saved vault, because even no secrets encode as "{}".
    return plaintext;
}

NativeKeychainService::Loaded NativeKeychainService::loadDecryptedVault() const
{
    Loaded result;
    const QString path = vaultFile();
    // An absent file yields state Missing with no secrets, so the next save writes a fresh vault
    // without setting anything aside.
    if (!StoreFiles::exists(path))
        return result;
    // From here on, every early return reports Undecodable with an empty map. Only a complete
    // parse reaches Readable.
    result.state = VaultState::Undecodable;
    const std::optional<QByteArray> box = StoreFiles::readAll(path);
    if (!box)
        return result;
    WipedBytes key{deviceKey()};
    // Holds the only reference to the decrypted bytes, so the wipe reaches them, not a copy.
    WipedBytes plaintext{open(*box, key.bytes).value_or(QByteArray())};
    if (plaintext.bytes.isEmpty())
        return result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(plaintext.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return result;
    const QJsonObject object = document.object();
    QMap<QString, QString> secrets;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One value of another type makes the whole vault unreadable.
        if (!it.value().isString())
            return result;
        secrets.insert(it.key(), it.value().toString());
    }
    result.state = VaultState::Readable;
    result.secrets = secrets;
    return result;
}

// Builds compact JSON from the map and seals it under a freshly derived key. If the previous load
// could not open the vault, the file is set aside first. The whole file is then replaced.
SaveOutcome NativeKeychainService::saveEncryptedVault(const QMap<QString, QString>& secrets, VaultState previous) const
{
    QJsonObject object;
    for (auto it = secrets.constBegin(); it != secrets.constEnd(); ++it)
        object.insert(it.key(), it.value());
    QByteArray plaintext = QJsonDocument(object).toJson(QJsonDocument::Compact);
    WipedBytes key{deviceKey()};
    const QByteArray box = seal(plaintext, key.bytes);
    // The JSON plaintext is wiped whether or not sealing succeeded.
    OPENSSL_cleanse(plaintext.data(), static_cast<size_t>(plaintext.size()));
    const QString path = vaultFile();
    if (box.isEmpty())
        return {QStringLiteral("Could not encrypt the vault for ") + path};
    // A vault this machine cannot open (copied from elsewhere, damaged, a link) is kept, not
    // replaced.
    if (previous == VaultState::Undecodable) {
        QString kept;
        // If setting the old file aside fails, the write stops, so a vault this machine cannot
        // open is never overwritten.
        if (SaveOutcome moved = StoreFiles::setAside(path, Platform::currentDateTimeUtc(), &kept); !moved.ok())
            return moved;
        // The set-aside event is reported only when setAside names where the file went.
        if (!kept.isEmpty())
            StoreEvents::shared().reportFileSetAside(path, kept);
    }
    // The temporary file is 0600 before the first byte, so the renamed vault is too.
    return StoreFiles::saveWhole(path, box, StoreFiles::ownerReadWrite);
}

bool NativeKeychainService::saveSecret(const QString& key, const QString& value) const
{
    return saveSecrets({{key, value}}).ok();
}

SaveOutcome NativeKeychainService::saveSecrets(const QMap<QString, QString>& secrets) const
{
    // This is a read-modify-write: existing secrets are kept and the given keys overwrite theirs.
    // When the vault could not be opened, the map starts empty, so the new file holds only these
    // keys and the old one is set aside.
    Loaded loaded = loadDecryptedVault();
    for (auto it = secrets.constBegin(); it != secrets.constEnd(); ++it)
        loaded.secrets.insert(it.key(), it.value());
    return saveEncryptedVault(loaded.secrets, loaded.state);
}

QMap<QString, QString> NativeKeychainService::readSecrets() const
{
    return loadDecryptedVault().secrets;
}

std::optional<QString> NativeKeychainService::getSecret(const QString& key) const
{
    const Loaded loaded = loadDecryptedVault();
    const auto it = loaded.secrets.constFind(key);
    if (it == loaded.secrets.constEnd())
        return std::nullopt;
    return *it;
}

bool NativeKeychainService::deleteSecret(const QString& key) const
{
    // The vault is rewritten even when the key was absent. A missing vault becomes a file holding
    // an empty object.
    Loaded loaded = loadDecryptedVault();
    loaded.secrets.remove(key);
    return saveEncryptedVault(loaded.secrets, loaded.state).ok();
}

SaveOutcome NativeKeychainService::deleteSecrets(const QStringList& keys) const
{
    Loaded loaded = loadDecryptedVault();
    for (const QString& key : keys)
        loaded.secrets.remove(key);
    return saveEncryptedVault(loaded.secrets, loaded.state);
}

bool NativeKeychainService::hasSecret(const QString& key) const
{
    const std::optional<QString> value = getSecret(key);
    // A stored empty string counts as having no secret.
    return value && !value->isEmpty();
}
