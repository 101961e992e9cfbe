#include "store/SettingsStore.h"

#include "platform/Platform.h"

#include <QDir>

// Persistence (loadConfig/saveConfig, presets import/export, vault routing) is being written;
// until then the store holds its built-in defaults in memory.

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

template <typename T>
void SettingsStore::assign(T& member, const T& value, Field field)
{
    if (member == value)
        return;
    member = value;
    emit changed(field);
}

void SettingsStore::setJiraBaseUrl(const QString& v) { assign(m_jiraBaseUrl, v, Field::JiraBaseUrl); }
void SettingsStore::setJiraEmail(const QString& v) { assign(m_jiraEmail, v, Field::JiraEmail); }
void SettingsStore::setJiraApiToken(const QString& v) { assign(m_jiraApiToken, v, Field::JiraApiToken); }
void SettingsStore::setBitbucketWorkspace(const QString& v) { assign(m_bitbucketWorkspace, v, Field::BitbucketWorkspace); }
void SettingsStore::setBitbucketUsername(const QString& v) { assign(m_bitbucketUsername, v, Field::BitbucketUsername); }
void SettingsStore::setBitbucketPassword(const QString& v) { assign(m_bitbucketPassword, v, Field::BitbucketPassword); }
void SettingsStore::setJenkinsBaseUrl(const QString& v) { assign(m_jenkinsBaseUrl, v, Field::JenkinsBaseUrl); }
void SettingsStore::setJenkinsUser(const QString& v) { assign(m_jenkinsUser, v, Field::JenkinsUser); }
void SettingsStore::setJenkinsApiToken(const QString& v) { assign(m_jenkinsApiToken, v, Field::JenkinsApiToken); }
void SettingsStore::setOperatorName(const QString& v) { assign(m_operatorName, v, Field::OperatorName); }
void SettingsStore::setThemeMode(::ThemeMode v) { assign(m_themeMode, v, Field::ThemeMode); }
void SettingsStore::setAutoCheckUpdates(bool v) { assign(m_autoCheckUpdates, v, Field::AutoCheckUpdates); }
void SettingsStore::setIncludeBetaUpdates(bool v) { assign(m_includeBetaUpdates, v, Field::IncludeBetaUpdates); }
void SettingsStore::setAppcastFeedUrl(const QString& v) { assign(m_appcastFeedUrl, v, Field::AppcastFeedUrl); }
void SettingsStore::setLastUpdateCheckDate(const std::optional<QDateTime>& v)
{
    assign(m_lastUpdateCheckDate, v, Field::LastUpdateCheckDate);
}
void SettingsStore::setPresets(const QList<ProjectPreset>& v) { assign(m_presets, v, Field::Presets); }

void SettingsStore::loadConfig() {}

bool SettingsStore::saveConfig() { return false; }

void SettingsStore::addPreset(const ProjectPreset& preset)
{
    auto list = m_presets;
    list.append(preset);
    setPresets(list);
    saveConfig();
}

void SettingsStore::deletePreset(int index)
{
    if (index < 0 || index >= m_presets.size())
        return;
    auto list = m_presets;
    list.removeAt(index);
    setPresets(list);
    saveConfig();
}

std::optional<QString> SettingsStore::exportPresetsJSON() const { return std::nullopt; }

std::pair<bool, int> SettingsStore::importPresetsJSON(const QString&) { return {false, 0}; }

bool SettingsStore::isKeychainSecured() const { return false; }
