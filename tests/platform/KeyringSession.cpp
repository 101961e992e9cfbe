/*
 * Starts a private D-Bus session bus and a gnome-keyring-daemon on it for tests, points this
 * process at that bus through DBUS_SESSION_BUS_ADDRESS, and stores, looks up and locks secrets
 * through secret-tool and the Secret Service. startBus must run before startKeyring, which refuses
 * to go on unless this process's session connection is to the bus started here. environment()
 * gives each child the bus address and data and runtime directories under the temporary directory.
 * The destructor stops the keyring, then the bus, then restores the earlier bus address.
 */
#include "KeyringSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace {

// True only if the process finished within ms and did not crash; callers check the exit code
// themselves.
bool waitForProcess(QProcess& process, int ms)
{
    return process.waitForFinished(ms) && process.exitStatus() == QProcess::NormalExit;
}

// Asks politely first, then kills after 3 s; each wait is bounded at 3 s.
void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

KeyringSession::~KeyringSession()
{
    // The keyring lives on the bus, so it is stopped before the bus.
    stopKeyring();
    stop(m_bus);
    // Children started later must not look for the bus that is gone.
    restoreEnvironment();
}

void KeyringSession::restoreEnvironment()
{
    // An empty address means startBus never changed the variable, so there is nothing to restore.
    if (m_busAddress.isEmpty())
        return;
    // The variable is restored if it was set before, otherwise removed.
    if (m_previousAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", *m_previousAddress);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

bool KeyringSession::startBus(QString* why)
{
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary directory for the keyring");
        return false;
    }
    QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
    // The runtime directory is made owner-only, as the XDG base directory rules require of it.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Services the bus starts (the keyring's unlock prompter) get no display to show on.
    QProcessEnvironment busEnvironment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"})
        busEnvironment.remove(QLatin1String(name));
    m_bus.setProcessEnvironment(busEnvironment);
    // A session bus that starts no service by itself: no second keyring daemon racing the one
    // started here, no unlock prompter.
    const QString config = m_dir.filePath(QStringLiteral("session.conf"));
    QFile configFile(config);
    // write returns -1 on failure, so any negative result means the configuration was not written.
    if (!configFile.open(QIODevice::WriteOnly) ||
        configFile.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                         "<auth>EXTERNAL</auth><policy context=\"default\">"
                         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                         "<allow own=\"*\"/></policy></busconfig>\n") < 0) {
        *why = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    configFile.close();
    // --print-address=1 writes the bus address to standard output, read as its first line.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                QStringLiteral("--print-address=1")});
    // Up to 5 s to start and 5 s more for the address line.
    if (m_bus.waitForStarted(5000) && m_bus.waitForReadyRead(5000))
        m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_busAddress.isEmpty()) {
        *why = QStringLiteral("dbus-daemon --session did not start: ") + m_bus.errorString();
        return false;
    }
    // Saved before it is overwritten, so restoreEnvironment can put it back.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Setting it in this process lets a later sessionBus() connect here, but only if no session
    // connection exists yet.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
    return true;
}

QProcessEnvironment KeyringSession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every child gets the private bus, whatever the outer environment named.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    // The daemon keeps its keyrings under the data home and its sockets under the runtime dir.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    // Children do not see any control socket the outer environment named.
    environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"})
        environment.remove(QLatin1String(name));
    return environment;
}

bool KeyringSession::startKeyring(QString* why)
{
    // Never the desktop's own keyring: this process must be on the private bus started here.
    QDBusConnectionInterface* processBus = QDBusConnection::sessionBus().interface();
    // The daemon owning org.freedesktop.DBus must be the dbus-daemon started by startBus, compared
    // by process id.
    if (!processBus ||
        processBus->servicePid(QStringLiteral("org.freedesktop.DBus")).value() != uint(m_bus.processId())) {
        *why = QStringLiteral("this process was already connected to another session bus");
        return false;
    }
    m_keyring.setProcessEnvironment(environment());
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --unlock reads the password from standard input; only the secrets component runs.
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                                             QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(5000)) {
        *why = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring.errorString();
        return false;
    }
    // The login keyring is created and unlocked with whatever arrives on standard input.
    m_keyring.write("throw-away-test-password");
    m_keyring.waitForBytesWritten(5000);
    // Closing standard input ends the password so the daemon can go on.
    m_keyring.closeWriteChannel();

    // Ready once an item can be stored and read back through the Secret Service.
    QElapsedTimer timer;
    timer.start();
    // Polls every 100 ms for up to 30 s, failing at once if the daemon exits.
    while (timer.elapsed() < 30000) {
        if (m_keyring.state() == QProcess::NotRunning) {
            *why = QStringLiteral("gnome-keyring-daemon exited: ") + QString::fromUtf8(m_keyring.readAll());
            return false;
        }
        // Only once it owns its name: asked earlier, the bus would have nobody to hand the call to.
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value() &&
            store(QStringLiteral("probe"), QStringLiteral("ready")) && lookup(QStringLiteral("probe")))
            return true;
        QThread::msleep(100);
    }
    *why = QStringLiteral("gnome-keyring-daemon never answered on the session bus");
    return false;
}

void KeyringSession::stopKeyring()
{
    stop(m_keyring);
}

bool KeyringSession::lock() const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    // Locks the login collection only.
    call << QVariant::fromValue(
        QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    // Any reply other than an error counts as locked; the call blocks for up to 10 s.
    return reply.type() == QDBusMessage::ReplyMessage;
}

namespace {

QStringList attributes(const QString& account, KeyringSession::Filing filing)
{
    // Earlier filing uses server and user attribute names; the default uses service and account,
    // with the same service value.
    if (filing == KeyringSession::Filing::Earlier)
        return {QStringLiteral("server"), QStringLiteral("velm"), QStringLiteral("user"), account};
    return {QStringLiteral("service"), QStringLiteral("velm"), QStringLiteral("account"), account};
}

} // namespace

std::optional<QString> KeyringSession::lookup(const QString& account, Filing filing) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QStringLiteral("secret-tool"), QStringList{QStringLiteral("lookup")} + attributes(account, filing));
    // A missing item makes secret-tool exit non-zero, giving nullopt.
    if (!waitForProcess(tool, 10000) || tool.exitCode() != 0)
        return std::nullopt;
    // The standard output is returned as it is, unchanged.
    return QString::fromUtf8(tool.readAllStandardOutput());
}

bool KeyringSession::store(const QString& account, const QString& secret, Filing filing) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QStringLiteral("secret-tool"),
               QStringList{QStringLiteral("store"), QStringLiteral("--label=velm test")} + attributes(account, filing));
    if (!tool.waitForStarted(5000))
        return false;
    // The secret goes in on standard input, ended by closing the channel.
    tool.write(secret.toUtf8());
    tool.closeWriteChannel();
    return waitForProcess(tool, 10000) && tool.exitCode() == 0;
}
