#pragma once

#include <QString>

// Unpacks a downloaded archive of the application bundle (tar, optionally gzip- or xz-compressed,
// or zip) with libarchive, refusing anything that could land outside the target folder.
//
// Every entry must lie under `topFolder` ("Velm.app/…"), be a regular file, a folder or a
// symbolic link, and name no absolute path and no "..". A link must be relative, sit inside
// `topFolder` and stay there, with ".." only at the start of its target; hard links, devices and the like are refused.
// libarchive itself refuses ".." and writing through a link on disk (ARCHIVE_EXTRACT_SECURE_NODOTDOT,
// _SECURE_SYMLINKS). Permissions keep only the owner's, group's and others' read/execute bits and the owner's write
// bit. The archive may hold at most `maximumEntries` entries and `maximumBytes` bytes unpacked.
namespace ArchiveExtractor {

constexpr int maximumEntries = 20000;
constexpr qint64 maximumBytes = 2LL * 1024 * 1024 * 1024;

// Unpacks `archive` into the existing, empty folder `destination`. Returns an empty text on
// success, else why it stopped (what was unpacked so far is left for the caller to remove).
QString extract(const QString& archive, const QString& destination, const QString& topFolder);

// Whether an entry name is acceptable under `topFolder` (the checks above, without the disk).
bool isSafeEntryName(const QString& name, const QString& topFolder);
// Whether a link at `name` pointing at `target` stays inside `topFolder`.
bool isSafeLinkTarget(const QString& name, const QString& target, const QString& topFolder);

} // namespace ArchiveExtractor
