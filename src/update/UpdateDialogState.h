#pragma once

#include "update/UpdateInstallStage.h"

#include <QObject>
#include <QString>

class UpdateService;

// The state of one opening of the update dialog: which tab is selected and where the animated
// arrow stands. Everything else the dialog shows is the update service's, and every action is
// the service's; the dialog only forwards them.
class UpdateDialogState : public QObject
{
    Q_OBJECT

public:
    enum class BadgeState { Pending, Active, Done, Failed };
    // What the face without an offered release says: the last check found nothing newer, had no
    // feed to ask, or failed. A failure is never shown as "up to date".
    // NoArtifact: the feed names nothing this kind of installation can install.
    enum class Verdict { UpToDate, NoFeed, CheckFailed, NoArtifact };

    static constexpr int stepCount = 4;

    explicit UpdateDialogState(UpdateService& service, QObject* parent = nullptr);

    UpdateService& service() const { return m_service; }

    // "installer" or "notes"
    QString selectedTab() const { return m_selectedTab; }
    void setSelectedTab(const QString& tab);
    double arrowOffset() const { return m_arrowOffset; }
    void setArrowOffset(double offset);

    // Step `index` (0 … 3): done once the progress reaches (index + 1) / 4, else active while the
    // installation is in that step's stage (downloading, verifying, copying, completed). After a
    // failed installation (`failedStage`, UpdateService::failedStage) the step of that stage shows
    // failed, the ones before it done and the ones after it pending, whatever the progress.
    static BadgeState badgeState(int index, UpdateInstallStage stage, double progress,
                                 std::optional<UpdateInstallStage> failedStage = std::nullopt);

    // "v" + the offered version, else "v" + the installed one; whether a release is offered.
    QString versionBadgeText() const;
    bool offersRelease() const;
    // "Updating: v1.0.0 ➔ v1.1.0"
    QString updatingText() const;
    // "v1.1.0" (with "1.1.0" when no release is held)
    QString sourceVersionText() const;
    // What is installed: "velm_1.4.0_amd64.deb" for the Debian package, else "Velm.app".
    QString sourceNameText() const;
    // "🚀 Relaunch Velm v1.1.0 Now" (with "1.1.0" when nothing was installed yet)
    QString relaunchText() const;
    // "Velm v1.0.0 (Build 100) is currently the newest version available."
    QString upToDateText() const;
    Verdict verdict() const;
    // The face's heading, its line about the installed version and its closing line.
    QString verdictHeading() const;
    QString verdictText() const;
    QString verdictDetail() const;
    // Above an offered release that is the built-in simulation, saying so; empty otherwise.
    QString simulationNotice() const;
    bool installEnabled() const;
    // "Install Update" for the Debian package, "⚡ Install to Applications & Update ➔" otherwise;
    // "Installing..." while a run goes on, "Simulation Finished" after a simulated one.
    QString installButtonText() const;
    // The destination card: "Debian package velm", the bundle's folder, or "Development build".
    QString destinationText() const;
    QString destinationDetail() const;
    // The testing actions appear in development builds only.
    bool showsTestingOptions() const;
    // After PackageKit could not install the package: the command that does, and where to run it.
    QString manualCommand() const;
    QString manualCommandFolder() const;
    void copyManualCommand();
    bool showsRelaunch() const;
    // The status line's spinner: in the three stages between idle and completed.
    bool showsSpinner() const;
    // The step line and the progress panel's accent turn green once the installation completed.
    bool isCompleted() const;

    // Actions.
    void install();
    void openInstallerImage();
    void testUpdateFlow();
    void checkAgain();
    // "✕", "Remind Me Later", "Done": the service stops asking for the dialog, then it closes.
    void close();

signals:
    void changed();
    void closeRequested();

private:
    UpdateService& m_service;
    QString m_selectedTab = QStringLiteral("installer");
    double m_arrowOffset = 0.0;
};
