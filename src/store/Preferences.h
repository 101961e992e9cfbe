#pragma once

#include "store/SaveOutcome.h"

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

// The per-user preferences store, an INI file under the user's configuration directory
// (~/.config/Velm/Velm.conf on Linux): starred repositories and issue keys, the installed
// version, the release versions already announced. Cheap to construct; build one where it is
// needed: it reads the file when made, and every change re-reads it, so changes made elsewhere
// in the meantime are kept. Every change is written at once and returns whether it reached the
// disk. Tests either enable QStandardPaths' test mode before the first use (which moves the
// default location under ~/.qttest) or pass a file of their own.
class Preferences
{
public:
    static QString starredBitbucketReposKey() { return QStringLiteral("korvane_starred_bitbucket_repos"); }
    static QString starredJiraKeysKey() { return QStringLiteral("korvane_starred_jira_keys"); }
    static QString installedVersionKey() { return QStringLiteral("korvane_installed_version"); }
    static QString installedBuildKey() { return QStringLiteral("korvane_installed_build"); }
    // Where the three service secrets are kept: "keyring" or "vault" (absent: the vault).
    static QString secretPlaceKey() { return QStringLiteral("velm_secret_place"); }

    Preferences();
    // An INI file of the caller's choosing instead of the user's store.
    explicit Preferences(const QString& iniFile);

    QString fileName() const { return m_file; }

    QSet<QString> starredBitbucketRepos() const { return stringSet(starredBitbucketReposKey()); }
    SaveOutcome setStarredBitbucketRepos(const QSet<QString>& slugs)
    {
        return setStringSet(starredBitbucketReposKey(), slugs);
    }
    QSet<QString> starredJiraKeys() const { return stringSet(starredJiraKeysKey()); }
    SaveOutcome setStarredJiraKeys(const QSet<QString>& keys) { return setStringSet(starredJiraKeysKey(), keys); }

    std::optional<QString> installedVersion() const { return string(installedVersionKey()); }
    SaveOutcome setInstalledVersion(const QString& version) { return setString(installedVersionKey(), version); }
    std::optional<QString> installedBuild() const { return string(installedBuildKey()); }
    SaveOutcome setInstalledBuild(const QString& build) { return setString(installedBuildKey(), build); }

    QSet<QString> stringSet(const QString& key) const;
    SaveOutcome setStringSet(const QString& key, const QSet<QString>& values);
    std::optional<QString> string(const QString& key) const;
    SaveOutcome setString(const QString& key, const QString& value);
    // Several values in one write (both or neither reach the disk).
    SaveOutcome setStrings(const QList<std::pair<QString, QString>>& values);
    SaveOutcome remove(const QString& key);

private:
    // Applies `change` to the file's current values and writes them; the values in memory follow
    // only when the write succeeded.
    template <typename Change> SaveOutcome write(Change change);

    QString m_file;
    QVariantMap m_values;
};
