/*
 * Installs a package file through PackageKit over the system bus and reports how it ended.
 * installFile is a coroutine: it asks PackageKit for a transaction, connects a watcher object to
 * that transaction's signals, starts a deadline timer, calls InstallFiles and then waits for the
 * watcher's ended signal. The watcher's slots record the first error, the exit code and progress;
 * end emits ended once, whether Finished or the timer comes first, and the recorded state then
 * decides the outcome.
 */
#include "update/PackageKitTransaction.h"

#include <QCoroDBus>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QTimer>

#include <memory>

namespace {

// Deletion goes through the event loop because the coroutine may resume inside ended emitted from
// one of the watcher's own slots while that slot is still running.
struct Later
{
    void operator()(QObject* object) const { object->deleteLater(); }
};

// These errors mean PackageKit or the bus is absent rather than that the request failed, so the
// result becomes NoPackageKit.
bool isMissingService(const QDBusError& error)
{
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::NoServer ||
           error.type() == QDBusError::Disconnected ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

PackageKitTransaction::PackageKitTransaction(Progress progress)
    : m_progress(std::move(progress))
{}

void PackageKitTransaction::end()
{
    // Finished and the timeout can both fire; only the first emits ended, so the waiting coroutine
    // resumes once.
    if (m_ended)
        return;
    m_ended = true;
    emit ended();
}

void PackageKitTransaction::onErrorCode(uint code, const QString& details)
{
    // The first error is the cause; later ones follow from it.
    if (!m_error) {
        m_error = code;
        m_errorDetails = details.left(500);
    }
}

void PackageKitTransaction::onFinished(uint exit, uint)
{
    // Recording Finished lets installFile tell a real end from the timeout, which also calls end.
    m_finished = true;
    m_exit = exit;
    end();
}

void PackageKitTransaction::onItemProgress(const QString&, uint, uint percentage)
{
    // Values over 100 are dropped, so the callback only ever sees 0 to 100.
    if (percentage <= 100 && m_progress)
        m_progress(int(percentage));
}

void PackageKitTransaction::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                const QStringList&)
{
    // Only the transaction interface's Percentage property is read; other interfaces and
    // properties are ignored.
    if (interface != transactionInterface() || !m_progress)
        return;
    const QVariant percentage = changed.value(QStringLiteral("Percentage"));
    bool ok = false;
    const uint value = percentage.toUInt(&ok);
    if (ok && value <= 100)
        m_progress(int(value));
}

QCoro::Task<PackageKitTransaction::Outcome> PackageKitTransaction::installFile(QString path, Progress progress,
                                                                               std::chrono::milliseconds deadline)
{
    Outcome outcome;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        outcome.result = Result::NoPackageKit;
        outcome.detail = QStringLiteral("no system bus");
        co_return outcome;
    }
    const QDBusMessage create =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), serviceName(), QStringLiteral("CreateTransaction"));
    const QDBusMessage created = co_await QDBusPendingCall(bus.asyncCall(create));
    if (created.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(created);
        outcome.result = isMissingService(error) ? Result::NoPackageKit : Result::Failed;
        outcome.detail = error.message().left(500);
        co_return outcome;
    }
    const QDBusObjectPath transactionPath = created.arguments().value(0).value<QDBusObjectPath>();
    // A reply without an object path keeps the outcome's default result, with this detail.
    if (transactionPath.path().isEmpty()) {
        outcome.detail = QStringLiteral("PackageKit created no transaction");
        co_return outcome;
    }

    // Listening before the call: the transaction may finish before its reply arrives.
    std::unique_ptr<PackageKitTransaction, Later> watcher(new PackageKitTransaction(std::move(progress)));
    const QString service = created.service();
    const QString transaction = transactionPath.path();
    bus.connect(service, transaction, transactionInterface(), QStringLiteral("ErrorCode"), watcher.get(),
                SLOT(onErrorCode(uint, QString)));
    bus.connect(service, transaction, transactionInterface(), QStringLiteral("Finished"), watcher.get(),
                SLOT(onFinished(uint, uint)));
    bus.connect(service, transaction, transactionInterface(), QStringLiteral("ItemProgress"), watcher.get(),
                SLOT(onItemProgress(QString, uint, uint)));
    bus.connect(service, transaction, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), watcher.get(),
                SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // Owned by the watcher: the coroutine may resume inside the timer's own signal.
    auto* timeout = new QTimer(watcher.get());
    timeout->setSingleShot(true);
    QObject::connect(timeout, &QTimer::timeout, watcher.get(), &PackageKitTransaction::end);
    timeout->start(deadline);

    QDBusMessage install =
        QDBusMessage::createMethodCall(service, transaction, transactionInterface(), QStringLiteral("InstallFiles"));
    // The first argument is the transaction flags, passed as 0; the second is the list of files,
    // here the one path.
    install << QVariant::fromValue(qulonglong(0)) << QStringList{path};
    // The consent dialog may keep the call waiting for as long as the transaction may take.
    const QDBusMessage installed = co_await QDBusPendingCall(bus.asyncCall(install, int(deadline.count())));
    if (installed.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(installed);
        // An error name ending in ".RefusedByPolicy" is NotAuthorized, missing-service errors are
        // NoPackageKit, and anything else is Failed.
        outcome.result = error.name().endsWith(QLatin1String(".RefusedByPolicy")) ? Result::NotAuthorized
                         : isMissingService(error)                                ? Result::NoPackageKit
                                                                                  : Result::Failed;
        outcome.detail = error.message().left(500);
        co_return outcome;
    }
    // ended may already have been emitted while InstallFiles was pending, and waiting for it then
    // would never resume.
    if (!watcher->m_ended)
        co_await qCoro(watcher.get(), &PackageKitTransaction::ended);
    // The transaction has ended one way or the other, so the timer must not fire later.
    timeout->stop();

    // An ErrorCode signal outweighs the exit code: notAuthorizedError maps to NotAuthorized and
    // any other code to Failed.
    if (watcher->m_error) {
        outcome.result = *watcher->m_error == notAuthorizedError ? Result::NotAuthorized : Result::Failed;
        outcome.detail = watcher->m_errorDetails;
        co_return outcome;
    }
    // Ending without Finished means the deadline timer fired.
    if (!watcher->m_finished) {
        outcome.detail = QStringLiteral("PackageKit did not finish in time");
        co_return outcome;
    }
    if (watcher->m_exit != exitSuccess) {
        outcome.detail = QStringLiteral("PackageKit ended the transaction without installing it");
        co_return outcome;
    }
    outcome.result = Result::Installed;
    co_return outcome;
}
