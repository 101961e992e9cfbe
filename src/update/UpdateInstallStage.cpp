/*
 * Maps each installation stage to the text shown for it and back again, and tells which stages
 * mean work is under way. The Copying text is built on every call from the current applications
 * folder.
 */
#include "update/UpdateInstallStage.h"

#include "update/UpdateLocations.h"

namespace UpdateInstallStages {

QList<UpdateInstallStage> allCases()
{
    return {UpdateInstallStage::Idle, UpdateInstallStage::Downloading, UpdateInstallStage::Verifying,
            UpdateInstallStage::Copying, UpdateInstallStage::Completed};
}

QString rawValue(UpdateInstallStage stage)
{
    switch (stage) {
    case UpdateInstallStage::Idle: return QStringLiteral("Ready to Install");
    case UpdateInstallStage::Downloading: return QStringLiteral("Downloading Update...");
    case UpdateInstallStage::Verifying: return QStringLiteral("Verifying Checksum & Security...");
    case UpdateInstallStage::Copying:
        // Built per call, so an applications-folder override shows here too, e.g. "Installing to
        // ~/Applications..." for a folder under the home.
        return QStringLiteral("Installing to ") + UpdateLocations::applicationsFolderDisplay() + QStringLiteral("...");
    case UpdateInstallStage::Completed: return QStringLiteral("Installed Successfully!");
    }
    return {};
}

std::optional<UpdateInstallStage> fromRawValue(const QString& raw)
{
    // A linear search over the five stages. A Copying text matches only while the applications
    // folder is the one it was built from.
    for (UpdateInstallStage stage : allCases()) {
        if (rawValue(stage) == raw)
            return stage;
    }
    return std::nullopt;
}

bool isRunning(UpdateInstallStage stage)
{
    // Idle and Completed are the two resting stages.
    return stage == UpdateInstallStage::Downloading || stage == UpdateInstallStage::Verifying ||
           stage == UpdateInstallStage::Copying;
}

} // namespace UpdateInstallStages
