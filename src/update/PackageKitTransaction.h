#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

// Installs a local Debian package through PackageKit on the system bus:
// org.freedesktop.PackageKit.CreateTransaction, then InstallFiles on the transaction, following
// its Percentage property and ItemProgress, its ErrorCode and its Finished signal.
//
// The flags are 0, not ONLY_TRUSTED: a package from a file is not signed by a repository, so
// PackageKit asks polkit, which asks the administrator. A refusal arrives as the error
// "not-authorized" (or the call's RefusedByPolicy error).
class PackageKitTransaction : public QObject
{
    Q_OBJECT

public:
    enum class Result { Installed, NoPackageKit, NotAuthorized, Failed };
    struct Outcome
    {
        Result result = Result::Failed;
        QString detail; // PackageKit's own words, or the bus error
    };
    // The transaction's percentage, 0 … 100.
    using Progress = std::function<void(int percent)>;

    static constexpr quint32 notAuthorizedError = 48; // PK_ERROR_ENUM_NOT_AUTHORIZED
    static constexpr quint32 exitSuccess = 1;         // PK_EXIT_ENUM_SUCCESS
    static constexpr quint32 unknownPercentage = 101;

    static QString serviceName() { return QStringLiteral("org.freedesktop.PackageKit"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/PackageKit"); }
    static QString transactionInterface() { return QStringLiteral("org.freedesktop.PackageKit.Transaction"); }

    // Installs the package file at `path`; `deadline` bounds the whole transaction, the
    // administrator's consent included. Never throws.
    static QCoro::Task<Outcome> installFile(QString path, Progress progress, std::chrono::milliseconds deadline);

signals:
    void ended();

private slots:
    void onErrorCode(uint code, const QString& details);
    void onFinished(uint exit, uint runtime);
    void onItemProgress(const QString& id, uint status, uint percentage);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    explicit PackageKitTransaction(Progress progress);
    void end();

    Progress m_progress;
    bool m_ended = false;
    bool m_finished = false;
    quint32 m_exit = 0;
    std::optional<quint32> m_error;
    QString m_errorDetails;
};
