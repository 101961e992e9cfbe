#pragma once

#include <QProcessEnvironment>
#include <QStringList>

class SettingsStore;

// Accounts for a process without a vault of its own (a CI machine): VELM_* environment
// variables override the settings of this process only. They are set on the store in memory,
// which must be memory-only (SettingsStore::keepInMemoryOnly), and never printed.
namespace CredentialOverrides {

// The variables and what each one overrides, for --help.
QString help();

// Sets every non-empty VELM_* variable of `environment` on `store`.
void apply(const QProcessEnvironment& environment, SettingsStore& store);

// What a deployment cannot go without, each as "Jenkins (VELM_JENKINS_URL, ...)": Jenkins and
// Bitbucket always, Jira when the run names an issue. Empty when everything is there.
QStringList missing(const SettingsStore& store, bool needsJira);

} // namespace CredentialOverrides
