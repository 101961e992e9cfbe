#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The size and SHA-256 of a file's bytes: how a staged update proves that every byte it was
// given reached the disk before it is swapped in.
struct FileDigest
{
    qint64 size = 0;
    QByteArray sha256;

    bool operator==(const FileDigest&) const = default;

    // Reads the regular file at `path` (never through a link). With `syncToDisk` its data is
    // also flushed to the disk first, so a write the file system could not complete (a full
    // disk, an I/O error) shows here. Nothing, with the reason in `error`, when it fails.
    static std::optional<FileDigest> ofFile(const QString& path, bool syncToDisk, QString* error);
};

// FileDigest::ofFile as one value, for a worker thread.
struct FileDigestRead
{
    std::optional<FileDigest> digest;
    QString error;

    static FileDigestRead of(const QString& path, bool syncToDisk);
};
