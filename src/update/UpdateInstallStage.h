#pragma once

#include <QList>
#include <QString>

#include <optional>

// The stages of one installation, in order.
enum class UpdateInstallStage { Idle, Downloading, Verifying, Copying, Completed };

namespace UpdateInstallStages {
QList<UpdateInstallStage> allCases();
// "Ready to Install", "Downloading Update...", "Verifying Checksum & Security...",
// "Installing to /Applications..." (the application folder of the platform), "Installed Successfully!"
QString rawValue(UpdateInstallStage stage);
std::optional<UpdateInstallStage> fromRawValue(const QString& raw);
// Downloading, verifying or copying: an installation is running.
bool isRunning(UpdateInstallStage stage);
} // namespace UpdateInstallStages
