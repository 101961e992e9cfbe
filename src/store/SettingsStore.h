#pragma once

#include "model/ProjectPreset.h"
#include "model/ThemeMode.h"
#include "store/NativeKeychainService.h"
#include "store/SaveOutcome.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <utility>

// Every user setting of the application, observable, persisted in ~/.korvane/config.json with
// the three secrets kept in the credential vault. One instance per process (`shared()`).
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    enum class Field {
        JiraBaseUrl,
        JiraEmail,
        JiraApiToken,
        BitbucketWorkspace,
        BitbucketUsername,
        BitbucketPassword,
        BitbucketApiBaseUrl,
        JenkinsBaseUrl,
        JenkinsUser,
        JenkinsApiToken,
        OperatorName,
        ThemeMode,
        AutoCheckUpdates,
        IncludeBetaUpdates,
        AppcastFeedUrl,
        UpdatePublicKey,
        LastUpdateCheckDate,
        Presets,
    };
    Q_ENUM(Field)

    // Where the three service secrets are kept. Chosen once per installation (the system
    // keyring when one answers on a fresh install) and changed only by moveSecretsTo().
    enum class SecretPlace { Vault, Keyring };
    Q_ENUM(SecretPlace)

    static SettingsStore& shared();

    // For a process that must leave the files as they are (a command-line run with credentials
    // from its environment): from now on no store reads anything into the vault or the
    // configuration file, and every save writes nothing and says so. Call before shared().
    static void keepInMemoryOnly();
    static bool isMemoryOnly();

    // A store of its own, for tests: defaults, then loadConfig() from the current home. The
    // configuration file and the vault beside it are fixed at construction.
    explicit SettingsStore(QObject* parent = nullptr);
    ~SettingsStore() override;

    QString jiraBaseUrl() const { return m_jiraBaseUrl; }
    QString jiraEmail() const { return m_jiraEmail; }
    QString jiraApiToken() const { return m_jiraApiToken; }
    QString bitbucketWorkspace() const { return m_bitbucketWorkspace; }
    QString bitbucketUsername() const { return m_bitbucketUsername; }
    QString bitbucketPassword() const { return m_bitbucketPassword; }
    // The Bitbucket API address to use instead of the public one (a proxy, a test server);
    // empty for the public API.
    QString bitbucketApiBaseUrl() const { return m_bitbucketApiBaseUrl; }
    QString jenkinsBaseUrl() const { return m_jenkinsBaseUrl; }
    QString jenkinsUser() const { return m_jenkinsUser; }
    QString jenkinsApiToken() const { return m_jenkinsApiToken; }
    QString operatorName() const { return m_operatorName; }
    ::ThemeMode themeMode() const { return m_themeMode; }
    bool autoCheckUpdates() const { return m_autoCheckUpdates; }
    bool includeBetaUpdates() const { return m_includeBetaUpdates; }
    QString appcastFeedUrl() const { return m_appcastFeedUrl; }
    // The Ed25519 public key a release feed must be signed with (base64 of the 32 raw bytes, or a
    // PEM "PUBLIC KEY" block); a feed is refused while it is empty.
    QString updatePublicKey() const { return m_updatePublicKey; }
    std::optional<QDateTime> lastUpdateCheckDate() const { return m_lastUpdateCheckDate; }
    QList<ProjectPreset> presets() const { return m_presets; }
    QString configFile() const { return m_configFile; }

    void setJiraBaseUrl(const QString& value);
    void setJiraEmail(const QString& value);
    void setJiraApiToken(const QString& value);
    void setBitbucketWorkspace(const QString& value);
    void setBitbucketUsername(const QString& value);
    void setBitbucketPassword(const QString& value);
    void setBitbucketApiBaseUrl(const QString& value);
    void setJenkinsBaseUrl(const QString& value);
    void setJenkinsUser(const QString& value);
    void setJenkinsApiToken(const QString& value);
    void setOperatorName(const QString& value);
    void setThemeMode(::ThemeMode value);
    void setAutoCheckUpdates(bool value);
    void setIncludeBetaUpdates(bool value);
    void setAppcastFeedUrl(const QString& value);
    void setUpdatePublicKey(const QString& value);
    void setLastUpdateCheckDate(const std::optional<QDateTime>& value);
    void setPresets(const QList<ProjectPreset>& value);

    // Reads the configuration file and the secrets. A file that cannot be decoded leaves the
    // fields as they are but still takes the secrets from the vault, and no secret is ever left
    // in clear text in the file once the vault holds it.
    void loadConfig();
    // The two saves. A failure is also raised on StoreEvents, so the operator hears of it
    // whoever called.
    //
    // save() is the Settings screen's Save: the secrets to the vault, then the whole
    // configuration file with the addresses and accounts as they are now.
    //
    // saveConfig() is every other save (the theme, the update preferences, the presets): it
    // writes the configuration file with its own members as they are now, but the addresses and
    // accounts as last saved or loaded, and leaves the vault alone. Credentials being typed on
    // the Settings screen are live for every reader, yet reach the disk only through save().
    SaveOutcome save();
    SaveOutcome saveConfig();
    // Whether an address, an account or a secret differs from what the files hold (as last
    // saved or loaded).
    bool credentialsDifferFromSaved() const;

    // The preset operations save through saveConfig() and give its outcome; an index out of
    // range deletes and saves nothing.
    SaveOutcome addPreset(const ProjectPreset& preset);
    SaveOutcome deletePreset(int index);
    std::optional<QString> exportPresetsJSON() const;
    // (success, number appended). `saved`, when given, receives the outcome of the save that
    // follows a success.
    std::pair<bool, int> importPresetsJSON(const QString& text, SaveOutcome* saved = nullptr);
    bool isKeychainSecured() const;

    // Secrets
    SecretPlace secretPlace() const { return m_secretPlace; }
    // "System keyring (GNOME Keyring)" (or "System keyring") / "Encrypted vault file".
    static QString placeName(SecretPlace place);
    // How a sentence names the place: "the system keyring (GNOME Keyring)", "the encrypted vault".
    static QString placeInSentence(SecretPlace place);
    // While the secrets are being read from the system keyring (asynchronously, from
    // construction or loadConfig() on); secretsLoaded() follows.
    bool secretsPending() const { return m_keyringLoad == KeyringLoad::Pending; }
    // Why the secrets could not be read from the system keyring (no session bus, no Secret
    // Service, locked, refused); empty when they were read or live in the vault.
    QString secretsUnreadableReason() const { return m_keyringProblem; }
    // Save of the Settings screen wherever the secrets are kept: in the vault this is save();
    // in the system keyring each secret is written there, then the configuration file.
    QCoro::Task<SaveOutcome> saveToPlace();
    // Moves the saved secrets to `place`. Nothing is lost: the old place is emptied only after
    // the new one confirmed every write and gave every secret back, and the place is recorded
    // in the preferences. A failure before that leaves both places as they were and says why.
    // A failure to empty the old place after the move is reported in `warning`.
    struct MoveOutcome
    {
        QString error;
        QString warning;
        bool ok() const { return error.isEmpty(); }
    };
    QCoro::Task<MoveOutcome> moveSecretsTo(SecretPlace place);
    // Makes the n-th step of the next moves fail (a write to the new place, a read-back, the
    // preference, the removal from the old place); 0 stops. Counted from this call.
    static void failMoveStepForTests(int step);
    // Where the place is recorded instead of the user's preferences store (tests with a keyring
    // of their own); empty returns to the user's store.
    static void usePreferencesFileForTests(const QString& iniFile);

    // What stands in the configuration file for each secret kept in the vault.
    static QString placeholder() { return QStringLiteral("[SECURED_IN_HARDWARE_VAULT]"); }

signals:
    void changed(SettingsStore::Field field);
    // The secrets were read from the system keyring, or could not be (secretsUnreadableReason).
    void secretsLoaded();

private:
    template <typename T> void assign(T& member, const T& value, Field field);

    struct Secret
    {
        QString (SettingsStore::*get)() const;
        void (SettingsStore::*set)(const QString&);
        QString vaultKey;
        QString configKey;
        // The item's account in the system keyring.
        QString account;
    };
    static QList<Secret> secrets();
    // ReadOnly takes what the vault holds; Fill also stores the other secrets there: a clear-text
    // one from the file, else the field's current value.
    enum class VaultUse { ReadOnly, Fill };
    // Fills the three secret fields; the config keys that hold a clear-text secret the vault
    // now keeps.
    QStringList loadSecrets(const QJsonObject& config, VaultUse use);
    void loadConfigFile();
    QMap<QString, QString> currentSecrets() const;
    // The addresses and accounts by configuration key.
    struct Account
    {
        QString configKey;
        QString (SettingsStore::*get)() const;
        void (SettingsStore::*set)(const QString&);
    };
    static QList<Account> accounts();
    QMap<QString, QString> currentAccounts() const;
    SaveOutcome writeConfigFile(const QMap<QString, QString>& accountValues);
    void reportFailure(const SaveOutcome& outcome) const;
    SecretPlace chooseSecretPlace() const;
    QCoro::Task<> loadKeyringSecrets();
    QCoro::Task<MoveOutcome> moveToKeyring();
    QCoro::Task<MoveOutcome> moveToVault();
    SaveOutcome recordPlace(SecretPlace place);

    enum class KeyringLoad { Unused, Pending, Done };

    QString m_jiraBaseUrl;
    QString m_jiraEmail;
    QString m_jiraApiToken;
    QString m_bitbucketWorkspace;
    QString m_bitbucketUsername;
    QString m_bitbucketPassword;
    QString m_bitbucketApiBaseUrl;
    QString m_jenkinsBaseUrl;
    QString m_jenkinsUser;
    QString m_jenkinsApiToken;
    QString m_operatorName;
    ::ThemeMode m_themeMode = ::ThemeMode::Light;
    bool m_autoCheckUpdates = true;
    bool m_includeBetaUpdates = false;
    QString m_appcastFeedUrl;
    QString m_updatePublicKey;
    std::optional<QDateTime> m_lastUpdateCheckDate;
    QList<ProjectPreset> m_presets;
    QString m_configFile;
    // The addresses and accounts the configuration file holds, as last saved or loaded.
    QMap<QString, QString> m_savedAccounts;
    // The secrets the vault holds, as last saved or loaded.
    QMap<QString, QString> m_savedSecrets;
    NativeKeychainService m_vault;
    SecretPlace m_secretPlace = SecretPlace::Vault;
    KeyringLoad m_keyringLoad = KeyringLoad::Unused;
    QString m_keyringProblem;
    // Bumped by every keyring read, so only the newest one lands.
    int m_keyringLoadSequence = 0;
};
