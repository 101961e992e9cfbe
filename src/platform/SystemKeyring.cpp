/*
 * Reads, writes and removes secrets in the operating system's keyring by account name. It uses
 * QtKeychain on macOS and libsecret elsewhere, and turns each outcome into a SystemKeyring::Result
 * of status, value and message. The public read, write and remove first check isAvailable() and
 * return Unavailable when it fails, then call the platform's storedSecret, storeSecret or
 * removeSecret. On Linux each libsecret call is bridged to a coroutine through a heap SecretCall
 * whose promise the callback fulfils. Reads there also move items filed under an earlier attribute
 * set, and a NotFound read becomes Denied when the default collection reports itself locked.
 * providerName() names the keyring service from the owning process's /proc entry.
 */
#include "platform/SystemKeyring.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_MACOS
#include <qt6keychain/keychain.h>
#else
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
// GLib's headers use "signals" as a field name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#endif

#include <memory>

namespace {

const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");

SystemKeyring::Result deniedResult()
{
    return {SystemKeyring::Status::Denied, {}, QStringLiteral("the system keyring is locked or refused access")};
}

SystemKeyring::Result unavailableResult()
{
    // The reason text is computed on each call, so it reflects the session bus as it is now.
    return {SystemKeyring::Status::Unavailable, {}, SystemKeyring::unavailableReason()};
}

#ifdef Q_OS_MACOS

// deleteLater defers deletion to the event loop instead of deleting inside the emitting call.
struct JobDeleter
{
    // QtKeychain may still touch the job in the slot that emitted `finished`.
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename T> using JobPointer = std::unique_ptr<T, JobDeleter>;

template <typename T> JobPointer<T> newJob()
{
    JobPointer<T> job(new T(QString::fromLatin1(SystemKeyring::serviceName)));
    // Auto-delete is off so that the JobPointer alone decides the job's lifetime.
    job->setAutoDelete(false);
    // Never a clear-text copy in a settings file when no keyring answers.
    job->setInsecureFallback(false);
    return job;
}

SystemKeyring::Result failure(const QKeychain::Job& job)
{
    using Status = SystemKeyring::Status;
    switch (job.error()) {
    // Ok carries no value here; run() fills the value for reads.
    case QKeychain::NoError: return {Status::Ok, {}, {}};
    case QKeychain::EntryNotFound: return {Status::NotFound, {}, QStringLiteral("the keyring holds no such item")};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: return deniedResult();
    case QKeychain::NoBackendAvailable: return unavailableResult();
    default: break;
    }
    // QtKeychain reports a dismissed unlock prompt as a generic error; its text says so.
    const QString text = job.errorString();
    if (text.contains(QLatin1String("lock"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("dismiss"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("denied"), Qt::CaseInsensitive))
        return deniedResult();
    return {Status::Failed, {}, QStringLiteral("the system keyring failed: ") + text};
}

template <typename T> QCoro::Task<SystemKeyring::Result> run(JobPointer<T> job)
{
    // Some backends finish inside start() (no backend at all): that is seen before waiting.
    auto finished = std::make_shared<bool>(false);
    // Connected before start(), so a job that finishes inside start() still sets the flag. Waiting
    // for the signal afterwards would otherwise wait for a signal already emitted. Using the job
    // as context removes the connection with the job.
    QObject::connect(job.get(), &QKeychain::Job::finished, job.get(), [finished] { *finished = true; });
    job->start();
    if (!*finished)
        co_await qCoro(static_cast<QKeychain::Job*>(job.get()), &QKeychain::Job::finished);
    SystemKeyring::Result result = failure(*job);
    // Only read jobs have text data to copy, and only on success.
    if constexpr (std::is_same_v<T, QKeychain::ReadPasswordJob>) {
        if (result.ok())
            result.value = job->textData();
    }
    co_return result;
}

QCoro::Task<SystemKeyring::Result> storedSecret(QString account)
{
    auto job = newJob<QKeychain::ReadPasswordJob>();
    job->setKey(account);
    co_return co_await run(std::move(job));
}

QCoro::Task<SystemKeyring::Result> storeSecret(QString account, QString secret)
{
    auto job = newJob<QKeychain::WritePasswordJob>();
    job->setKey(account);
    job->setTextData(secret);
    co_return co_await run(std::move(job));
}

QCoro::Task<SystemKeyring::Result> removeSecret(QString account)
{
    auto job = newJob<QKeychain::DeletePasswordJob>();
    job->setKey(account);
    co_return co_await run(std::move(job));
}

#else

// A schema of two string attributes that finds items by their attributes alone, as
// `secret-tool` and the keyring's own tools do, whatever schema name stored them.
SecretSchema attributeSchema(const char* name, const char* first, const char* second)
{
    // Zero-initialising the schema leaves the remaining attribute slots empty, which ends the
    // attribute list after the two set here.
    SecretSchema schema{};
    schema.name = name;
    schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    schema.attributes[0] = {first, SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {second, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

// Velm's items: "service" and "account".
const SecretSchema* velmSchema()
{
    // Built once and kept for the process, because libsecret calls take a pointer to it.
    static const SecretSchema schema = attributeSchema("org.velm.Credential", "service", "account");
    return &schema;
}

// How earlier versions filed the same secrets (QtKeychain's attributes): read once and moved.
const SecretSchema* earlierSchema()
{
    // In the calls below, the account goes under "user" and the service name under "server".
    static const SecretSchema schema = attributeSchema("org.qt.keychain", "user", "server");
    return &schema;
}

SystemKeyring::Result fromError(GError* error)
{
    using Status = SystemKeyring::Status;
    // Checked first, because a locked collection gets its own message rather than the generic one.
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return {Status::Denied, {}, QStringLiteral("the system keyring is locked and was not unlocked")};
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED))
        return deniedResult();
    // These errors mean no service answered, as opposed to one that refused.
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED))
        return unavailableResult();
    const QString text = QString::fromUtf8(error->message);
    // A dismissed unlock prompt comes back as a generic error whose text says so.
    if (text.contains(QLatin1String("lock"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("dismiss"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("denied"), Qt::CaseInsensitive))
        return deniedResult();
    // Anything not recognised above keeps the library's message after a fixed prefix.
    return {Status::Failed, {}, QStringLiteral("the system keyring failed: ") + text};
}

// One libsecret call in flight: its callback fills the promise that the coroutine awaits. The
// callback runs on the main thread, from the GLib main loop Qt's event dispatcher drives.
struct SecretCall
{
    // Started at creation, so its future exists before the library call. finish() deletes the
    // object, so each SecretCall must be finished exactly once, by its callback, and must not be
    // touched afterwards.
    QPromise<SystemKeyring::Result> promise;

    static SecretCall* start()
    {
        auto* call = new SecretCall;
        call->promise.start();
        return call;
    }
    void finish(const SystemKeyring::Result& result)
    {
        promise.addResult(result);
        promise.finish();
        delete this;
    }
};

void storeDone(GObject*, GAsyncResult* answer, gpointer data)
{
    GError* error = nullptr;
    // A false result comes with an error set, which fromError maps.
    const bool stored = secret_password_store_finish(answer, &error);
    static_cast<SecretCall*>(data)->finish(stored ? SystemKeyring::Result{SystemKeyring::Status::Ok, {}, {}}
                                                  : fromError(error));
    g_clear_error(&error);
}

void lookupDone(GObject*, GAsyncResult* answer, gpointer data)
{
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(answer, &error);
    SystemKeyring::Result result;
    // An error takes priority. No error and no secret means nothing matched, which is NotFound.
    if (error)
        result = fromError(error);
    else if (!secret)
        result = {SystemKeyring::Status::NotFound, {}, QStringLiteral("the keyring holds no such item")};
    else
        result = {SystemKeyring::Status::Ok, QString::fromUtf8(secret), {}};
    // Freed in every branch; the Ok branch has already copied it into a QString.
    secret_password_free(secret);
    g_clear_error(&error);
    static_cast<SecretCall*>(data)->finish(result);
}

void clearDone(GObject*, GAsyncResult* answer, gpointer data)
{
    GError* error = nullptr;
    const bool removed = secret_password_clear_finish(answer, &error);
    SystemKeyring::Result result;
    if (error)
        result = fromError(error);
    else if (!removed)
        result = {SystemKeyring::Status::NotFound, {}, QStringLiteral("the keyring holds no such item")};
    else
        result = {SystemKeyring::Status::Ok, {}, {}};
    g_clear_error(&error);
    static_cast<SecretCall*>(data)->finish(result);
}

QCoro::Task<SystemKeyring::Result> lookupIn(const SecretSchema* schema, const char* accountKey, const char* serviceKey,
                                            QByteArray account)
{
    SecretCall* call = SecretCall::start();
    // Taken before the call, because the callback deletes `call`.
    QFuture<SystemKeyring::Result> answer = call->promise.future();
    // The attributes are the service key with the service name, then the account key with the
    // account, ending in a null pointer. `account` is a by-value parameter held in the coroutine
    // frame, so its bytes outlive the asynchronous call.
    secret_password_lookup(schema, nullptr, lookupDone, call, serviceKey, SystemKeyring::serviceName, accountKey,
                           account.constData(), nullptr);
    const SystemKeyring::Result result = co_await answer;
    co_return result;
}

QCoro::Task<SystemKeyring::Result> clearIn(const SecretSchema* schema, const char* accountKey, const char* serviceKey,
                                           QByteArray account)
{
    SecretCall* call = SecretCall::start();
    QFuture<SystemKeyring::Result> answer = call->promise.future();
    // Same attribute layout as the lookup.
    secret_password_clear(schema, nullptr, clearDone, call, serviceKey, SystemKeyring::serviceName, accountKey,
                          account.constData(), nullptr);
    const SystemKeyring::Result result = co_await answer;
    co_return result;
}

QCoro::Task<SystemKeyring::Result> storeSecret(QString account, QString secret)
{
    const QByteArray name = account.toUtf8();
    // The label is built from the account so that the item is recognisable in keyring tools.
    const QByteArray label = QStringLiteral("Velm: %1").arg(account).toUtf8();
    QByteArray value = secret.toUtf8();
    SecretCall* call = SecretCall::start();
    QFuture<SystemKeyring::Result> answer = call->promise.future();
    // libsecret copies the value before it returns; this copy is wiped at once.
    secret_password_store(velmSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(), nullptr,
                          storeDone, call, "service", SystemKeyring::serviceName, "account", name.constData(), nullptr);
    value.fill('\0');
    const SystemKeyring::Result result = co_await answer;
    co_return result;
}

QCoro::Task<SystemKeyring::Result> storedSecret(QString account)
{
    const QByteArray name = account.toUtf8();
    SystemKeyring::Result result = co_await lookupIn(velmSchema(), "account", "service", name);
    // Any status other than NotFound, Denied included, is returned without looking at the earlier
    // attributes.
    if (result.status != SystemKeyring::Status::NotFound)
        co_return result;
    // Filed by an earlier version under other attributes: moved over, the old item removed only
    // once the new one is stored.
    const SystemKeyring::Result earlier = co_await lookupIn(earlierSchema(), "user", "server", name);
    // When the earlier lookup finds nothing or fails, the caller gets the first NotFound, not the
    // earlier error.
    if (!earlier.ok())
        co_return result;
    const SystemKeyring::Result moved = co_await storeSecret(account, earlier.value);
    if (moved.ok())
        co_await clearIn(earlierSchema(), "user", "server", name);
    // The earlier secret is returned even if moving it failed, so the read still succeeds; the
    // move is then tried again on the next read.
    co_return earlier;
}

QCoro::Task<SystemKeyring::Result> removeSecret(QString account)
{
    const QByteArray name = account.toUtf8();
    SystemKeyring::Result result = co_await clearIn(velmSchema(), "account", "service", name);
    // An item still filed the earlier way goes as well.
    const SystemKeyring::Result earlier = co_await clearIn(earlierSchema(), "user", "server", name);
    // Both clears always run. For example, NotFound under the current attributes with Ok under the
    // earlier ones gives Ok, and an earlier error is reported the same way.
    if (result.status == SystemKeyring::Status::NotFound && earlier.status != SystemKeyring::Status::NotFound)
        result = earlier;
    co_return result;
}

#endif

// Whether this session names a session bus at all (cron, ssh and CI jobs usually do not). Asked
// before the bus itself, so a process without one never tries to connect.
bool sessionBusConfigured()
{
    // Either the address variable or a socket at $XDG_RUNTIME_DIR/bus counts.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

QString providerOf(const QString& program)
{
    // /proc/<pid>/comm holds at most 15 characters ("gnome-keyring-d").
    if (program.startsWith(QLatin1String("gnome-keyring")))
        return QStringLiteral("GNOME Keyring");
    // Matching uses prefixes, because the process name may be cut off. An unknown name gives an
    // empty provider, and displayName() then shows no provider.
    if (program.startsWith(QLatin1String("kwalletd")) || program.startsWith(QLatin1String("ksecretd")))
        return QStringLiteral("KWallet");
    if (program.startsWith(QLatin1String("keepassxc"), Qt::CaseInsensitive))
        return QStringLiteral("KeePassXC");
    return {};
}

} // namespace

bool SystemKeyring::isAvailable()
{
#ifdef Q_OS_MACOS
    // No check is made on macOS; a missing backend surfaces later as NoBackendAvailable from the
    // job.
    return true;
#else
    if (!sessionBusConfigured())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Available means the Secret Service name is registered on the session bus, not that the
    // collection is unlocked.
    return bus.interface()->isServiceRegistered(secretServiceName).value();
#endif
}

QString SystemKeyring::providerName()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("Keychain");
#else
    if (!sessionBusConfigured())
        return {};
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return {};
    // The process that owns the service name is the one whose /proc name is read; any failure on
    // the way gives an empty name.
    const QDBusReply<uint> pid = bus.interface()->servicePid(secretServiceName);
    if (!pid.isValid())
        return {};
    QFile comm(QStringLiteral("/proc/") + QString::number(pid.value()) + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return providerOf(QString::fromUtf8(comm.readAll()).trimmed());
#endif
}

QString SystemKeyring::displayName()
{
    const QString provider = providerName();
    return provider.isEmpty() ? QStringLiteral("System keyring") : QStringLiteral("System keyring (") + provider + u')';
}

QString SystemKeyring::unavailableReason()
{
    // Tells apart a missing or unreachable session bus from a bus on which no Secret Service is
    // registered.
    if (!sessionBusConfigured() || !QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("no D-Bus session bus in this session (DBUS_SESSION_BUS_ADDRESS is not set or not "
                              "reachable), so the system keyring cannot be reached");
    return QStringLiteral("no Secret Service (GNOME Keyring, KWallet, KeePassXC) answers on the session bus");
}

QCoro::Task<SystemKeyring::Result> SystemKeyring::read(QString account)
{
    if (!isAvailable())
        co_return unavailableResult();
    Result result = co_await storedSecret(std::move(account));
#ifndef Q_OS_MACOS
    // A locked collection whose unlock prompt was refused (or could not show) searches as empty:
    // asked directly, the collection says it is locked.
    if (result.status == Status::NotFound && co_await defaultCollectionLocked())
        result = {Status::Denied, {}, QStringLiteral("the system keyring is locked and was not unlocked")};
#endif
    co_return result;
}

QCoro::Task<bool> SystemKeyring::defaultCollectionLocked()
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(secretServiceName, QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage reply = co_await QDBusConnection::sessionBus().asyncCall(get);
    // An error reply or an empty one counts as unlocked, so an unknown state stays NotFound.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    co_return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

QCoro::Task<SystemKeyring::Result> SystemKeyring::write(QString account, QString secret)
{
    // Checked before every write, so no library call is made without a service to answer it.
    if (!isAvailable())
        co_return unavailableResult();
    co_return co_await storeSecret(std::move(account), std::move(secret));
}

QCoro::Task<SystemKeyring::Result> SystemKeyring::remove(QString account)
{
    // Same gate as read and write; removeSecret then clears both the current and the earlier
    // attribute sets.
    if (!isAvailable())
        co_return unavailableResult();
    co_return co_await removeSecret(std::move(account));
}
