/*
 * Copies emulator endpoints into the settings store and, for the demo, rewrites each saved
 * preset's health-check address from its job path.
 */
#include "demo/DemoSettings.h"

#include "model/ServiceEndpoints.h"
#include "store/SettingsStore.h"

#include <QList>

namespace DemoSettings {

void applyEndpoints(const ServiceEndpoints& endpoints, SettingsStore& store)
{
    store.setJenkinsBaseUrl(endpoints.jenkinsBaseUrl);
    store.setJenkinsUser(endpoints.jenkinsUser);
    store.setJenkinsApiToken(endpoints.jenkinsApiToken);
    store.setBitbucketWorkspace(endpoints.bitbucketWorkspace);
    store.setBitbucketUsername(endpoints.bitbucketUsername);
    store.setBitbucketPassword(endpoints.bitbucketPassword);
    store.setJiraBaseUrl(endpoints.jiraBaseUrl);
    store.setJiraEmail(endpoints.jiraEmail);
    store.setJiraApiToken(endpoints.jiraApiToken);
    store.setBitbucketApiBaseUrl(endpoints.bitbucketBaseUrl);
}

void applyDemo(const ServiceEndpoints& endpoints, SettingsStore& store)
{
    applyEndpoints(endpoints, store);
    // Presets are read as a copy, edited, then written back whole with setPresets; changing the
    // copy alone would not reach the store.
    QList<ProjectPreset> presets = store.presets();
    for (ProjectPreset& preset : presets)
        preset.healthCheckUrl = endpoints.healthUrlForJob(preset.jobPath);
    store.setPresets(presets);
}

} // namespace DemoSettings
