#pragma once

#include <QDateTime>
#include <QString>

class QUrl;

// Everything that differs between macOS and Linux. Tests redirect the home directory, the
// identity and the clock so that no test ever touches the real user's files.
namespace Platform {

// The user's home directory (or the test override).
QString homeDirectory();
void setHomeDirectoryOverride(const QString& path);

// `~/.korvane`, where the configuration, the vault and the ledger live.
QString dataDirectory();

// The login name of the current user: the name of the account the process runs as.
QString loginName();
void setLoginNameOverride(const QString& name);

// The hardware identifier the vault key is bound to. Empty when no source exists; the caller
// applies its own fallback.
QString machineIdentifier();
void setMachineIdentifierOverride(const QString& identifier);

// The current time in UTC (tests may pin it).
QDateTime currentDateTimeUtc();
void setCurrentDateTimeOverride(const QDateTime& utc);

// ISO-8601 internet date-time text in UTC with whole seconds and a "Z" suffix.
QString isoTimestamp(const QDateTime& dateTime);

// Keeps a crash from writing the process's memory (decrypted secrets among it) to disk: no core
// file, and on Linux the process is not dumpable either. True when every setting took.
bool disableCoreDumps();

// Opens a URL in the user's default browser (or a file with its default application).
bool openUrl(const QUrl& url);

} // namespace Platform
