/*
 * Loads the user's settings from config.json in the data directory, keeps them in memory, and
 * writes them back when asked. Account fields and presets go to that file. The three service
 * secrets go to one of two places: an encrypted vault file in the same directory, or the system
 * keyring. The place is chosen once at construction and is changed only by moveSecretsTo(). Vault
 * access is synchronous; keyring access runs as coroutines, so secrets kept there arrive after
 * construction and are saved through saveToPlace(). m_savedAccounts and m_savedSecrets hold what
 * the disk or keyring last held, so unsaved edits can be detected and unchanged keyring entries
 * skipped.
 */
#include "store/SettingsStore.h"

#include "platform/Async.h"
#include "platform/Platform.h"
#include "platform/SystemKeyring.h"
#include "store/Preferences.h"
#include "store/StoreEvents.h"
#include "store/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {

using ConfigState = StoreFiles::FileState;

// The decoder accepts only a JSON document whose top level is an object. A parse error, an array
// or a scalar makes it return nothing, and readDecoded reports the file's state from that.
StoreFiles::DecodedFile<QJsonObject> readConfig(const QString& path)
{
    return StoreFiles::readDecoded<QJsonObject>(path, [](const QByteArray& bytes) -> std::optional<QJsonObject> {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        return document.object();
    });
}

// Writes the configuration pretty-printed and owner-only; an undecodable file is kept aside.
SaveOutcome writeConfig(const QString& path, const QJsonObject& object)
{
    // The file is read again on every write, so a file that became undecodable since loading is
    // caught here. It is moved aside before being overwritten. If the move fails, that outcome is
    // returned and nothing is written.
    if (readConfig(path).state == ConfigState::Undecodable) {
        QString kept;
        if (SaveOutcome moved = StoreFiles::setAside(path, Platform::currentDateTimeUtc(), &kept); !moved.ok())
            return moved;
        // A report is raised only when setAside named a path it kept the old file under.
        if (!kept.isEmpty())
            StoreEvents::shared().reportFileSetAside(path, kept);
    }
    return StoreFiles::saveWhole(path, QJsonDocument(object).toJson(QJsonDocument::Indented),
                                 StoreFiles::ownerReadWrite);
}

// ISO-8601 internet date-time only (a bare date or a time without zone is not accepted).
std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    // The pattern runs first because the ISO parse alone would also take forms this format
    // rejects, such as a bare date or a time without a zone. A time with an offset like +02:00 is
    // converted to UTC, so stored dates compare in one zone.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

// A key whose value is present but not a string, such as a number or null, also gets the fallback,
// so a mistyped field keeps its default.
QString stringOr(const QJsonObject& object, const QString& key, const QString& fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

// Process-wide switch set by keepInMemoryOnly(); nothing here clears it. While it is set, every
// save path returns an error or skips writing, and loading never rewrites the config file or the
// vault.
bool memoryOnly = false;

// A fresh install (no configuration file, no vault) keeps its secrets in the system keyring
// when one answers.
constexpr bool keyringOnFreshInstall = true;

// The test hook of moveSecretsTo(): the step that fails, and the steps taken since it was set.
int failingMoveStep = 0;
// moveStepsTaken advances only while a failing step is set. Every write, read-back check, place
// record and vault change in a move calls stepFails() once.
int moveStepsTaken = 0;

// Returns true on exactly one call. With failingMoveStep 2, the first call returns false, the
// second true, and later calls false again. With 0, it never counts and never fails.
bool stepFails()
{
    return failingMoveStep > 0 && ++moveStepsTaken == failingMoveStep;
}

QString preferencesFileForTests;

// A fresh Preferences is built on each call, so every lookup re-reads the INI file and sees
// changes made by other processes.
Preferences preferences()
{
    return preferencesFileForTests.isEmpty() ? Preferences() : Preferences(preferencesFileForTests);
}

QString placeValue(SettingsStore::SecretPlace place)
{
    return place == SettingsStore::SecretPlace::Keyring ? QStringLiteral("keyring") : QStringLiteral("vault");
}

SaveOutcome notSavedInMemoryOnly()
{
    return {QStringLiteral("settings are not saved by a command-line run")};
}

} // namespace

void SettingsStore::keepInMemoryOnly()
{
    memoryOnly = true;
}

bool SettingsStore::isMemoryOnly()
{
    return memoryOnly;
}

// Built on first use and never deleted by this code, so the reference stays valid for the rest of
// the process.
SettingsStore& SettingsStore::shared()
{
    static SettingsStore* instance = new SettingsStore();
    return *instance;
}

// The vault is opened in the directory that holds config.json, so the two files always belong to
// the same data directory.
SettingsStore::SettingsStore(QObject* parent)
    : QObject(parent)
    , m_bitbucketWorkspace(QStringLiteral("q7lab"))
    , m_operatorName(Platform::loginName())
    , m_configFile(QDir(Platform::dataDirectory()).filePath(QStringLiteral("config.json")))
    , m_vault(QFileInfo(m_configFile).absolutePath())
{
    // These are the built-in presets. loadConfigFile replaces them only when the file lists at
    // least one preset that decodes.
    m_presets = {
        ProjectPreset(QStringLiteral("Tavro Bank (HR System API)"), QStringLiteral("q7lab/tavrobank-api-hr-app"),
                      QStringLiteral("tavro/tavrobank-api-hr-app"), QStringLiteral("85fd35c"),
                      QStringLiteral("TBHS-340"), m_jenkinsBaseUrl),
        ProjectPreset(QStringLiteral("Tavro Bank (Recruitment API)"), QStringLiteral("q7lab/tavrobank-api-recruitment"),
                      QStringLiteral("tavro/tavrobank-api-recruitment"), QStringLiteral("master"),
                      QStringLiteral("TBHS-341")),
        ProjectPreset(QStringLiteral("Norvik Labor (UAT API)"), QStringLiteral("q7lab/norvik-labor-api"),
                      QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-api"), QStringLiteral("v1.0.4"),
                      QStringLiteral("VESTRIL-1748")),
        ProjectPreset(QStringLiteral("Norvik Labor (UAT Web)"), QStringLiteral("q7lab/norvik-labor-web"),
                      QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-web"), QStringLiteral("v1.0.2"),
                      QStringLiteral("VESTRIL-1743")),
    };
    // The place must be known before loadConfig() runs, because loadSecrets() takes the vault path
    // or the keyring path depending on m_secretPlace.
    m_secretPlace = chooseSecretPlace();
    loadConfig();
}

SettingsStore::~SettingsStore() = default;

// The rules are checked in order. A recorded "keyring" is honoured unless this directory's vault
// still holds a non-empty secret. Any other recorded value, memory-only mode, or a test without
// its own preferences file gives the vault. An existing config file, an existing vault file, or no
// usable keyring also gives the vault. Only a fresh install with a keyring that answers records
// "keyring", and it falls back to the vault if that record cannot be saved.
SettingsStore::SecretPlace SettingsStore::chooseSecretPlace() const
{
    const std::optional<QString> recorded = preferences().string(Preferences::secretPlaceKey());
    if (recorded == placeValue(SecretPlace::Keyring)) {
        // The preferences are the user's, the vault belongs to this data directory: a vault here
        // that still holds secrets (another data directory moved, or emptying it failed after a
        // move) is used rather than hidden behind the keyring.
        const QMap<QString, QString> vault = m_vault.readSecrets();
        // Only the three secrets' own keys are checked, so any unrelated entries in the vault do
        // not count.
        const QList<Secret> kept = secrets();
        const bool vaultHoldsSecrets = std::any_of(kept.cbegin(), kept.cend(), [&vault](const Secret& secret) {
            return !vault.value(secret.vaultKey).isEmpty();
        });
        return vaultHoldsSecrets ? SecretPlace::Vault : SecretPlace::Keyring;
    }
    if (recorded || memoryOnly || !keyringOnFreshInstall)
        return SecretPlace::Vault;
    // A test never reaches the desktop's own keyring, unless it brought a keyring (and a record
    // of the place) of its own.
    if (QStandardPaths::isTestModeEnabled() && preferencesFileForTests.isEmpty())
        return SecretPlace::Vault;
    // An installation that already has a vault keeps it until the user moves the secrets.
    if (StoreFiles::exists(m_configFile) || StoreFiles::exists(m_vault.vaultFile()) || !SystemKeyring::isAvailable())
        return SecretPlace::Vault;
    // Recorded at once, so the next start does not take the new configuration file for an old
    // installation; unrecorded, the secrets stay in the vault.
    if (!preferences().setString(Preferences::secretPlaceKey(), placeValue(SecretPlace::Keyring)).ok())
        return SecretPlace::Vault;
    return SecretPlace::Keyring;
}

QString SettingsStore::placeName(SecretPlace place)
{
    return place == SecretPlace::Keyring ? SystemKeyring::displayName() : QStringLiteral("Encrypted vault file");
}

QString SettingsStore::placeInSentence(SecretPlace place)
{
    if (place == SecretPlace::Vault)
        return QStringLiteral("the encrypted vault");
    const QString provider = SystemKeyring::providerName();
    return provider.isEmpty() ? QStringLiteral("the system keyring")
                              : QStringLiteral("the system keyring (") + provider + QLatin1Char(')');
}

void SettingsStore::usePreferencesFileForTests(const QString& iniFile)
{
    preferencesFileForTests = iniFile;
}

void SettingsStore::failMoveStepForTests(int step)
{
    failingMoveStep = step;
    moveStepsTaken = 0;
}

// changed() is emitted only for a real change. Setting the same value is silent. Loading calls
// these setters, so it signals exactly the fields whose file value differs from the current value.
template <typename T> void SettingsStore::assign(T& member, const T& value, Field field)
{
    if (member == value)
        return;
    member = value;
    emit changed(field);
}

void SettingsStore::setJiraBaseUrl(const QString& v)
{
    assign(m_jiraBaseUrl, v, Field::JiraBaseUrl);
}
void SettingsStore::setJiraEmail(const QString& v)
{
    assign(m_jiraEmail, v, Field::JiraEmail);
}
void SettingsStore::setJiraApiToken(const QString& v)
{
    assign(m_jiraApiToken, v, Field::JiraApiToken);
}
void SettingsStore::setBitbucketWorkspace(const QString& v)
{
    assign(m_bitbucketWorkspace, v, Field::BitbucketWorkspace);
}
void SettingsStore::setBitbucketUsername(const QString& v)
{
    assign(m_bitbucketUsername, v, Field::BitbucketUsername);
}
void SettingsStore::setBitbucketPassword(const QString& v)
{
    assign(m_bitbucketPassword, v, Field::BitbucketPassword);
}
void SettingsStore::setBitbucketApiBaseUrl(const QString& v)
{
    assign(m_bitbucketApiBaseUrl, v, Field::BitbucketApiBaseUrl);
}
void SettingsStore::setJenkinsBaseUrl(const QString& v)
{
    assign(m_jenkinsBaseUrl, v, Field::JenkinsBaseUrl);
}
void SettingsStore::setJenkinsUser(const QString& v)
{
    assign(m_jenkinsUser, v, Field::JenkinsUser);
}
void SettingsStore::setJenkinsApiToken(const QString& v)
{
    assign(m_jenkinsApiToken, v, Field::JenkinsApiToken);
}
void SettingsStore::setOperatorName(const QString& v)
{
    assign(m_operatorName, v, Field::OperatorName);
}
void SettingsStore::setThemeMode(::ThemeMode v)
{
    assign(m_themeMode, v, Field::ThemeMode);
}
void SettingsStore::setAutoCheckUpdates(bool v)
{
    assign(m_autoCheckUpdates, v, Field::AutoCheckUpdates);
}
void SettingsStore::setIncludeBetaUpdates(bool v)
{
    assign(m_includeBetaUpdates, v, Field::IncludeBetaUpdates);
}
void SettingsStore::setAppcastFeedUrl(const QString& v)
{
    assign(m_appcastFeedUrl, v, Field::AppcastFeedUrl);
}
void SettingsStore::setUpdatePublicKey(const QString& v)
{
    assign(m_updatePublicKey, v, Field::UpdatePublicKey);
}
void SettingsStore::setLastUpdateCheckDate(const std::optional<QDateTime>& v)
{
    assign(m_lastUpdateCheckDate, v, Field::LastUpdateCheckDate);
}
void SettingsStore::setPresets(const QList<ProjectPreset>& v)
{
    assign(m_presets, v, Field::Presets);
}

// Each entry links one secret's getter and setter with its vault key, its key in config.json and
// its keyring account. The loops below rely on all three entries being listed here in a fixed
// order.
QList<SettingsStore::Secret> SettingsStore::secrets()
{
    return {
        {&SettingsStore::jiraApiToken, &SettingsStore::setJiraApiToken, QStringLiteral("jira_api_token"),
         QStringLiteral("jiraApiToken"), QStringLiteral("jira")},
        {&SettingsStore::bitbucketPassword, &SettingsStore::setBitbucketPassword, QStringLiteral("bitbucket_password"),
         QStringLiteral("bitbucketPassword"), QStringLiteral("bitbucket")},
        {&SettingsStore::jenkinsApiToken, &SettingsStore::setJenkinsApiToken, QStringLiteral("jenkins_api_token"),
         QStringLiteral("jenkinsApiToken"), QStringLiteral("jenkins")},
    };
}

// Keyed by vault key, the same keys used in m_savedSecrets and in the vault file, so the three
// maps can be compared directly.
QMap<QString, QString> SettingsStore::currentSecrets() const
{
    QMap<QString, QString> values;
    for (const Secret& secret : secrets())
        values.insert(secret.vaultKey, (this->*secret.get)());
    return values;
}

// The seven non-secret fields written to config.json under these keys. Together with secrets(),
// they define what counts as credentials.
QList<SettingsStore::Account> SettingsStore::accounts()
{
    return {
        {QStringLiteral("jiraBaseUrl"), &SettingsStore::jiraBaseUrl, &SettingsStore::setJiraBaseUrl},
        {QStringLiteral("jiraEmail"), &SettingsStore::jiraEmail, &SettingsStore::setJiraEmail},
        {QStringLiteral("bitbucketWorkspace"), &SettingsStore::bitbucketWorkspace,
         &SettingsStore::setBitbucketWorkspace},
        {QStringLiteral("bitbucketUsername"), &SettingsStore::bitbucketUsername, &SettingsStore::setBitbucketUsername},
        {QStringLiteral("bitbucketApiBaseUrl"), &SettingsStore::bitbucketApiBaseUrl,
         &SettingsStore::setBitbucketApiBaseUrl},
        {QStringLiteral("jenkinsBaseUrl"), &SettingsStore::jenkinsBaseUrl, &SettingsStore::setJenkinsBaseUrl},
        {QStringLiteral("jenkinsUser"), &SettingsStore::jenkinsUser, &SettingsStore::setJenkinsUser},
    };
}

QMap<QString, QString> SettingsStore::currentAccounts() const
{
    QMap<QString, QString> values;
    for (const Account& account : accounts())
        values.insert(account.configKey, (this->*account.get)());
    return values;
}

void SettingsStore::reportFailure(const SaveOutcome& outcome) const
{
    if (!outcome.ok())
        StoreEvents::shared().reportSaveFailed(QStringLiteral("settings"), outcome.error);
}

// Returns the config keys whose clear-text secret can now be replaced by a placeholder in the
// file. A value starting with "[SECURED_" is treated as a placeholder, never as a secret. In vault
// mode, a non-empty vault value wins over the file. With Fill, a clear-text value is adopted and
// written to the vault. Its key is returned only if that vault write succeeds.
QStringList SettingsStore::loadSecrets(const QJsonObject& config, VaultUse use)
{
    QStringList inClearText;
    QStringList migrating;
    QMap<QString, QString> toVault;
    if (m_secretPlace == SecretPlace::Keyring) {
        // A clear-text secret of an older file serves until the keyring answers; the keyring's
        // own value wins, and the next save leaves only placeholders in the file.
        for (const Secret& secret : secrets()) {
            const QString plain = stringOr(config, secret.configKey, QString());
            if (!plain.isEmpty() && !plain.startsWith(QLatin1String("[SECURED_")))
                (this->*secret.set)(plain);
        }
        // The keyring read is started without being awaited. Its values arrive later through
        // loadKeyringSecrets(), so this path returns no keys and the file keeps its clear text
        // until the next save.
        detach(loadKeyringSecrets());
        return inClearText;
    }
    const QMap<QString, QString> vault = m_vault.readSecrets();
    for (const Secret& secret : secrets()) {
        const QString plain = stringOr(config, secret.configKey, QString());
        const bool plainSecret = !plain.isEmpty() && !plain.startsWith(QLatin1String("[SECURED_"));
        // A vault value wins. If the file still holds clear text for the same secret, that key is
        // returned so the clear copy can be removed.
        if (const QString stored = vault.value(secret.vaultKey); !stored.isEmpty()) {
            (this->*secret.set)(stored);
            if (plainSecret)
                inClearText.append(secret.configKey);
            continue;
        }
        // ReadOnly is used when config.json could not be decoded: the vault supplies values but is
        // never written.
        if (use == VaultUse::ReadOnly)
            continue;
        if (plainSecret) {
            (this->*secret.set)(plain);
            migrating.append(secret.configKey);
        }
        // A vault that already holds this value (an account never filled in) is not rewritten.
        const QString current = (this->*secret.get)();
        // A key missing from the vault is written even when its value is empty, so after a Fill
        // the vault lists every secret. A key already holding the same value is skipped. If
        // nothing needs writing, the vault file is left untouched.
        if (!vault.contains(secret.vaultKey) || vault.value(secret.vaultKey) != current)
            toVault.insert(secret.vaultKey, current);
    }
    // In memory only, a secret from the file is used as it is and the files stay untouched.
    if (toVault.isEmpty() || memoryOnly)
        return inClearText;
    const SaveOutcome saved = m_vault.saveSecrets(toVault);
    reportFailure(saved);
    // A secret leaves the file only once the vault holds it, so it is never lost.
    if (saved.ok())
        inClearText += migrating;
    return inClearText;
}

// The baselines are taken after loading, so they equal what was just read. Under the keyring,
// loadKeyringSecrets() later overwrites the secret baseline with what the keyring reports.
void SettingsStore::loadConfig()
{
    loadConfigFile();
    // What the file and the vault hold from now on, until save() writes what is typed.
    m_savedAccounts = currentAccounts();
    m_savedSecrets = currentSecrets();
}

void SettingsStore::loadConfigFile()
{
    // An undecodable file leaves every non-secret field at its current value. A missing file means
    // a first run: the vault is filled from the current values, which are empty unless something
    // set them before.
    const StoreFiles::DecodedFile<QJsonObject> read = readConfig(m_configFile);
    if (read.state == ConfigState::Undecodable) {
        // Every field stays as it is and the file waits for the next save to move it aside. The
        // vault is a file of its own: its secrets still hold, so that save writes back what was
        // there rather than the defaults.
        loadSecrets({}, VaultUse::ReadOnly);
        return;
    }
    if (read.state == ConfigState::Missing) {
        // A first run puts the current values in the vault; what a vault already holds stays.
        loadSecrets({}, VaultUse::Fill);
        return;
    }
    const QJsonObject& config = read.value;

    // Only string values are applied. A missing or mistyped account key keeps the field's current
    // value.
    for (const Account& account : accounts()) {
        const QJsonValue value = config.value(account.configKey);
        if (value.isString())
            (this->*account.set)(value.toString());
    }

    // The setter is always called, so a file without operatorName resets the name to the login
    // name.
    setOperatorName(stringOr(config, QStringLiteral("operatorName"), Platform::loginName()));

    // An unknown theme name keeps the current theme.
    if (const auto theme = ThemeModes::fromRawValue(stringOr(config, QStringLiteral("themeMode"), QString())))
        setThemeMode(*theme);

    if (const QJsonValue value = config.value(QStringLiteral("autoCheckUpdates")); value.isBool())
        setAutoCheckUpdates(value.toBool());
    if (const QJsonValue value = config.value(QStringLiteral("includeBetaUpdates")); value.isBool())
        setIncludeBetaUpdates(value.toBool());

    // An empty feed URL or an empty key in the file keeps the built-in default rather than
    // clearing it.
    if (const QString feed = stringOr(config, QStringLiteral("appcastFeedUrl"), QString()); !feed.isEmpty())
        setAppcastFeedUrl(feed);
    if (const QString key = stringOr(config, QStringLiteral("updatePublicKey"), QString()); !key.isEmpty())
        setUpdatePublicKey(key);

    // A date not in internet date-time form is ignored, so the last check date keeps its current
    // value.
    if (const QJsonValue value = config.value(QStringLiteral("lastUpdateCheckDate")); value.isString()) {
        if (const auto date = parseInternetDateTime(value.toString()))
            setLastUpdateCheckDate(date);
    }

    // Secrets are loaded after the scalar fields and before the presets. The returned keys are
    // used only at the end, when the file is rewritten.
    const QStringList inClearText = loadSecrets(config, VaultUse::Fill);

    if (const QJsonValue value = config.value(QStringLiteral("presets")); value.isArray()) {
        const QJsonArray array = value.toArray();
        // The list is all-or-nothing on element type: one element that is not an object makes the
        // loop stop at once and the presets stay as they are. Objects lacking a string name, repo
        // or jobPath are skipped one by one.
        const bool allObjects =
            std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); });
        QList<ProjectPreset> loaded;
        for (const QJsonValue& element : array) {
            if (!allObjects)
                break;
            const QJsonObject object = element.toObject();
            const QJsonValue name = object.value(QStringLiteral("name"));
            const QJsonValue repo = object.value(QStringLiteral("repo"));
            const QJsonValue jobPath = object.value(QStringLiteral("jobPath"));
            if (!name.isString() || !repo.isString() || !jobPath.isString())
                continue;
            const QJsonValue health = object.value(QStringLiteral("healthCheckUrl"));
            // A preset without an id gets a new one on every load until a save writes the id into
            // the file.
            loaded.append(ProjectPreset(stringOr(object, QStringLiteral("id"), ProjectPreset::newId()), name.toString(),
                                        repo.toString(), jobPath.toString(),
                                        stringOr(object, QStringLiteral("defaultRef"), QStringLiteral("master")),
                                        stringOr(object, QStringLiteral("defaultJira"), QString()),
                                        health.isString() ? std::optional<QString>(health.toString()) : std::nullopt));
        }
        if (!loaded.isEmpty())
            setPresets(loaded);
    }

    // The vault holds every secret that was in the clear, whichever value won: take them out of
    // the file at once rather than at the next save.
    if (!inClearText.isEmpty() && !memoryOnly) {
        // Starts from the object exactly as read, so fields this code does not know survive. Only
        // the listed secret keys become placeholders.
        QJsonObject rewritten = config;
        for (const QString& key : inClearText)
            rewritten.insert(key, placeholder());
        reportFailure(writeConfig(m_configFile, rewritten));
    }
}

// Each call takes a new sequence number. A call overtaken by a later one drops its result, so
// overlapping loads cannot apply stale values. m_keyringLoad stays Pending until the newest load
// finishes. saveToPlace() checks it, so no save happens in between.
QCoro::Task<> SettingsStore::loadKeyringSecrets()
{
    QPointer<SettingsStore> self(this);
    const int sequence = ++m_keyringLoadSequence;
    m_keyringLoad = KeyringLoad::Pending;
    m_keyringProblem.clear();
    // A value set while the keyring is read (a VELM_* variable, typing) is kept.
    const QMap<QString, QString> before = currentSecrets();
    QMap<QString, QString> found;
    QString problem;
    for (const Secret& secret : secrets()) {
        const SystemKeyring::Result read = co_await SystemKeyring::read(secret.account);
        // After each await, the object may be gone; the coroutine then ends without touching any
        // member.
        if (!self)
            co_return;
        // NotFound is not a problem: that secret stays absent from found. Any other failure stops
        // the loop and is recorded as the problem.
        if (read.ok()) {
            found.insert(secret.vaultKey, read.value);
        } else if (read.status != SystemKeyring::Status::NotFound) {
            problem = read.reason;
            break;
        }
    }
    if (sequence != m_keyringLoadSequence)
        co_return;
    m_keyringLoad = KeyringLoad::Done;
    m_keyringProblem = problem;
    // When the read failed, no value is applied and the baselines stay as they were. The recorded
    // problem then makes saveToPlace() refuse.
    if (problem.isEmpty()) {
        for (const Secret& secret : secrets()) {
            const auto it = found.constFind(secret.vaultKey);
            // A value is replaced only if it is unchanged since the load began. Example: the file
            // gave a clear-text token A and the keyring returns B, so the field becomes B. If the
            // user typed C in the meantime, C stays, the saved value is B, and
            // credentialsDifferFromSaved() turns true.
            if (it != found.constEnd() && (this->*secret.get)() == before.value(secret.vaultKey))
                (this->*secret.set)(*it);
            // An account the keyring did not hold is recorded as saved empty, so an empty field is
            // not written to the keyring at the next save.
            m_savedSecrets.insert(secret.vaultKey, found.value(secret.vaultKey));
        }
    }
    emit secretsLoaded();
}

QCoro::Task<SaveOutcome> SettingsStore::saveToPlace()
{
    // In vault or memory-only mode this is the synchronous save(), which also returns the
    // memory-only error.
    if (m_secretPlace == SecretPlace::Vault || memoryOnly)
        co_return save();
    QPointer<SettingsStore> self(this);
    // Secrets the keyring could not give are never overwritten with what this process has.
    if (m_keyringLoad != KeyringLoad::Done || !m_keyringProblem.isEmpty()) {
        const SaveOutcome outcome{QStringLiteral("the secrets were not saved: ") +
                                  (m_keyringProblem.isEmpty()
                                       ? QStringLiteral("the system keyring has not answered yet")
                                       : m_keyringProblem)};
        reportFailure(outcome);
        co_return outcome;
    }
    const QMap<QString, QString> typedSecrets = currentSecrets();
    SaveOutcome secretsSaved;
    for (const Secret& secret : secrets()) {
        const QString value = typedSecrets.value(secret.vaultKey);
        // The contains() check matters: a key never recorded as saved is written even when its
        // value is empty.
        if (m_savedSecrets.value(secret.vaultKey) == value && m_savedSecrets.contains(secret.vaultKey))
            continue;
        const SystemKeyring::Result written = co_await SystemKeyring::write(secret.account, value);
        if (!self)
            co_return SaveOutcome{QStringLiteral("the settings went away while saving")};
        // The first failed write stops the loop. Secrets already written stay written and are
        // recorded as saved. The config file is written whether or not the secrets succeeded.
        if (!written.ok()) {
            secretsSaved = {written.reason};
            break;
        }
        m_savedSecrets.insert(secret.vaultKey, value);
    }
    const QMap<QString, QString> typed = currentAccounts();
    const SaveOutcome fileSaved = writeConfigFile(typed);
    if (fileSaved.ok())
        m_savedAccounts = typed;
    SaveOutcome outcome = secretsSaved;
    // Both reasons are joined with "; " when both the keyring and the file fail.
    if (!fileSaved.ok())
        outcome.error += (outcome.ok() ? QString() : QStringLiteral("; ")) + fileSaved.error;
    reportFailure(outcome);
    co_return outcome;
}

// The test hook counts recording the place as one move step.
SaveOutcome SettingsStore::recordPlace(SecretPlace place)
{
    if (stepFails())
        return {QStringLiteral("could not record where the secrets are kept")};
    return preferences().setString(Preferences::secretPlaceKey(), placeValue(place));
}

// Memory-only mode refuses; moving to the current place succeeds at once without touching
// anything.
QCoro::Task<SettingsStore::MoveOutcome> SettingsStore::moveSecretsTo(SecretPlace place)
{
    if (memoryOnly)
        co_return MoveOutcome{notSavedInMemoryOnly().error, {}};
    if (place == m_secretPlace)
        co_return MoveOutcome{};
    if (place == SecretPlace::Keyring)
        co_return co_await moveToKeyring();
    co_return co_await moveToVault();
}

// The order is fixed. First the keyring's current entries are read for rollback, and any failure
// other than NotFound aborts before anything is written. Then each vault value is written and read
// back. Then the place is recorded. Only then is the vault emptied. The values come from the vault
// file, not from memory, so unsaved edits are not moved.
QCoro::Task<SettingsStore::MoveOutcome> SettingsStore::moveToKeyring()
{
    QPointer<SettingsStore> self(this);
    if (!SystemKeyring::isAvailable())
        co_return MoveOutcome{SystemKeyring::unavailableReason(), {}};
    const QMap<QString, QString> vault = m_vault.readSecrets();
    // What the keyring held before, so a failure can put it back as it was.
    QMap<QString, std::optional<QString>> previous;
    QString error;
    for (const Secret& secret : secrets()) {
        const SystemKeyring::Result read = co_await SystemKeyring::read(secret.account);
        if (!self)
            co_return MoveOutcome{QStringLiteral("the settings went away while moving"), {}};
        if (read.ok())
            previous.insert(secret.account, read.value);
        else if (read.status == SystemKeyring::Status::NotFound)
            previous.insert(secret.account, std::nullopt);
        else {
            error = read.reason;
            break;
        }
    }
    QStringList written;
    for (const Secret& secret : secrets()) {
        if (!error.isEmpty())
            break;
        const QString value = vault.value(secret.vaultKey);
        const SystemKeyring::Result write =
            stepFails() ? SystemKeyring::Result{SystemKeyring::Status::Failed, {}, QStringLiteral("the write failed")}
                        : co_await SystemKeyring::write(secret.account, value);
        if (!self)
            co_return MoveOutcome{QStringLiteral("the settings went away while moving"), {}};
        if (!write.ok()) {
            error = QStringLiteral("the system keyring did not store the ") + secret.account +
                    QStringLiteral(" secret: ") + write.reason;
            break;
        }
        // The account is listed before its read-back check, so a write that reads back differently
        // is still rolled back.
        written.append(secret.account);
        const SystemKeyring::Result back = co_await SystemKeyring::read(secret.account);
        if (!self)
            co_return MoveOutcome{QStringLiteral("the settings went away while moving"), {}};
        // An error set here stops the loop at its next pass through the check at the top.
        if (!back.ok() || back.value != value || stepFails())
            error = QStringLiteral("the system keyring did not give the ") + secret.account +
                    QStringLiteral(" secret back as written") +
                    (back.ok() ? QString() : QStringLiteral(": ") + back.reason);
    }
    if (error.isEmpty()) {
        if (const SaveOutcome recorded = recordPlace(SecretPlace::Keyring); !recorded.ok())
            error = recorded.error;
    }
    if (!error.isEmpty()) {
        // The keyring goes back to what it held; the vault was never touched.
        for (const QString& account : std::as_const(written)) {
            const std::optional<QString> old = previous.value(account);
            if (old)
                co_await SystemKeyring::write(account, *old);
            else
                co_await SystemKeyring::remove(account);
            if (!self)
                co_return MoveOutcome{error, {}};
        }
        co_return MoveOutcome{QStringLiteral("the secrets stay in the encrypted vault: ") + error, {}};
    }
    // The values just written were verified against the vault's, so the keyring counts as loaded
    // without reading it again.
    m_secretPlace = SecretPlace::Keyring;
    m_keyringLoad = KeyringLoad::Done;
    m_keyringProblem.clear();
    MoveOutcome outcome;
    QStringList keys;
    for (const Secret& secret : secrets())
        keys.append(secret.vaultKey);
    const SaveOutcome emptied =
        stepFails() ? SaveOutcome{QStringLiteral("the vault could not be written")} : m_vault.deleteSecrets(keys);
    // Failing to empty the vault is only a warning. The keyring holds verified copies and the
    // place is recorded. At the next start, chooseSecretPlace() sees the non-empty vault and uses
    // it.
    if (!emptied.ok())
        outcome.warning = QStringLiteral("the encrypted vault still holds a copy of the secrets: ") + emptied.error;
    co_return outcome;
}

QCoro::Task<SettingsStore::MoveOutcome> SettingsStore::moveToVault()
{
    QPointer<SettingsStore> self(this);
    QMap<QString, QString> fromKeyring;
    for (const Secret& secret : secrets()) {
        const SystemKeyring::Result read = co_await SystemKeyring::read(secret.account);
        if (!self)
            co_return MoveOutcome{QStringLiteral("the settings went away while moving"), {}};
        // Only secrets the keyring holds are moved. Any read failure other than NotFound aborts
        // before the vault is touched.
        if (read.ok())
            fromKeyring.insert(secret.vaultKey, read.value);
        else if (read.status != SystemKeyring::Status::NotFound)
            co_return MoveOutcome{QStringLiteral("the secrets stay in the system keyring: ") + read.reason, {}};
    }
    // The vault's prior contents, kept so a failed save, check or record can be undone key by key.
    const QMap<QString, QString> before = m_vault.readSecrets();
    QString error;
    const SaveOutcome saved =
        stepFails() ? SaveOutcome{QStringLiteral("the vault could not be written")} : m_vault.saveSecrets(fromKeyring);
    if (!saved.ok()) {
        error = saved.error;
    } else {
        const QMap<QString, QString> back = m_vault.readSecrets();
        // The read-back check counts as one test step, and a failure there makes the comparison
        // fail.
        bool same = !stepFails();
        for (auto it = fromKeyring.cbegin(); it != fromKeyring.cend(); ++it)
            same = same && back.contains(it.key()) && back.value(it.key()) == it.value();
        if (!same)
            error = QStringLiteral("the encrypted vault did not give the secrets back as written");
        else if (const SaveOutcome recorded = recordPlace(SecretPlace::Vault); !recorded.ok())
            error = recorded.error;
        if (!error.isEmpty()) {
            // The vault goes back to what it held.
            QMap<QString, QString> restore;
            QStringList added;
            // Keys the vault held before get their old values back. Keys this move added are
            // deleted. Vault keys the keyring did not supply are not touched.
            for (auto it = fromKeyring.cbegin(); it != fromKeyring.cend(); ++it) {
                if (before.contains(it.key()))
                    restore.insert(it.key(), before.value(it.key()));
                else
                    added.append(it.key());
            }
            if (!restore.isEmpty())
                m_vault.saveSecrets(restore);
            if (!added.isEmpty())
                m_vault.deleteSecrets(added);
        }
    }
    if (!error.isEmpty())
        co_return MoveOutcome{QStringLiteral("the secrets stay in the system keyring: ") + error, {}};
    m_secretPlace = SecretPlace::Vault;
    m_keyringLoad = KeyringLoad::Unused;
    m_keyringProblem.clear();
    MoveOutcome outcome;
    // Only entries that were read from the keyring are removed. A removal that finds nothing is
    // not a problem; any other failure becomes a warning, since the vault already holds verified
    // copies.
    for (const Secret& secret : secrets()) {
        if (!fromKeyring.contains(secret.vaultKey))
            continue;
        const SystemKeyring::Result removed =
            stepFails() ? SystemKeyring::Result{SystemKeyring::Status::Failed, {}, QStringLiteral("the removal failed")}
                        : co_await SystemKeyring::remove(secret.account);
        // If the object went away mid-removal, the warnings gathered so far are returned.
        if (!self)
            co_return outcome;
        if (!removed.ok() && removed.status != SystemKeyring::Status::NotFound)
            outcome.warning = QStringLiteral("the system keyring still holds a copy of the secrets: ") + removed.reason;
    }
    co_return outcome;
}

// Synchronous save, for vault mode only. Under the keyring it refuses and reports, because keyring
// writes need saveToPlace(). Each baseline is updated only when its own write succeeded.
SaveOutcome SettingsStore::save()
{
    if (memoryOnly)
        return notSavedInMemoryOnly();
    if (m_secretPlace == SecretPlace::Keyring) {
        // The keyring is written asynchronously: saveToPlace().
        const SaveOutcome outcome{QStringLiteral("the secrets are kept in the system keyring and were not saved")};
        reportFailure(outcome);
        return outcome;
    }
    const QMap<QString, QString> typedSecrets = currentSecrets();
    const SaveOutcome vaultSaved = m_vault.saveSecrets(typedSecrets);
    if (vaultSaved.ok())
        m_savedSecrets = typedSecrets;
    const QMap<QString, QString> typed = currentAccounts();
    const SaveOutcome fileSaved = writeConfigFile(typed);
    if (fileSaved.ok())
        m_savedAccounts = typed;
    SaveOutcome outcome = vaultSaved;
    // The same reason is not repeated. When the vault and the file fail with an identical message,
    // it appears once.
    if (!fileSaved.ok() && fileSaved.error != outcome.error)
        outcome.error += (outcome.ok() ? QString() : QStringLiteral("; ")) + fileSaved.error;
    reportFailure(outcome);
    return outcome;
}

// True when any account field or secret differs from what was last loaded or saved.
bool SettingsStore::credentialsDifferFromSaved() const
{
    return currentAccounts() != m_savedAccounts || currentSecrets() != m_savedSecrets;
}

// Writes the last saved account values, not the ones being typed, so saving presets does not
// commit unsaved credential edits. Secrets are never written here.
SaveOutcome SettingsStore::saveConfig()
{
    if (memoryOnly)
        return notSavedInMemoryOnly();
    const SaveOutcome outcome = writeConfigFile(m_savedAccounts);
    reportFailure(outcome);
    return outcome;
}

// The three secret keys always get placeholders, so no secret is ever written to this file.
// lastUpdateCheckDate is left out entirely while it is unset.
SaveOutcome SettingsStore::writeConfigFile(const QMap<QString, QString>& accountValues)
{
    QJsonArray presets;
    for (const ProjectPreset& preset : std::as_const(m_presets))
        presets.append(preset.toJson());
    QJsonObject config{
        {QStringLiteral("jiraApiToken"), placeholder()},
        {QStringLiteral("bitbucketPassword"), placeholder()},
        {QStringLiteral("jenkinsApiToken"), placeholder()},
        {QStringLiteral("operatorName"), m_operatorName},
        {QStringLiteral("themeMode"), ThemeModes::rawValue(m_themeMode)},
        {QStringLiteral("autoCheckUpdates"), m_autoCheckUpdates},
        {QStringLiteral("includeBetaUpdates"), m_includeBetaUpdates},
        {QStringLiteral("appcastFeedUrl"), m_appcastFeedUrl},
        {QStringLiteral("updatePublicKey"), m_updatePublicKey},
        {QStringLiteral("presets"), presets},
    };
    for (auto it = accountValues.cbegin(); it != accountValues.cend(); ++it)
        config.insert(it.key(), it.value());
    if (m_lastUpdateCheckDate)
        config.insert(QStringLiteral("lastUpdateCheckDate"), Platform::isoTimestamp(*m_lastUpdateCheckDate));
    return writeConfig(m_configFile, config);
}

// The preset stays in memory even when the save fails. The caller learns of the failure only from
// the returned outcome.
SaveOutcome SettingsStore::addPreset(const ProjectPreset& preset)
{
    auto list = m_presets;
    list.append(preset);
    setPresets(list);
    return saveConfig();
}

SaveOutcome SettingsStore::deletePreset(int index)
{
    // An out-of-range index changes nothing and returns success.
    if (index < 0 || index >= m_presets.size())
        return {};
    auto list = m_presets;
    list.removeAt(index);
    setPresets(list);
    return saveConfig();
}

std::optional<QString> SettingsStore::exportPresetsJSON() const
{
    QJsonArray array;
    for (const ProjectPreset& preset : m_presets)
        array.append(preset.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

// Parsing is all-or-nothing. Any element that is not an object or does not decode, or an empty
// array, returns {false, 0} and changes nothing. Merging then skips ids already present, including
// repeats within the import. Example: existing ids a and b, and an import of b, c, c, append one c
// and return {true, 1}.
std::pair<bool, int> SettingsStore::importPresetsJSON(const QString& text, SaveOutcome* saved)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {false, 0};
    QList<ProjectPreset> imported;
    for (const QJsonValue& element : document.array()) {
        std::optional<ProjectPreset> preset =
            element.isObject() ? ProjectPreset::fromJson(element.toObject()) : std::nullopt;
        if (!preset)
            return {false, 0};
        imported.append(std::move(*preset));
    }
    if (imported.isEmpty())
        return {false, 0};

    QSet<QString> ids;
    for (const ProjectPreset& preset : std::as_const(m_presets))
        ids.insert(preset.id);
    QList<ProjectPreset> merged = m_presets;
    int appended = 0;
    for (const ProjectPreset& preset : std::as_const(imported)) {
        if (ids.contains(preset.id))
            continue;
        ids.insert(preset.id);
        merged.append(preset);
        ++appended;
    }
    setPresets(merged);
    // The file is written even when nothing was appended. The outcome reaches the caller only
    // through `saved`, when given.
    const SaveOutcome outcome = saveConfig();
    if (saved)
        *saved = outcome;
    return {true, appended};
}

bool SettingsStore::isKeychainSecured() const
{
    // Under the keyring, this uses what the keyring last reported or was given; under the vault,
    // it reads the file on each call. It returns true only when all three secrets are non-empty
    // there.
    const QMap<QString, QString> vault = m_secretPlace == SecretPlace::Keyring ? m_savedSecrets : m_vault.readSecrets();
    for (const Secret& secret : secrets()) {
        if (vault.value(secret.vaultKey).isEmpty())
            return false;
    }
    return true;
}
