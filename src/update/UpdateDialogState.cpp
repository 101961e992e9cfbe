#include "update/UpdateDialogState.h"

#include "update/UpdateService.h"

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
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit changed();
}

void UpdateDialogState::setArrowOffset(double offset)
{
    m_arrowOffset = offset;
}

UpdateDialogState::BadgeState UpdateDialogState::badgeState(int index, UpdateInstallStage stage, double progress,
                                                            std::optional<UpdateInstallStage> failedStage)
{
    static const UpdateInstallStage stages[stepCount] = {UpdateInstallStage::Downloading, UpdateInstallStage::Verifying,
                                                         UpdateInstallStage::Copying, UpdateInstallStage::Completed};
    if (index < 0 || index >= stepCount)
        return BadgeState::Pending;
    if (failedStage) {
        const int failed = int(std::find(std::begin(stages), std::end(stages), *failedStage) - std::begin(stages));
        if (failed < stepCount)
            return index < failed ? BadgeState::Done : index == failed ? BadgeState::Failed : BadgeState::Pending;
    }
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
    switch (m_service.checkOutcome()) {
    case UpdateService::CheckOutcome::Failed: return Verdict::CheckFailed;
    case UpdateService::CheckOutcome::NoFeed: return Verdict::NoFeed;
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
    case Verdict::UpToDate: break;
    }
    return QStringLiteral("Velm is Up to Date");
}

QString UpdateDialogState::verdictText() const
{
    const QString installed = QStringLiteral("Velm v") + m_service.currentVersion() + QStringLiteral(" (Build ") +
                              QString::number(m_service.currentBuild()) + QLatin1Char(')');
    switch (verdict()) {
    case Verdict::CheckFailed: return m_service.lastCheckMessage().value_or(QStringLiteral("The update check failed."));
    case Verdict::NoFeed:
        return installed + QStringLiteral(" cannot look for new releases: no update feed is configured in Settings.");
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
        return QStringLiteral("Test Update Flow offers a simulated release; installing it copies the local build.");
    case Verdict::UpToDate: break;
    }
    return QStringLiteral("No software updates are needed at this time.");
}

QString UpdateDialogState::simulationNotice() const
{
    if (!m_service.offersSimulatedRelease())
        return {};
    if (!m_service.usesReleaseFeed())
        return QStringLiteral("Simulated release: no update feed is configured, and installing copies the local "
                              "build.");
    return QStringLiteral("Simulated release, not a published one: installing copies the local build.");
}

bool UpdateDialogState::installEnabled() const
{
    return m_service.installStage() == UpdateInstallStage::Idle;
}

bool UpdateDialogState::showsRelaunch() const
{
    return isCompleted();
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
    m_service.setShowUpdateDialog(false);
    emit closeRequested();
}
