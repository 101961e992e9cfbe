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
