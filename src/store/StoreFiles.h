#pragma once

#include "store/SaveOutcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// File handling shared by the vault, the settings store and the ledger: whole-file atomic
// saves with the mode fixed before any byte is written, and moving aside a file that exists
// but cannot be decoded so that a new write never destroys what the user had.
//
// Nothing here follows a symbolic link where it reads a store file or sets a mode: a store file
// that is a link reads as undecodable (and is moved aside, the link itself, before a write), so
// neither its target's content nor its target's mode is ever touched. Every function is safe to
// call from a worker thread.
namespace StoreFiles {

inline constexpr QFileDevice::Permissions ownerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates `directory` 0700 with any missing parents, or tightens an existing one to 0700.
SaveOutcome ensureDirectory(const QString& directory);

// Replaces `path` whole with `data` through a temporary file and a rename, creating the parent
// directory when needed. When `permissions` is given the temporary file gets them before the
// first byte, so the content is never readable by others.
SaveOutcome saveWhole(const QString& path, const QByteArray& data,
                      std::optional<QFileDevice::Permissions> permissions = std::nullopt);
// The same, with the content written by `write` as it is made (false: the write failed).
SaveOutcome saveWhole(const QString& path, const std::function<bool(QIODevice&)>& write,
                      std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Preference files in QSettings' INI format. QSettings writes its own file through the same
// commit that misses a full disk, and its status() does not see it either, so it never touches
// the user's file: it parses and formats scratch copies, and the bytes go through saveWhole().
// Values are read back as QSettings gives them (a one-element list may come back as a string).
//
// readIni: the file's values, an empty map when it is missing, nothing when it cannot be read.
std::optional<QVariantMap> readIni(const QString& path);
// Replaces `path` with `values` in INI form; the previous file stays whole when this fails.
SaveOutcome saveIni(const QString& path, const QVariantMap& values);

// Sets the mode of the file or directory at `path` itself; false for a link or when it fails.
bool setPermissionsNoFollow(const QString& path, QFileDevice::Permissions permissions);

// Before a write replaces the undecodable file at `path`: renames it (a link is renamed itself)
// to `<path>.unreadable-<UTC stamp of now>`, with a counter when that name is taken, and gives
// that name in `keptAs` (empty when there was nothing to move). A failure means nothing may be
// written over it.
SaveOutcome setAside(const QString& path, const QDateTime& now, QString* keptAs);

// True when something exists at `path` (a file, a directory or a dangling link).
bool exists(const QString& path);

// What identifies one version of a file: a write replaces the file (new inode) or changes its
// size or modification time. A missing file has the default signature.
struct FileSignature
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const FileSignature&) const = default;
};

// The signature of whatever is at `path` (of a link itself, not its target).
FileSignature signatureOf(const QString& path);

// The whole content of the regular file at `path`, or nothing when it cannot be read or is not
// a regular file (a link, a directory). `signature` receives the version that was read.
std::optional<QByteArray> readAll(const QString& path, FileSignature* signature = nullptr);

enum class FileState { Missing, Readable, Undecodable };

template <typename T> struct DecodedFile
{
    FileState state = FileState::Missing;
    T value{};
    FileSignature signature;
};

// Reads `path` whole and decodes it with `decode` (bytes to std::optional<T>). A file that
// exists but cannot be read or decoded is Undecodable: it must be moved aside before a write.
template <typename T, typename Decode> DecodedFile<T> readDecoded(const QString& path, Decode decode)
{
    DecodedFile<T> result;
    if (!exists(path))
        return result;
    result.state = FileState::Undecodable;
    result.signature = signatureOf(path);
    const std::optional<QByteArray> bytes = readAll(path, &result.signature);
    if (!bytes)
        return result;
    std::optional<T> value = decode(*bytes);
    if (!value)
        return result;
    result.state = FileState::Readable;
    result.value = std::move(*value);
    return result;
}

} // namespace StoreFiles
