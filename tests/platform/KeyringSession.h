#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A keyring of its own for a test: a private session bus and GNOME Keyring's Secret Service
// unlocked inside it with a throw-away password, its keyrings in a temporary directory. The
// process's DBUS_SESSION_BUS_ADDRESS points at that bus from startBus() on, so start it before
// anything in the process touches the session bus.
class KeyringSession
{
public:
    KeyringSession() = default;
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    // The bus alone, with no Secret Service on it. False (and `why`) when it cannot start.
    bool startBus(QString* why);
    // Points DBUS_SESSION_BUS_ADDRESS back where it pointed before startBus(), the bus staying up:
    // what runs after no longer finds this keyring.
    void restoreEnvironment();
    // GNOME Keyring on that bus, unlocked. False (and `why`) when it cannot start.
    bool startKeyring(QString* why);
    void stopKeyring();
    // Locks the login keyring, as a screen lock or a timeout would. No unlock prompt can show:
    // the bus and the keyring have no display. stopKeyring() and startKeyring() unlock it again.
    bool lock() const;

    QString busAddress() const { return m_busAddress; }
    // The environment of a child that should reach this keyring.
    QProcessEnvironment environment() const;

    // How an item is filed: Velm's attributes (service "velm", account), or those QtKeychain
    // used in earlier versions (server "velm", user).
    enum class Filing { Velm, Earlier };

    // What `secret-tool lookup service velm account <account>` prints; nothing when it finds no
    // item or fails.
    std::optional<QString> lookup(const QString& account, Filing filing = Filing::Velm) const;
    // Stores an item the way another program would (`secret-tool store`); true on success.
    bool store(const QString& account, const QString& secret, Filing filing = Filing::Velm) const;

    // Fails the test when the CI variable is set, skips it otherwise: a machine without the
    // keyring daemon cannot run these tests, but CI must.
    static bool requiredHere() { return qEnvironmentVariableIsSet("CI"); }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_busAddress;
    std::optional<QByteArray> m_previousAddress;
};
