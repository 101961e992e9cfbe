#pragma once

#include "update/AppUpdateInfo.h"

#include <optional>

// The release channel built into the application: it contacts no server and derives the next
// release from the installed version by fixed rules. An installed "1.0.0" is offered "1.1.0",
// anything else below 1.1.0 is offered "1.2.0", and from 1.1.0 on nothing is offered unless a
// simulated next release (always "1.2.0") is asked for.
namespace BuiltInReleaseChannel {

// The release record for an installed version, or nothing when the rules offer none. The caller
// still compares its version with the installed one.
std::optional<AppUpdateInfo> releaseFor(const QString& currentVersion, int currentBuild, bool simulateNext);

// "### 🚀 What's New in Velm <version>" and the fixed list of what the release brings.
QString releaseNotes(const QString& version);

// Where the release's installer image would be downloaded from (up to the version).
QString downloadBaseUrl();

} // namespace BuiltInReleaseChannel
