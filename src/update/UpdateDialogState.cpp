/*
 * Presents UpdateService's state to the update dialog. Text and flags are derived from the service
 * on each call, and the action methods forward to it. Only the selected tab and the arrow offset
 * are held here. changed is re-emitted for every service change and for a tab switch. The service
 * is held by reference, so it must outlive this object.
 */
#include "update/UpdateDialogState.h"

#include "ui/Clipboard.h"
#include "update/UpdateService.h"

#include <QDir>

#include <algorithm>
#include <iterator>

UpdateDialogState::UpdateDialogState(UpdateService& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
    connect(&service, &UpdateService::changed, this, &UpdateDialogState::changed);
}

void UpdateDialogState::setSelectedTab(const QString& tab)
{
    // Setting the same tab again emits nothing.
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit changed();
}

void UpdateDialogState::setArrowOffset(double offset)
{
    // The offset is stored without emitting changed.
    m_arrowOffset = offset;
}

UpdateDialogState::BadgeState UpdateDialogState::badgeState(int index, UpdateInstallStage stage, double progress,
                                                            std::optional<UpdateInstallStage> failedStage)
{
    // Badge indexes map to these stages in order; an index outside them is Pending.
    static const UpdateInstallStage stages[stepCount] = {UpdateInstallStage::Downloading, UpdateInstallStage::Verifying,
                                                         UpdateInstallStage::Copying, UpdateInstallStage::Completed};
    if (index < 0 || index >= stepCount)
        return BadgeState::Pending;
    if (failedStage) {
        // A failed stage that is not in the list leaves failed equal to stepCount, so the normal
        // progress rule applies. With Verifying failed, the badges read Done, Failed, Pending,
        // Pending.
        const int failed = int(std::find(std::begin(stages), std::end(stages), *failedStage) - std::begin(stages));
        if (failed < stepCount)
            return index < failed ? BadgeState::Done : index == failed ? BadgeState::Failed : BadgeState::Pending;
    }
    // Progress is split evenly across the steps. With stepCount 4, a progress of 0.5 marks badges
    // 0 and 1 Done, and badge 2 is Active only while the stage is Copying.
    if (progress >= double(index + 1) / stepCount)
        return BadgeState::Done;
    return stage == stages[index] ? BadgeState::Active : BadgeState::Pending;
}

bool UpdateDialogState::offersRelease() const
{
    return m_service.availableUpdate().has_value();
}

QString UpdateDialogState::versionBadgeText() const
{
    const std::optional<AppUpdateInfo> release = m_service.availableUpdate();
    return QStringLiteral("v") + (release ? release->version : m_service.currentVersion());
}

QString UpdateDialogState::updatingText() const
{
    const std::optional<AppUpdateInfo> release = m_service.availableUpdate();
    return QStringLiteral("Updating: v") + m_service.currentVersion() + QStringLiteral(" ➔ v") +
           (release ? release->version : QString());
}

QString UpdateDialogState::sourceVersionText() const
{
    const std::optional<AppUpdateInfo> release = m_service.availableUpdate();
    return QStringLiteral("v") + (release ? release->version : QStringLiteral("1.1.0"));
}

QString UpdateDialogState::sourceNameText() const
{
    const std::optional<AppUpdateInfo> release = m_service.availableUpdate();
    // A package installation names the package file to download. Every other case, including no
    // offered release, shows the bundle name.
    if (release && m_service.installation().kind == Installation::Kind::DebianPackage)
        return UpdateService::packageFileName(release->version);
    return QStringLiteral("Velm.app");
}

QString UpdateDialogState::relaunchText() const
{
    return QStringLiteral("🚀 Relaunch Velm v") + m_service.justUpdatedVersion().value_or(QStringLiteral("1.1.0")) +
           QStringLiteral(" Now");
}

QString UpdateDialogState::upToDateText() const
{
    return QStringLiteral("Velm v") + m_service.currentVersion() + QStringLiteral(" (Build ") +
           QString::number(m_service.currentBuild()) + QStringLiteral(") is currently the newest version available.");
}

UpdateDialogState::Verdict UpdateDialogState::verdict() const
{
    // Offered, UpToDate and NotChecked all read as up to date; only the three failure outcomes get
    // verdicts of their own.
    switch (m_service.checkOutcome()) {
    case UpdateService::CheckOutcome::Failed: return Verdict::CheckFailed;
    case UpdateService::CheckOutcome::NoFeed: return Verdict::NoFeed;
    case UpdateService::CheckOutcome::Unavailable: return Verdict::NoArtifact;
    case UpdateService::CheckOutcome::NotChecked:
    case UpdateService::CheckOutcome::Offered:
    case UpdateService::CheckOutcome::UpToDate: break;
    }
    return Verdict::UpToDate;
}

QString UpdateDialogState::verdictHeading() const
{
    switch (verdict()) {
    case Verdict::CheckFailed: return QStringLiteral("Update Check Failed");
    case Verdict::NoFeed: return QStringLiteral("No Update Feed Configured");
    case Verdict::NoArtifact: return QStringLiteral("No Update for This Installation");
    case Verdict::UpToDate: break;
    }
    return QStringLiteral("Velm is Up to Date");
}

QString UpdateDialogState::verdictText() const
{
    // Shows the installed version with its build, as in "v1.0.0 (Build 100)"; only the no-feed
    // text uses it.
    const QString installed = QStringLiteral("Velm v") + m_service.currentVersion() + QStringLiteral(" (Build ") +
                              QString::number(m_service.currentBuild()) + QLatin1Char(')');
    switch (verdict()) {
    // The service's own message wins when it has one, with a generic sentence otherwise;
    // NoArtifact works the same way.
    case Verdict::CheckFailed: return m_service.lastCheckMessage().value_or(QStringLiteral("The update check failed."));
    case Verdict::NoFeed:
        return installed + QStringLiteral(" cannot look for new releases: no update feed is configured in Settings.");
    case Verdict::NoArtifact:
        return m_service.lastCheckMessage().value_or(QStringLiteral("The release feed names nothing to install here."));
    case Verdict::UpToDate: break;
    }
    return upToDateText();
}

QString UpdateDialogState::verdictDetail() const
{
    switch (verdict()) {
    case Verdict::CheckFailed:
        return QStringLiteral("Whether a newer release exists is unknown until a check succeeds.");
    case Verdict::NoFeed:
        // The hint depends on whether testing options are offered: the simulated flow when they
        // are, the administrator otherwise.
        return showsTestingOptions()
                   ? QStringLiteral("Test Update Flow offers a simulated release; installing it installs nothing.")
                   : QStringLiteral("Ask your administrator for the release feed's address and signing key.");
    case Verdict::NoArtifact:
        return QStringLiteral("Nothing is installed until the release feed names a download for this installation.");
    case Verdict::UpToDate: break;
    }
    return QStringLiteral("No software updates are needed at this time.");
}

QString UpdateDialogState::simulationNotice() const
{
    // Order matters here. A development build without a simulated release gets its own notice
    // before the empty result that other installations without a simulation receive.
    if (m_service.installation().isDevelopment() && !m_service.offersSimulatedRelease())
        return QStringLiteral("This is a development build: installing is simulated and installs nothing.");
    if (!m_service.offersSimulatedRelease())
        return {};
    // A simulated release is described by whether a real feed is configured alongside it.
    if (!m_service.usesReleaseFeed())
        return QStringLiteral("Simulated release: no update feed is configured, and this development build "
                              "installs nothing.");
    return QStringLiteral("Simulated release, not a published one: this development build installs nothing.");
}

bool UpdateDialogState::installEnabled() const
{
    // Installing is enabled only in Idle; any other stage disables it.
    return m_service.installStage() == UpdateInstallStage::Idle;
}

bool UpdateDialogState::showsRelaunch() const
{
    // A simulation installed nothing: there is nothing new to start.
    return isCompleted() && !m_service.lastRunSimulated();
}

QString UpdateDialogState::installButtonText() const
{
    // This is checked before installEnabled, because Completed is also not Idle and would
    // otherwise read as installing.
    if (isCompleted())
        return QStringLiteral("Simulation Finished");
    if (!installEnabled())
        return QStringLiteral("Installing...");
    // Package installations get a plain label. Bundle and development installations share the
    // Applications label.
    if (m_service.installation().kind == Installation::Kind::DebianPackage)
        return QStringLiteral("Install Update");
    return QStringLiteral("⚡ Install to Applications & Update ➔");
}

QString UpdateDialogState::destinationText() const
{
    return m_service.installation().destinationText();
}

QString UpdateDialogState::destinationDetail() const
{
    const Installation installed = m_service.installation();
    // Development falls through to the simulated description.
    switch (installed.kind) {
    case Installation::Kind::DebianPackage: return QStringLiteral("through PackageKit");
    case Installation::Kind::UserBundle: return QStringLiteral("per-user bundle");
    case Installation::Kind::Development: break;
    }
    return QStringLiteral("simulated, installs nothing");
}

bool UpdateDialogState::showsTestingOptions() const
{
    return m_service.offersTestingOptions();
}

QString UpdateDialogState::manualCommand() const
{
    // This is empty when the service offers no manual command, and copyManualCommand then copies
    // nothing.
    return m_service.manualInstallCommand().value_or(QString());
}

QString UpdateDialogState::manualCommandFolder() const
{
    // The folder is converted to native separators for display.
    return QDir::toNativeSeparators(m_service.downloadedPackageFolder());
}

void UpdateDialogState::copyManualCommand()
{
    if (const QString command = manualCommand(); !command.isEmpty())
        Clipboard::copy(command);
}

bool UpdateDialogState::showsSpinner() const
{
    return UpdateInstallStages::isRunning(m_service.installStage());
}

bool UpdateDialogState::isCompleted() const
{
    return m_service.installStage() == UpdateInstallStage::Completed;
}

void UpdateDialogState::install()
{
    // Pressing it without an offered release does nothing; the service starts only from Idle.
    m_service.startInstallation();
}

void UpdateDialogState::openInstallerImage()
{
    m_service.openDmgInFinder();
}

void UpdateDialogState::testUpdateFlow()
{
    m_service.startCheck(true, true);
}

void UpdateDialogState::checkAgain()
{
    m_service.startCheck(true, false);
}

void UpdateDialogState::close()
{
    // The service flag is cleared before closeRequested is emitted, so the signal's receivers
    // already see the dialog marked hidden.
    m_service.setShowUpdateDialog(false);
    emit closeRequested();
}
