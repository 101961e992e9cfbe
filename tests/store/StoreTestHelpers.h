#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// Small file helpers shared by the store tests.
namespace StoreTest {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The POSIX permission bits, as `ls -l` shows them (-1 when the file is missing).
inline int mode(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 0777);
}

inline constexpr int ownerReadWrite = 0600;
inline constexpr int ownerAll = 0700;

// Files in `directory` whose names start with `prefix`.
inline QStringList entries(const QString& directory, const QString& prefix)
{
    return QDir(directory).entryList({prefix + QLatin1Char('*')},
                                     QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace StoreTest
