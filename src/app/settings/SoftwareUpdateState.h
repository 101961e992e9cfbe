#pragma once

#include <QObject>
#include <QString>

#include <optional>

class SettingsStore;
class UpdateService;

// The software-update section of the settings screen: the version and what the last check
// found, the two update preferences (each saved at once, through the settings store's
// saveConfig(), so credentials being typed stay out of the file), and the check, the testing
// actions and the installer image, all the update service's.
class SoftwareUpdateState : public QObject
{
    Q_OBJECT

public:
    enum class Tone { Secondary, Warning, Danger, Success };

    SoftwareUpdateState(SettingsStore& settings, UpdateService& updates, QObject* parent = nullptr);

    // "v1.0.0"
    QString versionText() const;
    bool updateAvailable() const;
    // "Update Available" while a release is offered; otherwise what the last check concluded:
    // "Check Failed", "No Update Feed", or "Up to Date".
    QString badgeText() const;
    Tone badgeTone() const;
    // The last check's message (orange when it offers a release, red when the check failed), or
    // the section's standing line.
    QString statusText() const;
    Tone statusTone() const;
    // Where releases come from: the built-in (simulated) channel or the release feed's address.
    QString channelText() const;
    // How this copy was installed: "Installed as Debian package velm 1.2.0-1", "Installed as a
    // bundle in ~/Applications/Velm.app", or that this is a development build.
    QString installationText() const;
    // "Debian package velm", "~/Applications/Velm.app" or "Development build".
    QString destinationText() const;
    // The testing actions (simulate, reset the version) exist in development builds only.
    bool showsTestingOptions() const;
    bool isChecking() const;
    // Checks are refused while an installation runs.
    bool canCheck() const;

    bool autoCheckUpdates() const;
    void setAutoCheckUpdates(bool on);
    bool includeBetaUpdates() const;
    void setIncludeBetaUpdates(bool on);
    // Why the last change of a preference was not saved.
    std::optional<QString> saveProblem() const { return m_saveProblem; }

    void checkForUpdates();
    void simulateNextUpdate();
    void resetVersion();
    void openInstallerImage();

signals:
    void changed();

private:
    void saved(const QString& error);

    SettingsStore& m_settings;
    UpdateService& m_updates;
    std::optional<QString> m_saveProblem;
};
