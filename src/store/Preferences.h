#pragma once

#include <QSet>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The per-user preferences store (a property list on macOS, an INI file under the XDG config
// directory on Linux): starred repositories and issue keys, and the installed version. Cheap to
// construct; build one where it is needed. Tests either enable QStandardPaths' test mode before
// the first use (which moves the default location under ~/.qttest) or pass a file of their own.
class Preferences
{
public:
    static QString starredBitbucketReposKey() { return QStringLiteral("korvane_starred_bitbucket_repos"); }
    static QString starredJiraKeysKey() { return QStringLiteral("korvane_starred_jira_keys"); }
    static QString installedVersionKey() { return QStringLiteral("korvane_installed_version"); }
    static QString installedBuildKey() { return QStringLiteral("korvane_installed_build"); }

    Preferences();
    // An INI file of the caller's choosing instead of the user's store.
    explicit Preferences(const QString& iniFile);

    QString fileName() const { return m_settings->fileName(); }

    QSet<QString> starredBitbucketRepos() const { return stringSet(starredBitbucketReposKey()); }
    void setStarredBitbucketRepos(const QSet<QString>& slugs) { setStringSet(starredBitbucketReposKey(), slugs); }
    QSet<QString> starredJiraKeys() const { return stringSet(starredJiraKeysKey()); }
    void setStarredJiraKeys(const QSet<QString>& keys) { setStringSet(starredJiraKeysKey(), keys); }

    std::optional<QString> installedVersion() const { return string(installedVersionKey()); }
    void setInstalledVersion(const QString& version) { setString(installedVersionKey(), version); }
    std::optional<QString> installedBuild() const { return string(installedBuildKey()); }
    void setInstalledBuild(const QString& build) { setString(installedBuildKey(), build); }

    QSet<QString> stringSet(const QString& key) const;
    void setStringSet(const QString& key, const QSet<QString>& values);
    std::optional<QString> string(const QString& key) const;
    void setString(const QString& key, const QString& value);
    void remove(const QString& key);

private:
    std::unique_ptr<QSettings> m_settings;
};
