#include "store/SettingsStore.h"

#include "platform/Platform.h"
#include "store/StoreEvents.h"
#include "store/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

using ConfigState = StoreFiles::FileState;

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
    if (readConfig(path).state == ConfigState::Undecodable) {
        QString kept;
        if (SaveOutcome moved = StoreFiles::setAside(path, Platform::currentDateTimeUtc(), &kept); !moved.ok())
            return moved;
        if (!kept.isEmpty())
            StoreEvents::shared().reportFileSetAside(path, kept);
    }
    return StoreFiles::saveWhole(path, QJsonDocument(object).toJson(QJsonDocument::Indented),
                                 StoreFiles::ownerReadWrite);
}

// ISO-8601 internet date-time only (a bare date or a time without zone is not accepted).
std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

QString stringOr(const QJsonObject& object, const QString& key, const QString& fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

bool memoryOnly = false;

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

SettingsStore& SettingsStore::shared()
{
    static SettingsStore* instance = new SettingsStore();
    return *instance;
}

SettingsStore::SettingsStore(QObject* parent)
    : QObject(parent)
    , m_bitbucketWorkspace(QStringLiteral("q7lab"))
    , m_operatorName(Platform::loginName())
    , m_configFile(QDir(Platform::dataDirectory()).filePath(QStringLiteral("config.json")))
    , m_vault(QFileInfo(m_configFile).absolutePath())
{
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
    loadConfig();
}

SettingsStore::~SettingsStore() = default;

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

QList<SettingsStore::Secret> SettingsStore::secrets()
{
    return {
        {&SettingsStore::jiraApiToken, &SettingsStore::setJiraApiToken, QStringLiteral("jira_api_token"),
         QStringLiteral("jiraApiToken")},
        {&SettingsStore::bitbucketPassword, &SettingsStore::setBitbucketPassword, QStringLiteral("bitbucket_password"),
         QStringLiteral("bitbucketPassword")},
        {&SettingsStore::jenkinsApiToken, &SettingsStore::setJenkinsApiToken, QStringLiteral("jenkins_api_token"),
         QStringLiteral("jenkinsApiToken")},
    };
}

QMap<QString, QString> SettingsStore::currentSecrets() const
{
    QMap<QString, QString> values;
    for (const Secret& secret : secrets())
        values.insert(secret.vaultKey, (this->*secret.get)());
    return values;
}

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

QStringList SettingsStore::loadSecrets(const QJsonObject& config, VaultUse use)
{
    QStringList inClearText;
    QStringList migrating;
    QMap<QString, QString> toVault;
    const QMap<QString, QString> vault = m_vault.readSecrets();
    for (const Secret& secret : secrets()) {
        const QString plain = stringOr(config, secret.configKey, QString());
        const bool plainSecret = !plain.isEmpty() && !plain.startsWith(QLatin1String("[SECURED_"));
        if (const QString stored = vault.value(secret.vaultKey); !stored.isEmpty()) {
            (this->*secret.set)(stored);
            if (plainSecret)
                inClearText.append(secret.configKey);
            continue;
        }
        if (use == VaultUse::ReadOnly)
            continue;
        if (plainSecret) {
            (this->*secret.set)(plain);
            migrating.append(secret.configKey);
        }
        // A vault that already holds this value (an account never filled in) is not rewritten.
        const QString current = (this->*secret.get)();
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

void SettingsStore::loadConfig()
{
    loadConfigFile();
    // What the file and the vault hold from now on, until save() writes what is typed.
    m_savedAccounts = currentAccounts();
    m_savedSecrets = currentSecrets();
}

void SettingsStore::loadConfigFile()
{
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

    for (const Account& account : accounts()) {
        const QJsonValue value = config.value(account.configKey);
        if (value.isString())
            (this->*account.set)(value.toString());
    }

    setOperatorName(stringOr(config, QStringLiteral("operatorName"), Platform::loginName()));

    if (const auto theme = ThemeModes::fromRawValue(stringOr(config, QStringLiteral("themeMode"), QString())))
        setThemeMode(*theme);

    if (const QJsonValue value = config.value(QStringLiteral("autoCheckUpdates")); value.isBool())
        setAutoCheckUpdates(value.toBool());
    if (const QJsonValue value = config.value(QStringLiteral("includeBetaUpdates")); value.isBool())
        setIncludeBetaUpdates(value.toBool());

    if (const QString feed = stringOr(config, QStringLiteral("appcastFeedUrl"), QString()); !feed.isEmpty())
        setAppcastFeedUrl(feed);
    if (const QString key = stringOr(config, QStringLiteral("updatePublicKey"), QString()); !key.isEmpty())
        setUpdatePublicKey(key);

    if (const QJsonValue value = config.value(QStringLiteral("lastUpdateCheckDate")); value.isString()) {
        if (const auto date = parseInternetDateTime(value.toString()))
            setLastUpdateCheckDate(date);
    }

    const QStringList inClearText = loadSecrets(config, VaultUse::Fill);

    if (const QJsonValue value = config.value(QStringLiteral("presets")); value.isArray()) {
        const QJsonArray array = value.toArray();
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
        QJsonObject rewritten = config;
        for (const QString& key : inClearText)
            rewritten.insert(key, placeholder());
        reportFailure(writeConfig(m_configFile, rewritten));
    }
}

SaveOutcome SettingsStore::save()
{
    if (memoryOnly)
        return notSavedInMemoryOnly();
    const QMap<QString, QString> typedSecrets = currentSecrets();
    const SaveOutcome vaultSaved = m_vault.saveSecrets(typedSecrets);
    if (vaultSaved.ok())
        m_savedSecrets = typedSecrets;
    const QMap<QString, QString> typed = currentAccounts();
    const SaveOutcome fileSaved = writeConfigFile(typed);
    if (fileSaved.ok())
        m_savedAccounts = typed;
    SaveOutcome outcome = vaultSaved;
    if (!fileSaved.ok() && fileSaved.error != outcome.error)
        outcome.error += (outcome.ok() ? QString() : QStringLiteral("; ")) + fileSaved.error;
    reportFailure(outcome);
    return outcome;
}

bool SettingsStore::credentialsDifferFromSaved() const
{
    return currentAccounts() != m_savedAccounts || currentSecrets() != m_savedSecrets;
}

SaveOutcome SettingsStore::saveConfig()
{
    if (memoryOnly)
        return notSavedInMemoryOnly();
    const SaveOutcome outcome = writeConfigFile(m_savedAccounts);
    reportFailure(outcome);
    return outcome;
}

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

SaveOutcome SettingsStore::addPreset(const ProjectPreset& preset)
{
    auto list = m_presets;
    list.append(preset);
    setPresets(list);
    return saveConfig();
}

SaveOutcome SettingsStore::deletePreset(int index)
{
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
    const SaveOutcome outcome = saveConfig();
    if (saved)
        *saved = outcome;
    return {true, appended};
}

bool SettingsStore::isKeychainSecured() const
{
    const QMap<QString, QString> vault = m_vault.readSecrets();
    for (const Secret& secret : secrets()) {
        if (vault.value(secret.vaultKey).isEmpty())
            return false;
    }
    return true;
}
