/*
 * Maps VELM_* environment variables onto SettingsStore setters through one table. The table drives
 * the --help listing and the overriding itself. missing only reads the store and checks, group by
 * group, the accounts a deployment needs. apply only writes to it.
 */
#include "cli/CredentialOverrides.h"

#include "connectors/HttpClient.h"
#include "store/SettingsStore.h"

namespace {

// One table row: the variable's name, the store setter it feeds, and the text shown for it in
// help.
struct Override
{
    const char* variable;
    void (SettingsStore::*set)(const QString&);
    const char* meaning;
};

// The order here is the order of the lines in help and of the calls in apply.
const Override overrides[] = {
    {"VELM_JENKINS_URL", &SettingsStore::setJenkinsBaseUrl, "Jenkins address"},
    {"VELM_JENKINS_USER", &SettingsStore::setJenkinsUser, "Jenkins user"},
    {"VELM_JENKINS_TOKEN", &SettingsStore::setJenkinsApiToken, "Jenkins API token"},
    {"VELM_BITBUCKET_WORKSPACE", &SettingsStore::setBitbucketWorkspace, "Bitbucket workspace"},
    {"VELM_BITBUCKET_USER", &SettingsStore::setBitbucketUsername, "Bitbucket user name"},
    {"VELM_BITBUCKET_TOKEN", &SettingsStore::setBitbucketPassword, "Bitbucket app password"},
    {"VELM_BITBUCKET_API_URL", &SettingsStore::setBitbucketApiBaseUrl, "Bitbucket API address (empty: public)"},
    {"VELM_JIRA_URL", &SettingsStore::setJiraBaseUrl, "Jira address"},
    {"VELM_JIRA_EMAIL", &SettingsStore::setJiraEmail, "Jira account e-mail"},
    {"VELM_JIRA_TOKEN", &SettingsStore::setJiraApiToken, "Jira API token"},
};

// A value of only whitespace, e.g. a workspace of "  ", counts as absent.
bool present(const QString& value)
{
    return !value.trimmed().isEmpty();
}

} // namespace

namespace CredentialOverrides {

QString help()
{
    QString text = QStringLiteral("Environment (overrides the settings for this process only; never saved or "
                                  "printed):\n");
    for (const Override& o : overrides)
        text += QStringLiteral("  %1  %2\n").arg(QLatin1String(o.variable), -24).arg(QLatin1String(o.meaning));
    return text;
}

void apply(const QProcessEnvironment& environment, SettingsStore& store)
{
    for (const Override& o : overrides) {
        const QString value = environment.value(QLatin1String(o.variable));
        // An unset or empty variable leaves the stored value as it is; a value of spaces is still
        // set unchanged.
        if (!value.isEmpty())
            (store.*o.set)(value);
    }
}

QStringList missing(const SettingsStore& store, bool needsJira)
{
    QStringList result;
    // A group is reported as a whole: any one failed check among its address and credentials names
    // all three of its variables.
    if (!HttpClient::parseUrl(store.jenkinsBaseUrl()) ||
        !HttpClient::hasCredentials(store.jenkinsUser(), store.jenkinsApiToken()))
        result << QStringLiteral("Jenkins (VELM_JENKINS_URL, VELM_JENKINS_USER, VELM_JENKINS_TOKEN)");
    if (!present(store.bitbucketWorkspace()) ||
        !HttpClient::hasCredentials(store.bitbucketUsername(), store.bitbucketPassword()))
        result << QStringLiteral("Bitbucket (VELM_BITBUCKET_WORKSPACE, VELM_BITBUCKET_USER, VELM_BITBUCKET_TOKEN)");
    if (needsJira && (!HttpClient::parseUrl(store.jiraBaseUrl()) ||
                      !HttpClient::hasCredentials(store.jiraEmail(), store.jiraApiToken())))
        result << QStringLiteral("Jira (VELM_JIRA_URL, VELM_JIRA_EMAIL, VELM_JIRA_TOKEN)");
    return result;
}

} // namespace CredentialOverrides
