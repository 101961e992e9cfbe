#include "store/StoreFiles.h"

#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace StoreFiles {

bool ensureDirectory(const QString& directory)
{
    const QFileInfo info(directory);
    if (info.isDir())
        return true;
    QDir parent = info.absoluteDir();
    if (!parent.exists() && !QDir().mkpath(parent.absolutePath()))
        return false;
    // The data directory holds the secrets' vault: never create it readable by others.
    if (QDir().mkdir(info.absoluteFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return true;
    return QFileInfo(directory).isDir();
}

bool saveWhole(const QString& path, const QByteArray& data, std::optional<QFileDevice::Permissions> permissions)
{
    if (!ensureDirectory(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile creates its temporary file 0666 minus umask (or copies the old file's mode).
    if (permissions && !file.setPermissions(*permissions)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString moveAside(const QString& path)
{
    const QString stamp = Platform::currentDateTimeUtc().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    QString target = base;
    for (int attempt = 1; exists(target); ++attempt) {
        if (attempt > 1000)
            return {};
        target = base + QLatin1Char('-') + QString::number(attempt);
    }
    if (!QFile::rename(path, target))
        return {};
    return target;
}

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace StoreFiles
