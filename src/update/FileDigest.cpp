/*
 * Computes a file's size and SHA-256 by reading it through a raw descriptor, optionally after an
 * fsync, and wraps that result with its error text as one value for a worker thread; the
 * descriptor is closed on every path out.
 */
#include "update/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<FileDigest> FileDigest::ofFile(const QString& path, bool syncToDisk, QString* error)
{
    auto failed = [error](int code) {
        *error = QString::fromLocal8Bit(std::strerror(code));
        return std::nullopt;
    };
    // O_NOFOLLOW makes the open fail when the last path component is a link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    struct stat info;
    // The type is checked on the opened descriptor, so the file checked is the file read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    if (syncToDisk && ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(code);
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    FileDigest digest;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read == 0)
            break;
        if (read < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            return failed(code);
        }
        hash.addData(QByteArrayView(buffer, read));
        // The size is the count of bytes actually hashed, not the size stat reported.
        digest.size += read;
    }
    ::close(fd);
    digest.sha256 = hash.result();
    return digest;
}

FileDigestRead FileDigestRead::of(const QString& path, bool syncToDisk)
{
    FileDigestRead result;
    result.digest = FileDigest::ofFile(path, syncToDisk, &result.error);
    return result;
}
