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

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");

struct JobDeleter
{
    // QtKeychain may still touch the job in the slot that emitted `finished`.
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename T> using JobPointer = std::unique_ptr<T, JobDeleter>;

template <typename T> JobPointer<T> newJob()
{
    JobPointer<T> job(new T(QString::fromLatin1(SystemKeyring::serviceName)));
    job->setAutoDelete(false);
    // Never a clear-text copy in a settings file when no keyring answers.
    job->setInsecureFallback(false);
    return job;
}

SystemKeyring::Result failure(const QKeychain::Job& job)
{
    using Status = SystemKeyring::Status;
    switch (job.error()) {
    case QKeychain::NoError: return {Status::Ok, {}, {}};
    case QKeychain::EntryNotFound: return {Status::NotFound, {}, QStringLiteral("the keyring holds no such item")};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return {Status::Denied, {}, QStringLiteral("the system keyring is locked or refused access")};
    case QKeychain::NoBackendAvailable: return {Status::Unavailable, {}, SystemKeyring::unavailableReason()};
    default: break;
    }
    // QtKeychain reports a dismissed unlock prompt as a generic error; its text says so.
    const QString text = job.errorString();
    if (text.contains(QLatin1String("lock"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("dismiss"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("denied"), Qt::CaseInsensitive))
        return {Status::Denied, {}, QStringLiteral("the system keyring is locked or refused access")};
    return {Status::Failed, {}, QStringLiteral("the system keyring failed: ") + text};
}

template <typename T> QCoro::Task<SystemKeyring::Result> run(JobPointer<T> job)
{
    if (!SystemKeyring::isAvailable())
        co_return SystemKeyring::Result{SystemKeyring::Status::Unavailable, {}, SystemKeyring::unavailableReason()};
    // Some backends finish inside start() (no backend at all): that is seen before waiting.
    auto finished = std::make_shared<bool>(false);
    QObject::connect(job.get(), &QKeychain::Job::finished, job.get(), [finished] { *finished = true; });
    job->start();
    if (!*finished)
        co_await qCoro(static_cast<QKeychain::Job*>(job.get()), &QKeychain::Job::finished);
    SystemKeyring::Result result = failure(*job);
    if constexpr (std::is_same_v<T, QKeychain::ReadPasswordJob>) {
        if (result.ok())
            result.value = job->textData();
    }
    co_return result;
}

// Whether this session names a session bus at all (cron, ssh and CI jobs usually do not). Asked
// before the bus itself, so a process without one never tries to connect.
bool sessionBusConfigured()
{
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
    return true;
#else
    if (!sessionBusConfigured())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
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
    if (!sessionBusConfigured() || !QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("no D-Bus session bus in this session (DBUS_SESSION_BUS_ADDRESS is not set or not "
                              "reachable), so the system keyring cannot be reached");
    return QStringLiteral("no Secret Service (GNOME Keyring, KWallet, KeePassXC) answers on the session bus");
}

QCoro::Task<SystemKeyring::Result> SystemKeyring::read(QString account)
{
    auto job = newJob<QKeychain::ReadPasswordJob>();
    job->setKey(account);
    Result result = co_await run(std::move(job));
#ifndef Q_OS_MACOS
    // A locked collection whose unlock prompt was refused (or could not show) searches as empty,
    // and QtKeychain then reports no item: asked directly, the collection says it is locked.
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
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    co_return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

QCoro::Task<SystemKeyring::Result> SystemKeyring::write(QString account, QString secret)
{
    auto job = newJob<QKeychain::WritePasswordJob>();
    job->setKey(account);
    job->setTextData(secret);
    co_return co_await run(std::move(job));
}

QCoro::Task<SystemKeyring::Result> SystemKeyring::remove(QString account)
{
    auto job = newJob<QKeychain::DeletePasswordJob>();
    job->setKey(account);
    co_return co_await run(std::move(job));
}
