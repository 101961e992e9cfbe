#pragma once

#include "store/SaveOutcome.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The credential vault: a string-to-string dictionary kept in ~/.korvane/vault.enc as one
// AES-256-GCM sealed box (12-byte nonce, ciphertext, 16-byte tag). The key is derived on every
// use from the login name and the machine identifier, so a copied vault does not open elsewhere.
//
// The service keeps nothing in memory but where the file lives: `shared()` follows
// Platform::dataDirectory() at every operation (tests redirect the home directory); an instance
// built with a directory keeps that directory. A vault that cannot be opened (damaged, another
// user's or machine's, or a link) reads as empty and is moved aside before the next write.
class NativeKeychainService
{
public:
    static NativeKeychainService& shared();

    NativeKeychainService();
    explicit NativeKeychainService(const QString& directory);

    QString vaultFile() const;

    bool saveSecret(const QString& key, const QString& value) const;
    // Sets every key of `secrets` in one write of the vault; the reason when it failed.
    SaveOutcome saveSecrets(const QMap<QString, QString>& secrets) const;
    std::optional<QString> getSecret(const QString& key) const;
    // Every secret of the vault in one read; empty when there is none or it cannot be opened.
    QMap<QString, QString> readSecrets() const;
    bool deleteSecret(const QString& key) const;
    // Removes every key of `keys` in one write of the vault; the reason when it failed.
    SaveOutcome deleteSecrets(const QStringList& keys) const;
    bool hasSecret(const QString& key) const;

    // Fixed parts of the key derivation; changing either makes every existing vault unreadable.
    static constexpr char keyPrefix[] = "KorvaneDeviceVaultKey-v1-";
    static constexpr char fallbackMachineIdentifier[] = "KORVANE-FALLBACK-MACHINE-1";

    // The combined sealed box of `plaintext` under `key` (32 bytes), with a fresh random nonce.
    // Empty on failure.
    static QByteArray seal(const QByteArray& plaintext, const QByteArray& key);
    // The plaintext of a combined box, or nothing unless it authenticates under `key`.
    static std::optional<QByteArray> open(const QByteArray& box, const QByteArray& key);
    // SHA-256 of prefix + login name + "-" + machine identifier (fallback when there is none).
    static QByteArray deviceKey();

private:
    enum class VaultState { Missing, Readable, Undecodable };
    struct Loaded
    {
        VaultState state = VaultState::Missing;
        QMap<QString, QString> secrets;
    };

    QString directory() const;
    Loaded loadDecryptedVault() const;
    SaveOutcome saveEncryptedVault(const QMap<QString, QString>& secrets, VaultState previous) const;

    std::optional<QString> m_fixedDirectory;
};
