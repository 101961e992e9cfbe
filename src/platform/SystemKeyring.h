#pragma once

#include <QCoroTask>
#include <QString>

// The desktop's keyring: the Secret Service on the session bus on Linux (GNOME Keyring, KWallet,
// KeePassXC), reached through libsecret, and the Keychain on macOS, reached through QtKeychain.
// Each secret is one item with the attributes service "velm" and account "jira", "bitbucket" or
// "jenkins" (`secret-tool lookup service velm account jira` reads it back).
//
// Every operation is asynchronous and answers with a value, never an exception. A locked keyring
// is unlocked by the keyring's own prompt; a refusal comes back as Denied.
class SystemKeyring
{
public:
    enum class Status {
        Ok,
        // Read or removal of an item the keyring does not hold.
        NotFound,
        // No keyring answers in this session (no session bus, no Secret Service).
        Unavailable,
        // The keyring is locked and stayed locked, or it refused access.
        Denied,
        Failed,
    };

    struct Result
    {
        Status status = Status::Failed;
        // The secret read; empty for every other operation.
        QString value;
        // Why it failed, for the operator; never holds a secret.
        QString reason;
        bool ok() const { return status == Status::Ok; }
    };

    static constexpr char serviceName[] = "velm";

    // Whether a keyring answers in this session. On Linux: a Secret Service owns its name on the
    // session bus. A bus that cannot be reached (cron, ssh, CI) counts as no keyring.
    static bool isAvailable();
    // The product that answers as the keyring when it can be told ("GNOME Keyring", "KWallet",
    // "KeePassXC"); empty otherwise.
    static QString providerName();
    // "System keyring (GNOME Keyring)", or "System keyring" when the product cannot be told.
    static QString displayName();
    // Why no keyring can be reached in this session, for an operator reading a terminal.
    static QString unavailableReason();

    static QCoro::Task<Result> read(QString account);
    static QCoro::Task<Result> write(QString account, QString secret);
    static QCoro::Task<Result> remove(QString account);

private:
    static QCoro::Task<bool> defaultCollectionLocked();
};
