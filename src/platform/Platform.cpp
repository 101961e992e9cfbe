/*
 * Puts operating-system facts behind plain functions: the home directory, the login name, the
 * machine identifier and the clock. Each first checks one process-wide Overrides record, filled by
 * the matching set…Override function, and asks the system only when that field is unset. It also
 * formats UTC timestamps, turns off core dumps and opens URLs.
 */
#include "platform/Platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#ifdef Q_OS_MACOS
#include <QProcess>
#endif

#include <pwd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Overrides
{
    // An empty home or login name means there is no override.
    QString home;
    QString loginName;
    // Optional, so an override set to the empty string still counts and can force the empty case.
    std::optional<QString> machineIdentifier;
    // An invalid date-time means the real clock is used.
    QDateTime now;
};

Overrides& overrides()
{
    static Overrides instance;
    return instance;
}

#ifdef Q_OS_MACOS
QString macHardwareIdentifier()
{
    QProcess ioreg;
    ioreg.start(QStringLiteral("/usr/sbin/ioreg"),
                {QStringLiteral("-rd1"), QStringLiteral("-c"), QStringLiteral("IOPlatformExpertDevice")});
    // Waits at most 5000 ms; a timeout yields an empty identifier.
    if (!ioreg.waitForFinished(5000))
        return {};
    const QByteArray output = ioreg.readAllStandardOutput();
    const QString text = QString::fromUtf8(output);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.contains(QLatin1String("IOPlatformUUID")))
            continue;
        // For example, the line `"IOPlatformUUID" = "ABC"` splits into `"IOPlatformUUID` and
        // `ABC"`, and removing the quotes leaves `ABC`.
        const QStringList pieces = line.split(QStringLiteral("\" = \""));
        if (pieces.size() < 2)
            continue;
        QString identifier = pieces.at(1);
        identifier.remove(QLatin1Char('"'));
        return identifier.trimmed();
    }
    return {};
}
#else
QString linuxMachineIdentifier()
{
    // The files are tried in order, and the first non-empty one wins. At most 256 bytes are read,
    // then trimmed.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString identifier = QString::fromUtf8(file.read(256)).trimmed();
        if (!identifier.isEmpty())
            return identifier;
    }
    return {};
}
#endif

} // namespace

namespace Platform {

QString homeDirectory()
{
    if (!overrides().home.isEmpty())
        return overrides().home;
    return QDir::homePath();
}

void setHomeDirectoryOverride(const QString& path)
{
    overrides().home = path;
}

QString dataDirectory()
{
    // Follows the home override, so a test home moves the data directory with it.
    return QDir(homeDirectory()).filePath(QStringLiteral(".korvane"));
}

QString loginName()
{
    if (!overrides().loginName.isEmpty())
        return overrides().loginName;
    // The account's own name, never USER: su, sudo -E or a launcher may set another one, and the
    // vault key must not change with the environment.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    // Returned when no account entry exists for the user id.
    return {};
}

void setLoginNameOverride(const QString& name)
{
    overrides().loginName = name;
}

QString machineIdentifier()
{
    if (overrides().machineIdentifier)
        return *overrides().machineIdentifier;
#ifdef Q_OS_MACOS
    return macHardwareIdentifier();
#else
    return linuxMachineIdentifier();
#endif
}

void setMachineIdentifierOverride(const QString& identifier)
{
    overrides().machineIdentifier = identifier;
}

QDateTime currentDateTimeUtc()
{
    if (overrides().now.isValid())
        return overrides().now;
    return QDateTime::currentDateTimeUtc();
}

void setCurrentDateTimeOverride(const QDateTime& utc)
{
    overrides().now = utc;
}

QString isoTimestamp(const QDateTime& dateTime)
{
    // Converts to UTC first and drops the milliseconds.
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

bool disableCoreDumps()
{
    const rlimit none{0, 0};
    bool ok = setrlimit(RLIMIT_CORE, &none) == 0;
#ifdef Q_OS_LINUX
    // A core pattern that pipes to a handler ignores RLIMIT_CORE; an undumpable process is skipped.
    ok = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ok;
#endif
    return ok;
}

bool openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace Platform
