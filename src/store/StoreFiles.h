#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

// File handling shared by the vault, the settings store and the ledger: whole-file atomic
// saves with the mode fixed before any byte is written, and moving aside a file that exists
// but cannot be decoded so that a new write never destroys what the user had.
namespace StoreFiles {

inline constexpr QFileDevice::Permissions ownerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates `directory` (owner-only when it is new) with any missing parents. True when it exists.
bool ensureDirectory(const QString& directory);

// Replaces `path` whole with `data` through a temporary file and a rename, creating the parent
// directory when needed. When `permissions` is given the temporary file gets them before the
// first byte, so the content is never readable by others. True only when the new file is in
// place.
bool saveWhole(const QString& path, const QByteArray& data,
               std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Renames `path` to `<path>.unreadable-<UTC stamp>` (with a counter when that name is taken).
// Returns the new name, or an empty string when the file could not be moved.
QString moveAside(const QString& path);

// True when something exists at `path` (a file, a directory or a dangling link).
bool exists(const QString& path);

// The whole content of `path`, or nothing when it cannot be read.
std::optional<QByteArray> readAll(const QString& path);

enum class FileState { Missing, Readable, Undecodable };

template <typename T> struct DecodedFile
{
    FileState state = FileState::Missing;
    T value{};
};

// Reads `path` whole and decodes it with `decode` (bytes to std::optional<T>). A file that
// exists but cannot be read or decoded is Undecodable: it must be moved aside before a write.
template <typename T, typename Decode> DecodedFile<T> readDecoded(const QString& path, Decode decode)
{
    DecodedFile<T> result;
    if (!exists(path))
        return result;
    result.state = FileState::Undecodable;
    const std::optional<QByteArray> bytes = readAll(path);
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
